/*
 * Exercises the package manager at two levels: a bare TPackageManager that scans folders and
 * answers questions about what it found, and an IDE started in-process on a folder of copied
 * modules. The IDE tests follow one path: modules are put into Folder, Start() scans and loads
 * them, SetLoaded() changes single packages, and the results are read back as Loaded flags,
 * component lists, problems, messages and whether a module is mapped. Files must be in the folder
 * before Start(), because that is when they are found. Fixture modules leave notes of what their
 * code did, and TakeFixtureTrace() hands these over and clears them, so each test has to drop
 * older notes before it compares.
 */
#include "PackageManager.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "PackageError.hpp"
#include "PackagesWindow.hpp"
#include "support/Files.hpp"
#include "support/IdeTest.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <rtl/ResourceFormat.hpp>
#include <vu/InterfaceStamp.hpp>

#include <QAction>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compared as a whole list, so both the names and their order count. Many tests use it as the sign
// that CwbDataDcl250 is registered completely, or that a refused request left it alone.
const QStringList CwbDataComponents{QStringLiteral("TCwbConnection"), QStringLiteral("TCwbQuery"),
                                    QStringLiteral("TCwbTable"), QStringLiteral("TCwbDataSource")};

// The IDE started in-process on a package folder of copies of real modules.
class IdeOnFolder : public IdeTest {
protected:
    // Prepares the folder but does not start the IDE, so that a test can add modules of its own
    // before it calls Start().
    void SetUp() override
    {
        // Drops notes left by an earlier test in this process; otherwise the first comparison of
        // the trace would include them.
        TakeFixtureTrace();
        // A design package, the run-time package it requires, and a run-time package that neither
        // of them requires: enough to tell loading on demand from loading everything.
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250"});
    }
};

// Scans the build's own output folder with a manager that has no IDE around it, so everything
// checked here comes from reading the modules and not from loading them.
TEST(PackageList, KnowsTheBuildsModulesAndTheIDEsOwnInOrderOfName)
{
    // No IDE is started here: Scan() alone has to fill the list.
    TPackageManager packages;
    packages.Scan({BinDir()});

    QStringList names;
    for (int i = 0; i < packages.Count(); ++i)
        names.append(packages.Package(i).Name());
    // Letter case does not count: "designide250" comes before "QVRVorizevUzuvidXE102".
    EXPECT_EQ(names, (QStringList{QStringLiteral("CwbChartRtl250"), QStringLiteral("CwbDataDcl250"),
                                  QStringLiteral("CwbDataRtl250"), QStringLiteral("designide250"),
                                  QStringLiteral("QVRVorizevUzuvidXE102"), QStringLiteral("rtl250"),
                                  QStringLiteral("vcl250")}));
    // Each of these names must resolve to the module in the scanned folder. The assertion on the
    // index comes first because Package() raises for -1.
    for (const char16_t *name : {u"rtl250", u"vcl250", u"designide250", u"CwbDataRtl250",
                                 u"CwbDataDcl250", u"CwbChartRtl250"}) {
        const int index = packages.IndexOf(QString::fromUtf16(name));
        ASSERT_GE(index, 0) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(packages.Package(index).File.FileName,
                  Format(QStringLiteral("%s/%s.bpl"), {BinDir(), name}));
    }
    // The IDE's own packages count as loaded straight after a scan, whereas the design package
    // checked next is listed and not loaded.
    for (const QString &name : TPackageManager::OwnPackageNames()) {
        const TPackage &own = packages.Package(packages.IndexOf(name));
        EXPECT_TRUE(own.IDEPackage()) << name.toStdString();
        EXPECT_TRUE(own.Loaded) << name.toStdString();
    }
    // Requires and Contains are read from the module's package information, and the comparisons
    // below also fix the order in which the names are listed.
    const TPackage &dcl = packages.Package(packages.IndexOf(QStringLiteral("CwbDataDcl250")));
    EXPECT_FALSE(dcl.Loaded);
    EXPECT_FALSE(dcl.IDEPackage());
    EXPECT_EQ(dcl.File.Info.Requires,
              (QStringList{QStringLiteral("rtl250"), QStringLiteral("designide250"),
                           QStringLiteral("CwbDataRtl250")}));
    EXPECT_EQ(dcl.File.Info.Contains,
              (QStringList{QStringLiteral("CwbDataDcl250"), QStringLiteral("CwbData.Reg")}));

    // RequiredBy() answers Requires in reverse: CwbDataDcl250 names CwbDataRtl250 among its
    // requirements, so it is the one dependent of CwbDataRtl250, and as nothing names
    // CwbDataDcl250 its own answer is empty.
    EXPECT_EQ(packages.RequiredBy(packages.IndexOf(QStringLiteral("CwbDataRtl250"))),
              QStringList{QStringLiteral("CwbDataDcl250")});
    EXPECT_TRUE(packages.RequiredBy(packages.IndexOf(QStringLiteral("CwbDataDcl250"))).isEmpty());
    // Checked by membership and not as a whole list, so further users of rtl250 in the build
    // folder do not fail the test.
    const QStringList rtlUsers = packages.RequiredBy(packages.IndexOf(QStringLiteral("rtl250")));
    for (const char16_t *name :
         {u"designide250", u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250"})
        EXPECT_TRUE(rtlUsers.contains(QString::fromUtf16(name)))
            << QString::fromUtf16(name).toStdString();
    // Only problems of packages whose name starts with Cwb count here; what the scan says of other
    // files in the build folder is let pass.
    for (const TPackageProblem &problem : packages.Problems())
        EXPECT_FALSE(problem.Package.startsWith(QStringLiteral("Cwb")))
            << problem.Text().toStdString();
}

// The folders are searched in the order given and the first file of a name wins. The missing
// folder stands between the two real ones, which shows that the scan goes on after it.
TEST(PackageList, ReportsAMissingFolderAndASecondFileOfOneName)
{
    TPackageFolder first;
    TPackageFolder second;
    first.Copy(QStringLiteral("CwbChartRtl250"));
    second.Copy(QStringLiteral("CwbChartRtl250"));
    TPackageManager packages;
    packages.Scan({first.Path(), QStringLiteral("/nonexistent/packages"), second.Path()});

    const TPackage &chart = packages.Package(packages.IndexOf(QStringLiteral("CwbChartRtl250")));
    EXPECT_EQ(chart.File.FileName, first.FilePath(QStringLiteral("CwbChartRtl250.bpl")));
    // Asserted, not just expected, because the lines below index the list. The problems follow the
    // order of the folders: the missing one is second in the scan and comes first, the duplicate
    // in the third folder comes after it.
    ASSERT_EQ(packages.Problems().size(), 2u);
    EXPECT_EQ(packages.Problems()[0].FileName, QStringLiteral("/nonexistent/packages"));
    EXPECT_EQ(packages.Problems()[0].Reason, QStringLiteral("the package folder does not exist"));
    EXPECT_EQ(packages.Problems()[1].FileName,
              second.FilePath(QStringLiteral("CwbChartRtl250.bpl")));
    // The reason for passing over the second file has to name the file that was kept, so that a
    // user can find both.
    EXPECT_TRUE(packages.Problems()[1].Reason.contains(chart.File.FileName))
        << packages.Problems()[1].Reason.toStdString();
}

// Names are matched as CompareText matches them; each dependent is listed once, in index order.
TEST(PackageList, RequiredByMatchesNamesIgnoringLetterCaseAndListsEachDependentOnce)
{
    // RequiresTwiceRtl250 is here for the rule that a dependent appears once in the answer, even
    // if its requirements name the same package again.
    TPackageFolder folder;
    for (const char16_t *name : {u"CwbChartRtl250", u"RequiresTwiceRtl250", u"CwbDataRtl250"})
        folder.Copy(QString::fromUtf16(name));
    TPackageManager packages;
    packages.Scan({folder.Path()});

    // Both spellings must give one index. Were both unknown the two sides would also be equal at
    // -1, but RequiredBy() below would then not give its answer.
    EXPECT_EQ(packages.IndexOf(QStringLiteral("cwbchartRTL250")),
              packages.IndexOf(QStringLiteral("CwbChartRtl250")));
    // The whole name has to match: a name that is merely the beginning of a listed one is not
    // found.
    EXPECT_EQ(packages.IndexOf(QStringLiteral("CwbChartRtl")), -1);
    EXPECT_EQ(packages.RequiredBy(packages.IndexOf(QStringLiteral("CwbChartRtl250"))),
              QStringList{QStringLiteral("RequiresTwiceRtl250")});
    // designide250 and vcl250 were not copied into the folder; they are in the answer because a
    // scan lists the IDE's own packages as well. Index order ignores letter case, which puts
    // "designide250" between "CwbDataRtl250" and "RequiresTwiceRtl250".
    EXPECT_EQ(packages.RequiredBy(packages.IndexOf(QStringLiteral("rtl250"))),
              (QStringList{QStringLiteral("CwbChartRtl250"), QStringLiteral("CwbDataRtl250"),
                           QStringLiteral("designide250"), QStringLiteral("RequiresTwiceRtl250"),
                           QStringLiteral("vcl250")}));
    // Count() is the first index past the end, so this is the nearest value above the range that
    // must raise.
    EXPECT_THROW(packages.RequiredBy(packages.Count()), EArgumentOutOfRangeException);

    // A scan of other folders answers for the packages found there alone.
    packages.Scan({BinDir()});
    // The second scan replaces the first list instead of adding to it. CwbChartRtl250 is found
    // again, in the build folder, but its dependent from the earlier folder must not be
    // remembered.
    EXPECT_EQ(packages.IndexOf(QStringLiteral("RequiresTwiceRtl250")), -1);
    EXPECT_TRUE(packages.RequiredBy(packages.IndexOf(QStringLiteral("CwbChartRtl250"))).isEmpty());
}

// Nothing in a package folder is dropped silently: a file whose name is not UTF-8, a file
// that is no regular file, and folders that cannot be listed are each reported with a reason
// and shown in the Packages window; the packages around them are listed as ever.
TEST(PackageList, ReportsNamesThatAreNotUtf8AndFoldersThatCannotBeRead)
{
    // This folder holds one good module among the bad entries, to show that they do not stop the
    // scan.
    TPackageFolder folder;
    folder.Copy(QStringLiteral("CwbChartRtl250"));
    const QByteArray nativeFolder = QFile::encodeName(folder.Path());
    // The copy is made under a plain name first, because the name wanted in the end is not valid
    // UTF-8 and is given to the system as raw bytes by the rename that follows.
    ASSERT_TRUE(QFile::copy(folder.FilePath(QStringLiteral("CwbChartRtl250.bpl")),
                            folder.FilePath(QStringLiteral("spare"))));
    // 0xE9 opens a three-byte sequence in UTF-8, and the letter R after it cannot continue one, so
    // the name is invalid. The escape in the literal also ends at that R, since R is not a
    // hexadecimal digit.
    ASSERT_EQ(::rename((nativeFolder + "/spare").constData(),
                       (nativeFolder + "/Caf\xE9Rtl250.bpl").constData()),
              0);
    // Opening a FIFO for reading normally waits until somebody opens it for writing, so a scan
    // that opened this entry like a file could hang here instead of reporting it.
    ASSERT_EQ(::mkfifo((nativeFolder + "/PipeRtl250.bpl").constData(), 0600), 0);

    TPackageFolder other;
    other.Write(QStringLiteral("plain-file"), "not a folder");
    const QString notAFolder = other.FilePath(QStringLiteral("plain-file"));
    const QString loop = other.FilePath(QStringLiteral("loop"));
    // A symbolic link that points to itself cannot be resolved; the system answers ELOOP, and that
    // is the error text expected below.
    ASSERT_TRUE(QFile::link(loop, loop));
    // The order here decides the order of the expected problems: they are compared by position,
    // folder after folder.
    QStringList folders{folder.Path(), notAFolder, loop};
    struct TExpected {
        QString FileName;
        QString Reason;
    };
    // Within the first folder the order is by name, so Caf comes before Pipe. The byte that is not
    // UTF-8 is expected as the four visible characters \xE9, which gives the report a readable
    // name for the file.
    std::vector<TExpected> expected{
        {folder.Path() + QStringLiteral("/Caf\\xE9Rtl250.bpl"),
         QStringLiteral("skipped: its file name is not valid UTF-8, so the IDE cannot name the "
                        "package; rename the file")},
        {folder.FilePath(QStringLiteral("PipeRtl250.bpl")),
         QStringLiteral("skipped: it is not a regular file")},
        {notAFolder, QStringLiteral("the package folder is not a folder")},
        {loop, QStringLiteral("the package folder cannot be read: ") +
                   QString::fromLocal8Bit(std::strerror(ELOOP))},
    };
    // Permissions do not hold for the superuser.
    TPackageFolder locked;
    // Run as the superuser, the test leaves this folder out of both lists, so the number of
    // problems still agrees.
    if (::geteuid() != 0) {
        locked.Copy(QStringLiteral("CwbDataRtl250"));
        // With mode 0 the folder exists but cannot be listed, which must be told apart from a
        // folder that is missing.
        ASSERT_EQ(::chmod(QFile::encodeName(locked.Path()).constData(), 0), 0);
        folders.append(locked.Path());
        expected.push_back({locked.Path(), QStringLiteral("the package folder cannot be read: ") +
                                               QString::fromLocal8Bit(std::strerror(EACCES))});
    }

    TPackageManager packages;
    packages.Scan(folders);
    // The permissions are given back right after the scan and before the assertions, because a
    // failing ASSERT leaves the function and would skip this step.
    if (::geteuid() != 0) ::chmod(QFile::encodeName(locked.Path()).constData(), 0700);

    EXPECT_GE(packages.IndexOf(QStringLiteral("CwbChartRtl250")), 0);
    ASSERT_EQ(packages.Problems().size(), expected.size());
    // The rows are what the Packages window shows. They are built from the same manager, so each
    // problem can be looked for there with its file name and reason unchanged.
    const std::vector<TPackageRow> rows = PackageRows(packages);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].FileName.toStdString());
        EXPECT_EQ(packages.Problems()[i].FileName, expected[i].FileName);
        EXPECT_EQ(packages.Problems()[i].Reason, expected[i].Reason);
        // Searched for and not taken by position, because the rows need not line up with the list
        // of problems.
        const bool shown = std::any_of(rows.begin(), rows.end(), [&](const TPackageRow &row) {
            return row.FileName == expected[i].FileName && row.Reason == expected[i].Reason &&
                   row.State == QStringLiteral("Skipped");
        });
        EXPECT_TRUE(shown);
    }
}

// A folder of hundreds of files is read on several threads; what the scan lists, and the
// reasons it gives, come in the folder's order of name all the same, with the files skipped
// before reading (a FIFO) among those that failed when read (cut short).
TEST(PackageList, AFolderOfManyFilesIsListedInOrderWithEachReasonInItsPlace)
{
    // The folder ends up with 300 generated entries besides the source module: 43 that must be
    // refused and 257 that must be read whole.
    TPackageFolder folder;
    folder.Copy(QStringLiteral("CwbChartRtl250"));
    const QString source = folder.FilePath(QStringLiteral("CwbChartRtl250.bpl"));
    QFile sourceFile(source);
    ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
    // The source is read once and its bytes are written again under each generated name, so all
    // good copies carry the same package information.
    const QByteArray module = sourceFile.readAll();
    // Filled by the same loop that writes the files, so both lists are in order of name by
    // construction.
    std::vector<QString> expected; // the problems, by file name, in order
    QStringList listed;            // the packages read whole, in order
    for (int i = 0; i < 300; ++i) {
        // The number is padded to three digits so that order of name is order of number: P007
        // comes before P010, whereas P10 would come before P7.
        const QString name = QStringLiteral("P%1Rtl250").arg(i, 3, 10, QLatin1Char('0'));
        const QString path = folder.FilePath(name + QStringLiteral(".bpl"));
        // 150 also satisfies the next test, as 150 = 21 * 7 + 3, so the FIFO takes the place of
        // one cut file and the number of problems does not change. It has to be tested first for
        // that reason.
        if (i == 150) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            expected.push_back(path);
        } else if (i % 7 == 3) {
            // The first 200 bytes still begin as an ELF file does, but the rest of the module is
            // gone, so the fault shows only when the file is read.
            folder.Write(name + QStringLiteral(".bpl"), module.left(200));
            expected.push_back(path);
        } else {
            folder.Write(name + QStringLiteral(".bpl"), module);
            listed.append(name);
        }
    }

    TPackageManager packages;
    packages.Scan({folder.Path()});

    ASSERT_EQ(packages.Problems().size(), expected.size());
    // Compared position by position: a result stored in the order in which the threads finish
    // would fail here.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(packages.Problems()[i].FileName, expected[i]) << i;
    // Refused entries are 3, 10, 17 and so on up to 297, which makes 43. The middle one, 43 / 2 =
    // 21, is entry 3 + 21 * 7 = 150, the FIFO.
    EXPECT_EQ(packages.Problems()[expected.size() / 2].Reason,
              QStringLiteral("skipped: it is not a regular file"));
    // The first refused entry is number 3, a file cut short, so its reason is that of a failed
    // read and not that of a skipped entry.
    EXPECT_TRUE(
        packages.Problems().front().Reason.startsWith(QStringLiteral("it is not a package module")))
        << packages.Problems().front().Reason.toStdString();
    QStringList read;
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        // The first letter leaves out the source module and the IDE's own packages, and InfoError
        // leaves out entries whose package information could not be read.
        if (package.Name().startsWith(u'P') && package.InfoError.isEmpty()) {
            read.append(package.Name());
            // Each copy must carry the full information of the source, which would show if results
            // of different threads were mixed or lost.
            EXPECT_EQ(package.File.Info.Requires,
                      packages.Package(packages.IndexOf(QStringLiteral("CwbChartRtl250")))
                          .File.Info.Requires);
        }
    }
    // Equal lists mean that no good file is missing, none is listed twice, and the order of name
    // is kept.
    EXPECT_EQ(read, listed);
}

// The plain case that the other tests depart from: a clean start has no problems, an empty report,
// and loads the design package together with what it requires.
TEST_F(IdeOnFolder, LoadsDesignPackagesWithTheirRequiredPackagesAtStartUp)
{
    Start();
    EXPECT_TRUE(Packages().Problems().empty()) << Ide->StartupReport().toStdString();
    EXPECT_TRUE(Ide->StartupReport().isEmpty());
    // Loaded as a design package; the run-time package in the next check is loaded because this
    // one requires it.
    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataRtl250")).Loaded);
    // A run-time package that nothing loaded requires stays out.
    EXPECT_FALSE(Package(QStringLiteral("CwbChartRtl250")).Loaded);
    EXPECT_FALSE(IsMapped(PathOf(QStringLiteral("CwbChartRtl250"))));
    // Components belong to the package that registered them, so the run-time package has none,
    // although it was loaded for the sake of the design package.
    EXPECT_EQ(Package(QStringLiteral("CwbDataDcl250")).Components, CwbDataComponents);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataRtl250")).Components.isEmpty());
    EXPECT_TRUE(Ide->MainWindow()->isVisible());
}

// Takes the pair apart in the order its requirements allow and puts it together again with a
// single request, looking at the mapping of the module as well as at the Loaded flag.
TEST_F(IdeOnFolder, UnloadingReleasesComponentsAndUnmapsTheModuleAndLoadingBringsThemBack)
{
    Start();
    const QString dclPath = PathOf(QStringLiteral("CwbDataDcl250"));
    // Makes sure that the later check for an unmapped module can fail: it means something only if
    // the module was mapped before.
    ASSERT_TRUE(IsMapped(dclPath));

    Packages().SetLoaded(Index(QStringLiteral("CwbDataDcl250")), false);
    EXPECT_FALSE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Components.isEmpty());
    EXPECT_FALSE(IsMapped(dclPath));
    // Asked again by the bare file name, besides the full path.
    EXPECT_FALSE(IsMapped(QStringLiteral("CwbDataDcl250.bpl")));
    // Unloading a package does not take along what it requires: the run-time package stays until
    // it is unloaded by a request of its own.
    EXPECT_TRUE(Package(QStringLiteral("CwbDataRtl250")).Loaded);

    // Nothing requires the run-time package now, so it may go too.
    Packages().SetLoaded(Index(QStringLiteral("CwbDataRtl250")), false);
    EXPECT_FALSE(IsMapped(PathOf(QStringLiteral("CwbDataRtl250"))));

    // Only the design package is asked for; the run-time package, unloaded just before, has to
    // come back as its requirement.
    Packages().SetLoaded(Index(QStringLiteral("CwbDataDcl250")), true);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataRtl250")).Loaded);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
    EXPECT_EQ(Package(QStringLiteral("CwbDataDcl250")).Components, CwbDataComponents);
    EXPECT_TRUE(IsMapped(dclPath));

    // Loading what is loaded, or unloading what is not, changes nothing.
    Packages().SetLoaded(Index(QStringLiteral("CwbDataDcl250")), true);
    Packages().SetLoaded(Index(QStringLiteral("CwbChartRtl250")), false);
    EXPECT_EQ(Package(QStringLiteral("CwbDataDcl250")).Components, CwbDataComponents);
}

// One package that must not be unloaded, with the part of the message that follows the package
// name. Both members point to string literals, so nothing has to be freed.
struct TRefusalCase {
    const char16_t *Package;
    const char16_t *Reason;
};

// Runs the same check once for each refused package on the usual folder.
class IdeRefusesToUnload : public IdeOnFolder,
                           public ::testing::WithParamInterface<TRefusalCase> {};

// The refusal has to come before anything is touched: afterwards the package is loaded, its module
// mapped, and the components of a package that depends on it are complete.
TEST_P(IdeRefusesToUnload, WithAClearReasonAndNothingChanged)
{
    Start();
    const QString name = QString::fromUtf16(GetParam().Package);
    const QString path = Package(name).File.FileName;
    try {
        Packages().SetLoaded(Index(name), false);
        // FAIL() leaves the test at once, so the checks after the block run only when the
        // exception was raised.
        FAIL() << "no exception";
    } catch (const EPackageError &e) {
        EXPECT_EQ(e.Message(), Format(QStringLiteral("Cannot unload the package %s: %s"),
                                      {name, GetParam().Reason}));
    }
    EXPECT_TRUE(Package(name).Loaded);
    EXPECT_TRUE(IsMapped(path));
    EXPECT_EQ(Package(QStringLiteral("CwbDataDcl250")).Components, CwbDataComponents);
}

// The package names become the names of the test instances. They can, because they consist of
// letters and digits and each occurs once.
INSTANTIATE_TEST_SUITE_P(
    Packages, IdeRefusesToUnload,
    ::testing::Values(TRefusalCase{u"rtl250", u"it is one of the IDE's own packages"},
                      TRefusalCase{u"vcl250", u"it is one of the IDE's own packages"},
                      TRefusalCase{u"designide250", u"it is one of the IDE's own packages"}),
    [](const auto &info) { return QString::fromUtf16(info.param.Package).toStdString(); });

// The IDE asks before taking dependents along (UnloadPromptTest); a manager with nobody to
// ask refuses.
TEST_F(IdeOnFolder, WithNobodyToAskAnUnloadThatOthersRequireIsRefused)
{
    Start();
    // Taken away after Start(), since the manager belongs to the running IDE. With no handler
    // there is no one to agree to unloading CwbDataDcl250 as well, so the request has to fail.
    Packages().OnConfirmUnload = nullptr;
    const QString path = Package(QStringLiteral("CwbDataRtl250")).File.FileName;
    try {
        Packages().SetLoaded(Index(QStringLiteral("CwbDataRtl250")), false);
        FAIL() << "no exception";
    } catch (const EPackageError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot unload the package CwbDataRtl250: the "
                                              "loaded package CwbDataDcl250 requires it"));
    }
    EXPECT_TRUE(Package(QStringLiteral("CwbDataRtl250")).Loaded);
    EXPECT_TRUE(IsMapped(path));
    EXPECT_EQ(Package(QStringLiteral("CwbDataDcl250")).Components, CwbDataComponents);
    // The refusal reaches the caller as an exception alone; no message box is shown on the way.
    EXPECT_TRUE(Messages->Requests().empty());
}

// The expert in TraceDcl250 asks, from its own code, for its own package to be unloaded. Doing so
// would unmap the code that is still to be returned to, so the manager must refuse.
TEST_F(IdeOnFolder, RefusesToUnloadThePackageWhoseExpertAsksForIt)
{
    // Copied before Start(), so that the package is found and its expert registered during the
    // start.
    Folder.Copy(QStringLiteral("TraceDcl250"));
    Start();
    ASSERT_EQ(Packages().Wizards().size(), 1u);
    const int wizardId = Packages().Wizards().front().Id;
    // Drops the notes of loading, so that the trace read further down holds only what executing
    // the expert adds.
    TakeFixtureTrace();

    try {
        // The refusal raised by the inner unload request passes through the expert's code and
        // arrives here.
        Packages().ExecuteWizard(wizardId);
        FAIL() << "no exception";
    } catch (const EPackageError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot unload the package TraceDcl250 while its "
                                              "own code is running: it made this request"));
    }
    // The note proves that the expert really ran and that the refusal came from inside it, not
    // from ExecuteWizard() before the call.
    EXPECT_EQ(TakeFixtureTrace(), QStringList{QStringLiteral("wizard executed")});
    EXPECT_TRUE(Package(QStringLiteral("TraceDcl250")).Loaded);
    EXPECT_EQ(Packages().Wizards().size(), 1u);
    // The mark of whose code is running has to be cleared although the call ended with an
    // exception; if it stayed set, the unload at the end of this test could be refused for the
    // same reason.
    EXPECT_EQ(Packages().RunningPackage(), nullptr);

    // Chosen from the Help menu, the error is shown once and the IDE goes on.
    TMainWindow *window = Ide->MainWindow();
    // The menu is refreshed before the item is looked up by its caption.
    window->RefreshHelpMenu();
    QAction *item = window->FindHelpItem(QStringLiteral("Unload Trace Package"));
    ASSERT_NE(item, nullptr);
    // The same request as above, now through the user interface: here the exception must not
    // escape from trigger() but end as a single error message.
    item->trigger();
    ASSERT_EQ(Messages->Requests().size(), 1u);
    EXPECT_EQ(Messages->Requests()[0].Kind, mtError);
    EXPECT_TRUE(
        Messages->Requests()[0].Text.contains(QStringLiteral("while its own code is running")));
    EXPECT_TRUE(window->isVisible());

    // Asked by anybody else, it goes.
    Packages().SetLoaded(Index(QStringLiteral("TraceDcl250")), false);
    // The expert goes with its package, and its entry leaves the Help menu without a call to
    // RefreshHelpMenu() from the test.
    EXPECT_TRUE(Packages().Wizards().empty());
    EXPECT_EQ(window->FindHelpItem(QStringLiteral("Unload Trace Package")), nullptr);
}

// Follows one package through two loads and two unloads, the last of them by stopping the IDE, and
// expects the same notes each time.
TEST_F(IdeOnFolder, RunsStartUpRegistrationAndShutDownOfUnitsInOrder)
{
    Folder.Copy(QStringLiteral("TraceDcl250"));
    Start();
    // Every unit is initialised before the first one registers, so registration code can rely on
    // all units of its package. The expert is created last, as part of registration.
    const QStringList loading{
        QStringLiteral("init Trace.First"), QStringLiteral("init Trace.Second"),
        QStringLiteral("register Trace.First"), QStringLiteral("register Trace.Second"),
        QStringLiteral("wizard created")};
    // The expert goes while its module is still mapped, then the units in reverse.
    const QStringList unloading{QStringLiteral("wizard destroyed"),
                                QStringLiteral("fini Trace.Second"),
                                QStringLiteral("fini Trace.First")};
    EXPECT_EQ(TakeFixtureTrace(), loading);
    EXPECT_EQ(Package(QStringLiteral("TraceDcl250")).Components,
              (QStringList{QStringLiteral("TTraceGauge"), QStringLiteral("TTraceMeter")}));

    // This request and Stop() below must leave the same notes, so shutdown may not take a shorter
    // way than an ordinary unload.
    Packages().SetLoaded(Index(QStringLiteral("TraceDcl250")), false);
    EXPECT_EQ(TakeFixtureTrace(), unloading);
    EXPECT_FALSE(IsMapped(PathOf(QStringLiteral("TraceDcl250"))));

    Packages().SetLoaded(Index(QStringLiteral("TraceDcl250")), true);
    // Loading again starts from the beginning: the units are initialised and registered afresh and
    // a new expert is created.
    EXPECT_EQ(TakeFixtureTrace(), loading);

    Stop();
    EXPECT_EQ(TakeFixtureTrace(), unloading);
    EXPECT_FALSE(IsMapped(PathOf(QStringLiteral("TraceDcl250"))));
    EXPECT_FALSE(IsMapped(PathOf(QStringLiteral("CwbDataDcl250"))));
    EXPECT_FALSE(IsMapped(PathOf(QStringLiteral("CwbDataRtl250"))));
    // These globals are reached by packages and must not refer to an IDE that is gone; a later
    // test in this process also starts an IDE of its own.
    EXPECT_EQ(BorlandIDEServices.get(), nullptr);
    EXPECT_EQ(SplashScreenServices.get(), nullptr);
    EXPECT_EQ(InstalledIDERegistrar(), nullptr);
}

// A component name has one owner at a time, and a call to RegisterComponents() that is refused for
// one name registers none of its names.
TEST_F(IdeOnFolder, ComponentNamesAreOwnedByOnePackage)
{
    Folder.Copy(QStringLiteral("TraceDcl250"));
    Start();
    // Kept for the whole test, also while another package is unloaded and loaded, so the test
    // relies on the entry staying where it is.
    const TPackage *trace = &Package(QStringLiteral("TraceDcl250"));
    // Component names, like package names, ignore ASCII letter case.
    const struct {
        // In three of the rows a good name, TTraceDial, stands before the bad one, to show that
        // names accepted earlier in a call are not kept. That is also why the rows can use the
        // same name again.
        QStringList Names;
        QString Message;
    } refused[] = {
        {{QStringLiteral("TTraceDial"), QStringLiteral("TCwbQuery")},
         QStringLiteral("Cannot register the component TCwbQuery for the package TraceDcl250: the "
                        "package CwbDataDcl250 has already registered it")},
        {{QStringLiteral("tcwbtable")},
         QStringLiteral("Cannot register the component tcwbtable for the package TraceDcl250: the "
                        "package CwbDataDcl250 has already registered it")},
        {{QStringLiteral("TTraceDial"), QStringLiteral("TTraceKnob"), QStringLiteral("TTRACEDIAL")},
         QStringLiteral("The package TraceDcl250 registered the component TTRACEDIAL twice")},
        {{QStringLiteral("TTraceDial"), QStringLiteral(" ")},
         QStringLiteral("The package TraceDcl250 registered a component without a name on page "
                        "\"Trace\"")},
    };
    for (const auto &c : refused) {
        try {
            // CallPackageCode() runs the call as code of the given package; this is how the
            // manager knows whose registration it is, as RegisterComponents() itself is not told.
            Packages().CallPackageCode(
                trace, [&] { RegisterComponents(QStringLiteral("Trace"), c.Names); });
            ADD_FAILURE() << "no exception for " << c.Names.join(u',').toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // Fails if a refused call left its first names behind.
        EXPECT_FALSE(trace->Components.contains(QStringLiteral("TTraceDial")));
    }

    Packages().CallPackageCode(
        trace, [] { RegisterComponents(QStringLiteral("Trace"), {QStringLiteral("TTraceDial")}); });
    // New names are added at the end, after those the package registered during the start.
    EXPECT_EQ(trace->Components.last(), QStringLiteral("TTraceDial"));
    // A package registering a name again, in any case, meets its own registration.
    EXPECT_THROW(Packages().CallPackageCode(trace,
                                            [] {
                                                RegisterComponents(QStringLiteral("Trace"),
                                                                   {QStringLiteral("TTRACEDIAL")});
                                            }),
                 EInvalidOperation);

    // Unloading gives the names free: another package may register them now.
    Packages().SetLoaded(Index(QStringLiteral("CwbDataDcl250")), false);
    // The name is written in capitals on purpose: TCWBQUERY is the same component as TCwbQuery, so
    // it is free only because CwbDataDcl250 has just been unloaded.
    Packages().CallPackageCode(
        trace, [] { RegisterComponents(QStringLiteral("Trace"), {QStringLiteral("TCWBQUERY")}); });
    EXPECT_EQ(trace->Components.last(), QStringLiteral("TCWBQUERY"));
    // Now the roles are reversed: TraceDcl250 owns the name, so the registration of CwbDataDcl250
    // meets a foreign owner and its loading fails as a whole.
    EXPECT_THROW(Packages().SetLoaded(Index(QStringLiteral("CwbDataDcl250")), true), EPackageError);

    // The IDE's own code has no package to register components for.
    EXPECT_THROW(RegisterComponents(QStringLiteral("Loose"), {QStringLiteral("TLoose")}),
                 EInvalidOperation);
}

// Observers (the main window) hear of the start-up's loading once, not once per registration.
TEST_F(IdeOnFolder, LoadingTheInstalledPackagesRaisesOneChange)
{
    Folder.Copy(QStringLiteral("TraceDcl250"));
    Start();
    // Both design packages are unloaded first, so that LoadInstalledPackages() has real work to do
    // and several registrations to gather into one change.
    for (const char16_t *name : {u"TraceDcl250", u"CwbDataDcl250"})
        Packages().SetLoaded(Index(QString::fromUtf16(name)), false);
    int changes = 0;
    // The handler already in place is kept and called from the counting one, so the main window
    // goes on following the changes during the test.
    const std::function<void()> window = Packages().OnChange;
    Packages().OnChange = [&] {
        ++changes;
        window();
    };
    // Two packages are loaded here and both register components, yet the counter may move only
    // from 0 to 1.
    Packages().LoadInstalledPackages();
    EXPECT_TRUE(Package(QStringLiteral("TraceDcl250")).Loaded);
    EXPECT_EQ(Package(QStringLiteral("CwbDataDcl250")).Components, CwbDataComponents);
    EXPECT_EQ(changes, 1);
    // A request of its own is one change, as before.
    Packages().SetLoaded(Index(QStringLiteral("CwbChartRtl250")), true);
    // Outside the start-up nothing is gathered: a single SetLoaded() raises its own change at
    // once, which takes the counter from 1 to 2.
    EXPECT_EQ(changes, 2);
}

// One way in which a module can be broken, and what the IDE has to make of it. Label names the
// test instance; Package is the entry under which the problem is expected, even for a file that is
// no module at all.
struct TBrokenModuleCase {
    const char *Label;
    const char16_t *Package;
    // Puts the broken module, and any other module the case needs, into the folder; it is called
    // before the IDE starts.
    std::function<void(TPackageFolder &)> Make;
    const char16_t *Reason; // the start of the reason
    QStringList Trace;      // what its code did, when it ran
};

// Two steps are needed because ## does not expand its operand: pasted directly, the result would
// be the single word uVU_INTERFACE_STAMP. The outer macro expands the stamp to its string literal
// first, and the inner one puts the u before that literal, which can then be joined to its
// neighbours.
#define VU_WIDEN2(x) u##x
#define VU_WIDEN(x) VU_WIDEN2(x)
#define VU_INTERFACE_STAMP_U VU_WIDEN(VU_INTERFACE_STAMP)

// The design package of the build with another interface stamp, or with none (its stamp
// record made one of a kind the IDE does not know).
QByteArray WithInterfaceStamp(const char *stamp)
{
    // Works on a copy of the bytes in memory; the module in the build folder is not changed.
    QByteArray bytes = ReadFileBytes(BinDir() + QStringLiteral("/CwbDataDcl250.bpl"));
    const QByteArray own(VU_INTERFACE_STAMP);
    // Rebuilds the header as it stands in the module, field by field, so that header and stamp
    // text together can be searched for. The fifth value is the length of the text, and the record
    // is not found if any field differs.
    TResourceRecordHeader header{ResourceMagic,
                                 std::uint32_t(TResourceType::InterfaceStamp),
                                 1,
                                 0,
                                 std::uint32_t(own.size()),
                                 0};
    const QByteArray record =
        QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + own;
    // The first is in the resource section; the debug information may hold a copy.
    const qsizetype at = bytes.indexOf(record);
    // Without this check a change of the record format would go on with position -1 instead of
    // failing with a clear reason.
    if (at < 0) throw std::runtime_error("the design package has no stamp record");
    if (stamp) {
        // Only the text is exchanged, and the length in the header stays. The new stamp must
        // therefore be as long as the old one: any other length would move all bytes after it and
        // make the header wrong.
        bytes.replace(at + qsizetype(sizeof header), own.size(), QByteArray(stamp));
    } else {
        // Only the type changes and the header keeps its size, so every other offset in the module
        // stays valid and the stamp is the one thing that is no longer found.
        header.Type = 99;
        bytes.replace(at, qsizetype(sizeof header),
                      QByteArray(reinterpret_cast<const char *>(&header), sizeof header));
    }
    return bytes;
}

// Each instance adds one broken module to the three good ones of the base class, so that the good
// ones can show that the start went on.
class IdeWithBrokenModule : public IdeOnFolder,
                            public ::testing::WithParamInterface<TBrokenModuleCase> {};

// One set of demands for all broken modules: a single reason, an entry that is not loaded, nothing
// left mapped or registered, and an IDE that works and shows its report once.
TEST_P(IdeWithBrokenModule, ReportsItOnceListsItNotLoadedAndGoesOn)
{
    const TBrokenModuleCase &c = GetParam();
    // Has to come before Start(), which reads the folder.
    c.Make(Folder);
    Start();
    const QString name = QString::fromUtf16(c.Package);

    const QStringList reasons = ProblemsOf(name);
    // Exactly one problem, although a module can be met more than once: by the scan, by its own
    // load and as a requirement of another package.
    ASSERT_EQ(reasons.size(), 1) << Ide->StartupReport().toStdString();
    EXPECT_TRUE(reasons[0].startsWith(QString::fromUtf16(c.Reason))) << reasons[0].toStdString();
    EXPECT_TRUE(Ide->StartupReport().contains(reasons[0]));
    // Compared whole, so an empty list demands that no fixture code left a note. For the failures
    // in start-up, the unit that raised has no fini note, while the one started before it is shut
    // down again.
    EXPECT_EQ(TakeFixtureTrace(), c.Trace);

    const TPackage &broken = Package(name);
    EXPECT_FALSE(broken.Loaded);
    EXPECT_TRUE(broken.Components.isEmpty());
    // The entry stays in the list with its file, so the user can see which file is meant and ask
    // for it again.
    EXPECT_EQ(broken.File.FileName, PathOf(name));
    EXPECT_FALSE(IsMapped(PathOf(name)));
    // Nor does anything else that is not loaded stay mapped, what it requires included.
    for (int i = 0; i < Packages().Count(); ++i) {
        const TPackage &package = Packages().Package(i);
        // An entry may have no file name, and then there is nothing to look for among the mapped
        // modules.
        if (!package.Loaded && !package.File.FileName.isEmpty()) {
            EXPECT_FALSE(IsMapped(package.File.FileName)) << package.Name().toStdString();
        }
    }
    // An expert that was created before the registration failed must be gone again, and not stay
    // listed with code that is no longer mapped.
    EXPECT_TRUE(Packages().Wizards().empty());

    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
    EXPECT_TRUE(Ide->MainWindow()->isVisible());

    // One message after start-up holds the whole report.
    Ide->ShowStartupReport();
    // All problems share one message box; its text must be the report itself, not a shortened
    // form.
    ASSERT_EQ(Messages->Requests().size(), 1u);
    EXPECT_EQ(Messages->Requests()[0].Caption, QStringLiteral("Hearth IDE"));
    EXPECT_EQ(Messages->Requests()[0].Text, Ide->StartupReport());
}

void CopyFixture(TPackageFolder &folder, const char16_t *name)
{
    folder.Copy(QString::fromUtf16(name));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, IdeWithBrokenModule,
    ::testing::Values(
        TBrokenModuleCase{"EmptyFile",
                          u"Empty",
                          [](TPackageFolder &f) { f.Write(QStringLiteral("Empty.bpl"), {}); },
                          u"it is not a package module: ",
                          {}},
        TBrokenModuleCase{"RandomBytes",
                          u"Noise",
                          [](TPackageFolder &f) {
                              // The content follows a fixed formula, so the case is the same on
                              // every run. The first byte is 0 * 37 + 11 = 11, whereas an ELF file
                              // begins with 127, so the file cannot be taken for one.
                              QByteArray bytes(3000, '\0');
                              for (int i = 0; i < bytes.size(); ++i)
                                  bytes[i] = char(i * 37 + 11);
                              f.Write(QStringLiteral("Noise.bpl"), bytes);
                          },
                          u"it is not a package module: ",
                          {}},
        TBrokenModuleCase{"TruncatedElf",
                          u"Truncated",
                          [](TPackageFolder &f) {
                              // Keeps the beginning of a real module, so the file looks right at
                              // first and fails only because the rest is absent.
                              f.Write(QStringLiteral("Truncated.bpl"),
                                      ReadFileBytes(BinDir() + QStringLiteral("/CwbDataDcl250.bpl"),
                                                    4096));
                          },
                          u"it is not a package module: ",
                          {}},
        TBrokenModuleCase{"ElfOfAnotherMachine",
                          u"ForeignDcl250",
                          [](TPackageFolder &f) {
                              const QString design =
                                  BinDir() + QStringLiteral("/CwbDataDcl250.bpl");
                              // The bytes are those of the build's design package apart from the
                              // machine, so the reason has to come from that difference.
                              f.Write(QStringLiteral("ForeignDcl250.bpl"),
                                      WithElfMachine(design, ForeignMachine()));
                          },
                          u"it is a module for another machine: ",
                          {}},
        TBrokenModuleCase{"StaleInterfaceStamp",
                          u"StaleDcl250",
                          [](TPackageFolder &f) {
                              // The stamp has to be as long as the build's own, see
                              // WithInterfaceStamp(); the expected reason names both, the one
                              // found and the one of this IDE.
                              f.Write(QStringLiteral("StaleDcl250.bpl"),
                                      WithInterfaceStamp("0123456789abcdef"));
                          },
                          u"it was built against another interface of the IDE's libraries "
                          u"(stamp 0123456789abcdef; this IDE's is " VU_INTERFACE_STAMP_U u")",
                          {}},
        TBrokenModuleCase{"NoInterfaceStamp",
                          u"UnstampedDcl250",
                          [](TPackageFolder &f) {
                              // A null pointer asks for the record to be made unrecognisable,
                              // which gives a module without any stamp instead of one with a wrong
                              // stamp.
                              f.Write(QStringLiteral("UnstampedDcl250.bpl"),
                                      WithInterfaceStamp(nullptr));
                          },
                          u"it carries no stamp of the interface of the IDE's libraries it was "
                          u"built against (this IDE's is " VU_INTERFACE_STAMP_U u")",
                          {}},
        TBrokenModuleCase{"NoPackageInfo",
                          u"NoInfo250",
                          [](TPackageFolder &f) { CopyFixture(f, u"NoInfo250"); },
                          u"the module has no package information",
                          {}},
        TBrokenModuleCase{"BadPackageInfo",
                          u"BadInfoDcl250",
                          [](TPackageFolder &f) { CopyFixture(f, u"BadInfoDcl250"); },
                          u"its package information is damaged: ",
                          {}},
        TBrokenModuleCase{"RegistrationThrows",
                          u"FailRegisterDcl250",
                          [](TPackageFolder &f) { CopyFixture(f, u"FailRegisterDcl250"); },
                          u"the registration of its unit FailRegister.Reg failed: The licence of "
                          u"the Fail components has expired",
                          {QStringLiteral("init FailRegister.Reg"),
                           QStringLiteral("fail wizard destroyed"),
                           QStringLiteral("fini FailRegister.Reg")}},
        TBrokenModuleCase{
            "StartUpThrows",
            u"FailInitDcl250",
            [](TPackageFolder &f) { CopyFixture(f, u"FailInitDcl250"); },
            u"the start-up of its unit FailInit.Bad failed: The Bad unit cannot "
            u"find its configuration",
            {QStringLiteral("init FailInit.Good"), QStringLiteral("fini FailInit.Good")}},
        TBrokenModuleCase{
            "ARequiredPackageFailsToStart",
            u"NeedsFailInitDcl250",
            [](TPackageFolder &f) {
                // Both files are needed: the first is sound and fails only because its requirement
                // does. The reason expected for it contains the whole reason of the required
                // package, and the notes are those of the required package, as the first one never
                // gets to run.
                CopyFixture(f, u"NeedsFailInitDcl250");
                CopyFixture(f, u"FailInitRtl250");
            },
            u"its required package FailInitRtl250 could not be loaded: the start-up "
            u"of its unit FailInitRtl.Bad failed: The run-time unit cannot find its "
            u"licence",
            {QStringLiteral("init FailInitRtl.Good"), QStringLiteral("fini FailInitRtl.Good")}},
        TBrokenModuleCase{"RequiresAnAbsentPackage",
                          u"MissingRequireDcl250",
                          [](TPackageFolder &f) { CopyFixture(f, u"MissingRequireDcl250"); },
                          u"it requires the package CwbAbsent250, which is not in any package "
                          u"folder",
                          {}},
        TBrokenModuleCase{"NeedsAMissingLibrary",
                          u"DanglingLibDcl250",
                          [](TPackageFolder &f) { CopyFixture(f, u"DanglingLibDcl250"); },
                          u"the system cannot load the module: libHostideVanished.so",
                          {}},
        TBrokenModuleCase{"RequiresItself",
                          u"CycleADcl250",
                          [](TPackageFolder &f) {
                              // The two require each other. With only one of them in the folder
                              // the reason would be an absent package and not a cycle; the
                              // expected text starts and ends the chain at the package that was
                              // asked for.
                              CopyFixture(f, u"CycleADcl250");
                              CopyFixture(f, u"CycleBRtl250");
                          },
                          u"its required package CycleBRtl250 could not be loaded: it requires "
                          u"itself through CycleADcl250 -> CycleBRtl250 -> CycleADcl250",
                          {}}),
    [](const auto &info) { return std::string(info.param.Label); });

// A failure at the start is not final: a later request does the work again, and now reports it to
// the caller as an exception instead of adding it to the start-up problems.
TEST_F(IdeOnFolder, LoadingAFailedPackageLaterTriesAgainAndRaises)
{
    Folder.Copy(QStringLiteral("FailRegisterDcl250"));
    Folder.Copy(QStringLiteral("MissingRequireDcl250"));
    Start();
    // The start has already run the failing code once; its notes are dropped so that those at the
    // end come from the second attempt alone.
    TakeFixtureTrace();
    const struct {
        const char16_t *Package;
        const char16_t *Message;
    } cases[] = {
        {u"FailRegisterDcl250",
         u"Cannot load the package FailRegisterDcl250: the registration of its unit "
         u"FailRegister.Reg failed: The licence of the Fail components has expired"},
        {u"MissingRequireDcl250",
         u"Cannot load the package MissingRequireDcl250: it requires the package CwbAbsent250, "
         u"which is not in any package folder"},
    };
    // The first case fails after its code has run, the second before any of it can, and both must
    // leave the module unmapped.
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.Package);
        try {
            Packages().SetLoaded(Index(name), true);
            ADD_FAILURE() << "no exception for " << name.toStdString();
        } catch (const EPackageError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.Message));
        }
        EXPECT_FALSE(Package(name).Loaded);
        EXPECT_FALSE(IsMapped(PathOf(name)));
    }
    // One full round of notes shows that FailRegisterDcl250 was really tried again; the second
    // case adds nothing, since its code never ran.
    EXPECT_EQ(TakeFixtureTrace(), (QStringList{QStringLiteral("init FailRegister.Reg"),
                                               QStringLiteral("fail wizard destroyed"),
                                               QStringLiteral("fini FailRegister.Reg")}));
    // Start-up problems are not repeated by later requests.
    EXPECT_EQ(ProblemsOf(QStringLiteral("FailRegisterDcl250")).size(), 1);
}

// Unloads every package that is not one of the IDE's own, dependents first.
void UnloadAll(TPackageManager &packages)
{
    // Goes over the list until a pass unloads nothing. A package whose dependents come later in
    // the list is passed over at first and goes in the next pass; each repeated pass was preceded
    // by at least one unload, so the loop ends.
    for (bool unloaded = true; unloaded;) {
        unloaded = false;
        for (int i = 0; i < packages.Count(); ++i) {
            const TPackage &package = packages.Package(i);
            // A package with loaded dependents has to wait: asking for it now would raise the
            // question whether to take them along, or be refused.
            if (package.OwnPackage || !package.Loaded || !packages.LoadedDependents(i).empty())
                continue;
            packages.SetLoaded(i, false);
            unloaded = true;
        }
    }
}

// The packages loaded now, by name.
QStringList LoadedNames(const TPackageManager &packages)
{
    // Collected in index order, so the lists taken before and after a failed start can be compared
    // directly, as no scan lies between them.
    QStringList names;
    for (int i = 0; i < packages.Count(); ++i)
        if (!packages.Package(i).OwnPackage && packages.Package(i).Loaded)
            names.append(packages.Package(i).Name());
    return names;
}

// Loaded and mapped agree package by package (nothing mapped ahead is left without its
// start), and what a loaded package requires is loaded.
void ExpectMappedExactlyWhenLoaded(const TPackageManager &packages)
{
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        // The IDE's own packages are mapped in any case, and an entry without readable information
        // has no list of requirements to follow.
        if (package.OwnPackage || !package.InfoError.isEmpty()) continue;
        // Tests both directions at once: a loaded package that is not mapped fails, and so does a
        // mapped one that is not loaded.
        EXPECT_EQ(IsMapped(package.File.FileName), package.Loaded) << package.Name().toStdString();
        if (!package.Loaded) continue;
        // A requirement that is not in the list at all gives index -1, for which Package() raises,
        // so that fails the test too.
        for (const QString &required : package.File.Info.Requires)
            EXPECT_TRUE(packages.Package(packages.IndexOf(required)).Loaded)
                << package.Name().toStdString() << " requires " << required.toStdString();
    }
}

// The start maps modules on a thread of its own while the windows are built and the packages
// mapped before start; a unit's start-up and registration run on the IDE's thread. A load
// asked for later maps the module on the thread that asks.
TEST_F(IdeOnFolder, ModulesAreMappedOffTheIDEsThreadAtStartAndStartedOnIt)
{
    // The fixture module writes its notes to this environment variable. They have to be cleared
    // before each load, as a value left from before would be compared as well.
    constexpr const char *notes = "HOSTIDE_FIXTURE_THREADS";
    qunsetenv(notes);
    Folder.Copy(QStringLiteral("ThreadsDcl250"));
    Start();
    // Static constructors run when the module is mapped, so the thread they ran on is the thread
    // that mapped it.
    EXPECT_EQ(qgetenv(notes), QByteArray("constructed on another thread;started on the IDE's "
                                         "thread;registered on the IDE's thread;"));
    Packages().SetLoaded(Index(QStringLiteral("ThreadsDcl250")), false);
    // Cleared after the unload and before the next load, so the text that follows tells of the
    // second load alone.
    qunsetenv(notes);
    Packages().SetLoaded(Index(QStringLiteral("ThreadsDcl250")), true);
    EXPECT_EQ(qgetenv(notes), QByteArray("constructed on the IDE's thread;started on the IDE's "
                                         "thread;registered on the IDE's thread;"));
    // The variable belongs to the whole process; it is removed so that later tests do not find it.
    qunsetenv(notes);
}

// Whichever package the host's progress call raises for, the start ends with its exception,
// no module stays mapped without its package loaded, and the next start loads the rest.
TEST_F(IdeOnFolder, AStartThatItsProgressEndsLeavesNoModuleMappedThatIsNotLoaded)
{
    // Sound and failing packages are mixed, so that the start can be interrupted before, between
    // and after failures of its own.
    CopyIntoFolder({u"TraceDcl250", u"ThreadsDcl250", u"FailInitDcl250", u"FailInitRtl250",
                    u"NeedsFailInitDcl250", u"MissingRequireDcl250"});
    Start();
    // The packages that load when nothing interferes; every recovery below has to arrive at
    // exactly this list.
    const QStringList loaded = LoadedNames(Packages());
    int total = 0;
    UnloadAll(Packages());
    // A first undisturbed run learns from the progress call how many packages it announces, which
    // sets the range of the loop below.
    Packages().OnLoading = [&](const TPackage &, int, int of) { total = of; };
    Packages().LoadInstalledPackages();
    ASSERT_EQ(LoadedNames(Packages()), loaded);
    // Without this, a total of 0 would let the loop pass without testing anything.
    ASSERT_GE(total, 6);

    // Each round ends the start at another announcement, from the first to the last, and then lets
    // a second start finish the work.
    for (int failAt = 0; failAt < total; ++failAt) {
        SCOPED_TRACE(failAt);
        UnloadAll(Packages());
        int announced = 0;
        Packages().OnLoading = [&](const TPackage &, int done, int) {
            // The number passed counts the packages done so far: it starts at 0 and grows by one
            // with each call, without gaps or repeats.
            EXPECT_EQ(done, announced++);
            if (done == failAt) throw std::runtime_error("the splash screen is gone");
        };
        try {
            Packages().LoadInstalledPackages();
            ADD_FAILURE() << "the start went on";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "the splash screen is gone");
        }
        // No further package is announced after the exception: with failAt = 2 the calls are 0, 1
        // and 2, which makes three.
        EXPECT_EQ(announced, failAt + 1);
        // Modules can already be mapped ahead when the exception comes. Those whose packages were
        // not started have to be unmapped again, while the ones loaded before it remain.
        ExpectMappedExactlyWhenLoaded(Packages());

        // The handler is taken away first, as it would otherwise raise again in the start that is
        // meant to succeed.
        Packages().OnLoading = nullptr;
        Packages().LoadInstalledPackages();
        EXPECT_EQ(LoadedNames(Packages()), loaded);
        ExpectMappedExactlyWhenLoaded(Packages());
    }
}

// A start that began mapping and was never carried out leaves nothing mapped at shutdown.
TEST_F(IdeOnFolder, AStartThatOnlyBeganUnmapsWhatItMappedAtShutdown)
{
    CopyIntoFolder({u"TraceDcl250", u"ThreadsDcl250"});
    Start();
    UnloadAll(Packages());
    // Begins the mapping without the LoadInstalledPackages() that would normally carry it out, so
    // modules may be mapped, or still be on their way, when Shutdown() comes.
    Packages().BeginLoadingInstalledPackages();
    Packages().Shutdown();
    for (int i = 0; i < Packages().Count(); ++i) {
        // Left out because the IDE's own packages are not among the modules the start maps.
        if (Packages().Package(i).OwnPackage) continue;
        EXPECT_FALSE(IsMapped(Packages().Package(i).File.FileName))
            << Packages().Package(i).Name().toStdString();
    }
}

// Tries the value just below the range, the first one above it and one far outside. The message
// has to name the index asked for and the number of packages known.
TEST_F(IdeOnFolder, IndexOutOfRangeRaises)
{
    Start();
    for (int index : {-1, Packages().Count(), 1000}) {
        try {
            Packages().Package(index);
            ADD_FAILURE() << "no exception for " << index;
        } catch (const EArgumentOutOfRangeException &e) {
            EXPECT_EQ(e.Message(), Format(QStringLiteral("Package index %d is out of range: the "
                                                         "IDE knows %d packages"),
                                          {index, Packages().Count()}));
        }
    }
}

TEST_F(IdeOnFolder, ASecondIDEInTheSameProcessIsRefused)
{
    Start();
    // Creating a second IDE object is allowed; it is Start() that must refuse, as services such as
    // BorlandIDEServices exist once for the whole process.
    THostIDE second({{Folder.Path()}, false});
    EXPECT_THROW(second.Start(), EInvalidOperation);
    // The refused start must not disturb the first IDE, whose packages stay loaded.
    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
}

} // namespace
