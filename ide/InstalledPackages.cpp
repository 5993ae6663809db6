/*
 * Keeps one installation's package list in memory and mirrors it to a section of an INI file named
 * after a hash of the installation folder. Load fills the list from that section, or, when no list
 * is stored there, from the package files in the seed folders. Add, Remove and SetEnabled alter
 * the vector first and then call Save, which rewrites the whole section. Paths pass through
 * Absolute before they are stored or compared, so Find can match them by plain equality. With no
 * settings file, Load only empties the list and Save does nothing.
 */
#include "InstalledPackages.hpp"

#include "PackageFile.hpp"
#include "PackageManager.hpp"

#include <rtl/SysUtils.hpp>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Load tests for this group and Save writes it, so both must use the same name, or each start
// would seed the list again.
const QString ListName = u"Packages"_s;

// Makes different spellings of a path equal: "/opt/x/../a.bpl" and "/opt/a.bpl" both give
// "/opt/a.bpl". Symbolic links are not resolved, so a link and its target count as two files.
QString Absolute(const QString &fileName)
{
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

QString TInstalledPackages::DefaultSettingsFile()
{
    // The QSettings object is built only to learn the path Qt gives the file on this platform.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, u"Hearth"_s, u"hostide"_s)
        .fileName();
}

QStringList TInstalledPackages::SwitchedOffIn(const QString &folder)
{
    const QString file = QDir(folder).filePath(u"Packages.ini"_s);
    if (!QFileInfo(file).isFile()) return {};
    QSettings defaults(file, QSettings::IniFormat);
    defaults.beginGroup(u"DisabledPackages"_s);
    QStringList names;
    // A name counts only when its value reads as true: "CwbLegacyDcl250=1" switches the package
    // off, "CwbLegacyDcl250=0" leaves it on.
    for (const QString &name : defaults.childKeys())
        if (defaults.value(name).toBool()) names.append(name);
    return names;
}

// FGroup is computed from FInstallation, which must therefore stay declared before it in the
// class. The first 12 hex digits of the hash name the section, and since the folder is cleaned
// first, a trailing slash does not lead to another section.
TInstalledPackages::TInstalledPackages(QString settingsFile, const QString &installation)
    : FSettingsFile(std::move(settingsFile)), FInstallation(Absolute(installation)),
      FGroup(u"Installation-"_s +
             QString::fromLatin1(
                 QCryptographicHash::hash(FInstallation.toUtf8(), QCryptographicHash::Sha256)
                     .toHex()
                     .left(12)))
{
}

void TInstalledPackages::Load(const QStringList &seedFolders)
{
    FPackages.clear();
    FNotice.clear();
    if (!Kept()) return;
    bool listed = false;
    {
        QSettings settings(FSettingsFile, QSettings::IniFormat);
        settings.beginGroup(FGroup);
        // Asks whether a list was ever saved, not whether it has entries. A user who removed every
        // package keeps an empty list instead of getting the seed folders' packages back.
        listed = settings.childGroups().contains(ListName);
        const int count = settings.beginReadArray(ListName);
        for (int i = 0; i < count; ++i) {
            settings.setArrayIndex(i);
            const QString file = settings.value(u"File"_s).toString();
            // Entries without a file are skipped, and of two entries for one file the first wins.
            if (file.isEmpty() || Find(file) != FPackages.end()) continue;
            // An entry without an Enabled value counts as switched on.
            FPackages.push_back({Absolute(file), settings.value(u"Enabled"_s, true).toBool()});
        }
        settings.endArray();
        settings.endGroup();
        if (settings.status() == QSettings::FormatError) {
            // Rewriting it would lose what could not be read: keep a copy for the user.
            const QString copy = Format(
                u"%s.%s.damaged"_s,
                {FSettingsFile, QDateTime::currentDateTime().toString(u"yyyyMMdd-hhmmss"_s)});
            FNotice = QFile::copy(FSettingsFile, copy)
                          ? Format(u"hostide's settings file %s did not read cleanly: what could "
                                   u"be read is kept, and the file as it was is now %s"_s,
                                   {FSettingsFile, copy})
                          : Format(u"hostide's settings file %s did not read cleanly, and could "
                                   u"not be copied aside: what could be read is kept"_s,
                                   {FSettingsFile});
            QFile::remove(FSettingsFile);
        }
    }
    // Writes back what could be read of the list. When no list was found, the seeding below ends
    // in a Save of its own.
    if (!FNotice.isEmpty() && listed) Save();
    if (listed) return;
    for (const QString &folder : seedFolders) {
        const QDir dir(folder);
        if (!dir.exists()) continue;
        const QStringList off = SwitchedOffIn(folder);
        // Sorted by name, so the seeded order does not depend on the order the file system
        // returns.
        for (const QFileInfo &entry : dir.entryInfoList({u"*.bpl"_s}, QDir::Files, QDir::Name)) {
            const QString name = PackageNameOfFile(entry.absoluteFilePath());
            // The IDE's own packages are part of it, not installed.
            if (TPackageManager::OwnPackageNames().contains(name, Qt::CaseInsensitive)) continue;
            const bool enabled = std::none_of(off.begin(), off.end(), [&](const QString &n) {
                return CompareText(n, name) == 0;
            });
            // When two seed folders lead to the same file, the entry from the earlier folder
            // stays, with its switch.
            if (Find(entry.absoluteFilePath()) == FPackages.end())
                FPackages.push_back({Absolute(entry.absoluteFilePath()), enabled});
        }
    }
    // Saved even when no package was found, so that the next start finds a list and does not seed
    // again.
    Save();
}

// Includes the packages that are switched off, in list order.
QStringList TInstalledPackages::FileNames() const
{
    QStringList names;
    for (const TInstalledPackage &package : FPackages)
        names.append(package.FileName);
    return names;
}

bool TInstalledPackages::Enabled(const QString &fileName) const
{
    // Repeats the comparison of Find, which is not const and cannot be called here.
    const auto it = std::find_if(FPackages.begin(), FPackages.end(),
                                 [&](const auto &p) { return p.FileName == Absolute(fileName); });
    // A file that is not on the list counts as switched on.
    return it == FPackages.end() || it->Enabled;
}

std::vector<TInstalledPackage>::iterator TInstalledPackages::Find(const QString &fileName)
{
    const QString path = Absolute(fileName);
    return std::find_if(FPackages.begin(), FPackages.end(),
                        [&](const TInstalledPackage &p) { return p.FileName == path; });
}

void TInstalledPackages::Add(const QString &fileName, bool enabled)
{
    // A file already listed keeps its entry and its switch, even when enabled differs; SetEnabled
    // is the way to change it.
    if (Find(fileName) != FPackages.end()) return;
    FPackages.push_back({Absolute(fileName), enabled});
    Save();
}

void TInstalledPackages::Remove(const QString &fileName)
{
    const auto it = Find(fileName);
    if (it == FPackages.end()) return;
    FPackages.erase(it);
    Save();
}

void TInstalledPackages::SetEnabled(const QString &fileName, bool enabled)
{
    const auto it = Find(fileName);
    if (it == FPackages.end() || it->Enabled == enabled) return;
    it->Enabled = enabled;
    Save();
}

void TInstalledPackages::Save()
{
    if (!Kept()) return;
    QSettings settings(FSettingsFile, QSettings::IniFormat);
    settings.beginGroup(FGroup);
    // Clears this installation's section only. Without it, a list that shrinks from three entries
    // to two would leave the third one's keys behind.
    settings.remove(QString());
    // Load never reads this value; it tells a person reading the file which folder the hash in the
    // section name stands for.
    settings.setValue(u"Folder"_s, FInstallation);
    // The size is passed explicitly so that an empty list still writes its size, which is what
    // Load recognises as a saved list.
    settings.beginWriteArray(ListName, int(FPackages.size()));
    for (int i = 0; i < int(FPackages.size()); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(u"File"_s, FPackages[std::size_t(i)].FileName);
        settings.setValue(u"Enabled"_s, FPackages[std::size_t(i)].Enabled);
    }
    settings.endArray();
    settings.endGroup();
    // Writes now, so that status() below reports a failed write. Left to the destructor, the
    // failure would come too late to raise.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw EFCreateError(Format(u"Cannot save the installed packages to %s"_s, {FSettingsFile}));
}
