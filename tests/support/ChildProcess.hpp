#pragma once

// Programs run as child processes of a test: the build's tools, hostide, or this test program
// again running one child test (for what must start in a fresh process).

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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
    QString ConfigHome;       // a child test's settings folder; empty: a new one of its own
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

// A test body that runs only in a child process of this test program, for what must start in
// a fresh process (settings fixed at their first use, two processes at once): the parent starts
// it with RunChildTest or StartChildTest, by the name "Suite.Name". In the parent it is no test
// at all; in the child it is the only one, with the fixture set up as for any other.
#define CHILD_TEST_F(fixture, name) VU_CHILD_TEST_(fixture, name, fixture)
#define CHILD_TEST(suite, name) VU_CHILD_TEST_(suite, name, ::testing::Test)

// What the parent gave the child test after its name.
const QStringList &ChildArguments();

// This test program again, running only the child test named test with arguments.
TChildRun RunChildTest(const QString &test, const QStringList &arguments = {},
                       TChildOptions options = {});
std::unique_ptr<TChild> StartChildTest(const QString &test, const QStringList &arguments = {},
                                       TChildOptions options = {});
// Success when the child test ran and passed.
::testing::AssertionResult ChildTestPassed(const TChildRun &run);

// For the entry point: takes "--child-test=<name> [arguments...]" off the command line.
// Returns the name, empty when this process is no child test.
QString TakeChildTest(int &argc, char **argv);
// Makes the child test of that name the only test to run; false when there is none of it.
bool SelectChildTest(const QString &test);

// Keeps the child test's registration until a child process asks for it.
bool AddChildTest(const char *suite, const char *name, std::function<void()> registration);

#define VU_CHILD_TEST_(suite, name, fixture)                                                       \
    class suite##_##name##_ChildTest : public fixture {                                            \
    public:                                                                                        \
        void TestBody() override;                                                                  \
    };                                                                                             \
    [[maybe_unused]] const bool suite##_##name##_ChildAdded = AddChildTest(#suite, #name, [] {     \
        ::testing::RegisterTest(#suite, #name, nullptr, nullptr, __FILE__, __LINE__,               \
                                []() -> fixture * { return new suite##_##name##_ChildTest; });     \
    });                                                                                            \
    void suite##_##name##_ChildTest::TestBody()
