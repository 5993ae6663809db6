#include "SplashScreenServices.hpp"

#include "OwnedString.hpp"

InterfacePtr<TSplashScreenServices> TSplashScreenServices::Create()
{
    return InterfacePtr<TSplashScreenServices>(new TSplashScreenServices);
}

void TSplashScreenServices::AddPluginBitmap(const QString &caption, HBITMAP bitmap,
                                            bool isUnRegistered, const QString &licenseStatus,
                                            const QString &skuName)
{
    FEntries.push_back(TSplashScreenEntry{OwnedCopy(caption), bitmap, GetBitmapBits(bitmap),
                                          isUnRegistered, OwnedCopy(licenseStatus),
                                          OwnedCopy(skuName)});
    if (OnAdd) OnAdd(FEntries.back());
}
