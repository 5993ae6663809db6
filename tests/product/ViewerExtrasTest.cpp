// Keyboard shortcuts, copying and exporting in the viewer.

#include "support/ProductTest.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives each test two small packages whose host order is the reverse of their sorted order: beta
// has index 0 and alpha has index 1. A mix-up of tree position and package index therefore shows
// at once.
class ViewerExtrasTest : public ProductTest {
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        std::vector<FakePackage> packages(2);
        packages[0].Name = u"beta"_s;
        packages[0].Components = {u"TB"_s};
        packages[1].Name = u"alpha"_s;
        packages[1].Contains = {u"A.Unit"_s};
        Host->Packages = packages;
    }
    // The item's text without its access key's mark.
    static QString Plain(const QAction *a) { return QString(a->text()).remove(u'&'); }
    // Finds the item by its text without the access key. A fatal assertion in here leaves only
    // this helper, so the calling test goes on and its own checks still run.
    static void Trigger(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (Plain(a) == text) {
                ASSERT_TRUE(a->isEnabled()) << text.toStdString();
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
    // Sends the key straight to the tree, whatever has the focus. Window shortcuts work only in
    // the active window, so activation is requested and awaited first, which matters after the
    // find dialog has been in front.
    static void Key(TfrmQVRVorizevUzuvid *v, int key, Qt::KeyboardModifiers modifiers = {})
    {
        v->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v));
        QTest::keyClick(v->Packages(), Qt::Key(key), modifiers);
    }
};

TEST_F(ViewerExtrasTest, ShortcutsFindAndClose)
{
    // Without stored geometry the window starts from its defaults, so the 123 read at the end can
    // only come from this run.
    StoredSettings().clear();
    // Set inside the callback because the viewer is gone once ExecuteAndThen returns.
    bool closedByEscape = false;
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        EXPECT_TRUE(v->FindButton()->toolTip().contains(u"Ctrl+F"_s));
        EXPECT_TRUE(v->FindButton()->toolTip().contains(u"F3"_s));
        EXPECT_TRUE(v->LoadButton()->toolTip().contains(u"Alt+L"_s));

        // F3 before any find opens the dialog.
        Key(v, Qt::Key_F3);
        ASSERT_TRUE(v->FindDialog()->Visible());
        v->FindDialog()->CloseDialog();
        Key(v, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(v->FindDialog()->Visible());
        // Matches texts that begin with a capital A or T. Going down the tree, the hits are A.Unit
        // under alpha/Properties/Contains and then TB under beta/Components; alpha itself, with
        // its small a, is not expected.
        v->FindDialog()->SetFindText(u"^[AT]"_s);
        v->FindDialog()->CloseDialog();
        Key(v, Qt::Key_F3);
        ASSERT_TRUE(v->Packages()->Selected());
        EXPECT_EQ(v->Packages()->Selected()->Text(), u"A.Unit");
        Key(v, Qt::Key_F3);
        EXPECT_EQ(v->Packages()->Selected()->Text(), u"TB");

        // Moved so that the stored position tells whether closing by Escape saves the geometry as
        // well.
        v->SetLeft(123);
        Key(v, Qt::Key_Escape);
        closedByEscape = !v->isVisible();
    });
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(OpenViewerWindow(), nullptr);
    QSettings s = StoredSettings();
    EXPECT_EQ(s.value(u"Setup/Left"_s).toInt(), 123);
}

TEST_F(ViewerExtrasTest, AfterTheFindDialogClosesF3WorksAtOnceOnTheTree)
{
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        // Closed on every way out, a failed assertion's too.
        struct TClose {
            TfrmQVRVorizevUzuvid *Viewer;
            // A failed ASSERT only returns from the lambda. The modal viewer would then stay open
            // and ExecuteAndThen would not come back.
            ~TClose() { Viewer->close(); }
        } close{v};
        v->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v));
        QTest::mouseClick(v->FindButton(), Qt::LeftButton);
        ASSERT_TRUE(v->FindDialog()->Visible());
        QTest::keyClicks(v->FindDialog()->FindEdit(), u"^[AT]"_s);
        QTest::mouseClick(v->FindDialog()->FindNextButton(), Qt::LeftButton);
        ASSERT_TRUE(v->Packages()->Selected());
        EXPECT_EQ(v->Packages()->Selected()->Text(), u"A.Unit");
        QTest::mouseClick(v->FindDialog()->CancelButton(), Qt::LeftButton);
        // Lets the activation and focus changes that follow the dialog's closing arrive before
        // they are checked.
        QApplication::processEvents();
        // No click back into the viewer: the key goes where the focus now is.
        EXPECT_EQ(QApplication::activeWindow(), v);
        // Fatal, because the next line sends its key to whatever focusWidget returns, which can be
        // null.
        ASSERT_EQ(QApplication::focusWidget(), v->Packages());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        EXPECT_EQ(v->Packages()->Selected()->Text(), u"TB");
    });
}

TEST_F(ViewerExtrasTest, CopyAndExpandFromTheContextMenu)
{
    OpenViewer();
    TTreeNode *beta = FindNode(Viewer->Packages(), u"beta"_s);
    auto menu = Viewer->CreateContextMenu(FindNode(Viewer->Packages(), u"beta/Components"_s));
    Trigger(menu.get(), u"Copy"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Components");
    Trigger(menu.get(), u"Copy Branch"_s);
    // Indentation counts from the copied node: Components starts at the margin although it lies
    // one level down in the tree.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Components\n  TB\n");

    menu = Viewer->CreateContextMenu(beta);
    Trigger(menu.get(), u"Expand All"_s);
    // GetNext walks the tree in display order, children before the next sibling. beta is the last
    // package, so its next sibling is null and the walk ends with the tree.
    for (TTreeNode *n = beta; n && n != beta->getNextSibling(); n = n->GetNext())
        if (n->HasChildren()) {
            EXPECT_TRUE(n->Expanded()) << n->Text().toString().toStdString();
        }
    Trigger(menu.get(), u"Collapse All"_s);
    for (TTreeNode *n = beta; n && n != beta->getNextSibling(); n = n->GetNext())
        EXPECT_FALSE(n->Expanded());

    // Without a node only the export is offered.
    menu = Viewer->CreateContextMenu(nullptr);
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) {
            EXPECT_EQ(a->isEnabled(), Plain(a) == u"Export Tree...");
        }
}

// Checks a package node and a node below it. Both menus list the same six items; only what is
// enabled differs.
TEST_F(ViewerExtrasTest, EveryContextMenuItemHasItsOwnAccessKey)
{
    OpenViewer();
    for (const QString &path : {u"beta"_s, u"beta/Components"_s}) {
        auto menu = Viewer->CreateContextMenu(FindNode(Viewer->Packages(), path));
        QStringList keys, texts;
        for (const QAction *a : menu->actions()) {
            if (a->isSeparator()) continue;
            texts.append(Plain(a));
            const qsizetype mark = a->text().indexOf(u'&');
            ASSERT_GE(mark, 0) << Plain(a).toStdString();
            // A mark at the very end of the text would have no letter after it to read.
            ASSERT_LT(mark + 1, a->text().size());
            // Access keys ignore case, so &C and &c would clash and have to count as equal.
            keys.append(a->text().at(mark + 1).toLower());
        }
        EXPECT_EQ(texts, (QStringList{u"Copy"_s, u"Copy Branch"_s, u"Expand All"_s,
                                      u"Collapse All"_s, u"Insight..."_s, u"Export Tree..."_s}));
        // If two items shared a letter, fewer keys than the six texts would be left.
        keys.removeDuplicates();
        EXPECT_EQ(keys.size(), texts.size()) << keys.join(u' ').toStdString();
        // The insight is of a package: offered on package nodes only, with its shortcut.
        for (const QAction *a : menu->actions())
            if (Plain(a) == u"Insight...") {
                EXPECT_EQ(a->isEnabled(), path == u"beta");
                EXPECT_EQ(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
            }
    }
}

TEST_F(ViewerExtrasTest, ExportsIndentedTextAndJson)
{
    OpenViewer();
    QTemporaryDir dir;
    const QString text = dir.filePath(u"tree.txt"_s);
    Viewer->ExportTree(text);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(f.readAll());
    // The export is the dump without its index marks. Only 0 and 1 are stripped, which suffices
    // for the fixture's two packages.
    EXPECT_EQ(exported, DumpTree(Viewer->Packages()).remove(u" *0"_s).remove(u" *1"_s));
    EXPECT_TRUE(exported.startsWith(u"alpha\n  Properties\n    Consumer : pcOTABCB\n"_s));

    // The capitals in the extension show that the format is chosen without regard to case.
    const QString json = dir.filePath(u"tree.JSON"_s);
    Viewer->ExportTree(json);
    QFile j(json);
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(j.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonArray packages = doc.array();
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages[0][u"text"_s].toString(), u"alpha");
    // The default of -1 keeps a missing index from passing as index 0, which is a real package.
    EXPECT_EQ(packages[0][u"package"_s].toInt(-1), 1);
    EXPECT_EQ(packages[1][u"package"_s].toInt(-1), 0);
    // Components sorts before Properties, so it is beta's first child.
    const QJsonObject components = packages[1][u"children"_s][0].toObject();
    EXPECT_EQ(components[u"text"_s].toString(), u"Components");
    EXPECT_FALSE(components.contains(u"package"_s));
    EXPECT_EQ(components[u"children"_s][0][u"text"_s].toString(), u"TB");
    // A leaf leaves the key out altogether instead of writing an empty array.
    EXPECT_FALSE(components[u"children"_s][0].toObject().contains(u"children"_s));
}

TEST_F(ViewerExtrasTest, ExportToAnUnwritablePlaceFailsClearlyAndLeavesNothing)
{
    OpenViewer();
    QTemporaryDir dir;
    // A plain file stands where the target path needs a folder, so the target cannot be created
    // whatever the user's rights are.
    QFile blocker(dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = dir.filePath(u"file/tree.txt"_s);
    try {
        Viewer->ExportTree(target);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError &e) {
        EXPECT_TRUE(e.Message().contains(target)) << e.what();
    }
    // Besides the blocker nothing may be left in the folder, such as a half-written or temporary
    // file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{u"file"_s});
    // A folder in the way of the file: refused, and the folder is left as it was.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"folder/inside"_s));
    EXPECT_THROW(Viewer->ExportTree(dir.filePath(u"folder"_s)), EFCreateError);
    EXPECT_TRUE(QFileInfo(dir.filePath(u"folder/inside"_s)).isDir());
}

} // namespace
