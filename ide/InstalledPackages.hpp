#pragma once

// The packages hostide has installed, as the IDE keeps them: a list of package files in its
// own settings (an INI file of the organisation "Hearth", application "hostide"), each one
// switched on or off for the next start. Each installation of hostide (the folder it runs
// from) keeps a list of its own, in the section "Installation-<hash of the folder>", as IDEs
// keep one per version: two builds side by side never load each other's packages. The list is made
// on the first start from the package folders, where a Packages.ini may name packages that start
// switched off:
//   [DisabledPackages]
//   CwbLegacyDcl250=1

#include <QString>
#include <QStringList>

#include <vector>

struct TInstalledPackage {
    QString FileName; // absolute
    bool Enabled = true;
};

class TInstalledPackages {
public:
    // The user's hostide settings.
    static QString DefaultSettingsFile();
    // The packages in folder that its Packages.ini switches off; empty when it has none.
    static QStringList SwitchedOffIn(const QString &folder);

    // The list of the installation in folder, kept in settingsFile; Load reads it.
    TInstalledPackages(QString settingsFile, const QString &installation);
    // A list of this session only, for packages given on the command line: nothing is read or
    // written.
    TInstalledPackages() = default;

    // Reads the list; when the settings hold none yet, makes it from the *.bpl files of the
    // folders that exist and saves it. A settings file that cannot be read is copied aside
    // first (see Notice).
    void Load(const QStringList &seedFolders);

    bool Kept() const { return !FSettingsFile.isEmpty(); }
    // The section of the settings that holds the list.
    const QString &Group() const { return FGroup; }
    const std::vector<TInstalledPackage> &Packages() const { return FPackages; }
    QStringList FileNames() const;
    bool Enabled(const QString &fileName) const;

    // Each change is saved at once (when the list is kept). Raise EFCreateError when the
    // settings cannot be written; the list in memory has the change all the same.
    void Add(const QString &fileName, bool enabled = true);
    void Remove(const QString &fileName);
    void SetEnabled(const QString &fileName, bool enabled);

    // What Load had to say (a damaged settings file, where its copy is); empty otherwise.
    const QString &Notice() const { return FNotice; }

private:
    void Save();
    std::vector<TInstalledPackage>::iterator Find(const QString &fileName);

    QString FSettingsFile;
    QString FInstallation; // the folder of this hostide
    QString FGroup;
    std::vector<TInstalledPackage> FPackages;
    QString FNotice;
};
