#include "AboutBoxServices.hpp"

#include "OwnedString.hpp"

#include <rtl/SysUtils.hpp>

InterfacePtr<TAboutBoxServices> TAboutBoxServices::Create()
{
    return InterfacePtr<TAboutBoxServices>(new TAboutBoxServices);
}

int TAboutBoxServices::AddPluginInfo(const QString &title, const QString &description,
                                     HBITMAP image, bool isUnRegistered,
                                     const QString &licenseStatus, const QString &skuName, int)
{
    FEntries.push_back(TAboutBoxEntry{OwnedCopy(title), OwnedCopy(description), image,
                                      GetBitmapBits(image), isUnRegistered,
                                      OwnedCopy(licenseStatus), OwnedCopy(skuName)});
    return int(FEntries.size()) - 1;
}

void TAboutBoxServices::RemovePluginInfo(int index)
{
    if (index < 0 || index >= int(FEntries.size()) || !FEntries[std::size_t(index)])
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("There is no About box entry with index %d"), {index}));
    FEntries[std::size_t(index)].reset();
}

std::vector<TAboutBoxEntry> TAboutBoxServices::Entries() const
{
    std::vector<TAboutBoxEntry> entries;
    for (const auto &entry : FEntries)
        if (entry) entries.push_back(*entry);
    return entries;
}
