#pragma once

// Programs run as child processes of a test: the build's tools, hostide, or this test program
// again with one test selected (for what must start in a fresh process).

#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// What a child did. A child that crashed or did not finish in time has ExitCode -1.
struct TChildRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err; // empty when the output was merged into Out
};

struct TChildOptions {
    std::vector<std::pair<QString, QString>> Set; // environment variables set for the child
    QStringList Unset;                            // and taken away from it
    bool MergeOutput = false;                     // stderr goes into Out
    int TimeoutMs = 120000;
    QString WorkingDirectory; // empty: the test's own
};

// One child process: started at once, finished (killed after the timeout) by Finish().
class TChild {
public:
    TChild(const QString &program, const QStringList &arguments, const TChildOptions &options = {});
    ~TChild();
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    bool Started() const { return FStarted; }
    TChildRun Finish();

private:
    QProcess FProcess;
    int FTimeoutMs;
    bool FStarted = false;
};

TChildRun RunChild(const QString &program, const QStringList &arguments,
                   const TChildOptions &options = {});

// The arguments that run this test program's tests matching filter, disabled ones included.
QStringList TestArguments(const QString &filter);
// This test program again, running only the tests matching filter (disabled ones too), with
// its output merged.
TChildRun RunTestInChild(const QString &filter, TChildOptions options = {});
// The summary line GoogleTest prints when exactly one test passed.
QString OnePassed();
