/*
 * Drives the IDE's main window as a user would and checks its title, package list, counts, Help
 * menu, About box and exit. The fixture starts an IDE for each test, and the tests register
 * experts of their own, which the window turns into Help items when that menu is about to show.
 * Items are then triggered directly, and whatever an expert raises is looked for in the recorded
 * message boxes. Modal windows and the application's loop block the caller, so the steps to run
 * inside them are queued beforehand.
 */
#include "MainWindow.hpp"

#include "CommandLine.hpp"
#include "HostIDE.hpp"
#include "support/IdeTest.hpp"
#include "support/PackageFolder.hpp"
#include "support/TestMenuWizard.hpp"
#include "support/TestWizard.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// An expert without a menu text, since it implements only IOTAWizard; the Help menu must hold no
// item for it.
class TPlainWizard final : public TTestWizard<IOTAWizard> {
public:
    TPlainWizard() : TTestWizard(QStringLiteral("Test.Plain"), QStringLiteral("Plain")) {}

    void Execute() override {}
};

// The IDE with only its own packages; the test's experts are registered by its own code.
class IdeMainWindow : public IdeTest {
protected:
    void SetUp() override { Start(); }

    TMainWindow &Window() { return *Ide->MainWindow(); }
    // Registers the expert and also returns it, so that a test can change its text or state
    // afterwards and read its counters. The menu shows it only after OpenHelpMenu.
    InterfacePtr<TTestMenuWizard> Add(const QString &text, TWizardState state = {wsEnabled})
    {
        auto wizard = TTestMenuWizard::Create(text, state);
        RegisterPackageWizard(InterfacePtr<IOTAWizard>(wizard));
        return wizard;
    }
    // What the centre shows, a row each: "package: state (reason)".
    QStringList ViewRows()
    {
        // The brackets appear only when there is a reason: "rtl250: Loaded", but "TraceDcl250: Not
        // loaded (unloaded since the IDE started)".
        QStringList rows;
        const QAbstractItemModel *model = Window().PackageView()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QString reason = model->index(i, 2).data().toString();
            rows.append(
                Format(u"%s: %s%s"_s,
                       {model->index(i, 0).data().toString(), model->index(i, 1).data().toString(),
                        reason.isEmpty() ? QString() : Format(u" (%s)"_s, {reason})}));
        }
        return rows;
    }
    // Opens the Help menu as far as the IDE is concerned: it re-reads its experts.
    QList<QAction *> OpenHelpMenu()
    {
        // Emitting the signal runs the same handlers as a real opening, without a popup that would
        // have to be closed again.
        Q_EMIT Window().HelpMenu()->aboutToShow();
        return Window().HelpMenu()->actions();
    }
};

TEST_F(IdeMainWindow, IsTheApplicationsTitledMainForm)
{
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("Hearth IDE"));
    EXPECT_EQ(Application->Title(), QStringLiteral("Hearth IDE"));
    EXPECT_EQ(Application->MainForm(), &Window());
    EXPECT_TRUE(Window().isVisible());
    // The three rows are the IDE's own packages, which also make up the counts below.
    EXPECT_EQ(ViewRows(),
              (QStringList{u"designide250: Loaded"_s, u"rtl250: Loaded"_s, u"vcl250: Loaded"_s}));
    EXPECT_EQ(Window().LoadedCount()->text(), u"Loaded: 3"_s);
    EXPECT_EQ(Window().KnownCount()->text(), u"Known: 3"_s);
    EXPECT_EQ(Window().FailedCount()->text(), u"Failed: 0"_s);
}

// --help names the IDE's own commands as its menus show them, and the defaults as they are.
TEST_F(IdeMainWindow, HelpSaysWhatIsTrue)
{
    // As one line: the parser wraps its columns.
    const QString help = ParseCommandLine({u"hostide"_s, u"--help"_s}).Output.simplified();
    for (const QAction *item : {Window().PackagesItem(), Window().AboutItem()}) {
        // The ampersand marks the shortcut letter in a menu text and does not appear in the help
        // output.
        const QString text = QString(item->text()).remove(u'&');
        EXPECT_TRUE(help.contains(text)) << text.toStdString();
    }
    // No item by another name, and no default that is no longer one.
    EXPECT_FALSE(help.contains(QRegularExpression(u"(?<!Install )Packages\\.\\.\\."_s)))
        << help.toStdString();
    EXPECT_FALSE(help.contains(u"folder of hostide"_s)) << help.toStdString();
    EXPECT_TRUE(help.contains(u"instead of the installed packages"_s)) << help.toStdString();
    // Every option the parser takes is explained.
    for (const char16_t *option :
         {u"--package-dir <dir>", u"--no-splash", u"--dark", u"--run-menu <text>",
          u"--screenshot <file>", u"--timeout <seconds>", u"--quit-after-start",
          u"--export-graph <file>", u"--export-tree <file>", u"--toggle <name>", u"--stamps <file>",
          u"--help", u"--version"})
        EXPECT_TRUE(help.contains(QString::fromUtf16(option)))
            << QString::fromUtf16(option).toStdString();
}

TEST_F(IdeMainWindow, ExitEndsTheApplicationsLoopAndTheIdeStops)
{
    // Qt ends the loop on the last window's closing only while this is set, so it is checked
    // before the loop starts.
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    bool timedOut = false;
    // Queued, because exec has to be running when Exit is chosen: a quit requested earlier would
    // have no loop to end.
    QTimer::singleShot(0, &Window(), [this] { Window().ExitItem()->trigger(); });
    // A loop that Exit does not end fails here instead of hanging.
    QTimer::singleShot(10000, qApp, [&] {
        timedOut = true;
        // The code 1 makes exec return something other than the expected 0, so a timeout shows in
        // both checks.
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(Window().isVisible());
    // What main does once the loop has returned.
    Stop();
    EXPECT_EQ(Application, nullptr);
}

TEST_F(IdeMainWindow, HelpMenuHoldsEachMenuExpertAsItsStateSaysThenAbout)
{
    Add(QStringLiteral("First Tool"));
    // An empty state means not enabled: the item is present but greyed.
    Add(QStringLiteral("Second Tool"), {});
    Add(QStringLiteral("Third Tool"), {wsEnabled, wsChecked});
    RegisterPackageWizard(InterfacePtr<IOTAWizard>(new TPlainWizard));

    const QList<QAction *> items = OpenHelpMenu();
    // Three menu experts, the separator and About make five; the plain expert adds nothing.
    ASSERT_EQ(items.size(), 5);
    const struct {
        const char16_t *Text;
        bool Enabled, Checkable, Checked;
    } expected[] = {{u"First Tool", true, false, false},
                    {u"Second Tool", false, false, false},
                    {u"Third Tool", true, true, true}};
    // Items stand in the order of registration, and an item is checkable only if its state holds
    // wsChecked.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->text(), QString::fromUtf16(expected[i].Text));
        EXPECT_EQ(items[i]->isEnabled(), expected[i].Enabled) << i;
        EXPECT_EQ(items[i]->isCheckable(), expected[i].Checkable) << i;
        EXPECT_EQ(items[i]->isChecked(), expected[i].Checked) << i;
    }
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4], Window().AboutItem());
    EXPECT_EQ(items[4]->text(), QStringLiteral("&About..."));
}

TEST_F(IdeMainWindow, TextAndStateAreReadAgainEachTimeTheMenuOpens)
{
    const auto wizard = Add(QStringLiteral("Tool"));
    OpenHelpMenu();
    // One opening reads the text once; the second opening below brings the count to 2.
    EXPECT_EQ(wizard->MenuTextReads, 1);
    wizard->MenuText = QStringLiteral("Renamed Tool");
    // Checked without wsEnabled: the two are independent, so the item must be greyed and ticked at
    // once.
    wizard->State = {wsChecked};
    const QList<QAction *> items = OpenHelpMenu();
    EXPECT_EQ(wizard->MenuTextReads, 2);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Renamed Tool"));
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[0]->isChecked());
    // The old text no longer finds anything, while an ampersand in the text searched for makes no
    // difference.
    EXPECT_EQ(Window().FindHelpItem(QStringLiteral("Tool")), nullptr);
    EXPECT_EQ(Window().FindHelpItem(QStringLiteral("&Renamed Tool")), items[0]);
}

TEST_F(IdeMainWindow, ChoosingAnItemExecutesItsExpertAndAnErrorIsShownOnce)
{
    const auto good = Add(QStringLiteral("Good Tool"));
    const auto bad = Add(QStringLiteral("Bad Tool"));
    bad->OnExecute = [] { throw EInvalidOperation(QStringLiteral("The Bad Tool broke")); };
    OpenHelpMenu();

    Window().FindHelpItem(QStringLiteral("Good Tool"))->trigger();
    EXPECT_EQ(good->ExecuteCount, 1);
    EXPECT_TRUE(Messages->Requests().empty());

    // The exception must not leave trigger: it ends in exactly one error box holding its message.
    Window().FindHelpItem(QStringLiteral("Bad Tool"))->trigger();
    EXPECT_EQ(bad->ExecuteCount, 1);
    ASSERT_EQ(Messages->Requests().size(), 1u);
    EXPECT_EQ(Messages->Requests()[0].Text, QStringLiteral("The Bad Tool broke"));
    EXPECT_EQ(Messages->Requests()[0].Kind, mtError);

    // The IDE goes on.
    Window().FindHelpItem(QStringLiteral("Good Tool"))->trigger();
    EXPECT_EQ(good->ExecuteCount, 2);
    EXPECT_TRUE(Window().isVisible());
}

TEST_F(IdeMainWindow, AnExpertFailingToAnswerIsReportedAndLeftOut)
{
    Add(QStringLiteral("Steady Tool"));
    const auto broken = Add(QStringLiteral("Flaky Tool"));
    broken->FailMenuText = true;
    const QList<QAction *> items = OpenHelpMenu();
    // Steady Tool, the separator and About: the failing expert costs only its own item, and the
    // one message names it.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Steady Tool"));
    ASSERT_EQ(Messages->Texts(),
              QStringList{QStringLiteral("The expert Flaky Tool has lost its menu text")});
}

TEST_F(IdeMainWindow, AboutOpensTheAboutBoxModally)
{
    // Gives the box one entry, whose title is looked for below.
    Ide->AboutBox().AddPluginInfo(QStringLiteral("Some Expert 1.0"), QStringLiteral("Helps."),
                                  nullptr, false, QStringLiteral("Freeware"),
                                  QStringLiteral("SKU Build 1.0"), 0);
    QString shownTitle;
    QStringList shownEntries;
    // The trigger below returns only after the box has closed, so this look at it is queued first
    // and runs inside the modal loop. The captured locals are still alive then.
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        shownTitle = box->windowTitle();
        for (const QLabel *label : box->findChildren<QLabel *>(QStringLiteral("aboutEntryTitle")))
            shownEntries.append(label->text());
        // Ends the modal loop; without it the trigger below would never return.
        box->close();
    });
    Window().AboutItem()->trigger();
    EXPECT_EQ(shownTitle, QStringLiteral("About Hearth IDE"));
    EXPECT_EQ(shownEntries, QStringList{QStringLiteral("Some Expert 1.0")});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(IdeMainWindow, AReleasedExpertsItemGoesWithoutAskingAnyExpert)
{
    TPackageFolder packages;
    packages.Copy(QStringLiteral("TraceDcl250"));
    // The recorder refers to the application, so it goes before the IDE. The old IDE is then
    // destroyed explicitly, as the assignment alone would build the new one while the old still
    // lived.
    Messages.reset();
    Ide.reset();
    Ide = std::make_unique<THostIDE>(THostIDEOptions{{packages.Path()}, false});
    Ide->Start();
    const auto own = Add(QStringLiteral("Own Tool"));
    OpenHelpMenu();
    ASSERT_NE(Window().FindHelpItem(QStringLiteral("Unload Trace Package")), nullptr);
    // Noted after the opening, so that any further read of the text during the unloading shows as
    // a difference.
    const int reads = own->MenuTextReads;

    Ide->Packages().SetLoaded(Ide->Packages().IndexOf(QStringLiteral("TraceDcl250")), false);
    // The menu has not been opened again: the unloading itself must take the item out, and leave
    // the other expert's item in place.
    EXPECT_EQ(Window().FindHelpItem(QStringLiteral("Unload Trace Package")), nullptr);
    EXPECT_NE(Window().FindHelpItem(QStringLiteral("Own Tool")), nullptr);
    EXPECT_EQ(own->MenuTextReads, reads);
    EXPECT_TRUE(ViewRows().contains(u"TraceDcl250: Not loaded (unloaded since the IDE started)"_s))
        << ViewRows().join(u'\n').toStdString();
    // The IDE's own three packages remain; the unloaded one is still listed but no longer counted
    // here.
    EXPECT_EQ(Window().LoadedCount()->text(), u"Loaded: 3"_s);
    // Discards the steps noted by the fixture module, so that a later test in this process does
    // not find them.
    TakeFixtureTrace();
}

} // namespace
