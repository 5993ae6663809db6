#pragma once

// The scan of the IDE's packages: its own packages, then the *.bpl files of package folders or
// the installed package files, each file read for what it says about itself (the files on a
// few threads). Of two files of one name the first found is kept and the other reported. The
// scan knows nothing of what is loaded: the package manager takes its packages and indexes
// them.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TPackage;
struct TPackageProblem;
struct TScannedFile;

class TPackageScan {
public:
    // Lists the IDE's own packages, named ownPackages, as the files the dynamic linker mapped
    // them from.
    explicit TPackageScan(const QStringList &ownPackages);
    ~TPackageScan();
    TPackageScan(const TPackageScan &) = delete;
    TPackageScan &operator=(const TPackageScan &) = delete;

    // Lists the package files of folder in order of name; a file whose name is not UTF-8, or
    // that is not a regular file, is skipped with its reason.
    void AddFolder(const QString &folder);
    // Lists the installed package files in the order given; a file that no longer exists is
    // listed with that reason.
    void AddInstalledFiles(const QStringList &fileNames);

    // The packages found, in order of name (CompareText, then code units), taken out.
    std::vector<std::unique_ptr<TPackage>> TakePackages();
    // The problems met, in the order met, taken out.
    std::vector<TPackageProblem> TakeProblems();

    // The package of the file at path (absolute) that is added by hand. Raises EPackageError
    // ("Cannot add <path>: ...") when it is not a regular file or cannot be read as a package.
    static std::unique_ptr<TPackage> AddedPackage(const QString &path);

private:
    // Lists the file read; nothing when a package of its name is known already.
    void AddFile(TScannedFile scanned);
    void AddProblem(const TPackage *package, const QString &fileName, const QString &reason);

    std::vector<std::unique_ptr<TPackage>> FPackages;
    QHash<QString, const TPackage *> FByName; // by AsciiLowerCase of the name. Not owned.
    std::vector<TPackageProblem> FProblems;
};
