#include "PackageScan.hpp"

#include "IDEFolder.hpp"
#include "OwnedString.hpp"
#include "Package.hpp"
#include "PackageError.hpp"

#include <rtl/SysUtils.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

// One file a scan found.
struct TScannedFile {
    QString Path;    // absolute
    QString Skipped; // why the file is no package to list; empty when it is one
    std::optional<TFileIdentity> Identity; // of the file as it was read
    std::optional<TPackageFile> File;      // as read; std::nullopt: Error says why not
    QString Error;
    bool Folder = false; // a folder named like a module file: no package, and no problem
};

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The names of the entries of folder that end in ".bpl", as the file system has them, in
// order of name; the reason in *reason when the folder could not be read, or not fully.
std::vector<QByteArray> ListModuleFiles(const QString &folder, QString *reason)
{
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        const int error = errno;
        *reason = error == ENOENT ? QStringLiteral("the package folder does not exist")
                  : error == ENOTDIR
                      ? QStringLiteral("the package folder is not a folder")
                      : Format(QStringLiteral("the package folder cannot be read: %s"),
                               {SystemError(error)});
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                *reason = Format(QStringLiteral("the package folder cannot be listed to its end: "
                                                "%s; the packages listed before are kept"),
                                 {SystemError(errno)});
            break;
        }
        const QByteArray name(entry->d_name);
        if (name.size() > 4 && name.right(4).toLower() == ".bpl") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The file name as text, or nothing when it is not valid UTF-8.
std::optional<QString> DecodeFileName(const QByteArray &name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(name);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// A file name that is not valid UTF-8, shown with its stray bytes as \xNN.
QString EscapedFileName(const QByteArray &name)
{
    QString text;
    for (qsizetype i = 0; i < name.size();) {
        const uchar lead = uchar(name[i]);
        const qsizetype length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x06 ? 2
                                 : (lead >> 4) == 0x0E ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
        if (length > 0 && i + length <= name.size()) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString piece = decoder(QByteArrayView(name).sliced(i, length));
            if (!decoder.hasError()) {
                text += piece;
                i += length;
                continue;
            }
        }
        text += QStringLiteral("\\x") + QString::number(lead, 16).toUpper();
        ++i;
    }
    return text;
}

TScannedFile Found(QString path, QString skipped = {})
{
    TScannedFile found;
    found.Path = std::move(path);
    found.Skipped = std::move(skipped);
    return found;
}

// Reads the file of a folder (skipped, with the reason, when it cannot be read or is no
// regular file) or an installed file (listed with the reason).
void ReadFile(TScannedFile &scanned, bool installed)
{
    struct stat st {};
    if (::stat(QFile::encodeName(scanned.Path).constData(), &st) != 0) {
        const int code = errno;
        const QString error = SystemError(code);
        if (!installed)
            scanned.Skipped = Format(QStringLiteral("skipped: the file cannot be read: %s"), {error});
        else if (code == ENOENT)
            scanned.Error =
                QStringLiteral("the package was installed from this file, which no longer exists");
        else
            scanned.Error =
                Format(QStringLiteral("the installed package file cannot be read: %s"), {error});
        return;
    }
    // The version of the file that is read now: a later load checks that it is still the one.
    scanned.Identity = FileIdentity(st);
    if (!installed && S_ISDIR(st.st_mode)) {
        scanned.Folder = true;
    } else if (!S_ISREG(st.st_mode)) {
        // Reading a FIFO would wait for ever, a device could be anything.
        if (installed)
            scanned.Error = QStringLiteral("the installed package file is not a regular file");
        else
            scanned.Skipped = QStringLiteral("skipped: it is not a regular file");
    } else {
        scanned.File = ReadPackageFile(scanned.Path, &scanned.Error);
    }
}

// Reads each file of files that is not skipped. Reading a module's headers and resources is
// most of a scan and shares nothing, so the files are read on a few threads.
void ReadFiles(std::vector<TScannedFile> &files, bool installed)
{
    std::vector<TScannedFile *> toRead;
    for (TScannedFile &file : files)
        if (file.Skipped.isEmpty()) toRead.push_back(&file);
    if (toRead.empty()) return;
    std::vector<std::exception_ptr> failures(toRead.size());
    std::atomic<std::size_t> next{0};
    const auto read = [&] {
        for (std::size_t i = next++; i < toRead.size(); i = next++) {
            try {
                ReadFile(*toRead[i], installed);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    constexpr std::size_t FilesPerThread = 64, MostThreads = 8;
    const std::size_t threads =
        std::min({MostThreads, std::size_t(std::max(1u, std::thread::hardware_concurrency())),
                  (toRead.size() + FilesPerThread - 1) / FilesPerThread});
    std::vector<std::thread> readers;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            readers.emplace_back(read);
    } catch (...) {
        // No thread to spare: this one reads the rest.
    }
    read();
    for (std::thread &reader : readers)
        reader.join();
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace

TPackageScan::TPackageScan(const QStringList &ownPackages)
{
    for (const QString &name : ownPackages) {
        TScannedFile scanned = Found(MappedModulePath(name + QStringLiteral(".bpl")));
        auto package = std::make_unique<TPackage>();
        package->OwnPackage = true;
        package->Loaded = !scanned.Path.isEmpty();
        package->File.Name = name;
        package->File.FileName = scanned.Path;
        if (!package->Loaded) {
            package->InfoError = QStringLiteral("the IDE's own package is not loaded");
        } else if (auto file = ReadPackageFile(scanned.Path, &package->InfoError)) {
            package->File = std::move(*file);
        }
        if (!package->InfoError.isEmpty())
            AddProblem(package.get(), package->File.FileName, package->InfoError);
        FByName.insert(AsciiLowerCase(name), package.get());
        FPackages.push_back(std::move(package));
    }
}

TPackageScan::~TPackageScan() = default;

void TPackageScan::AddFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString problem;
    const std::vector<QByteArray> names = ListModuleFiles(absolute, &problem);
    if (!problem.isEmpty()) AddProblem(nullptr, absolute, problem);
    std::vector<TScannedFile> files;
    for (const QByteArray &nativeName : names) {
        const std::optional<QString> decoded = DecodeFileName(nativeName);
        if (!decoded) {
            // Qt names files in UTF-8: a name that is not cannot be opened again by its text.
            files.push_back(Found(absolute + u'/' + EscapedFileName(nativeName),
                                  QStringLiteral("skipped: its file name is not valid UTF-8, so "
                                                 "the IDE cannot name the package; rename the "
                                                 "file")));
            continue;
        }
        // Each file is looked at on the reading threads, first by stat.
        files.push_back(Found(absolute + u'/' + *decoded));
    }
    ReadFiles(files, false);
    for (TScannedFile &file : files) {
        if (file.Folder) continue;
        if (file.Skipped.isEmpty())
            AddFile(std::move(file));
        else
            AddProblem(nullptr, file.Path, file.Skipped);
    }
}

void TPackageScan::AddInstalledFiles(const QStringList &fileNames)
{
    std::vector<TScannedFile> files;
    files.reserve(std::size_t(fileNames.size()));
    for (const QString &fileName : fileNames)
        files.push_back(Found(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath())));
    ReadFiles(files, true);
    for (TScannedFile &file : files)
        AddFile(std::move(file));
}

void TPackageScan::AddFile(TScannedFile scanned)
{
    const QString name = PackageNameOfFile(scanned.Path);
    if (const TPackage *known = FByName.value(AsciiLowerCase(name))) {
        // The IDE's own modules usually sit in its package folders: the files it runs are no
        // news, any other file of their names is skipped as every other second file is.
        if (QFileInfo(known->File.FileName).canonicalFilePath() ==
            QFileInfo(scanned.Path).canonicalFilePath())
            return;
        AddProblem(nullptr, scanned.Path,
                   !known->OwnPackage
                       ? Format(QStringLiteral("skipped: a package named %s was already found "
                                               "at %s"),
                                {known->Name(), known->File.FileName})
                   : known->Loaded
                       ? Format(QStringLiteral("skipped: the IDE's own package %s is already "
                                               "loaded from %s"),
                                {known->Name(), known->File.FileName})
                       : Format(QStringLiteral("skipped: the IDE's own package %s is not "
                                               "loaded, and no package file takes its place"),
                                {known->Name()}));
        return;
    }
    auto package = std::make_unique<TPackage>();
    package->File.Name = name;
    package->File.FileName = scanned.Path;
    if (scanned.Identity) package->Identity = *scanned.Identity;
    if (scanned.File)
        package->File = std::move(*scanned.File);
    else
        package->InfoError = scanned.Error;
    if (!package->InfoError.isEmpty()) AddProblem(package.get(), scanned.Path, package->InfoError);
    FByName.insert(AsciiLowerCase(name), package.get());
    FPackages.push_back(std::move(package));
}

std::vector<std::unique_ptr<TPackage>> TPackageScan::TakePackages()
{
    std::stable_sort(FPackages.begin(), FPackages.end(), [](const auto &a, const auto &b) {
        const int byText = CompareText(a->Name(), b->Name());
        return byText != 0 ? byText < 0 : a->Name() < b->Name();
    });
    FByName.clear();
    return std::move(FPackages);
}

std::vector<TPackageProblem> TPackageScan::TakeProblems()
{
    return std::move(FProblems);
}

std::unique_ptr<TPackage> TPackageScan::AddedPackage(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EPackageError(
            Format(QStringLiteral("Cannot add %s: it is not a regular file"), {path}));
    QString error;
    auto file = ReadPackageFile(path, &error);
    if (!file) throw EPackageError(Format(QStringLiteral("Cannot add %s: %s"), {path, error}));
    auto package = std::make_unique<TPackage>();
    package->File = std::move(*file);
    // As for a scanned file: the load checks that the file is still the one read now.
    if (auto identity = FileIdentity(path, nullptr)) package->Identity = *identity;
    return package;
}

void TPackageScan::AddProblem(const TPackage *package, const QString &fileName,
                              const QString &reason)
{
    FProblems.push_back({package ? package->Name() : QString(), fileName, OwnedCopy(reason)});
}
