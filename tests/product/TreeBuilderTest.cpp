// Filling the package tree from the IDE's package services.

#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidProgressForm.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QEvent>

#include <set>

namespace {

// What the progress window showed while the tree was filled, seen from the host's side.
class ProgressWatch : public QObject {
public:
    QStringList Seen;     // "max position visible" at each GetPackageName
    QList<int> Positions; // every position the bar took
    int HiddenAt = -1;    // the bar's position when the window was hidden, -1 if never
    int Windows = 0;

    // Finds the progress window by searching the application's top-level widgets, because the
    // builder keeps it to itself. nullptr means that there is none, which is how the tests prove
    // that a finished or failed fill has destroyed it.
    static TfrmQVRVorizevUzuvidProgress *Current()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = dynamic_cast<TfrmQVRVorizevUzuvidProgress *>(w)) return p;
        return nullptr;
    }

    // Hooks the fake host's call notification, which is the only moment at which a test can look
    // at the window while a fill is running. Calls made before the window exists are passed over.
    // The handler captures this, so it must not run once the watch is gone.
    void Attach(FakeHost &host)
    {
        host.OnCall = [this](const QString &operation) {
            TfrmQVRVorizevUzuvidProgress *p = Current();
            if (!p) return;
            // The mark sits on the window itself, so each window is counted and connected once
            // however many host calls arrive during its life. Without it every call would add
            // another connection, and one step of the bar would be appended to Positions several
            // times.
            if (!p->property("watched").toBool()) {
                ++Windows;
                p->setProperty("watched", true);
                p->installEventFilter(this);
                connect(p->ProgressBar(), &QProgressBar::valueChanged, this,
                        [this](int v) { Positions.append(v); });
            }
            // Of the many host calls per package only this one is recorded, so Seen gets one entry
            // per package. It is taken while the call is being made, before the package has been
            // counted: the first of three packages reads "3 0 shown", not "3 1 shown".
            if (operation == u"GetPackageName")
                Seen.append(QStringLiteral("%1 %2 %3")
                                .arg(p->ProgressBar()->Max())
                                .arg(p->ProgressBar()->Position())
                                .arg(p->isVisible() ? u"shown" : u"hidden"));
        };
    }

protected:
    // Notes where the bar stood when the window was hidden and lets the event pass on by returning
    // false. A later hide would overwrite an earlier one, and a window destroyed without being
    // hidden leaves HiddenAt at -1.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // While the window is being destroyed it is no longer a progress window, so only a
        // HideProgress counts here.
        if (event->type() == QEvent::Hide)
            if (auto *p = dynamic_cast<TfrmQVRVorizevUzuvidProgress *>(watched))
                HiddenAt = p->ProgressBar()->Position();
        return false;
    }
};

// Adds nothing to ProductTest but gives these tests a suite name of their own. The parameterized
// test further down needs a separate fixture, since GoogleTest wants one fixture class per suite.
class TreeBuilderTest : public ProductTest {};

// Compares the whole tree as text, two spaces of indent per level. The number after the star is
// the package's index in the host's list, so dbxDcl250 comes first here though it is package 2
// there. Siblings sort by text without regard to case: System stands before SysUtils, which an
// ordinal comparison would turn round. Headings such as Implicit or Requires stay even when empty,
// while Components appears only under zlibDcl250.
TEST_F(TreeBuilderTest, FillsOneSortedBranchPerPackage)
{
    OpenViewer();
    const QString expected = QStringLiteral("dbxDcl250 *2\n"
                                            "  Properties\n"
                                            "    Consumer : pcOTABCB\n"
                                            "    Contains\n"
                                            "      dbxReg\n"
                                            "    Description: \n"
                                            "    Design-Time Only: True\n"
                                            "    FileName: /opt/ide/bin/dbxDcl250.bpl\n"
                                            "    IDE Package: False\n"
                                            "    Implicit\n"
                                            "    Loaded: False\n"
                                            "    Name: dbxDcl250\n"
                                            "    Producer : ppOTABCB\n"
                                            "    Required By\n"
                                            "    Requires\n"
                                            "      rtl250\n"
                                            "    Run-Time Only: False\n"
                                            "    SymbolFileName: \n"
                                            "rtl250 *1\n"
                                            "  Properties\n"
                                            "    Consumer : pcOTAUnknown\n"
                                            "    Contains\n"
                                            "      System\n"
                                            "      SysUtils\n"
                                            "    Description: Run-time library\n"
                                            "    Design-Time Only: False\n"
                                            "    FileName: /opt/ide/bin/rtl250.bpl\n"
                                            "    IDE Package: True\n"
                                            "    Implicit\n"
                                            "    Loaded: True\n"
                                            "    Name: rtl250\n"
                                            "    Producer : ppOTAUnknown\n"
                                            "    Required By\n"
                                            "      dbxDcl250\n"
                                            "      zlibDcl250\n"
                                            "    Requires\n"
                                            "    Run-Time Only: True\n"
                                            "    SymbolFileName: \n"
                                            "zlibDcl250 *0\n"
                                            "  Components\n"
                                            "    TZCompressor\n"
                                            "    TZDecompressor\n"
                                            "  Properties\n"
                                            "    Consumer : pcOTABoth\n"
                                            "    Contains\n"
                                            "      ZLib.Streams\n"
                                            "      zlibReg\n"
                                            "    Description: Compression components\n"
                                            "    Design-Time Only: True\n"
                                            "    FileName: /opt/ide/bin/zlibDcl250.bpl\n"
                                            "    IDE Package: False\n"
                                            "    Implicit\n"
                                            "    Loaded: True\n"
                                            "    Name: zlibDcl250\n"
                                            "    Producer : ppOTADelphi\n"
                                            "    Required By\n"
                                            "    Requires\n"
                                            "      rtl250\n"
                                            "      vcl250\n"
                                            "    Run-Time Only: False\n"
                                            "    SymbolFileName: /opt/ide/lib/zlibDcl250.bpi\n");
    EXPECT_EQ(DumpTree(Viewer->Packages()), expected);
    // A count of 0 means that each BeginUpdate was matched by an EndUpdate. A tree left in an
    // update would not repaint.
    EXPECT_EQ(Viewer->Packages()->Items()->UpdateCount(), 0);
    EXPECT_TRUE(Messages->Texts().isEmpty());
}

// Builds the form directly instead of through OpenViewer, because the model tester has to be
// attached while the tree is still empty in order to see each insertion and the sort.
TEST_F(TreeBuilderTest, ModelStaysConsistentWhileFilling)
{
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
    // In Fatal mode the first inconsistent signal or index stops the program at the point where it
    // occurs, so the stack shows which step of the fill caused it.
    QAbstractItemModelTester tester(Viewer->Packages()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Viewer->IteratePackages();
    // Guards against passing for nothing: a fill that inserted no rows would give the tester
    // nothing to check.
    EXPECT_GT(Viewer->Packages()->model()->rowCount(), 0);
}

// Sorting moves nodes but must not change which package they stand for. Odd is last in the host's
// list and first in the tree, yet still carries index 2, and two nodes of equal text can be told
// apart only by their index.
TEST_F(TreeBuilderTest, EqualNamesKeepTheirOwnIndexAndTheUnusualValuesShowAsGiven)
{
    std::vector<FakePackage> packages(3);
    packages[0].Name = QStringLiteral("Twin");
    packages[1].Name = QStringLiteral("Twin");
    packages[2].Name = QStringLiteral("Odd");
    packages[2].Producer = 7; // not a value the IDE documents
    packages[2].Consumer = -1;
    Host->Packages = packages;
    OpenViewer();
    TTreeNode *first = Viewer->Packages()->Items()->GetFirstNode();
    ASSERT_EQ(first->Text(), u"Odd");
    EXPECT_EQ(first->Data(), 2);
    // A producer or consumer without a known name is shown as its bare number, so 7 gives
    // "Producer : 7" where a known value would give a name such as ppOTABCB.
    ASSERT_TRUE(FindNode(Viewer->Packages(), QStringLiteral("Odd/Properties/Producer : 7")));
    ASSERT_TRUE(FindNode(Viewer->Packages(), QStringLiteral("Odd/Properties/Consumer : -1")));
    TTreeNode *twin1 = first->getNextSibling();
    TTreeNode *twin2 = twin1->getNextSibling();
    ASSERT_TRUE(twin1 && twin2);
    EXPECT_EQ(twin1->Text(), twin2->Text());
    // Compared as a set because the order of two equal names is left open. What matters is that 0
    // and 1 both occur, so neither twin has taken over the other's index.
    EXPECT_EQ(std::set<int>({*twin1->Data(), *twin2->Data()}), std::set<int>({0, 1}));
    // Non-package nodes carry no index at all.
    EXPECT_FALSE(twin1->getFirstChild()->Data().has_value());
}

// Traces a fill of the three default packages: the bar stands at 0, 1 and 2 while their names are
// asked for, and moves to 1, 2 and 3 as each one is finished.
TEST_F(TreeBuilderTest, ProgressCountsEveryPackageThenHides)
{
    ProgressWatch watch;
    watch.Attach(*Host);
    OpenViewer();
    EXPECT_EQ(watch.Windows, 1);
    EXPECT_EQ(watch.Seen, (QStringList{u"3 0 shown"_s, u"3 1 shown"_s, u"3 2 shown"_s}));
    // The starting 0 is not among them, since valueChanged reports changes only and the bar was
    // already at 0 when the watch connected to it.
    EXPECT_EQ(watch.Positions, (QList<int>{1, 2, 3}));
    EXPECT_EQ(watch.HiddenAt, 3); // hidden once, with the bar full
    EXPECT_EQ(ProgressWatch::Current(), nullptr);
}

// The progress window goes from its start straight to hidden, with no step between.
TEST_F(TreeBuilderTest, NoPackagesLeavesAnEmptyTree)
{
    ProgressWatch watch;
    watch.Attach(*Host);
    Host->Packages.clear();
    OpenViewer();
    EXPECT_EQ(Viewer->Packages()->Items()->Count(), 0);
    EXPECT_EQ(Viewer->Packages()->Items()->UpdateCount(), 0);
    // The window is created even when there is nothing to count. The watch looks for it only
    // during host calls, so this also shows that the host is called at least once while the window
    // exists.
    EXPECT_EQ(watch.Windows, 1);
    EXPECT_TRUE(watch.Positions.isEmpty());
    // 0 differs from the initial -1: the window was really hidden, with the bar still at its
    // start.
    EXPECT_EQ(watch.HiddenAt, 0);
    EXPECT_EQ(ProgressWatch::Current(), nullptr);
    EXPECT_TRUE(Messages->Texts().isEmpty());
}

// The parameter is the kind of error the fake host throws, so the test below runs once for each
// kind.
class TreeBuilderFailureTest : public ProductTest,
                               public ::testing::WithParamInterface<FakeFailure> {};

// Makes the host fail at the first call of a fill, then at the second, and so on to the last, with
// a new viewer each time. Whatever step is interrupted, the error must come out unchanged, the
// tree must not be left in an update and the progress window must be gone.
TEST_P(TreeBuilderFailureTest, HostFailureAtEveryCallLeavesNothingBehind)
{
    // Count the calls of a whole fill first.
    OpenViewer();
    // Read before the viewer is closed, so that calls made on closing are not counted. The loop
    // relies on this being the number of calls that IteratePackages makes alone: with a larger
    // number the last rounds would never reach their failure, and bFailed would stay false.
    const int calls = Host->CallCount();
    CloseViewer();
    // A lower bound, so that a fill which hardly calls the host cannot turn the loop below into an
    // empty test.
    ASSERT_GT(calls, 30);
    RecordProperty("host_calls", calls);

    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE(k);
        // The failing call is given as a running total, not relative to this round. If 50 calls
        // have been made and k is 3, call 53 fails, and the message looked for below is "at call
        // 53".
        Host->FailAtCall(Host->CallCount() + k, GetParam());
        const int before = Host->CallCount();
        Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
        // Stays false when nothing is thrown and also when the wrong kind arrives, since each
        // handler compares its own kind with the parameter. An error translated on its way out
        // therefore fails the test as well.
        bool bFailed = false;
        try {
            Viewer->IteratePackages();
        } catch (const Exception &e) {
            // The call number in the text proves that this is the planted error and not some other
            // Exception raised during the fill.
            bFailed = GetParam() == FakeFailure::Exception &&
                      e.Message().contains(QStringLiteral("at call %1").arg(before + k));
        } catch (const std::bad_alloc &) {
            bFailed = GetParam() == FakeFailure::BadAlloc;
        } catch (const ForeignError &) {
            bFailed = GetParam() == FakeFailure::Foreign;
        }
        EXPECT_TRUE(bFailed) << "the host's own error reaches the caller";
        EXPECT_EQ(Viewer->Packages()->Items()->UpdateCount(), 0);
        EXPECT_EQ(ProgressWatch::Current(), nullptr);
        // Filled as far as it got, unsorted: package nodes in the host's order.
        int expectedIndex = 0;
        // A top-level node without an index fails here too, because an empty optional equals no
        // number. When the failure comes before the first package the tree is empty and the loop
        // has nothing to compare.
        for (TTreeNode *n = Viewer->Packages()->Items()->GetFirstNode(); n; n = n->getNextSibling())
            EXPECT_EQ(n->Data(), expectedIndex++);
        CloseViewer();
    }
    Host->FailAtCall(0);
}

// FailureName turns the parameter into the last part of the test's name, so a report shows which
// kind of error failed.
INSTANTIATE_TEST_SUITE_P(Kinds, TreeBuilderFailureTest,
                         ::testing::Values(FakeFailure::Exception, FakeFailure::BadAlloc,
                                           FakeFailure::Foreign),
                         FailureName);

// The failure comes within the first package, before the bar has made a step, so Positions stays
// empty. The window is destroyed while the error travels up and not through the normal hiding,
// which is why HiddenAt keeps its -1 where a complete fill gives 3.
TEST_F(TreeBuilderTest, FailureWhileFillingDestroysProgressWithoutHiding)
{
    ProgressWatch watch;
    watch.Attach(*Host);
    Host->FailOperation(QStringLiteral("GetRequiredByList"));
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
    EXPECT_THROW(Viewer->IteratePackages(), Exception);
    EXPECT_EQ(watch.Windows, 1);
    EXPECT_TRUE(watch.Positions.isEmpty());
    EXPECT_EQ(watch.HiddenAt, -1);
    EXPECT_EQ(ProgressWatch::Current(), nullptr);
}

} // namespace
