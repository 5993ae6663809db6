#pragma once

// The package checks as the IDE's loading uses them: a file reaches the system loader only once
// it passed its check in a child process (TPackageChecker, PackageCheck.hpp, runs those),
// unchanged since. The checks of a start run on a thread of their own while the packages load;
// what passed is kept from one start to the next.

#include "Package.hpp"
#include "PackageCheck.hpp"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class TPackageChecks {
public:
    explicit TPackageChecks(TFindPackage find);
    ~TPackageChecks();
    TPackageChecks(const TPackageChecks &) = delete;
    TPackageChecks &operator=(const TPackageChecks &) = delete;

    // Who checks the files; by default TPackageChecker::Default().
    void SetChecker(const TPackageChecker &checker) { FChecker = checker; }
    // The files that passed: path -> what they were then (identity and interface stamp).
    const QHash<QString, QString> &CheckedFiles() const { return FCheckedFiles; }
    void SetCheckedFiles(QHash<QString, QString> files) { FCheckedFiles = std::move(files); }

    // Starts checking, in child processes on a thread of their own, the files of packages (in
    // the order they will load) that did not pass as they are; each package's result is waited
    // for when it is about to load.
    void Begin(const std::vector<TPackage *> &packages);
    // Waits for the checks Begin started and records their results, those of the packages that
    // were not loaded too.
    void Finish();
    // Waits for the checks Begin started, and forgets them.
    void Abandon() noexcept;

    // Before the package's file is loaded here: it must be the file that was read, unchanged or
    // read again, and have passed the check (a file that failed as it is now is checked again
    // only when retryFailed is set). Raises EPackageError with the reason otherwise.
    void CheckBeforeStart(TPackage &package, bool retryFailed);

private:
    class TPending;

    const TPackageChecker &Checker();
    // The files of the packages it requires, theirs first: as they are loaded before it, and so
    // preloaded by its check.
    QStringList RequiredFiles(const TPackage &package) const;
    QString CheckedKey(const TFileIdentity &identity) const;
    // Waits for the package's check started by Begin, if one is pending, and records it.
    void Await(TPackage &package);
    void Record(TPackage &package, const TFileIdentity &identity,
                const TPackageCheckResult &result);

    TFindPackage FFind;
    std::optional<TPackageChecker> FChecker;
    QHash<QString, QString> FCheckedFiles;
    std::unique_ptr<TPending> FPending; // from Begin to Finish or Abandon
    // The packages whose files had passed as they were read, when Begin was asked; until
    // Finish or Abandon.
    std::unordered_set<const TPackage *> FPassedAsRead;
};
