#pragma once

// The object behind the BorlandIDEServices global: cast to the package services (or the IDE's
// own package states beside them) or the About-box service, it hands out the IDE's service of
// that kind.

#include <host/ToolsAPI.hpp>

class TBorlandIDEServices final : public TInterfacedImpl<IBorlandIDEServices> {
public:
    static InterfacePtr<TBorlandIDEServices> Create(InterfacePtr<IOTAPackageServices> packages,
                                                    InterfacePtr<IOTAAboutBoxServices> aboutBox);

    HRESULT QueryInterface(const TGUID &iid, void **object) override;

private:
    TBorlandIDEServices(InterfacePtr<IOTAPackageServices> packages,
                        InterfacePtr<IOTAAboutBoxServices> aboutBox)
        : FPackages(std::move(packages)), FAboutBox(std::move(aboutBox))
    {
    }
    ~TBorlandIDEServices() override = default;

    InterfacePtr<IOTAPackageServices> FPackages;
    InterfacePtr<IOTAAboutBoxServices> FAboutBox;
};
