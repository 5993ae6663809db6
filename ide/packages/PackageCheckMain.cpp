// bplcheck: opens and closes package modules for the IDE, in a process of its own, so that a
// module that crashes, aborts or hangs the system loader takes only this process down. Reads
// one job a line on standard input (see EncodeCheckJob), answers each on standard output:
//   ok              the module was opened, its entry points looked up, and closed again
//   fail <reason>   its dynamic section is damaged, or the system loader refused it
//                   (percent-encoded reason)
//   threw <what>    its static constructors raised an exception; this process then ends

#include "LoadedModule.hpp"
#include "PackageCheck.hpp"

#include <rtl/ModuleDynamic.hpp>
#include <rtl/SysUtils.hpp>

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace {

void Answer(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    for (qsizetype sent = 0; sent < text.size();) {
        const ssize_t n =
            ::write(STDOUT_FILENO, text.constData() + sent, std::size_t(text.size() - sent));
        if (n <= 0) _exit(2);
        sent += n;
    }
}

QByteArray Encoded(const QString &text)
{
    return text.toUtf8().toPercentEncoding(" ");
}

// An exception that cannot unwind through the loader's frames ends here: it is still named.
[[noreturn]] void Terminate()
{
    if (const std::exception_ptr e = std::current_exception()) {
        Answer("threw " + Encoded(ExceptionMessage(e)));
        _exit(0);
    }
    std::abort();
}

// The packages opened as requirements stay open for the next files, as they stay loaded in
// the IDE: a file that many require is opened once per child, not once per file.
std::map<QString, void *> &Preloaded()
{
    static std::map<QString, void *> handles;
    return handles;
}

void Check(const TPackageCheckJob &job)
{
    // What the loader trusts is checked before it reads it: a damaged entry can send it outside
    // the module, where this process and the IDE's differ, so that its surviving here would
    // prove nothing for the IDE.
    QString damage;
    for (const QString &path : job.Preload) {
        if (Preloaded().count(path)) continue;
        if (!CheckModuleDynamic(path, &damage)) {
            Answer("fail " + Encoded(Format(QStringLiteral("%s, which it requires, cannot be "
                                                           "loaded: %s"),
                                            {path, damage})));
            return;
        }
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *reason = dlerror();
            Answer("fail " + Encoded(Format(QStringLiteral("the system cannot load %s, which it "
                                                           "requires: %s"),
                                            {path, QString::fromLocal8Bit(reason ? reason : "")})));
            return;
        }
        Preloaded().emplace(path, handle);
    }
    if (!CheckModuleDynamic(job.FileName, &damage)) {
        Answer("fail " + Encoded(damage));
        return;
    }
    try {
        std::unique_ptr<TLoadedModule> module = TLoadedModule::Open(job.FileName);
        for (const QString &unit : job.Units)
            for (auto kind :
                 {TLoadedModule::TEntryKind::Initialization,
                  TLoadedModule::TEntryKind::Finalization, TLoadedModule::TEntryKind::Register})
                module->EntryPoint(unit, kind);
    } catch (const Exception &e) {
        Answer("fail " + Encoded(e.Message()));
        return;
    } catch (...) {
        // Thrown by a static constructor through dlopen: the loader's lock is still held.
        Answer("threw " + Encoded(ExceptionMessage(std::current_exception())));
        _exit(0);
    }
    Answer("ok");
}

} // namespace

// In a sanitizer build the checker's own crash is the news: let it end by the signal.
extern "C" [[gnu::visibility("default"), gnu::used]] const char *__asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:"
           "detect_leaks=0";
}

int main()
{
    std::set_terminate(Terminate);
    char *line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while ((length = ::getline(&line, &capacity, stdin)) > 0) {
        QByteArray request(line, length);
        if (request.endsWith('\n')) request.chop(1);
        const std::optional<TPackageCheckJob> job = DecodeCheckJob(request);
        if (!job) {
            Answer("fail " + Encoded(QStringLiteral("the package checker was sent a request it "
                                                    "cannot read")));
            continue;
        }
        Check(*job);
    }
    std::free(line);
    return 0;
}
