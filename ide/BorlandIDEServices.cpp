/*
 * Answers for its own interfaces first and passes the other known ones on to the service it holds
 * for them, so the caller ends up with that service's object and not with this one.
 */
#include "BorlandIDEServices.hpp"

InterfacePtr<TBorlandIDEServices>
TBorlandIDEServices::Create(InterfacePtr<IOTAPackageServices> packages,
                            InterfacePtr<IOTAAboutBoxServices> aboutBox,
                            InterfacePtr<IHearthStartupProfile> profile)
{
    return InterfacePtr<TBorlandIDEServices>(
        new TBorlandIDEServices(std::move(packages), std::move(aboutBox), std::move(profile)));
}

HRESULT TBorlandIDEServices::QueryInterface(const TGUID &iid, void **object)
{
    if (TInterfacedImpl::QueryInterface(iid, object) == S_OK) return S_OK;
    if (iid == IOTAPackageServices::IID || iid == IHearthPackageStates::IID)
        return FPackages->QueryInterface(iid, object);
    if (iid == IOTAAboutBoxServices::IID) return FAboutBox->QueryInterface(iid, object);
    // Without a profile the request falls through to the refusal below, which also clears the
    // caller's pointer.
    if (iid == IHearthStartupProfile::IID && FProfile) return FProfile->QueryInterface(iid, object);
    *object = nullptr;
    return E_NOINTERFACE;
}
