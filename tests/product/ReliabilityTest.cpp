// Whole scenarios under host faults, hostile package data, and settings shared between
// processes.

#include "support/ChildProcess.hpp"
#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidProgressForm.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// Drives the viewer through whole sessions while something around it goes wrong: a host call that
// fails, extreme package texts and counts, a damaged or unwritable settings file, or a second
// process closing at the same moment. The fault sweep first counts the host calls of a clean run
// and then repeats the run once per call with that call failing. What needs its own process, such
// as a different settings folder, runs as a child test started from an ordinary one. The recurring
// demands are one clear message, no form left behind and settings that stay whole.
int OpenForms()
{
    int n = 0;
    // Qt lists hidden top-level widgets too, so a form that was closed but not freed is still
    // counted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (dynamic_cast<TForm *>(w)) ++n;
    return n;
}

// The application still answers: a posted call is delivered.
bool ApplicationAnswers()
{
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    QCoreApplication::processEvents();
    return answered;
}

// Open, fill, select a package, toggle it, find a node, close: what a user does, with the
// IDE's own guard around the menu command.
void RunScenario(bool *reachedWindow)
{
    Guarded([&] {
        ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
            *reachedWindow = true;
            // A count other than 0 would mean that filling the tree began an update that it did
            // not end, even though a host call failed.
            EXPECT_EQ(v->Packages()->Items()->UpdateCount(), 0);
            v->Packages()->SetSelected(FindNode(v->Packages(), u"zlibDcl250"_s));
            v->LoadButton()->click();
            v->FindButton()->click();
            v->FindDialog()->FindEdit()->setText(u"TZ"_s);
            v->FindDialog()->FindNextButton()->click();
            v->close();
        });
    });
}

class ScenarioFaultTest : public ProductTest, public ::testing::WithParamInterface<FakeFailure> {};

TEST_P(ScenarioFaultTest, EveryHostCallMayFail)
{
    bool reached = false;
    RunScenario(&reached);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
    // The clean run sets the length of the sweep. The lower bound guards against a scenario that
    // has shrunk so much that the sweep would prove little.
    const int calls = Host->CallCount();
    ASSERT_GT(calls, 60);
    RecordProperty("host_calls", calls);

    // Taken after the clean run, so objects that live on from it do not count as leaks of the
    // failing runs.
    const int live = TInterfacedObject::LiveInstances();
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE(k);
        // The scenario toggles a package and saves geometry, so both are put back to make every
        // run issue the same calls as the counted one.
        Host->Packages = SamplePackages();
        StoredSettings().clear();
        Messages->Clear();
        // The host's counter is not reset between runs, so the target is an absolute number: with
        // 200 calls made and k at 3, call 203 fails.
        Host->FailAtCall(Host->CallCount() + k, GetParam());
        reached = false;
        RunScenario(&reached);
        EXPECT_EQ(Messages->Texts().size(), 1) << Messages->Texts().join(u'\n').toStdString();
        EXPECT_EQ(OpenForms(), 0);
        EXPECT_EQ(TInterfacedObject::LiveInstances(), live);
        // The settings were cleared before the run, so the value can only come from this run,
        // whichever call failed.
        EXPECT_EQ(StoredSettings().value(u"Setup/Left"_s).toInt(), 100) << "geometry saved";
        EXPECT_TRUE(ApplicationAnswers());
    }
    Host->FailAtCall(0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScenarioFaultTest,
                         ::testing::Values(FakeFailure::Exception, FakeFailure::BadAlloc,
                                           FakeFailure::Foreign),
                         FailureName);

class HostileDataTest : public ProductTest {};

TEST_F(HostileDataTest, TextsAreShownAsGivenAndFindStaysBounded)
{
    // The closing exclamation mark matters: it keeps the pattern (a+)+$ from matching after the
    // million letters, which drives a backtracking search into a huge number of attempts.
    const QString megabyte = QString(1 << 20, u'a') + u'!';
    const QString control = u"tab\there\nnew\rline\x01\x7f end"_s;
    // Each half of a surrogate pair stands alone, which is not valid UTF-16 but can be held by a
    // QString.
    const QString surrogates = u"lone "_s + QChar(0xD800) + u" and "_s + QChar(0xDFFF);
    const QString formats = u"%s%n%d%%"_s;
    std::vector<FakePackage> packages(4);
    packages[0].Name = megabyte;
    packages[1].Name = control;
    packages[1].Description = formats;
    packages[1].Components = {formats, surrogates};
    packages[2].Name = surrogates;
    packages[3].Name = formats;
    for (int i = 0; i < 100000; ++i)
        packages[3].Contains.append(u"Unit%1"_s.arg(i));
    Host->Packages = packages;
    OpenViewer();
    TTreeView *tv = Viewer->Packages();
    for (const QString &name : {megabyte, control, surrogates, formats}) {
        bool found = false;
        for (TTreeNode *n = tv->Items()->GetFirstNode(); n; n = n->getNextSibling())
            found = found || n->Text() == name;
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(FindNode(tv, control + u"/Properties/Description: %s%n%d%%"_s));
    EXPECT_TRUE(FindNode(tv, control + u"/Components/"_s + formats));
    EXPECT_EQ(FindNode(tv, formats + u"/Properties/Contains"_s)->Count(), 100000);

    // Painting a screenful with all of it in view.
    Viewer->resize(502, 373);
    for (TTreeNode *n = tv->Items()->GetFirstNode(); n; n = n->getNextSibling())
        n->Expand(false);
    // Rendering into an image runs the paint code for the visible rows without depending on the
    // screen.
    QImage image(tv->viewport()->size(), QImage::Format_RGB32);
    tv->viewport()->render(&image);

    // A literal search walks the whole tree; a backtracking one stops at the long name.
    Messages->Clear();
    // This is the last unit of the last package, so the search has to get past the long name and
    // nearly all other nodes to find it.
    Viewer->FindDialog()->SetFindText(u"Unit99999$"_s);
    Viewer->dlgFindFind(Viewer->FindDialog());
    ASSERT_TRUE(tv->Selected());
    EXPECT_EQ(tv->Selected()->Text(), u"Unit99999");
    // With no selection beforehand, a null selection at the end shows that the failed search chose
    // nothing.
    tv->SetSelected(nullptr);
    Viewer->FindDialog()->SetFindText(u"(a+)+$"_s);
    Viewer->FindDialog()->Execute(Viewer.get());
    Viewer->FindDialog()->FindNextButton()->click();
    ASSERT_EQ(Messages->Texts().size(), 1);
    EXPECT_TRUE(Messages->Texts()[0].contains(u"too complex"_s, Qt::CaseInsensitive))
        << Messages->Texts()[0].toStdString();
    EXPECT_EQ(tv->Selected(), nullptr);
}

TEST_F(HostileDataTest, TenThousandPackagesFillAndFind)
{
    std::vector<FakePackage> packages;
    const std::vector<FakePackage> sample = SamplePackages();
    for (int i = 0; i < 10000; ++i) {
        FakePackage p = sample[std::size_t(i % 3)];
        // Padding to five digits makes the order by name equal to the order by index, so pkg09999
        // is last either way.
        p.Name = u"pkg"_s + QString::number(i).rightJustified(5, u'0');
        packages.push_back(p);
    }
    Host->Packages = packages;
    OpenViewer();
    EXPECT_EQ(Viewer->Packages()->Items()->TopLevelCount(), 10000);
    int walked = 0;
    for (TTreeNode *n = Viewer->Packages()->Items()->GetFirstNode(); n; n = n->GetNext())
        ++walked;
    EXPECT_EQ(walked, Viewer->Packages()->Items()->Count());
    Viewer->FindDialog()->SetFindText(u"^pkg09999$"_s);
    Viewer->dlgFindFind(Viewer->FindDialog());
    ASSERT_TRUE(Viewer->Packages()->Selected());
    // The node's Data is the index of its package in the host's list.
    EXPECT_EQ(Viewer->Packages()->Selected()->Data(), 9999);
}

// Closes a viewer at the moment a file appears, with a geometry made from the number given:
// arguments are the file and the number.
CHILD_TEST_F(HostileDataTest, ClosesAtTheSignal)
{
    ASSERT_EQ(ChildArguments().size(), 2);
    const QString signal = ChildArguments()[0];
    const int left = ChildArguments()[1].toInt();
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        // All four values come from one number, so the parent can tell whose they are: 111 gives
        // top 112, width 411 and height 311.
        v->SetLeft(left);
        v->SetTop(left + 1);
        v->SetWidth(left + 300);
        v->SetHeight(left + 200);
        // The loop handles no events and looks every 200 microseconds, which brings the closing of
        // both processes as near together as possible.
        while (!QFile::exists(signal))
            QThread::usleep(200);
        v->close();
    });
}

TEST_F(HostileDataTest, TwoProcessesClosingAtOnceLeaveOneWholeGeometry)
{
    const QString signal = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"go"_s);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // A signal file left from the last round would let the children close at once, before
        // their partner is ready.
        QFile::remove(signal);
        StoredSettings().clear();
        std::vector<std::unique_ptr<TChild>> children;
        for (const int left : {111, 222}) {
            TChildOptions options;
            options.ConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
            children.push_back(StartChildTest(u"HostileDataTest.ClosesAtTheSignal"_s,
                                              {signal, QString::number(left)}, options));
            ASSERT_TRUE(children.back()->Started());
        }
        // Gives both children time to open their viewers and reach the waiting loop, so that the
        // closes overlap. A slower child still finds the file and closes, only later.
        QThread::msleep(300);
        QFile go(signal);
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        go.close();
        for (const auto &child : children)
            EXPECT_TRUE(ChildTestPassed(child->Finish()));
        QSettings s = StoredSettings();
        EXPECT_EQ(s.status(), QSettings::NoError);
        const int left = s.value(u"Setup/Left"_s).toInt();
        // Either process may win, but the other three values must belong to the same winner. A
        // left of 111 with a top of 223 would be a mixture of both.
        ASSERT_TRUE(left == 111 || left == 222) << left;
        EXPECT_EQ(s.value(u"Setup/Top"_s).toInt(), left + 1);
        EXPECT_EQ(s.value(u"Setup/Width"_s).toInt(), left + 300);
        EXPECT_EQ(s.value(u"Setup/Height"_s).toInt(), left + 200);
    }
}

// Opens and closes the viewer where nothing can be saved (run by the test below).
CHILD_TEST_F(HostileDataTest, ClosesWhereNothingCanBeSaved)
{
    Guarded([] { ExecuteAndThen([](TfrmQVRVorizevUzuvid *v) { v->close(); }); });
    EXPECT_EQ(OpenForms(), 0);
    ASSERT_EQ(Messages->Texts().size(), 1);
    EXPECT_TRUE(Messages->Texts()[0].contains(u"Cannot save the settings"_s))
        << Messages->Texts()[0].toStdString();
    EXPECT_TRUE(ApplicationAnswers());
}

// The settings folder lies below a regular file, so nothing can be saved there. Qt fixes the
// folder at its first use in a process, so the viewer runs in a child process.
TEST_F(HostileDataTest, UnwritableSettingsGiveAClearErrorAndTheWindowStillCloses)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TChildOptions options;
    options.ConfigHome = dir.filePath(u"blocker/config"_s);
    EXPECT_TRUE(ChildTestPassed(
        RunChildTest(u"HostileDataTest.ClosesWhereNothingCanBeSaved"_s, {}, options)));
}

// A settings file with the user's own lines in it: closing the viewer saves the geometry, the
// file as it was is kept beside it, and one message says both.
TEST_F(HostileDataTest, ADamagedSettingsFileIsKeptAsideAndTheOneMessageSaysWhere)
{
    const QString file = StoredSettings().fileName();
    // The third line has no equals sign and is the one the message must name. Left=140 is readable
    // and has to survive as the geometry.
    const QByteArray original = "[Setup]\nLeft=140\nmy notes, not a setting\n";
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, which writes it out before the viewer reads
        // it.
        f.write(original);
    }
    Guarded([] { ExecuteAndThen([](TfrmQVRVorizevUzuvid *v) { v->close(); }); });
    EXPECT_EQ(OpenForms(), 0);
    const QStringList texts = Messages->Texts();
    ASSERT_EQ(texts.size(), 1);
    const QString &message = texts[0];
    EXPECT_TRUE(message.contains(u"could not be read cleanly (line 3 is not a setting)"_s))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u"\""_s + file + u".damaged\""_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"Cannot save"_s)) << message.toStdString();
    QFile kept(file + u".damaged"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    EXPECT_EQ(StoredSettings().value(u"Setup/Left"_s).toInt(), 140);
    // The kept copy is a file of its own that clearing the settings would not remove.
    QFile::remove(kept.fileName());
}

TEST_F(HostileDataTest, SavingKeepsWhatElseTheFileHolds)
{
    {
        // The block ends the life of this QSettings, whose destructor writes the values to the
        // file before the viewer opens. One foreign section and one unknown key inside Setup are
        // both to be kept.
        QSettings s = StoredSettings();
        s.clear();
        s.setValue(u"Other/Keep"_s, u"yes"_s);
        s.setValue(u"Setup/Extra"_s, 7);
    }
    ExecuteAndThen([](TfrmQVRVorizevUzuvid *v) { v->close(); });
    QSettings s = StoredSettings();
    EXPECT_EQ(s.value(u"Other/Keep"_s).toString(), u"yes");
    EXPECT_EQ(s.value(u"Setup/Extra"_s).toInt(), 7);
    EXPECT_EQ(s.value(u"Setup/Left"_s).toInt(), 100);
}

} // namespace
