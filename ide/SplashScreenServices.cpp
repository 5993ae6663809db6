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
    TSplashScreenEntry entry{OwnedCopy(caption),       bitmap,
                             GetBitmapBits(bitmap),    isUnRegistered,
                             OwnedCopy(licenseStatus), OwnedCopy(skuName)};
    // A package loaded again announces itself again: the entry it left is the same one, and
    // the new image, handed to the IDE, is not needed.
    for (const TSplashScreenEntry &known : FEntries)
        if (known.Caption == entry.Caption && known.BitmapBits == entry.BitmapBits &&
            known.IsUnRegistered == entry.IsUnRegistered &&
            known.LicenseStatus == entry.LicenseStatus && known.SkuName == entry.SkuName) {
            if (bitmap != known.Bitmap) DeleteObject(bitmap);
            return;
        }
    FEntries.push_back(std::move(entry));
    if (OnAdd) OnAdd(FEntries.back());
}
