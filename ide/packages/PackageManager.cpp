#include "PackageManager.hpp"

#include "IDEFolder.hpp"
#include "MessageText.hpp"
#include "OwnedString.hpp"
#include "PackageError.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <QStringDecoder>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

using TEntryKind = TLoadedModule::TEntryKind;

// Runs a module's entry point; the reason when it raised. The exception object is gone when
// this returns, so the module that threw it may be unmapped afterwards.
std::optional<QString> CallEntryPoint(TBplEntryPoint entryPoint) noexcept
{
    try {
        entryPoint();
        return std::nullopt;
    } catch (...) {
        try {
            return OwnedCopy(ExceptionMessage(std::current_exception()));
        } catch (...) {
            return QStringLiteral("An unknown error occurred.");
        }
    }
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
                               {QString::fromLocal8Bit(std::strerror(error))});
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                *reason = Format(QStringLiteral("the package folder cannot be listed to its end: "
                                                "%s; the packages listed before are kept"),
                                 {QString::fromLocal8Bit(std::strerror(errno))});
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

QString PackageWord(qsizetype count)
{
    return count == 1 ? QStringLiteral("package") : QStringLiteral("packages");
}

} // namespace

QString TPackageProblem::Text() const
{
    if (Package.isEmpty()) return Format(QStringLiteral("%s: %s"), {FileName, Reason});
    return Format(QStringLiteral("%s (%s): %s"), {Package, FileName, Reason});
}

// Marks a package's code as running for the lifetime of the guard.
class TPackageManager::TRunning {
public:
    TRunning(TPackageManager &manager, const TPackage *package) : FManager(manager)
    {
        FManager.FRunning.push_back(package);
    }
    ~TRunning() { FManager.FRunning.pop_back(); }
    TRunning(const TRunning &) = delete;
    TRunning &operator=(const TRunning &) = delete;

private:
    TPackageManager &FManager;
};

// Holds back OnChange for its lifetime; the owner raises one change afterwards.
class TPackageManager::TChangeBatch {
public:
    explicit TChangeBatch(TPackageManager &manager) : FManager(manager) { ++FManager.FChangeBatch; }
    ~TChangeBatch() { --FManager.FChangeBatch; }
    TChangeBatch(const TChangeBatch &) = delete;
    TChangeBatch &operator=(const TChangeBatch &) = delete;

private:
    TPackageManager &FManager;
};

const QStringList &TPackageManager::OwnPackageNames()
{
    static const QStringList names{QStringLiteral("rtl250"), QStringLiteral("vcl250"),
                                   QStringLiteral("designide250")};
    return names;
}

TPackageManager::TPackageManager() = default;

TPackageManager::~TPackageManager()
{
    Shutdown();
}

void TPackageManager::Scan(const QStringList &folders)
{
    Rescan([&] {
        for (const QString &folder : folders)
            AddFolder(folder);
    });
}

void TPackageManager::ScanFiles(const QStringList &fileNames)
{
    Rescan([&] {
        QStringList paths;
        paths.reserve(fileNames.size());
        for (const QString &fileName : fileNames)
            paths.append(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
        AddFiles(paths, true);
    });
}

void TPackageManager::Rescan(const std::function<void()> &addPackages)
{
    for (const auto &package : FPackages)
        if (package->Loaded && !package->OwnPackage)
            throw EInvalidOperation(
                Format(QStringLiteral("Cannot scan the package folders again while the package "
                                      "%s is loaded"),
                       {package->Name()}));
    FPackages.clear();
    FProblems.clear();
    FComponentOwners.clear();
    FIndexByName.clear();
    FRequiredBy.clear();
    try {
        AddOwnPackages();
        addPackages();
        std::stable_sort(FPackages.begin(), FPackages.end(), [](const auto &a, const auto &b) {
            const int byText = CompareText(a->Name(), b->Name());
            return byText != 0 ? byText < 0 : a->Name() < b->Name();
        });
        Reindex();
    } catch (...) {
        // Half a scan is no state to index: the IDE then knows no package.
        FPackages.clear();
        FProblems.clear();
        FIndexByName.clear();
        FRequiredBy.clear();
        throw;
    }
    Changed();
}

void TPackageManager::AddOwnPackages()
{
    for (const QString &name : OwnPackageNames()) {
        auto package = std::make_unique<TPackage>();
        package->OwnPackage = true;
        package->Loaded = true;
        package->File.Name = name;
        const QString path = MappedModulePath(name + QStringLiteral(".bpl"));
        if (path.isEmpty()) {
            package->Loaded = false;
            package->InfoError = QStringLiteral("the IDE's own package is not loaded");
        } else if (auto file = ReadPackageFile(path, &package->InfoError)) {
            package->File = std::move(*file);
        } else {
            package->File.FileName = path;
        }
        if (!package->InfoError.isEmpty())
            AddProblem(package.get(), package->File.FileName, package->InfoError);
        Append(std::move(package));
    }
}

void TPackageManager::AddFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString reason;
    const std::vector<QByteArray> names = ListModuleFiles(absolute, &reason);
    if (!reason.isEmpty()) AddProblem(nullptr, absolute, reason);
    const QByteArray nativeFolder = QFile::encodeName(absolute);
    // The files are read together, then listed in the folder's order among the ones skipped.
    QStringList paths;
    for (const QByteArray &nativeName : names) {
        const QByteArray nativePath = nativeFolder + '/' + nativeName;
        const std::optional<QString> decoded = DecodeFileName(nativeName);
        if (!decoded) {
            // Qt names files in UTF-8: a name that is not cannot be opened again by its text.
            AddFiles(paths, false);
            paths.clear();
            AddProblem(nullptr, absolute + u'/' + EscapedFileName(nativeName),
                       QStringLiteral("skipped: its file name is not valid UTF-8, so the IDE "
                                      "cannot name the package; rename the file"));
            continue;
        }
        const QString path = absolute + u'/' + *decoded;
        struct stat st {};
        if (::stat(nativePath.constData(), &st) != 0) {
            const QString error = QString::fromLocal8Bit(std::strerror(errno));
            AddFiles(paths, false);
            paths.clear();
            AddProblem(nullptr, path,
                       Format(QStringLiteral("skipped: the file cannot be read: %s"), {error}));
            continue;
        }
        if (S_ISDIR(st.st_mode)) continue;
        if (!S_ISREG(st.st_mode)) {
            // Reading a FIFO would wait for ever, a device could be anything.
            AddFiles(paths, false);
            paths.clear();
            AddProblem(nullptr, path, QStringLiteral("skipped: it is not a regular file"));
            continue;
        }
        paths.append(path);
    }
    AddFiles(paths, false);
}

struct TPackageManager::TScannedFile {
    std::optional<TFileIdentity> Identity; // of the file as it was read
    std::optional<TPackageFile> File;
    QString Error;
};

TPackageManager::TScannedFile TPackageManager::ReadScannedFile(const QString &path, bool installed)
{
    TScannedFile scanned;
    // The version of the file that is read now: a later load checks that it is still the one.
    scanned.Identity = FileIdentity(path, nullptr);
    struct stat st {};
    if (installed && ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        scanned.Error =
            errno == ENOENT
                ? QStringLiteral("the package was installed from this file, which no longer exists")
                : Format(QStringLiteral("the installed package file cannot be read: %s"),
                         {QString::fromLocal8Bit(std::strerror(errno))});
    } else if (installed && !S_ISREG(st.st_mode)) {
        // Reading a FIFO would wait for ever, a device could be anything.
        scanned.Error = QStringLiteral("the installed package file is not a regular file");
    } else {
        scanned.File = ReadPackageFile(path, &scanned.Error);
    }
    return scanned;
}

void TPackageManager::AddFiles(const QStringList &paths, bool installed)
{
    if (paths.isEmpty()) return;
    // Reading a module's headers and resources is most of a scan and shares nothing, so the
    // files are read on a few threads; they are listed here, in order, afterwards.
    std::vector<std::optional<TScannedFile>> scanned(std::size_t(paths.size()));
    std::vector<std::exception_ptr> failures(scanned.size());
    std::atomic<std::size_t> next{0};
    const auto read = [&] {
        for (std::size_t i = next++; i < scanned.size(); i = next++) {
            try {
                scanned[i] = ReadScannedFile(paths[qsizetype(i)], installed);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    constexpr std::size_t FilesPerThread = 64, MostThreads = 8;
    const std::size_t threads =
        std::min({MostThreads, std::size_t(std::max(1u, std::thread::hardware_concurrency())),
                  (scanned.size() + FilesPerThread - 1) / FilesPerThread});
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
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        if (failures[i]) std::rethrow_exception(failures[i]);
        AddFile(paths[qsizetype(i)], std::move(*scanned[i]));
    }
}

TPackage *TPackageManager::AddFile(const QString &path, TScannedFile scanned)
{
    const QString name = PackageNameOfFile(path);
    if (const TPackage *known = Find(name)) {
        // The IDE's own modules usually sit in its package folders: they are the IDE's.
        if (known->OwnPackage) return nullptr;
        if (QFileInfo(known->File.FileName).canonicalFilePath() !=
            QFileInfo(path).canonicalFilePath())
            AddProblem(nullptr, path,
                       Format(QStringLiteral("skipped: a package named %s was already found "
                                             "at %s"),
                              {known->Name(), known->File.FileName}));
        return nullptr;
    }
    auto package = std::make_unique<TPackage>();
    package->File.Name = name;
    package->File.FileName = path;
    if (scanned.Identity) package->Identity = *scanned.Identity;
    if (scanned.File)
        package->File = std::move(*scanned.File);
    else
        package->InfoError = scanned.Error;
    if (!package->InfoError.isEmpty()) AddProblem(package.get(), path, package->InfoError);
    Append(std::move(package));
    return FPackages.back().get();
}

int TPackageManager::AddPackageFile(const QString &fileName)
{
    const QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    const QString name = PackageNameOfFile(path);
    if (const TPackage *known = Find(name))
        throw EPackageError(Format(QStringLiteral("Cannot add %s: the IDE already knows a package "
                                                  "named %s (%s)"),
                                   {path, known->Name(), known->File.FileName}));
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
    Append(std::move(package));
    Reindex();
    Changed();
    return Count() - 1;
}

void TPackageManager::RemovePackage(int index)
{
    TPackage &package = At(index);
    if (package.OwnPackage)
        throw EPackageError(Format(
            QStringLiteral("Cannot remove the package %s: it is one of the IDE's own packages"),
            {package.Name()}));
    if (std::find(FRunning.begin(), FRunning.end(), &package) != FRunning.end())
        throw EPackageError(Format(QStringLiteral("Cannot remove the package %s while its own "
                                                  "code is running"),
                                   {package.Name()}));
    // Raises, and nothing changes, when a loaded package requires it: a removal does not take
    // other packages along.
    Unload(index, false);
    const QString name = package.Name();
    FProblems.erase(std::remove_if(FProblems.begin(), FProblems.end(),
                                   [&](const TPackageProblem &p) { return p.Package == name; }),
                    FProblems.end());
    FPackages.erase(FPackages.begin() + index);
    Reindex();
    Changed();
}

void TPackageManager::SetSwitchedOff(int index, bool switchedOff)
{
    At(index).SwitchedOff = switchedOff;
    Changed();
}

// The checks of a start, run on a thread of their own while the packages load: the children
// check the files in load order, and each package waits for its own result only, so checking
// and loading overlap.
class TPackageManager::TPendingChecks {
public:
    TPendingChecks(const TPackageChecker &checker, std::vector<TPackageCheckJob> jobs,
                   std::vector<TPackage *> packages, std::vector<TFileIdentity> identities)
        : FJobs(std::move(jobs)), FPackages(std::move(packages)),
          FIdentities(std::move(identities)), FResults(FJobs.size()), FTaken(FJobs.size(), false)
    {
        for (std::size_t i = 0; i < FPackages.size(); ++i)
            FIndex.emplace(FPackages[i], i);
        FThread = std::thread([this, checker] {
            try {
                checker.Check(FJobs, [this](std::size_t job, const TPackageCheckResult &result) {
                    const std::lock_guard lock(FMutex);
                    FResults[job] = result;
                    FChanged.notify_all();
                });
            } catch (...) {
                // A job left without a result counts as not checked: the file is then checked
                // on its own before it is loaded.
            }
            const std::lock_guard lock(FMutex);
            FDone = true;
            FChanged.notify_all();
        });
    }

    ~TPendingChecks() { Join(); }

    void Join() noexcept
    {
        if (FThread.joinable()) FThread.join();
    }

    // The identity the file was checked as and the result, once known; std::nullopt when no
    // check of the package is pending (or its result was taken).
    std::optional<std::pair<TFileIdentity, TPackageCheckResult>> Take(const TPackage *package)
    {
        const auto it = FIndex.find(package);
        if (it == FIndex.end() || FTaken[it->second]) return std::nullopt;
        const std::size_t job = it->second;
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FResults[job].has_value() || FDone; });
        FTaken[job] = true;
        return std::make_pair(FIdentities[job], FResults[job].value_or(TPackageCheckResult{}));
    }

    const std::vector<TPackage *> &Packages() const { return FPackages; }

private:
    const std::vector<TPackageCheckJob> FJobs;
    const std::vector<TPackage *> FPackages; // Not owned.
    const std::vector<TFileIdentity> FIdentities;
    std::unordered_map<const TPackage *, std::size_t> FIndex;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::optional<TPackageCheckResult>> FResults; // guarded by FMutex
    bool FDone = false;                                       // guarded by FMutex
    std::vector<bool> FTaken;                                 // the loading thread's own
    std::thread FThread;
};

void TPackageManager::LoadInstalledPackages()
{
    {
        // One change at the end: observers rebuild their views once, not per registration.
        const TChangeBatch batch(*this);
        const auto installed = [](const TPackage &package) {
            return !package.Loaded && !package.SwitchedOff && package.InfoError.isEmpty() &&
                   package.File.Info.DesignTime;
        };
        const std::vector<TPackage *> order = CheckInstalledPackages();
        // The checks still running are waited for, and what was mapped but not started is
        // unmapped, however the loop ends.
        struct TLeftovers {
            TPackageManager &Manager;
            ~TLeftovers()
            {
                Manager.UnmapAhead();
                Manager.FPendingChecks.reset();
            }
        } leftovers{*this};
        MapAhead(order);
        for (const auto &package : FPackages) {
            if (!installed(*package)) continue;
            try {
                QStringList chain;
                Load(*package, chain, false);
            } catch (const Exception &e) {
                AddProblem(package.get(), package->File.FileName, e.Message());
            }
        }
        FinishPendingChecks();
    }
    Changed();
}

// Every module is mapped before any unit starts, so the system loader's records of thousands
// of modules lie together instead of between the IDE's own data: its walks over all of them,
// on every later load and unload, are then about a tenth faster. Static constructors thus run
// before the units of the packages they require start, as they do in the package check.
void TPackageManager::MapAhead(const std::vector<TPackage *> &order)
{
    int done = 0;
    const int total = int(order.size());
    for (TPackage *package : order) {
        if (OnLoading) OnLoading(*package, done++, total);
        // A requirement that is unknown or could not be mapped is Load's to report.
        const QStringList &requires_ = package->File.Info.Requires;
        const bool ready =
            std::all_of(requires_.begin(), requires_.end(), [&](const QString &name) {
                const TPackage *required = Find(name);
                return required && (required->Loaded || FMappedIndex.count(required));
            });
        if (!ready) continue;
        try {
            CheckBeforeStart(*package, false);
            FMapped.emplace_back(package, TLoadedModule::Open(package->File.FileName));
            FMappedIndex.emplace(package, FMapped.size() - 1);
        } catch (const Exception &) {
            // Load meets the same reason when it starts the package, and reports it there.
        }
    }
}

void TPackageManager::UnmapAhead() noexcept
{
    FMappedIndex.clear();
    while (!FMapped.empty())
        FMapped.pop_back();
}

const TPackage &TPackageManager::Package(int index) const
{
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                   {index, Count()}));
    return *FPackages[std::size_t(index)];
}

TPackage &TPackageManager::At(int index)
{
    return const_cast<TPackage &>(Package(index));
}

int TPackageManager::IndexOf(const QString &name) const
{
    return FIndexByName.value(AsciiLowerCase(name), -1);
}

TPackage *TPackageManager::Find(const QString &name)
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : FPackages[std::size_t(index)].get();
}

QStringList TPackageManager::RequiredBy(int index) const
{
    Package(index); // the range check
    QStringList result;
    for (const int dependent : FRequiredBy[std::size_t(index)])
        result.append(FPackages[std::size_t(dependent)]->Name());
    return result;
}

void TPackageManager::Append(std::unique_ptr<TPackage> package)
{
    FPackages.push_back(std::move(package));
    FIndexByName.insert(AsciiLowerCase(FPackages.back()->Name()), Count() - 1);
}

void TPackageManager::Reindex()
{
    QHash<QString, int> byName;
    byName.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        byName.insert(AsciiLowerCase(FPackages[std::size_t(i)]->Name()), i);
    // Each dependent once, in index order, however often its list names the package.
    std::vector<std::vector<int>> requiredBy(FPackages.size());
    for (int i = 0; i < Count(); ++i)
        for (const QString &name : FPackages[std::size_t(i)]->File.Info.Requires) {
            const int required = byName.value(AsciiLowerCase(name), -1);
            if (required < 0) continue;
            std::vector<int> &dependents = requiredBy[std::size_t(required)];
            if (dependents.empty() || dependents.back() != i) dependents.push_back(i);
        }
    FIndexByName = std::move(byName);
    FRequiredBy = std::move(requiredBy);
}

void TPackageManager::SetLoaded(int index, bool loaded)
{
    TPackage &package = At(index);
    if (loaded) {
        if (package.Loaded) return;
        try {
            // What the package and those it requires register is one change, raised below.
            const TChangeBatch batch(*this);
            QStringList chain;
            Load(package, chain, true);
        } catch (const EPackageError &e) {
            Changed();
            throw EPackageError(Format(QStringLiteral("Cannot load the package %s: %s"),
                                       {package.Name(), e.Message()}));
        }
        Changed();
        return;
    }

    Unload(index, true);
}

void TPackageManager::Unload(int index, bool mayAsk)
{
    TPackage &package = At(index);
    if (package.OwnPackage)
        throw EPackageError(Format(
            QStringLiteral("Cannot unload the package %s: it is one of the IDE's own packages"),
            {package.Name()}));
    if (!package.Loaded) return;
    if (std::find(FRunning.begin(), FRunning.end(), &package) != FRunning.end())
        throw EPackageError(Format(QStringLiteral("Cannot unload the package %s while its own "
                                                  "code is running: it made this request"),
                                   {package.Name()}));
    const std::vector<const TPackage *> dependents = LoadedDependents(index);
    if (!dependents.empty()) {
        QStringList names;
        for (const TPackage *other : dependents) {
            if (std::find(FRunning.begin(), FRunning.end(), other) != FRunning.end())
                throw EPackageError(
                    Format(QStringLiteral("Cannot unload the package %s while the code of %s, "
                                          "which requires it, is running: it made this request"),
                           {package.Name(), other->Name()}));
            names.append(other->Name());
        }
        if (!mayAsk || !OnConfirmUnload)
            throw EPackageError(Format(
                QStringLiteral("Cannot unload the package %s: the loaded %s %s %s it"),
                {package.Name(), PackageWord(names.size()),
                 MessageList(names, QStringLiteral(", ")),
                 names.size() == 1 ? QStringLiteral("requires") : QStringLiteral("require")}));
        if (!OnConfirmUnload(package, dependents)) return;
    }

    QStringList failures;
    {
        // What the packages release is one change, raised below.
        const TChangeBatch batch(*this);
        for (const TPackage *other : dependents)
            for (const QString &failure : Stop(*const_cast<TPackage *>(other)))
                failures.append(
                    Format(QStringLiteral("%s (in the package %s)"), {failure, other->Name()}));
        failures.append(Stop(package));
    }
    Changed();
    if (!failures.isEmpty())
        throw EPackageError(
            Format(QStringLiteral("The package %s was unloaded, but the shut-down of %s"),
                   {package.Name(), failures.join(QStringLiteral("; "))}));
}

std::vector<const TPackage *> TPackageManager::LoadedDependents(int index) const
{
    const TPackage &package = Package(index);
    // In load order every package comes after the ones it requires, so one pass finds them
    // all; unloading goes the other way.
    std::vector<const TPackage *> dependents;
    QSet<QString> names{AsciiLowerCase(package.Name())};
    for (const TPackage *other : FLoadOrder) {
        if (other == &package) continue;
        const QStringList &required = other->File.Info.Requires;
        if (std::any_of(required.begin(), required.end(), [&](const QString &name) {
                return names.contains(AsciiLowerCase(name));
            })) {
            dependents.push_back(other);
            names.insert(AsciiLowerCase(other->Name()));
        }
    }
    std::reverse(dependents.begin(), dependents.end());
    return dependents;
}

void TPackageManager::Load(TPackage &package, QStringList &chain, bool retryFailed)
{
    if (package.Loaded) return;
    if (!package.InfoError.isEmpty()) throw EPackageError(package.InfoError);
    if (!package.LoadError.isEmpty() && !retryFailed) throw EPackageError(package.LoadError);
    try {
        chain.append(package.Name());
        for (const QString &name : package.File.Info.Requires) {
            TPackage *required = Find(name);
            if (!required)
                throw EPackageError(Format(QStringLiteral("it requires the package %s, which is "
                                                          "not in any package folder"),
                                           {name}));
            if (chain.contains(required->Name()))
                throw EPackageError(Format(QStringLiteral("it requires itself through %s -> %s"),
                                           {chain.join(QStringLiteral(" -> ")), required->Name()}));
            try {
                Load(*required, chain, retryFailed);
            } catch (const EPackageError &e) {
                throw EPackageError(
                    Format(QStringLiteral("its required package %s could not be loaded: %s"),
                           {required->Name(), e.Message()}));
            }
        }
        chain.removeLast();
        Start(package, retryFailed);
        package.LoadError.clear();
    } catch (const EPackageError &e) {
        package.LoadError = e.Message();
        throw;
    }
}

QString TPackageManager::CheckedKey(const TFileIdentity &identity) const
{
    return identity.Text() + u';' + InterfaceStamp();
}

QStringList TPackageManager::RequiredFiles(const TPackage &package) const
{
    QStringList files;
    QSet<const TPackage *> seen{&package};
    // Depth first, requirements before the package that requires them, each once.
    const std::function<void(const TPackage &)> visit = [&](const TPackage &p) {
        for (const QString &name : p.File.Info.Requires) {
            const int index = IndexOf(name);
            if (index < 0) continue;
            const TPackage &required = *FPackages[std::size_t(index)];
            if (seen.contains(&required)) continue;
            seen.insert(&required);
            visit(required);
            if (!required.OwnPackage) files.append(required.File.FileName);
        }
    };
    visit(package);
    return files;
}

void TPackageManager::RecordCheck(TPackage &package, const TFileIdentity &identity,
                                  const TPackageCheckResult &result)
{
    switch (result.Outcome) {
    case TPackageCheckResult::TOutcome::Passed:
        FCheckedFiles.insert(package.File.FileName, CheckedKey(identity));
        package.CheckFailure.clear();
        package.CheckFailed.reset();
        break;
    case TPackageCheckResult::TOutcome::Failed:
        FCheckedFiles.remove(package.File.FileName);
        package.CheckFailure = result.Reason;
        package.CheckFailed = identity;
        break;
    case TPackageCheckResult::TOutcome::NotChecked: break;
    }
}

std::vector<TPackage *> TPackageManager::CheckInstalledPackages()
{
    if (!FChecker) FChecker = TPackageChecker::Default();
    // What the loop of LoadInstalledPackages will load: the design packages and what they
    // require, requirements first.
    std::vector<TPackage *> order;
    QSet<const TPackage *> seen;
    const std::function<void(TPackage &)> visit = [&](TPackage &p) {
        if (seen.contains(&p)) return;
        seen.insert(&p);
        for (const QString &name : p.File.Info.Requires)
            if (TPackage *required = Find(name)) visit(*required);
        if (!p.Loaded && !p.OwnPackage && p.InfoError.isEmpty()) order.push_back(&p);
    };
    for (const auto &package : FPackages)
        if (!package->Loaded && !package->SwitchedOff && package->InfoError.isEmpty() &&
            package->File.Info.DesignTime)
            visit(*package);

    std::vector<TPackageCheckJob> jobs;
    std::vector<TPackage *> checked;
    std::vector<TFileIdentity> identities;
    for (TPackage *p : order) {
        if (FCheckedFiles.value(p->File.FileName) == CheckedKey(p->Identity)) continue;
        // Not held back until its requirements passed: were one of them to blame, its own
        // check fails too, and loading stops at it first, with its reason.
        jobs.push_back({p->File.FileName, RequiredFiles(*p), p->File.Info.Contains});
        checked.push_back(p);
        identities.push_back(p->Identity);
    }
    if (jobs.empty()) return order;
    try {
        FPendingChecks = std::make_unique<TPendingChecks>(
            *FChecker, std::move(jobs), std::move(checked), std::move(identities));
    } catch (const std::system_error &) {
        // No thread to check on: each file is checked on its own before it is loaded.
    }
    return order;
}

void TPackageManager::AwaitPendingCheck(TPackage &package)
{
    if (!FPendingChecks) return;
    if (auto taken = FPendingChecks->Take(&package))
        RecordCheck(package, taken->first, taken->second);
}

void TPackageManager::FinishPendingChecks()
{
    if (!FPendingChecks) return;
    FPendingChecks->Join();
    // The files that were not loaded (a requirement failed) are remembered all the same.
    for (TPackage *package : FPendingChecks->Packages())
        AwaitPendingCheck(*package);
    FPendingChecks.reset();
}

void TPackageManager::CheckBeforeStart(TPackage &package, bool retryFailed)
{
    AwaitPendingCheck(package);
    QString error;
    const std::optional<TFileIdentity> identity = FileIdentity(package.File.FileName, &error);
    if (!identity) throw EPackageError(Format(QStringLiteral("its file is gone: %s"), {error}));
    if (*identity != package.Identity) {
        // Replaced or changed on disk since it was read: read it again, as a new file.
        auto file = ReadPackageFile(package.File.FileName, &error);
        if (!file)
            throw EPackageError(
                Format(QStringLiteral("its file changed since the IDE read it: %s"), {error}));
        if (file->Info.Requires != package.File.Info.Requires)
            throw EPackageError(QStringLiteral("its file changed since the IDE read it, and now "
                                               "requires other packages; start the IDE again to "
                                               "load it"));
        package.File = std::move(*file);
        package.Identity = *identity;
    }
    if (FCheckedFiles.value(package.File.FileName) == CheckedKey(*identity)) return;
    if (package.CheckFailed == identity && !retryFailed) throw EPackageError(package.CheckFailure);
    if (!FChecker) FChecker = TPackageChecker::Default();
    const std::vector<TPackageCheckResult> results = FChecker->Check(
        {{package.File.FileName, RequiredFiles(package), package.File.Info.Contains}});
    RecordCheck(package, *identity, results.front());
    if (results.front().Outcome != TPackageCheckResult::TOutcome::Passed)
        throw EPackageError(package.CheckFailure.isEmpty()
                                ? QStringLiteral("its file could not be checked")
                                : package.CheckFailure);
}

void TPackageManager::Start(TPackage &package, bool retryFailed)
{
    std::unique_ptr<TLoadedModule> module;
    if (const auto ahead = FMappedIndex.find(&package); ahead != FMappedIndex.end()) {
        module = std::move(FMapped[ahead->second].second);
        FMappedIndex.erase(ahead);
    } else {
        CheckBeforeStart(package, retryFailed);
        module = TLoadedModule::Open(package.File.FileName);
    }
    {
        TRunning running(*this, &package);
        for (const QString &unit : package.File.Info.Contains) {
            if (TBplEntryPoint start = module->EntryPoint(unit, TEntryKind::Initialization)) {
                if (const auto failure = CallEntryPoint(start)) {
                    package.Module = std::move(module);
                    Stop(package);
                    throw EPackageError(Format(QStringLiteral("the start-up of its unit %s "
                                                              "failed: %s"),
                                               {unit, *failure}));
                }
            }
            package.StartedUnits.append(unit);
        }
    }
    package.Module = std::move(module);
    package.Loaded = true;
    FLoadOrder.push_back(&package);
    if (!package.File.Info.DesignTime) return;

    for (const QString &unit : package.File.Info.Contains) {
        TBplEntryPoint registration = package.Module->EntryPoint(unit, TEntryKind::Register);
        if (!registration) continue;
        std::optional<QString> failure;
        {
            TRunning running(*this, &package);
            failure = CallEntryPoint(registration);
        }
        if (failure) {
            Stop(package);
            throw EPackageError(Format(QStringLiteral("the registration of its unit %s failed: %s"),
                                       {unit, *failure}));
        }
    }
}

QStringList TPackageManager::Stop(TPackage &package) noexcept
{
    ReleaseWizardsOf(&package);
    if (!FComponentOwners.isEmpty())
        for (const QString &component : package.Components)
            FComponentOwners.remove(AsciiLowerCase(component));
    package.Components.clear();
    package.ComponentPages.clear();
    QStringList failures;
    {
        TRunning running(*this, &package);
        while (!package.StartedUnits.isEmpty()) {
            const QString unit = package.StartedUnits.takeLast();
            if (TBplEntryPoint finish = package.Module->EntryPoint(unit, TEntryKind::Finalization))
                if (const auto failure = CallEntryPoint(finish))
                    failures.append(
                        Format(QStringLiteral("its unit %s failed: %s"), {unit, *failure}));
        }
    }
    package.Module.reset();
    package.Loaded = false;
    // At shutdown the last loaded goes first.
    if (!FLoadOrder.empty() && FLoadOrder.back() == &package)
        FLoadOrder.pop_back();
    else
        FLoadOrder.erase(std::remove(FLoadOrder.begin(), FLoadOrder.end(), &package),
                         FLoadOrder.end());
    return failures;
}

void TPackageManager::ReleaseWizardsOf(const TPackage *package) noexcept
{
    std::vector<TWizardRegistration> released;
    for (auto it = FWizards.begin(); it != FWizards.end();) {
        if (it->Owner == package) {
            released.push_back(std::move(*it));
            it = FWizards.erase(it);
        } else {
            ++it;
        }
    }
    if (released.empty()) return;
    Changed();
    TRunning running(*this, package);
    // Last registered, first released: an expert may rely on one registered before it.
    while (!released.empty())
        released.pop_back();
}

void TPackageManager::ReleaseWizards() noexcept
{
    while (!FWizards.empty())
        ReleaseWizardsOf(FWizards.back().Owner);
}

void TPackageManager::Shutdown() noexcept
{
    OnChange = nullptr;
    ReleaseWizards();
    // Every package goes: the owners go at once, not a key at a time.
    FComponentOwners.clear();
    while (!FLoadOrder.empty()) {
        TPackage &package = *FLoadOrder.back();
        for (const QString &failure : Stop(package))
            qWarning("Shutting down the package %s: %s", qUtf8Printable(package.Name()),
                     qUtf8Printable(failure));
    }
}

void TPackageManager::ExecuteWizard(int id)
{
    const auto it = std::find_if(FWizards.begin(), FWizards.end(),
                                 [id](const TWizardRegistration &w) { return w.Id == id; });
    if (it == FWizards.end())
        throw EPackageError(
            Format(QStringLiteral("The expert %d is no longer registered with the IDE"), {id}));
    // Held for the call: the registration may go while the expert runs.
    const InterfacePtr<IOTAWizard> wizard = it->Wizard;
    CallPackageCode(it->Owner, [&] { wizard->Execute(); });
}

void TPackageManager::CallPackageCode(const TPackage *owner, const std::function<void()> &fn)
{
    TRunning running(*this, owner);
    fn();
}

void TPackageManager::RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard)
{
    if (!wizard)
        throw EArgumentException(QStringLiteral("RegisterPackageWizard was given no expert"));
    FWizards.push_back({++FNextWizardId, RunningPackage(), wizard});
    Changed();
}

void TPackageManager::RegisterComponents(const QString &page, const QStringList &componentNames)
{
    const TPackage *running = RunningPackage();
    if (!running)
        throw EInvalidOperation(Format(QStringLiteral("Cannot register the components %s on "
                                                      "page \"%s\": only a package can register "
                                                      "components"),
                                       {componentNames.join(QStringLiteral(", ")), page}));
    QStringList keys;
    keys.reserve(componentNames.size());
    QSet<QString> named;
    named.reserve(componentNames.size());
    for (const QString &name : componentNames) {
        QString key = AsciiLowerCase(name);
        if (named.contains(key))
            throw EArgumentException(
                Format(QStringLiteral("The package %s registered the component %s twice"),
                       {running->Name(), name}));
        if (name.trimmed().isEmpty())
            throw EArgumentException(Format(
                QStringLiteral("The package %s registered a component without a name on page "
                               "\"%s\""),
                {running->Name(), page}));
        if (const TPackage *owner = FComponentOwners.value(key))
            throw EInvalidOperation(Format(QStringLiteral("Cannot register the component %s "
                                                          "for the package %s: the package "
                                                          "%s has already registered it"),
                                           {name, running->Name(), owner->Name()}));
        named.insert(key);
        keys.append(std::move(key));
    }
    // Everything that can fail for lack of memory, before anything changes.
    auto *package = const_cast<TPackage *>(running);
    QStringList copies = OwnedCopy(componentNames);
    package->Components.reserve(package->Components.size() + copies.size());
    package->ComponentPages.reserve(package->ComponentPages.size() + copies.size());
    FComponentOwners.reserve(FComponentOwners.size() + keys.size());
    const QString ownedPage = OwnedCopy(page);
    package->Components.append(std::move(copies));
    for (qsizetype i = 0; i < componentNames.size(); ++i)
        package->ComponentPages.append(ownedPage);
    for (QString &key : keys)
        FComponentOwners.insert(std::move(key), running);
    Changed();
}

void TPackageManager::AddProblem(const TPackage *package, const QString &fileName,
                                 const QString &reason)
{
    FProblems.push_back({package ? package->Name() : QString(), fileName, OwnedCopy(reason)});
}

void TPackageManager::Changed()
{
    if (FChangeBatch == 0 && OnChange) OnChange();
}
