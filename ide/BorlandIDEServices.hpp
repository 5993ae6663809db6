#pragma once

// The object behind the BorlandIDEServices global: cast to the package services (or the IDE's
// own package states beside them), the About-box service or the start-up profile, it hands out
// the IDE's service of that kind.

#include <host/ToolsAPI.hpp>

class TBorlandIDEServices final : public TInterfacedImpl<IBorlandIDEServices> {
public:
    // Without a profile the IDE does not answer IHearthStartupProfile.
    static InterfacePtr<TBorlandIDEServices>
    Create(InterfacePtr<IOTAPackageServices> packages, InterfacePtr<IOTAAboutBoxServices> aboutBox,
           InterfacePtr<IHearthStartupProfile> profile = {});

    HRESULT QueryInterface(const TGUID &iid, void **object) override;

private:
    TBorlandIDEServices(InterfacePtr<IOTAPackageServices> packages,
                        InterfacePtr<IOTAAboutBoxServices> aboutBox,
                        InterfacePtr<IHearthStartupProfile> profile)
        : FPackages(std::move(packages)), FAboutBox(std::move(aboutBox)),
          FProfile(std::move(profile))
    {
    }
    ~TBorlandIDEServices() override = default;

    InterfacePtr<IOTAPackageServices> FPackages;
    InterfacePtr<IOTAAboutBoxServices> FAboutBox;
    InterfacePtr<IHearthStartupProfile> FProfile;
};
