/*
 * Has package files opened by bplcheck child processes and reports which of them came through.
 * Check hands each job to an idle child as one line of text, polls the busy children for answers,
 * error output and deadlines, and turns an answer, a child's death or a timeout into that job's
 * result. TChild holds one process with its socket and pipe: Spawn must succeed before Send, and
 * Reap ends the process and frees the slot for another Spawn. The encoding functions define the
 * request line that both ends share, and the identity functions tell whether a file on disk has
 * changed.
 */
#include "PackageCheck.hpp"

#include "IDEFolder.hpp"

#include <rtl/SysUtils.hpp>

#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;
using TOutcome = TPackageCheckResult::TOutcome;

// Enough of a child's error output to name what stopped it.
constexpr qsizetype ErrorTailBytes = 4096;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Gives 1000 as "1 second", 1500 as "1.5 seconds" and 10000 as "10 seconds".
QString Duration(int ms)
{
    if (ms == 1000) return QStringLiteral("1 second");
    return QString::number(ms / 1000.0) + QStringLiteral(" seconds");
}

// Percent-encoding leaves no space, tab or newline inside an item, so a space can separate items
// and a tab can separate fields.
QByteArray EncodeList(const QStringList &items)
{
    QByteArrayList encoded;
    for (const QString &item : items)
        encoded.append(item.toUtf8().toPercentEncoding());
    return encoded.join(' ');
}

QStringList DecodeList(const QByteArray &field)
{
    QStringList items;
    // Splitting an empty field yields one empty item; skipping it makes an empty list come back
    // empty.
    for (const QByteArray &item : field.split(' '))
        if (!item.isEmpty()) items.append(QString::fromUtf8(QByteArray::fromPercentEncoding(item)));
    return items;
}

// One bplcheck process: requests go in and answers come out on one socket (a write to a
// child that died then fails instead of raising SIGPIPE), its errors on a pipe.
struct TChild {
    pid_t Pid = -1;
    int Channel = -1;
    int Errors = -1;
    QByteArray Answer; // bytes of an answer line not yet complete
    QByteArray ErrorTail;
    // Index of the job this child is working on; empty while it is idle, and Deadline counts only
    // while it is set.
    std::optional<std::size_t> Job;
    TClock::time_point Deadline;

    bool Running() const { return Pid > 0; }

    // Starts a process in this slot. On failure the descriptors opened so far are closed and the
    // fields stay as they were, so Running() remains false.
    bool Spawn(const QString &helper, QString *error)
    {
        int channel[2];
        int errors[2];
        // Close-on-exec keeps these descriptors out of the other children; a stray copy of the
        // child's end there would hide this child's death, as the channel would not read as ended.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
            *error = SystemError(errno);
            return false;
        }
        if (::pipe2(errors, O_CLOEXEC) != 0) {
            *error = SystemError(errno);
            ::close(channel[0]);
            ::close(channel[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates made here lose close-on-exec, so the child keeps just them: one socket
        // end as both input and output, and the pipe as its error output.
        posix_spawn_file_actions_adddup2(&actions, channel[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        const QByteArray path = QFile::encodeName(helper);
        char *argv[] = {const_cast<char *>(path.constData()), nullptr};
        pid_t pid = -1;
        // posix_spawn returns its error instead of setting errno. The parent then closes its own
        // copies of the child's ends, or it would never see end of file.
        const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);
        ::close(errors[1]);
        if (rc != 0) {
            *error = SystemError(rc);
            ::close(channel[0]);
            ::close(errors[0]);
            return false;
        }
        ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
        Pid = pid;
        Channel = channel[0];
        Errors = errors[0];
        // Bytes left over from the slot's previous process must not be read as answers or errors
        // of the new one.
        Answer.clear();
        ErrorTail.clear();
        return true;
    }

    // Writes the whole line, however many pieces the socket takes it in; false means the child can
    // no longer be reached.
    bool Send(const QByteArray &line)
    {
        for (qsizetype sent = 0; sent < line.size();) {
            const ssize_t n = ::send(Channel, line.constData() + sent,
                                     std::size_t(line.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    // Takes what the pipe holds now without waiting: the descriptor is non-blocking, so an empty
    // pipe ends the loop just as end of file does.
    void DrainErrors()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(Errors, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            ErrorTail.append(buffer, n);
            // Keeps the newest bytes: with 4000 held and 500 read, the oldest 404 go.
            if (ErrorTail.size() > ErrorTailBytes) ErrorTail = ErrorTail.right(ErrorTailBytes);
        }
    }

    // Waits for the child to end (killing it first when asked) and says how it ended.
    QString Reap(bool kill)
    {
        // A child that hangs would otherwise block the wait below for good. For one that has
        // already ended, the signal changes nothing and its own exit status is still reported.
        if (kill) ::kill(Pid, SIGKILL);
        int status = 0;
        while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Drained after the wait, so that the last words the child wrote before ending are
        // included.
        DrainErrors();
        ::close(Channel);
        ::close(Errors);
        // Running() is false from here on, so the slot gets a new process with its next job.
        // Callers must copy Job before calling Reap, which clears it.
        Pid = -1;
        Channel = Errors = -1;
        Job.reset();
        if (WIFSIGNALED(status)) {
            // The name comes without its prefix, SEGV for SIGSEGV, and is null for a signal that
            // has none; the number is shown then.
            const char *name = sigabbrev_np(WTERMSIG(status));
            return Format(QStringLiteral("the system loader crashed (%s) reading it"),
                          {name ? QStringLiteral("SIG") + QString::fromLatin1(name)
                                : Format(QStringLiteral("signal %d"), {WTERMSIG(status)})});
        }
        // The last line that is not blank is taken as the reason, since a program usually names
        // what stopped it just before it ends.
        QString last;
        for (const QByteArray &line : ErrorTail.split('\n'))
            if (!line.trimmed().isEmpty()) last = QString::fromLocal8Bit(line.trimmed());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return last.isEmpty()
                   ? Format(QStringLiteral("the system loader gave up reading it (exit code %d)"),
                            {code})
                   : Format(QStringLiteral("the system loader gave up reading it (exit code %d): "
                                           "%s"),
                            {code, last});
    }
};

} // namespace

QString TFileIdentity::Text() const
{
    return QStringLiteral("%1:%2:%3:%4").arg(Device).arg(Inode).arg(Size).arg(ModifiedNs);
}

std::optional<TFileIdentity> FileIdentity(const QString &path, QString *error)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error) *error = SystemError(errno);
        return std::nullopt;
    }
    return FileIdentity(st);
}

TFileIdentity FileIdentity(const struct stat &st)
{
    // Seconds are widened to 64 bits before scaling to nanoseconds; 2 s and 5 ns become
    // 2000000005.
    return TFileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                         std::int64_t(st.st_size),
                         std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A file "/a b.bpl" with nothing to preload and the units Main and Utils.Text gives
// "%2Fa%20b.bpl", two tabs, then "Main Utils.Text". The caller adds the newline.
QByteArray EncodeCheckJob(const TPackageCheckJob &job)
{
    return job.FileName.toUtf8().toPercentEncoding() + '\t' + EncodeList(job.Preload) + '\t' +
           EncodeList(job.Units);
}

std::optional<TPackageCheckJob> DecodeCheckJob(const QByteArray &line)
{
    const QByteArrayList fields = line.split('\t');
    // Empty lists still leave their tabs, so a whole request has exactly three fields; only the
    // file name must not be empty.
    if (fields.size() != 3 || fields[0].isEmpty()) return std::nullopt;
    TPackageCheckJob job;
    job.FileName = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[0]));
    job.Preload = DecodeList(fields[1]);
    job.Units = DecodeList(fields[2]);
    return job;
}

// Both numbers are raised to at least 1: without a child slot, Check would loop forever with jobs
// still waiting.
TPackageChecker::TPackageChecker(QString helper, int children, int timeLimitMs)
    : FHelper(std::move(helper)), FChildren(std::max(1, children)),
      FTimeLimitMs(std::max(1, timeLimitMs))
{
}

TPackageChecker TPackageChecker::Default()
{
    return TPackageChecker(IDEFolder() + QStringLiteral("/bplcheck"),
                           std::clamp(QThread::idealThreadCount(), 1, 8), 10'000);
}

std::vector<TPackageCheckResult> TPackageChecker::Check(const std::vector<TPackageCheckJob> &jobs,
                                                        const TOnResult &onResult) const
{
    std::vector<TPackageCheckResult> results(jobs.size());
    std::vector<bool> finished(jobs.size(), false);
    std::deque<std::size_t> ready;
    for (std::size_t j = 0; j < jobs.size(); ++j)
        ready.push_back(j);
    std::size_t done = 0;
    // Records a job's first result and ignores later ones, so done counts each job once and
    // onResult hears of it once.
    const auto finish = [&](std::size_t job, TPackageCheckResult result) {
        if (finished[job]) return;
        finished[job] = true;
        ++done;
        results[job] = std::move(result);
        if (onResult) onResult(job, results[job]);
    };

    // These are only slots, never more than there are jobs; a process is spawned when a slot gets
    // its first job.
    std::vector<TChild> children(std::size_t(std::min<std::size_t>(FChildren, jobs.size())));
    const auto timeLimit = std::chrono::milliseconds(FTimeLimitMs);
    while (done < jobs.size()) {
        for (TChild &child : children) {
            if (child.Job || ready.empty()) continue;
            const std::size_t job = ready.front();
            ready.pop_front();
            if (finished[job]) continue;
            QString error;
            if (!child.Running() && !child.Spawn(FHelper, &error)) {
                // A failed spawn costs this job only; the slot stays empty and tries again with a
                // later job.
                finish(job, {TOutcome::Failed,
                             Format(QStringLiteral("the package checker %s cannot be started: %s"),
                                    {FHelper, error})});
                continue;
            }
            child.Job = job;
            // The limit covers the whole job, including the opening of its Preload modules and,
            // for a new child, its start.
            child.Deadline = TClock::now() + timeLimit;
            if (!child.Send(EncodeCheckJob(jobs[job]) + '\n'))
                finish(job, {TOutcome::Failed, child.Reap(true)});
        }

        // Each busy child adds two entries, so owners[i] has its channel at 2 * i and its error
        // pipe at 2 * i + 1.
        std::vector<pollfd> fds;
        std::vector<TChild *> owners;
        TClock::time_point wake = TClock::time_point::max();
        for (TChild &child : children) {
            if (!child.Job) continue;
            fds.push_back({child.Channel, POLLIN, 0});
            fds.push_back({child.Errors, POLLIN, 0});
            owners.push_back(&child);
            wake = std::min(wake, child.Deadline);
        }
        // No child is busy, because each job handed out in this round failed at once; go on with
        // those still waiting, if any.
        if (owners.empty()) {
            if (ready.empty()) break;
            continue;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - TClock::now());
        // The cast drops fractions of a millisecond, so one is added: with 2.7 ms left, poll waits
        // 3 ms instead of waking early and spinning. A deadline already past gives 0.
        const int timeout =
            int(std::clamp<std::chrono::milliseconds::rep>(wait.count() + 1, 0, 60'000));
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR) break;

        for (std::size_t i = 0; i < owners.size(); ++i) {
            TChild &child = *owners[i];
            // Emptied while the child works, because a full pipe would block its writes and make
            // it look hung.
            if (fds[2 * i + 1].revents) child.DrainErrors();
            if (!fds[2 * i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::read(child.Channel, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // The channel ended without an answer, so the child died on this job; it is not
            // killed, and its own exit status gives the reason.
            if (n <= 0) {
                const std::size_t job = *child.Job;
                finish(job, {TOutcome::Failed, child.Reap(false)});
                continue;
            }
            child.Answer.append(buffer, n);
            qsizetype end;
            // An answer may arrive in pieces, so an incomplete line stays in Answer until the next
            // read. Clearing Job below ends the loop after one answer.
            while (child.Job && (end = child.Answer.indexOf('\n')) >= 0) {
                const QByteArray line = child.Answer.left(end);
                child.Answer.remove(0, end + 1);
                const std::size_t job = *child.Job;
                child.Job.reset();
                if (line == "ok") {
                    finish(job, {TOutcome::Passed, {}});
                } else if (line.startsWith("fail ")) {
                    finish(job, {TOutcome::Failed,
                                 QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)))});
                } else if (line.startsWith("threw ")) {
                    // The child cannot go on after an exception left the loader's frames.
                    child.Reap(false);
                    finish(job, {TOutcome::Failed,
                                 Format(QStringLiteral("its static constructors raised an "
                                                       "exception while the system loader ran "
                                                       "them: %s"),
                                        {QString::fromUtf8(
                                            QByteArray::fromPercentEncoding(line.mid(6)))})});
                } else {
                    // An answer of no known form means the two sides no longer understand each
                    // other, so the child is replaced.
                    finish(job, {TOutcome::Failed, child.Reap(true)});
                }
            }
        }
        // Deadlines are looked at after the answers, so a child whose answer was just read is not
        // counted as late.
        const auto now = TClock::now();
        for (TChild &child : children)
            if (child.Job && now >= child.Deadline) {
                const std::size_t job = *child.Job;
                // The text Reap returns would only name the SIGKILL sent here, so the time limit
                // is given as the reason instead.
                child.Reap(true);
                finish(job, {TOutcome::Failed,
                             Format(QStringLiteral("the system loader did not finish reading it "
                                                   "within %s"),
                                    {Duration(FTimeLimitMs)})});
            }
    }
    // An idle child holds nothing worth a wait.
    for (TChild &child : children)
        if (child.Running()) child.Reap(true);
    // Jobs are left over when poll itself fails; they count as neither passed nor failed, and
    // onResult is not called for them.
    for (std::size_t j = 0; j < jobs.size(); ++j)
        if (!finished[j]) results[j] = {TOutcome::NotChecked, {}};
    return results;
}
