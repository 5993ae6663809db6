// hostide as a user or a script starts it.

#include "support/ChildProcess.hpp"
#include "support/DamagedModules.hpp"
#include "support/Files.hpp"
#include "support/PackageFolder.hpp"

#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

using TRun = TChildRun;

// Offscreen gives hostide Qt's offscreen platform, so a run needs no desktop; None leaves it
// without any display, the state of a bare terminal or a service.
enum class TDisplay { Offscreen, None };

// Runs the build's own hostide through RunChild and hands back its exit code and both output
// streams. Tests that need a working directory, a time limit or other variables call RunChild
// themselves.
TRun RunHostIde(const QStringList &arguments, TDisplay display = TDisplay::Offscreen)
{
    TChildOptions options;
    // The session of whoever runs the tests must not leak in: with DISPLAY or WAYLAND_DISPLAY
    // inherited, a run with TDisplay::None would find a real display. QT_QPA_PLATFORM is cleared
    // as well and then set again for offscreen runs, so the value in Set has to outlast the
    // clearing.
    options.Unset = QStringList{u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s};
    if (display == TDisplay::Offscreen) options.Set = {{u"QT_QPA_PLATFORM"_s, u"offscreen"_s}};
    return RunChild(BinDir() + QStringLiteral("/hostide"), arguments, options);
}

// No --package-dir is given, so this covers the folders hostide searches by default; the generated
// suite is among them, as its one faulty package shows up in the report.
TEST(HostIdeProcess, StartsOnTheBuildsModulesAndQuits)
{
    const TRun run = RunHostIde({QStringLiteral("--quit-after-start")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The generated suite's CwbPdfDcl250 lacks a package it requires, on purpose; nothing else
    // fails.
    EXPECT_EQ(run.Err.count(QStringLiteral("could not be loaded")), 1) << run.Err.toStdString();
    // A package is reported as its name, its path in brackets, a colon and the reason, so counting
    // ".bpl): " counts the packages reported. Together with the next check, that single one has to
    // be CwbPdfDcl250.
    EXPECT_EQ(run.Err.count(QStringLiteral(".bpl): ")), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("CwbPdfDcl250 ("))) << run.Err.toStdString();
}

TEST(HostIdeProcess, HelpAndVersion)
{
    const TRun help = RunHostIde({QStringLiteral("--help")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Usage: hostide [options]")))
        << help.Out.toStdString();
    // Only the options listed here are looked for, so one added to hostide needs its entry here
    // before its help text is covered.
    for (const char16_t *option : {u"--package-dir <dir>", u"--no-splash", u"--run-menu <text>",
                                   u"--screenshot <file>", u"--quit-after-start", u"--version"})
        EXPECT_TRUE(help.Out.contains(QString::fromUtf16(option)))
            << QString::fromUtf16(option).toStdString();

    const TRun version = RunHostIde({QStringLiteral("--version")});
    EXPECT_EQ(version.ExitCode, 0);
    // Three dotted numbers and a newline are required: "hostide 1.20.3" passes and "hostide 1.20"
    // does not, whatever the current version is.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^hostide \\d+\\.\\d+\\.\\d+\\n$"))
                    .match(version.Out)
                    .hasMatch())
        << version.Out.toStdString();
}

TEST(HostIdeProcess, WrongArgumentsAreRefused)
{
    // The second and fourth cases use valid options in a wrong combination: --screenshot has no
    // window to picture without --run-menu, and --run-menu contradicts --quit-after-start. The
    // others are an unknown option and an argument that is no option.
    const QList<QStringList> cases{
        {QStringLiteral("--bogus")},
        {QStringLiteral("--screenshot"), QStringLiteral("/tmp/x.png")},
        {QStringLiteral("stray")},
        {QStringLiteral("--run-menu"), QStringLiteral("X"), QStringLiteral("--quit-after-start")},
    };
    for (const QStringList &arguments : cases) {
        const TRun run = RunHostIde(arguments);
        EXPECT_EQ(run.ExitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Try --help."))) << run.Err.toStdString();
    }
}

TEST(HostIdeProcess, WithoutADisplaySaysHowToRunOffscreen)
{
    const TRun run = RunHostIde({QStringLiteral("--quit-after-start")}, TDisplay::None);
    // Scripts can tell failures apart by the code: 2 is the missing display, while these tests
    // expect 1 for refused arguments and failed commands and 3 for a run that --timeout ended.
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("there is no display"))) << run.Err.toStdString();
    // hostide as it was started: it need not be on the PATH.
    EXPECT_TRUE(run.Err.contains(
        Format(u"QT_QPA_PLATFORM=offscreen %s/hostide --run-menu \"Vorizev Uzuvid\" --screenshot "
               u"out.png"_s,
               {BinDir()})))
        << run.Err.toStdString();
}

// Puts a healthy pair of packages beside two that fail in different ways, one named for failing
// while it registers and one that is no module at all.
TEST(HostIdeProcess, BrokenPackagesAreReportedAndTheIdeStillStarts)
{
    TPackageFolder folder;
    folder.Copy(QStringLiteral("CwbDataRtl250"));
    folder.Copy(QStringLiteral("CwbDataDcl250"));
    folder.Copy(QStringLiteral("FailRegisterDcl250"));
    // A file of no bytes has no header to read, yet its .bpl name makes it a candidate; it has to
    // be reported like any other package rather than passed over or crash the scan.
    folder.Write(QStringLiteral("Empty.bpl"), {});
    const TRun run = RunHostIde(
        {QStringLiteral("--package-dir"), folder.Path(), QStringLiteral("--quit-after-start")});
    // Packages that fail to load do not make the run fail; they show only in the report on stderr.
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err.count(QStringLiteral("Some packages could not be loaded:")), 1)
        << run.Err.toStdString();
    // The name with " (" after it is how a report entry begins, so a count of 1 means reported and
    // not repeated.
    EXPECT_EQ(run.Err.count(QStringLiteral("FailRegisterDcl250 (")), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("The licence of the Fail components has expired")));
    EXPECT_EQ(run.Err.count(QStringLiteral("Empty (")), 1) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("CwbDataDcl250 (")));
}

// The damaged copy that once took hostide down in the package's Register (its string table's
// size made an entry of an unknown kind): refused with the reason, and the IDE goes on with
// the other packages, whose menu command runs.
TEST(HostIdeProcess, TheDamagedCopyThatTookItDownIsRefusedAndTheIdeGoesOn)
{
    TPackageFolder folder;
    folder.Copy(u"CwbDataRtl250"_s);
    folder.Copy(u"WindowDcl250"_s);
    // The damage is done to bytes read into memory and written under the same name into the test's
    // folder, so the module in the build folder, which other tests load, stays whole.
    folder.Write(u"CwbDataDcl250.bpl"_s,
                 WithoutStringTableSize(ReadFileBytes(BinDir() + u"/CwbDataDcl250.bpl"_s)));
    const QString shot = folder.FilePath(u"window.png"_s);
    const TRun run = RunHostIde({u"--package-dir"_s, folder.Path(), u"--run-menu"_s,
                                 u"Fixture Window"_s, u"--screenshot"_s, shot});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The leading newline pins the entry to the start of a line, and the path has to be the
    // copy's, which shows that the damaged file and not the build's good one was examined.
    EXPECT_TRUE(run.Err.contains(
        Format(u"\nCwbDataDcl250 (%s): its dynamic section is damaged: DT_STRSZ is missing"_s,
               {folder.FilePath(u"CwbDataDcl250.bpl"_s)})))
        << run.Err.toStdString();
    // One entry in all: the run-time package and WindowDcl250 must not be dragged into the report
    // by the damaged neighbour.
    EXPECT_EQ(run.Err.count(u".bpl): "_s), 1) << run.Err.toStdString();
    // QImage does not throw on a missing or unreadable file but becomes a null image, so this one
    // check covers both.
    EXPECT_FALSE(QImage(shot).isNull());
}

// A package folder of the real modules of the build and one module of every kind of breakage.
class HostIdeOnBrokenModules : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so every test starts from newly written modules in a
    // folder of its own.
    void SetUp() override
    {
        for (const char16_t *name :
             {u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250", u"QVRVorizevUzuvidXE102"})
            Folder.Copy(QString::fromUtf16(name));
        // The returned list is the source of all expectations: a new kind of breakage added to
        // WriteBrokenModules is checked by these tests without a change here.
        Broken = WriteBrokenModules(Folder);
    }

    // Every broken module is reported once, in one report, and nothing else is.
    void ExpectEachReportedOnce(const TRun &run)
    {
        // One heading means that the failures were gathered into a single report instead of one
        // message for each package.
        EXPECT_EQ(run.Err.count(QStringLiteral("Some packages could not be loaded:")), 1)
            << run.Err.toStdString();
        for (const TBrokenModule &module : Broken) {
            // Builds the complete entry, for example a line "X (folder/X.bpl): reason" for a
            // module X. It relies on each broken module being stored under its own name with .bpl
            // added.
            const QString line =
                Format(QStringLiteral("\n%s (%s): %s"),
                       {module.Name, Folder.FilePath(module.Name + u".bpl"_s), module.Reason});
            EXPECT_EQ(run.Err.count(line), 1) << line.toStdString() << "\n"
                                              << run.Err.toStdString();
            // The count above finds only the expected reason; this one also catches a second entry
            // for the module with another reason. As no newline comes first, a module name must
            // not be the ending of another reported name, or it would be counted twice.
            EXPECT_EQ(run.Err.count(module.Name + u" ("_s), 1) << module.Name.toStdString();
        }
        // The healthy modules of SetUp have to be kept in step with this list, or a report against
        // a new one would go unnoticed here.
        for (const char16_t *name : {u"CwbDataRtl250 (", u"CwbDataDcl250 (", u"CwbChartRtl250 (",
                                     u"QVRVorizevUzuvidXE102 ("})
            EXPECT_FALSE(run.Err.contains(QString::fromUtf16(name))) << run.Err.toStdString();
        // A message box, a second window or a failing shut-down would have said so here.
        for (const char16_t *trouble : {u"Closing the window", u"Shutting down the package",
                                        u"The command", u"could not start"})
            EXPECT_FALSE(run.Err.contains(QString::fromUtf16(trouble))) << run.Err.toStdString();
    }

    // Runs hostide on Folder with the menu command and returns the screenshot of the window it
    // opened; the run must succeed, reporting each broken module once.
    QImage ShotOfMenuCommand(const QString &item)
    {
        // The picture goes to a folder of its own, so that Folder holds nothing but the modules
        // under test.
        TPackageFolder scratch;
        const QString shot = scratch.FilePath(QStringLiteral("shot.png"));
        const TRun run =
            RunHostIde({QStringLiteral("--package-dir"), Folder.Path(),
                        QStringLiteral("--run-menu"), item, QStringLiteral("--screenshot"), shot});
        // Failures here do not end the method: the fatal ASSERT macros of GoogleTest work only in
        // functions that return void, and this one returns an image. Callers therefore still get a
        // result, possibly a null image.
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        ExpectEachReportedOnce(run);
        // The image is read while scratch still exists; callers get pixels, not a path whose
        // folder has gone out of scope.
        return QImage(shot);
    }

    // A member of the fixture, which GoogleTest constructs anew for each test, so no files are
    // shared between tests.
    TPackageFolder Folder;
    std::vector<TBrokenModule> Broken;
};

TEST_F(HostIdeOnBrokenModules, StartsReportingEachOnceAndQuits)
{
    const TRun run = RunHostIde(
        {QStringLiteral("--package-dir"), Folder.Path(), QStringLiteral("--quit-after-start")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectEachReportedOnce(run);
}

// Leaves the exit code, the report and the clean shut-down to ShotOfMenuCommand and adds only that
// a picture of the viewer came out.
TEST_F(HostIdeOnBrokenModules, OpensTheViewerOverThemAndShutsDown)
{
    EXPECT_FALSE(ShotOfMenuCommand(QStringLiteral("Vorizev Uzuvid")).isNull());
}

TEST_F(HostIdeOnBrokenModules, ThePackagesWindowCanBeScreenshotFromTheCommandLine)
{
    // The exact size tells this window from any other that might have been grabbed, and also fails
    // for a null image, whose size is 0 by 0. A change to the window's initial size has to be
    // repeated here.
    EXPECT_EQ(ShotOfMenuCommand(QStringLiteral("Install Packages...")).size(), QSize(960, 460));
}

TEST(HostIdeProcess, RunsAMenuCommandAndScreenshotsTheWindowItOpens)
{
    TPackageFolder folder;
    folder.Copy(QStringLiteral("WindowDcl250"));
    const QString shot = folder.FilePath(QStringLiteral("window.png"));
    const TRun run =
        RunHostIde({QStringLiteral("--package-dir"), folder.Path(), QStringLiteral("--run-menu"),
                    QStringLiteral("Fixture Window"), QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QImage image(shot);
    // Stops here when there is no picture, so that the size check below does not add a second,
    // misleading failure.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(240, 120));
}

// Neither --quit-after-start nor --timeout is given: hostide has to end by itself when it cannot
// find the command.
TEST(HostIdeProcess, AnUnknownMenuCommandFailsNamingTheItemsThereAre)
{
    TPackageFolder folder;
    folder.Copy(QStringLiteral("WindowDcl250"));
    const TRun run = RunHostIde({QStringLiteral("--package-dir"), folder.Path(),
                                 QStringLiteral("--run-menu"), QStringLiteral("No Such Command")});
    EXPECT_EQ(run.ExitCode, 1);
    // Listed as the menus show them, each one as --run-menu takes it.
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral("No menu has the item \"No Such Command\" (the items are: Fixture Window, "
                       "Install Packages..., About...)")))
        << run.Err.toStdString();
}

// Takes the viewer's package from the default folders, unlike the tests that name a folder with
// --package-dir.
TEST(HostIdeProcess, TheProductsViewerCanBeScreenshotFromTheCommandLine)
{
    TPackageFolder scratch;
    const QString shot = scratch.FilePath(QStringLiteral("out.png"));
    const TRun run = RunHostIde({QStringLiteral("--run-menu"), QStringLiteral("Vorizev Uzuvid"),
                                 QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

// Each trap a script or a new user could fall into, as a case: what is run, from where, and
// what it must do. A hang is a failure: every run has a time limit well below the test's.
TEST(HostIdeProcess, CommandLineHasNoTraps)
{
    TPackageFolder folder;
    folder.Copy(u"WindowDcl250"_s);
    TPackageFolder caller; // the folder a script runs hostide from
    // An absolute path is needed, as the runs below start in the folder of caller and not in that
    // of the build.
    const QString hostide = BinDir() + u"/hostide"_s;
    struct TCase {
        const char *Name;
        QStringList Arguments;
        TDisplay Display;
        int ExitCode;
        QString ErrorPart;        // empty: nothing at all on stderr
        QString WrittenFile = {}; // a screenshot that must appear, relative to caller
    };
    // Keeps the runs to one good package. With the default folders the generated suite's faulty
    // package would be reported, and the cases that expect an empty stderr could not pass.
    const QStringList inFolder{u"--package-dir"_s, folder.Path()};
    // Each case gives the arguments, the display, the exit code and the expected text on stderr.
    // The cases with a screenshot also show which spellings --run-menu takes: the item as
    // displayed, or with the & of its access key.
    const TCase cases[] = {
        {"an unreachable window offscreen ends the run with an error",
         inFolder + QStringList{u"--run-menu"_s, u"Fixture Window"_s}, TDisplay::Offscreen, 1,
         u"which nobody can reach on the offscreen platform; it was closed"_s},
        {"--timeout closes what is still open and fails",
         inFolder + QStringList{u"--run-menu"_s, u"Fixture Window"_s, u"--timeout"_s, u"1"_s},
         TDisplay::Offscreen, 3, u"was still running after 1 second (--timeout)"_s},
        {"a relative screenshot is written where the caller is",
         inFolder + QStringList{u"--run-menu"_s, u"Fixture Window"_s, u"--screenshot"_s,
                                u"shots/window.png"_s},
         TDisplay::Offscreen,
         0,
         {},
         u"shots/window.png"_s},
        {"the IDE's own items run by the text the error lists",
         inFolder + QStringList{u"--run-menu"_s, u"Install Packages..."_s, u"--screenshot"_s,
                                u"packages.png"_s},
         TDisplay::Offscreen,
         0,
         {},
         u"packages.png"_s},
        {"About... as the Help menu shows it",
         inFolder + QStringList{u"--run-menu"_s, u"About..."_s, u"--screenshot"_s, u"about.png"_s},
         TDisplay::Offscreen,
         0,
         {},
         u"about.png"_s},
        {"an expert's item with its access key given as shown",
         inFolder +
             QStringList{u"--run-menu"_s, u"Fixture &Window"_s, u"--screenshot"_s, u"window.png"_s},
         TDisplay::Offscreen,
         0,
         {},
         u"window.png"_s},
        {"a normal start says nothing on stderr",
         inFolder + QStringList{u"--quit-after-start"_s},
         TDisplay::Offscreen,
         0,
         {}},
        {"without a display the example names hostide as it was started",
         {u"--run-menu"_s, u"Vorizev Uzuvid"_s},
         TDisplay::None,
         2,
         Format(u"  QT_QPA_PLATFORM=offscreen %s --run-menu \"Vorizev Uzuvid\" --screenshot "
                u"out.png"_s,
                {hostide})},
        {"--timeout needs a number of seconds",
         {u"--run-menu"_s, u"X"_s, u"--timeout"_s, u"0"_s},
         TDisplay::Offscreen,
         1,
         u"--timeout takes a number of seconds from 1 to 86400, not \"0\""_s},
        {"--timeout needs --run-menu",
         {u"--timeout"_s, u"5"_s},
         TDisplay::Offscreen,
         1,
         u"--timeout needs --run-menu."_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TChildOptions options;
        // No runtime folder of the session: hostide makes its own rather than complain.
        options.Unset = QStringList{u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s,
                                    u"XDG_RUNTIME_DIR"_s};
        if (c.Display == TDisplay::Offscreen)
            options.Set = {{u"QT_QPA_PLATFORM"_s, u"offscreen"_s}};
        // A relative --screenshot path has to be resolved against this folder, not against the one
        // hostide is installed in.
        options.WorkingDirectory = caller.Path();
        // In milliseconds: 30 seconds leaves ample room for the --timeout case, which ends after 1
        // second, and still stops a hung run.
        options.TimeoutMs = 30000;
        // Creates the parent folder of the screenshot: for "shots/window.png" that is shots below
        // caller. For a bare name it is caller itself, where mkpath has nothing to do and still
        // succeeds.
        if (!c.WrittenFile.isEmpty())
            QDir(caller.Path()).mkpath(QFileInfo(caller.FilePath(c.WrittenFile)).path());
        const TRun run = RunChild(hostide, c.Arguments, options);
        // A run that was cut off has no meaningful exit code or output, so the test ends here and
        // the remaining cases are not run.
        ASSERT_TRUE(run.Finished) << "hostide hung";
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
        // The empty case needs its own comparison, because every string contains the empty one and
        // the check below would accept any output.
        if (c.ErrorPart.isEmpty())
            EXPECT_EQ(run.Err, QString());
        else
            EXPECT_TRUE(run.Err.contains(c.ErrorPart)) << run.Err.toStdString();
        if (!c.WrittenFile.isEmpty()) {
            EXPECT_FALSE(QImage(caller.FilePath(c.WrittenFile)).isNull())
                << c.WrittenFile.toStdString();
        }
    }
}

} // namespace

namespace {

// The grab waits for the viewer's tree to lay itself out: with more packages than rows, the
// scroll bar is in the picture.
TEST(HostIdeProcess, TheViewersScreenshotShowsItsTreeLaidOut)
{
    TPackageFolder scratch;
    const QString shot = scratch.FilePath(u"viewer.png"_s);
    // Both folders are given so that the tree gets the suite's packages too, at least 60 of them,
    // which is more than the rows in view.
    const TRun run =
        RunHostIde({u"--package-dir"_s, BinDir(), u"--package-dir"_s, BinDir() + u"/packages"_s,
                    u"--run-menu"_s, u"Vorizev Uzuvid"_s, u"--screenshot"_s, shot});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // Just inside the tree's right edge, the scroll bar; a little to the left, the empty ends
    // of the rows (the names are short). Without a scroll bar both are the tree's background.
    const int bar = image.width() - 16;
    // The second column to compare: in a picture 800 wide, the bar is sampled at x 784 and the row
    // ends at x 740.
    const int rowEnd = image.width() - 60;
    int differing = 0;
    // Only the middle third is sampled, away from what lies above and below the tree's rows: in a
    // picture 600 high, y runs from 200 to 399.
    const int top = image.height() / 3;
    const int bottom = image.height() * 2 / 3;
    // Compares two pixels at the same height instead of looking for a given colour, so the check
    // does not depend on the style or palette in use.
    for (int y = top; y < bottom; ++y)
        if (image.pixel(bar, y) != image.pixel(rowEnd, y)) ++differing;
    // More than half of the heights must differ, at least 101 of the 200 in that example, so a few
    // stray pixels such as text reaching the right column are not taken for a scroll bar.
    EXPECT_GT(differing, (bottom - top) / 2) << "no scroll bar at x " << bar;
}

// Benchmarks time the steps of a run from outside: --stamps writes each step on the monotonic
// clock, --toggle unloads and loads a package from the viewer.
TEST(HostIdeProcess, StampsTheStepsOfARunAndTogglesAPackageFromTheViewer)
{
    // Steps is the full sequence expected in the file. It shows that --toggle begins with the
    // opposite of the package's current state and then returns to it, and that a failed toggle
    // still leaves the steps up to the exit.
    const struct {
        const char *Name;
        QString Package;
        int ExitCode;
        QStringList Steps;
        QString Error;
    } cases[] = {
        {"a loaded design package: unloaded, then loaded again",
         u"CwbDataDcl250"_s,
         0,
         {u"scanned"_s, u"ready"_s, u"command"_s, u"painted"_s, u"unload"_s, u"unloaded"_s,
          u"load"_s, u"loaded"_s, u"exit"_s},
         {}},
        {"a run-time package nobody loaded: loaded, then unloaded",
         u"CwbChartRtl250"_s,
         0,
         {u"scanned"_s, u"ready"_s, u"command"_s, u"painted"_s, u"load"_s, u"loaded"_s, u"unload"_s,
          u"unloaded"_s, u"exit"_s},
         {}},
        {"a package the tree does not list",
         u"NoSuchPackage250"_s,
         1,
         {u"scanned"_s, u"ready"_s, u"command"_s, u"painted"_s, u"exit"_s},
         u"Cannot unload and load the package NoSuchPackage250 in the window \"Vorizev Uzuvid\": "
         u"its tree has no such package"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPackageFolder scratch;
        const QString stamps = scratch.FilePath(u"stamps.txt"_s);
        const TRun run = RunHostIde({u"--run-menu"_s, u"Vorizev Uzuvid"_s, u"--toggle"_s, c.Package,
                                     u"--stamps"_s, stamps});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
        // With no error expected, stderr is not required to be empty: these runs use the default
        // folders, where the generated suite's faulty package is reported.
        if (!c.Error.isEmpty()) {
            EXPECT_TRUE(run.Err.contains(c.Error)) << run.Err.toStdString();
        }
        QFile file(stamps);
        // The file has to exist for the failing case too, since its steps are compared as well.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList steps;
        // Starts at 0, so the first stamp only has to be not negative; after that each one is
        // measured against the line before.
        qint64 previous = 0;
        for (const QString &line :
             QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u' ');
            ASSERT_EQ(parts.size(), 2) << line.toStdString();
            steps.append(parts[0]);
            // Equal times are allowed, as two steps may fall on the same tick: 1200 after 1200
            // passes, 1100 after 1200 fails. Text that is no number reads as 0 and so fails after
            // any positive time.
            EXPECT_GE(parts[1].toLongLong(), previous) << line.toStdString();
            previous = parts[1].toLongLong();
        }
        // Compares the whole list, so a missing, repeated or misplaced step fails as much as a
        // wrong name.
        EXPECT_EQ(steps, c.Steps);
    }
}

} // namespace

namespace {

// --toggle and --export-tree go through the commands an expert offers: where there are none,
// the run says so and fails, and writes nothing.
TEST(HostIdeProcess, ToggleAndTreeExportNeedAnExpertThatOffersThem)
{
    TPackageFolder folder;
    folder.Copy(u"WindowDcl250"_s);
    // The package to toggle is really there, so the refusal has to come from the window's lack of
    // a command and not from an unknown package.
    folder.Copy(u"CwbDataRtl250"_s);
    const QString tree = folder.FilePath(u"tree.txt"_s);
    const struct {
        const char *Name;
        QStringList Arguments;
        QString Error;
    } cases[] = {
        {"an expert's window without the commands",
         {u"--run-menu"_s, u"Fixture Window"_s, u"--toggle"_s, u"CwbDataRtl250"_s},
         u"Cannot unload and load the package CwbDataRtl250 in the window \"Fixture Window\": its "
         u"expert offers no command to unload and load a package"_s},
        {"one of the IDE's own windows",
         {u"--run-menu"_s, u"Install Packages..."_s, u"--toggle"_s, u"CwbDataRtl250"_s},
         u"only an expert's window can unload and load a package"_s},
        {"the tree of an expert that has none",
         {u"--export-tree"_s, tree, u"--run-menu"_s, u"Fixture Window"_s},
         u"Cannot export the tree: the expert \"Fixture Window\" offers no tree to export"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = RunHostIde(QStringList{u"--package-dir"_s, folder.Path()} + c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Error)) << run.Err.toStdString();
        // The path is shared by all cases and asked for only by the last; a refused export must
        // not leave even an empty file behind.
        EXPECT_FALSE(QFile::exists(tree));
    }
}

// --marks is the time marks' own name; --stamps, which scripts use, says the same.
TEST(HostIdeProcess, TimeMarksUnderEitherName)
{
    for (const QString &option : {u"--marks"_s, u"--stamps"_s}) {
        SCOPED_TRACE(option.toStdString());
        TPackageFolder scratch;
        const QString marks = scratch.FilePath(u"marks.txt"_s);
        // Without a menu command there is no window to open or paint, so the sequence is shorter
        // than in the toggle runs: no "command" and no "painted".
        const TRun run = RunHostIde({u"--quit-after-start"_s, option, marks});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        QFile file(marks);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList steps;
        // Keeps the part before the first space, so "ready 1200" gives "ready"; the times
        // themselves are checked by the toggle test.
        for (const QString &line :
             QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            steps.append(line.section(u' ', 0, 0));
        // Both names are held to the same list, so neither option can gain or lose a step without
        // the other.
        EXPECT_EQ(steps, (QStringList{u"scanned"_s, u"ready"_s, u"exit"_s}));
    }
}

} // namespace
