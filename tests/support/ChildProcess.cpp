/*
 * Runs a program as a child process and reduces what happened to a TChildRun: the constructor
 * starts it, Finish waits and collects, the destructor kills what still runs. On top of that it
 * runs single tests in a fresh process of this same executable. Static initialisers fill a
 * registry through AddChildTest; the parent starts itself with the flag and the test's name; the
 * child then calls TakeChildTest, which also stores the remaining arguments, and SelectChildTest,
 * which must come before RUN_ALL_TESTS because googletest takes registrations only until then.
 */
#include "ChildProcess.hpp"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstring>
#include <map>
#include <string>

TChild::TChild(const QString &program, const QStringList &arguments, const TChildOptions &options)
    : FTimeoutMs(options.TimeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : options.Unset)
        environment.remove(name);
    // Runs after the removals, so a name in both Unset and Set ends up set.
    for (const auto &[name, value] : options.Set)
        environment.insert(name, value);
    FProcess.setProcessEnvironment(environment);
    if (options.MergeOutput) FProcess.setProcessChannelMode(QProcess::MergedChannels);
    if (!options.WorkingDirectory.isEmpty()) FProcess.setWorkingDirectory(options.WorkingDirectory);
    FProcess.start(program, arguments);
    FStarted = FProcess.waitForStarted();
}

TChild::~TChild()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished();
    }
}

TChildRun TChild::Finish()
{
    TChildRun run;
    if (!FStarted) {
        run.Err = QStringLiteral("%1 could not start").arg(FProcess.program());
        return run;
    }
    if (!FProcess.waitForFinished(FTimeoutMs)) {
        FProcess.kill();
        FProcess.waitForFinished();
        run.Err = QStringLiteral("%1 did not finish").arg(FProcess.program());
        return run;
    }
    run.Finished = true;
    // A crashed child has no meaningful exit code of its own, so it reports -1 while Finished is
    // still true.
    run.ExitCode = FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    run.Out = QString::fromLocal8Bit(FProcess.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(FProcess.readAllStandardError());
    return run;
}

TChildRun RunChild(const QString &program, const QStringList &arguments,
                   const TChildOptions &options)
{
    return TChild(program, arguments, options).Finish();
}

namespace {

const char ChildTestFlag[] = "--child-test=";

std::map<std::string, std::function<void()>> &ChildTests()
{
    // A local static is built at its first use, so it exists whichever source file's AddChildTest
    // initialiser runs first.
    static std::map<std::string, std::function<void()>> tests;
    return tests;
}

QStringList &Arguments()
{
    static QStringList arguments;
    return arguments;
}

} // namespace

bool AddChildTest(const char *suite, const char *name, std::function<void()> registration)
{
    return ChildTests().emplace(std::string(suite) + '.' + name, std::move(registration)).second;
}

const QStringList &ChildArguments()
{
    return Arguments();
}

QString TakeChildTest(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], ChildTestFlag, sizeof ChildTestFlag - 1) != 0) continue;
        const QString test = QString::fromLocal8Bit(argv[i] + sizeof ChildTestFlag - 1);
        for (int k = i + 1; k < argc; ++k)
            Arguments().append(QString::fromLocal8Bit(argv[k]));
        // Hides the flag and everything after it from later parsing: for {prog, -x,
        // --child-test=A.B, y}, argc becomes 2, A.B is returned and y is in ChildArguments.
        argc = i;
        argv[argc] = nullptr;
        return test;
    }
    return {};
}

bool SelectChildTest(const QString &test)
{
    const auto it = ChildTests().find(test.toStdString());
    if (it == ChildTests().end()) return false;
    it->second();
    GTEST_FLAG_SET(filter, test.toStdString());
    return true;
}

std::unique_ptr<TChild> StartChildTest(const QString &test, const QStringList &arguments,
                                       TChildOptions options)
{
    options.MergeOutput = true;
    if (!options.ConfigHome.isEmpty())
        options.Set.emplace_back(QStringLiteral("VU_CONFIG_HOME"), options.ConfigHome);
    return std::make_unique<TChild>(
        QCoreApplication::applicationFilePath(),
        QStringList{QString::fromLatin1(ChildTestFlag) + test} + arguments, options);
}

TChildRun RunChildTest(const QString &test, const QStringList &arguments, TChildOptions options)
{
    return StartChildTest(test, arguments, std::move(options))->Finish();
}

::testing::AssertionResult ChildTestPassed(const TChildRun &run)
{
    // The exit code alone does not prove a run: googletest can also return 0 when the filter
    // matches no test or the test is skipped, so the summary must count one pass.
    if (!run.Finished) return ::testing::AssertionFailure() << run.Err.toStdString();
    if (run.ExitCode != 0 || !run.Out.contains(QStringLiteral("[  PASSED  ] 1 test")))
        return ::testing::AssertionFailure()
               << "the child test failed (exit code " << run.ExitCode << "):\n"
               << run.Out.toStdString();
    return ::testing::AssertionSuccess();
}
