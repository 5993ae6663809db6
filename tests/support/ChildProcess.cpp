/*
 * Runs a program as a child process and collects its exit code and output. The TChild constructor
 * prepares the environment and starts the program, Finish waits for the end and reads the results,
 * and RunChild does both in one go. RunTestInChild uses this to run a test of the present program
 * in a process of its own.
 */
#include "ChildProcess.hpp"

#include <QCoreApplication>
#include <QProcessEnvironment>

TChild::TChild(const QString &program, const QStringList &arguments, const TChildOptions &options)
    : FTimeoutMs(options.TimeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removal comes before setting, so a name in both lists ends up with its value from Set.
    for (const QString &name : options.Unset)
        environment.remove(name);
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
    // A child still running is killed and waited for, so none is left behind when a test ends
    // early.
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
    // After a crash the exit code means nothing, so -1 takes its place.
    run.ExitCode = FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    run.Out = QString::fromLocal8Bit(FProcess.readAllStandardOutput());
    // With merged output the error text is already in Out, and Err stays empty.
    run.Err = QString::fromLocal8Bit(FProcess.readAllStandardError());
    return run;
}

TChildRun RunChild(const QString &program, const QStringList &arguments,
                   const TChildOptions &options)
{
    return TChild(program, arguments, options).Finish();
}

QStringList TestArguments(const QString &filter)
{
    // Lets a test that is disabled in a normal run be started in the child by its name.
    return {QStringLiteral("--gtest_filter=") + filter,
            QStringLiteral("--gtest_also_run_disabled_tests")};
}

TChildRun RunTestInChild(const QString &filter, TChildOptions options)
{
    options.MergeOutput = true;
    return RunChild(QCoreApplication::applicationFilePath(), TestArguments(filter), options);
}

QString OnePassed()
{
    return QStringLiteral("[  PASSED  ] 1 test");
}
