/*
 * Checks how the state of the packages reaches the user: as rows of text, in the modal Packages
 * window, and in the main window's list, messages and menus. PackageRows is the common source: one
 * test fixes its output as text, and others compare the widgets with it cell by cell. The main
 * fixture starts the IDE with a failing package, a file that is no module and a folder that does
 * not exist, so that loaded, unloaded, failed and skipped rows all occur. Checks on a modal window
 * run in a callback while it is open, and what is needed afterwards is kept in locals outside the
 * callback.
 */
#include "PackagesWindow.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/Files.hpp"
#include "support/IdeTest.hpp"
#include "support/ModalPlayer.hpp"
#include "support/PackageFolder.hpp"

#include <vcl/Contrast.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Joins the rows into one string, so that a mismatch shows up as readable lines. Text() leaves no
// line breaks inside a row, so each break here separates two rows.
QString Dump(const std::vector<TPackageRow> &rows)
{
    QStringList lines;
    for (const TPackageRow &row : rows)
        lines.append(row.Text());
    return lines.join(u'\n');
}

// The IDE on a folder of the sample packages, a package whose registration fails and a file
// that is no module, plus a folder that does not exist.
class IdePackagesWindow : public IdeTest {
protected:
    void SetUp() override
    {
        CopyIntoFolder(
            {u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250", u"FailRegisterDcl250"});
        // A file without any content has the right extension but no ELF header, which leads to the
        // reason that EmptyReason builds.
        Folder.Write(QStringLiteral("Empty.bpl"), {});
        Start({Folder.Path(), QStringLiteral("/nonexistent/packages")});
        TakeFixtureTrace();
    }
    void TearDown() override
    {
        Stop();
        TakeFixtureTrace();
    }

    QString In(const char16_t *name) const
    {
        return Folder.FilePath(QString::fromUtf16(name) + QStringLiteral(".bpl"));
    }
    // The IDE's own packages are loaded from the directory of the binaries, not from the test
    // folder, so their rows name a path there.
    QString Own(const char16_t *name) const
    {
        return BinDir() + u'/' + QString::fromUtf16(name) + QStringLiteral(".bpl");
    }
    // The expected line goes through the same Text() as the real rows. It covers the four columns
    // only: the Loaded flag is not part of the text and keeps its default here. PackageRowText
    // checks the format itself.
    QString Row(const char16_t *package, const char16_t *state, const QString &reason,
                const QString &file) const
    {
        return TPackageRow{QString::fromUtf16(package), QString::fromUtf16(state), reason, file}
            .Text();
    }
    // The reason quotes the full path of the file, so it has to be built at run time from the test
    // folder.
    QString EmptyReason() const
    {
        return Format(QStringLiteral("it is not a package module: \"%s\" is not an ELF file"),
                      {In(u"Empty")});
    }
};

// A run-time package that is not loaded says why, never nothing.
const QString RunTimeReason = u"run-time package, loaded when a package that requires it loads"_s;

// The same text has to appear unchanged in the row, in the window's details, in the main window's
// message and in the copied text.
const QString RegistrationFailure =
    QStringLiteral("the registration of its unit FailRegister.Reg failed: The licence of the "
                   "Fail components has expired");

TEST_F(IdePackagesWindow, RowsHoldEveryPackageWithItsStateAndEachFailureWithItsReason)
{
    // Sorted by name without regard to case: Empty stands between designide250 and
    // FailRegisterDcl250. The missing folder has no package name and comes last. Other tests rely
    // on this order when they use rows 0, 4 and 5.
    const QStringList expected{
        Row(u"CwbChartRtl250", u"Not loaded", RunTimeReason, In(u"CwbChartRtl250")),
        Row(u"CwbDataDcl250", u"Loaded", {}, In(u"CwbDataDcl250")),
        Row(u"CwbDataRtl250", u"Loaded", {}, In(u"CwbDataRtl250")),
        Row(u"designide250", u"Loaded", {}, Own(u"designide250")),
        Row(u"Empty", u"Failed", EmptyReason(), In(u"Empty")),
        Row(u"FailRegisterDcl250", u"Failed", RegistrationFailure, In(u"FailRegisterDcl250")),
        Row(u"rtl250", u"Loaded", {}, Own(u"rtl250")),
        Row(u"vcl250", u"Loaded", {}, Own(u"vcl250")),
        Row(u"", u"Skipped", QStringLiteral("the package folder does not exist"),
            QStringLiteral("/nonexistent/packages")),
    };
    EXPECT_EQ(Dump(PackageRows(Ide->Packages())), expected.join(u'\n'));

    // The rows follow what happened since: a failure tried again keeps one reason, an
    // unloaded package says so without a reason.
    TPackageManager &packages = Ide->Packages();
    // The second attempt fails like the first, and this time the failure also reaches the caller
    // as an exception.
    EXPECT_THROW(packages.SetLoaded(packages.IndexOf(QStringLiteral("FailRegisterDcl250")), true),
                 Exception);
    packages.SetLoaded(packages.IndexOf(QStringLiteral("CwbDataDcl250")), false);
    packages.SetLoaded(packages.IndexOf(QStringLiteral("CwbChartRtl250")), true);
    // Only rows 0 and 1 are replaced, so the comparison also shows that the failed attempt left
    // row 5 as it was. CwbDataRtl250 stays loaded as well, although the package that required it
    // has been unloaded.
    QStringList now = expected;
    now[0] = Row(u"CwbChartRtl250", u"Loaded", {}, In(u"CwbChartRtl250"));
    // The reason tells this package from a run-time package that is merely waiting to be required.
    now[1] = Row(u"CwbDataDcl250", u"Not loaded", u"unloaded since the IDE started"_s,
                 In(u"CwbDataDcl250"));
    EXPECT_EQ(Dump(PackageRows(packages)), now.join(u'\n'));
}

TEST(PackageRowText, IsOneLineOfColumnsForCopyingAndAFewLinesForReading)
{
    // In Text() a tab or a line break inside a cell becomes one space, and "\r\n" counts as one
    // break: "first line\nsecond\r\nthird" turns into "first line second third". That keeps every
    // row at four columns separated by tabs. Details() leaves such characters as they are.
    const struct {
        TPackageRow Row;
        const char16_t *Text;
        // Empty parts drop out together with their punctuation. Without a reason there is no
        // colon; without a package name the file name takes its place and is not repeated on a
        // line of its own.
        const char16_t *Details;
    } cases[] = {
        {{u"CwbDataDcl250"_s, u"Loaded"_s, {}, u"/x/CwbDataDcl250.bpl"_s, true},
         u"CwbDataDcl250\tLoaded\t\t/x/CwbDataDcl250.bpl",
         u"CwbDataDcl250 (Loaded)\n/x/CwbDataDcl250.bpl"},
        {{u"Odd\tName"_s, u"Failed"_s, u"first line\nsecond\r\nthird"_s, u"/x/Odd.bpl"_s},
         u"Odd Name\tFailed\tfirst line second third\t/x/Odd.bpl",
         u"Odd\tName (Failed): first line\nsecond\r\nthird\n/x/Odd.bpl"},
        {{{}, u"Skipped"_s, u"the package folder does not exist"_s, u"/none"_s},
         u"\tSkipped\tthe package folder does not exist\t/none",
         u"/none (Skipped): the package folder does not exist"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.Row.Text(), QString::fromUtf16(c.Text));
        EXPECT_EQ(c.Row.Details(), QString::fromUtf16(c.Details));
    }
}

TEST_F(IdePackagesWindow, ListsTheRowsWithNotLoadedOnesGreyAndIsModal)
{
    // Taken before the window opens and used as the expectation for it, which holds because
    // nothing loads or unloads a package in between.
    const std::vector<TPackageRow> rows = PackageRows(Ide->Packages());
    InPackagesWindow([&](TPackagesWindow &window) {
        EXPECT_TRUE(window.isModal());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Packages"));
        QTreeView *list = window.List();
        const QAbstractItemModel *model = list->model();
        // The rows are indexed by the model's row numbers below, so a different count must end the
        // callback. An ASSERT inside a lambda leaves only the lambda; the test itself goes on
        // after InPackagesWindow.
        ASSERT_EQ(model->rowCount(), int(rows.size()));
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Package"));
        const QColor base = list->palette().color(QPalette::Base);
        const QColor text = list->palette().color(QPalette::Text);
        // Filled by the first row that is not loaded and compared with every later one. If it is
        // still empty after the loop, no such row was there and the checks of the colour never
        // ran, which the expectation after the loop reports.
        std::optional<QColor> grey;
        for (int i = 0; i < model->rowCount(); ++i) {
            const TPackageRow &row = rows[std::size_t(i)];
            QStringList cells;
            for (int column = 0; column < 4; ++column) {
                cells.append(model->index(i, column).data().toString());
                // Every cell's whole text is at hand, however narrow its column.
                if (column > 0) {
                    EXPECT_EQ(model->index(i, column).data(Qt::ToolTipRole).toString(),
                              cells.last());
                }
            }
            EXPECT_EQ(cells, (QStringList{row.Package, row.State, row.Reason, row.FileName}));
            // The first column has an icon exactly when the row has a reason. For CwbDataDcl250,
            // loaded and without a reason, both sides are true; for Empty both are false.
            EXPECT_EQ(model->index(i, 0).data(Qt::DecorationRole).isNull(), row.Reason.isEmpty())
                << row.Text().toStdString();
            const QVariant foreground = model->index(i, 0).data(Qt::ForegroundRole);
            // A loaded row must offer no colour at all, so that the view draws it in the palette's
            // own text colour.
            if (row.Loaded) {
                EXPECT_FALSE(foreground.isValid()) << row.Text().toStdString();
                continue;
            }
            // One grey for every row not loaded: readable on the base, yet fainter than text.
            const QColor color = foreground.value<QColor>();
            if (!grey) grey = color;
            EXPECT_EQ(color, *grey) << row.Text().toStdString();
            // Equal red, green and blue make a neutral grey without a tint.
            EXPECT_EQ(color.red(), color.green());
            EXPECT_EQ(color.green(), color.blue());
            EXPECT_GE(ContrastRatio(color, base), TextContrast) << row.Text().toStdString();
            EXPECT_LT(ContrastRatio(color, base), ContrastRatio(text, base));
        }
        EXPECT_TRUE(grey) << "the IDE of this test has a package that is not loaded";
        // The details follow the current row.
        EXPECT_EQ(window.Details()->text(), rows[0].Details());
        // Row 5 is FailRegisterDcl250 in the sorted order. Its details have both parts, the reason
        // after the colon and the file on the next line.
        list->setCurrentIndex(model->index(5, 0));
        EXPECT_EQ(window.Details()->text(),
                  Format(QStringLiteral("FailRegisterDcl250 (Failed): %s\n%s"),
                         {RegistrationFailure, In(u"FailRegisterDcl250")}));
        EXPECT_TRUE(window.Details()->textInteractionFlags() & Qt::TextSelectableByMouse);
    });
    // The window must be closed again once InPackagesWindow has returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A file named as one of the IDE's own packages is not one of them: the window lists it as
// skipped, naming the file the IDE runs instead; that very file, reached by a link, is no news.
class IdeOwnPackageNames : public IdeTest {};

TEST_F(IdeOwnPackageNames, AFileOfSuchANameIsListedAsSkippedWithItsReason)
{
    // This fixture adds no SetUp of its own, so the test prepares the folder and starts the IDE
    // itself, in that order.
    Folder.Copy(u"rtl250"_s);
    // The file holds the bytes of CwbChartRtl250 under the name VCL250. The clash with vcl250
    // therefore has to be found by the file name, ignoring case, and not by what the module
    // contains.
    Folder.Write(u"VCL250.bpl"_s, ReadFileBytes(BinDir() + u"/CwbChartRtl250.bpl"_s));
    const QString own = BinDir() + u"/designide250.bpl"_s;
    ASSERT_TRUE(QFile::link(own, PathOf(u"designide250"_s)));
    Start();
    // Inside this lambda own is the name of the IDE's package and hides the outer own, which is a
    // full path.
    const auto skipped = [&](const QString &package, const QString &own) {
        return TPackageRow{package, u"Skipped"_s,
                           Format(u"skipped: the IDE's own package %s is already loaded from %s"_s,
                                  {own, BinDir() + u'/' + own + u".bpl"_s}),
                           PathOf(package)}
            .Text();
    };
    // In the folder's order of name, as every skipped file.
    const QStringList expected{skipped(u"VCL250"_s, u"vcl250"_s),
                               skipped(u"rtl250"_s, u"rtl250"_s)};
    InPackagesWindow([&](TPackagesWindow &window) {
        QStringList rows;
        const QAbstractItemModel *list = window.List()->model();
        for (int i = 0; i < list->rowCount(); ++i) {
            const auto text = [&](int column) { return list->index(i, column).data().toString(); };
            // Keeps the skipped rows and whatever is listed for designide250. The link must
            // neither add a second row for that package nor replace the path the IDE loaded it
            // from.
            if (text(1) == u"Skipped"_s || text(0).startsWith(u"designide"_s))
                rows.append(TPackageRow{text(0), text(1), text(2), text(3)}.Text());
        }
        const QString designide = TPackageRow{u"designide250"_s, u"Loaded"_s, {}, own}.Text();
        // Skipped files follow the packages, so the row of designide250 comes first.
        EXPECT_EQ(rows, QStringList{designide} + expected);
    });
    // The startup report must name both skipped files by their path in the folder, not just by the
    // package.
    for (const QString &row : {PathOf(u"rtl250"_s), PathOf(u"VCL250"_s)})
        EXPECT_TRUE(Ide->StartupReport().contains(row)) << Ide->StartupReport().toStdString();
}

// The main window's centre is the same list, read-only; its Messages pane has a line per
// problem of the start, and activating one opens the Packages window at that package.
TEST_F(IdePackagesWindow, TheCentreListsThePackagesAndEachMessageOpensItsPackage)
{
    TMainWindow &main = *Ide->MainWindow();
    const std::vector<TPackageRow> rows = PackageRows(Ide->Packages());
    const QAbstractItemModel *model = main.PackageView()->model();
    // Ends the test on a different count, as rows is indexed by the model's row numbers in the
    // loop.
    ASSERT_EQ(model->rowCount(), int(rows.size()));
    for (int i = 0; i < model->rowCount(); ++i) {
        const TPackageRow &row = rows[std::size_t(i)];
        EXPECT_EQ(model->index(i, 1).data().toString(), row.State);
        EXPECT_EQ(model->index(i, 2).data().toString(), row.Reason);
        EXPECT_EQ(model->index(i, 2).data(Qt::ToolTipRole).toString(), row.Reason);
        // Read-only: no box to switch it, nothing to edit.
        EXPECT_FALSE(model->index(i, 0).data(Qt::CheckStateRole).isValid()) << i;
        // Neither flag may be set: the operands are joined first, so one common bit is enough to
        // fail.
        EXPECT_FALSE(model->flags(model->index(i, 0)) &
                     (Qt::ItemIsUserCheckable | Qt::ItemIsEditable));
    }
    EXPECT_EQ(main.PackageView()->editTriggers(), QAbstractItemView::NoEditTriggers);

    QListWidget *messages = main.MessageList();
    QStringList lines;
    for (int i = 0; i < messages->count(); ++i) {
        lines.append(messages->item(i)->text());
        EXPECT_EQ(messages->item(i)->toolTip(), lines.last());
    }
    // This is not the order of the rows: there the missing folder comes last, here the failed
    // registration does. The activation of item 2 below depends on it. A problem without a package
    // name starts with the path alone.
    EXPECT_EQ(lines, (QStringList{Format(u"Empty (%s): %s"_s, {In(u"Empty"), EmptyReason()}),
                                  Format(u"/nonexistent/packages: %s"_s,
                                         {u"the package folder does not exist"_s}),
                                  Format(u"FailRegisterDcl250 (%s): %s"_s,
                                         {In(u"FailRegisterDcl250"), RegistrationFailure})}));

    QString current;
    // Has to be set up before the signal is emitted, because the current row can be read only
    // while the modal window is open.
    const auto cancel = WhenModalShown([&](QWidget *window) {
        auto *packages = qobject_cast<TPackagesWindow *>(window);
        ASSERT_NE(packages, nullptr);
        current = packages->List()->currentIndex().data().toString();
    });
    // Emitting the signal stands for the user activating the third message, the one about
    // FailRegisterDcl250.
    Q_EMIT messages->itemActivated(messages->item(2));
    *cancel = true;
    EXPECT_EQ(current, u"FailRegisterDcl250"_s);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

enum class TCopyWay { Keyboard, Button, ContextMenu };

class IdePackagesWindowCopies : public IdePackagesWindow,
                                public ::testing::WithParamInterface<TCopyWay> {};

TEST_P(IdePackagesWindowCopies, TheSelectedRowsAsTextOnTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard shows whether copying without a selection leaves it alone; an
    // emptied clipboard would fail the test too.
    clipboard->setText(QStringLiteral("before"));
    QString copied;
    QString copiedWithNothingSelected;
    InPackagesWindow([&](TPackagesWindow &window) {
        QTreeView *list = window.List();
        // Adds one whole row to the selection and keeps those already selected, so that two calls
        // select two rows.
        const auto select = [&](int row) {
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        const auto copy = [&] {
            switch (GetParam()) {
            case TCopyWay::Keyboard:
                list->setFocus();
                QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
                break;
            case TCopyWay::Button: QTest::mouseClick(window.CopyButton(), Qt::LeftButton); break;
            case TCopyWay::ContextMenu:
                // With this policy Qt builds the context menu from the list's own actions. Finding
                // the copy action among them and triggering it therefore stands for choosing it,
                // without opening a menu.
                ASSERT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
                ASSERT_TRUE(list->actions().contains(window.CopyAction()));
                window.CopyAction()->trigger();
                break;
            }
        };
        // Starts from an empty selection, whatever the window may have selected when it opened.
        list->clearSelection();
        copy();
        copiedWithNothingSelected = clipboard->text();
        // The last row first: the copy keeps the order shown, not the order of selecting.
        select(5);
        select(4);
        copy();
        copied = clipboard->text();
    });
    EXPECT_EQ(copiedWithNothingSelected, QStringLiteral("before"));
    // Rows 4 and 5, each ended by a line break, the last one included.
    EXPECT_EQ(copied, Row(u"Empty", u"Failed", EmptyReason(), In(u"Empty")) + u'\n' +
                          Row(u"FailRegisterDcl250", u"Failed", RegistrationFailure,
                              In(u"FailRegisterDcl250")) +
                          u'\n');
    // Copying must not bring up a message, not even when nothing is selected.
    EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
}

// Runs the test once for each way of copying. The names returned become part of the test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Ways, IdePackagesWindowCopies,
                         ::testing::Values(TCopyWay::Keyboard, TCopyWay::Button,
                                           TCopyWay::ContextMenu),
                         [](const auto &info) {
                             switch (info.param) {
                             case TCopyWay::Keyboard: return std::string("CtrlC");
                             case TCopyWay::Button: return std::string("CopyButton");
                             case TCopyWay::ContextMenu: return std::string("ContextMenu");
                             }
                             // Not reached for the three values listed above; it gives the
                             // function a result on every path.
                             return std::string();
                         });

TEST_F(IdePackagesWindow, IsTheComponentMenusItemBeforeHelp)
{
    TMainWindow &window = *Ide->MainWindow();
    const QList<QAction *> menus = window.menuBar()->actions();
    // Another number of menus ends the test before they are accessed by position.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->menu(), window.FileMenu());
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(window.FileMenu()->actions(), QList<QAction *>{window.ExitItem()});
    EXPECT_EQ(window.ExitItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(menus[1]->menu(), window.ComponentMenu());
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Component"));
    EXPECT_EQ(menus[2]->menu(), window.HelpMenu());
    EXPECT_EQ(window.ComponentMenu()->actions(), QList<QAction *>{window.PackagesItem()});
    EXPECT_EQ(window.PackagesItem()->text(), QStringLiteral("Install &Packages..."));
    // The three problems of the start are the main window's messages, a line each.
    EXPECT_EQ(window.MessageList()->count(), 3);
    // Empty and FailRegisterDcl250 count as failed. The missing folder has a message too, but its
    // row is Skipped, so the count is 2 and not 3.
    EXPECT_EQ(window.FailedCount()->text(), QStringLiteral("Failed: 2"));
}

} // namespace
