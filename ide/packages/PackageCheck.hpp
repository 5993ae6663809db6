#pragma once

// A package file is someone else's, and the system loader is not made for damaged files: a
// file reaches dlopen in the IDE's own process only after a child process (bplcheck) has
// opened and closed it without harm. Many files go to one child, several children run at
// once, and a child that crashes or hangs is replaced at the next file.

#include <QString>

#include <sys/stat.h>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What tells one version of a file from another without reading it.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0;

    bool operator==(const TFileIdentity &) const = default;
    // "device:inode:size:mtime", as remembered in the settings.
    QString Text() const;
};

// The identity of the file at path (through links); std::nullopt with the reason in *error
// when there is no such file.
std::optional<TFileIdentity> FileIdentity(const QString &path, QString *error);
// The identity of a file from what stat said of it.
TFileIdentity FileIdentity(const struct stat &st);

struct TPackageCheckJob {
    QString FileName;
    // Modules opened first, in this order, as the IDE will have them loaded: the packages
    // this one requires, their own requirements first.
    QStringList Preload;
    // Units whose entry points are looked up after the module is open, as the IDE will.
    QStringList Units;
};

struct TPackageCheckResult {
    enum class TOutcome { Passed, Failed, NotChecked };
    TOutcome Outcome = TOutcome::NotChecked; // NotChecked: the checking itself broke down
    QString Reason;                          // why it failed; empty otherwise
};

class TPackageChecker {
public:
    // helper: the bplcheck program; children: how many run at once; timeLimitMs: how long
    // one file may take.
    TPackageChecker(QString helper, int children, int timeLimitMs);

    // The checker in the IDE's folder (IDEFolder), one child per processor (at most eight), a
    // ten-second limit per file.
    static TPackageChecker Default();

    // Checks each job in a child process; the results in the order of jobs. The jobs are
    // handed out in their order; each result also goes to onResult (with the job's index) as
    // soon as it is known, on the calling thread.
    using TOnResult = std::function<void(std::size_t, const TPackageCheckResult &)>;
    std::vector<TPackageCheckResult> Check(const std::vector<TPackageCheckJob> &jobs,
                                           const TOnResult &onResult = {}) const;

    const QString &Helper() const { return FHelper; }
    int TimeLimitMs() const { return FTimeLimitMs; }

private:
    QString FHelper;
    int FChildren;
    int FTimeLimitMs;
};

// The line that asks bplcheck to check a job, and bplcheck's reading of it (exposed for the
// checker program and its tests).
QByteArray EncodeCheckJob(const TPackageCheckJob &job);
std::optional<TPackageCheckJob> DecodeCheckJob(const QByteArray &line);
