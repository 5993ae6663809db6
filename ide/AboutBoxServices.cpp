/*
 * Keeps the About box entries in a map under the index AddPluginInfo returns, which is the handle
 * RemovePluginInfo later takes. Entries copies out what the map holds at that moment, so a
 * caller's list does not follow later changes.
 */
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
    const int index = FNextIndex;
    FEntries.emplace(index, TAboutBoxEntry{OwnedCopy(title), OwnedCopy(description), image,
                                           GetBitmapBits(image), isUnRegistered,
                                           OwnedCopy(licenseStatus), OwnedCopy(skuName)});
    // Moves on only once the entry is stored, so a failed insertion uses up no index. After adding
    // 0 and 1 and removing 0, the next entry gets 2.
    ++FNextIndex;
    return index;
}

void TAboutBoxServices::RemovePluginInfo(int index)
{
    const auto it = FEntries.find(index);
    if (it == FEntries.end())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("There is no About box entry with index %d"), {index}));
    // The image was handed to the IDE with the entry: it goes with it.
    DeleteObject(it->second.Image);
    // Comes after DeleteObject, which still reads the handle through this iterator.
    FEntries.erase(it);
}

std::vector<TAboutBoxEntry> TAboutBoxServices::Entries() const
{
    std::vector<TAboutBoxEntry> entries;
    entries.reserve(FEntries.size());
    for (const auto &[index, entry] : FEntries)
        entries.push_back(entry);
    return entries;
}
