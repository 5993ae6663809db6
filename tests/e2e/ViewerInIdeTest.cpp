// The viewer inside the host IDE on the real modules of the build: the load button really
// unloads and loads a package, and the IDE's refusals reach its error display.

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/DamagedModules.hpp"
#include "support/IdeTest.hpp"
#include "support/ModalPlayer.hpp"
#include "support/TreeDump.hpp"

#include <vcl/Buttons.hpp>
#include <vcl/ComCtrls.hpp>
#include <vcl/Graphics.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>

#include <elf.h>

#include <cstring>

#include <memory>

namespace {

class ViewerInIdeTest : public IdeTest {
protected:
    void SetUp() override
    {
        CopyIntoFolder(
            {u"QVRVorizevUzuvidXE102", u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250"});
        Start();
    }

    // Chooses the expert's menu command and plays the user inside the viewer.
    void InViewer(std::function<void(TTreeView *, TBitBtn *)> act)
    {
        Q_EMIT Ide->MainWindow()->HelpMenu()->aboutToShow();
        QAction *item = Ide->MainWindow()->FindHelpItem(QStringLiteral("Vorizev Uzuvid"));
        ASSERT_NE(item, nullptr);
        bool shown = false;
        const auto cancel = WhenModalShown([&](QWidget *viewer) {
            shown = true;
            auto *tree = viewer->findChild<TTreeView *>(QStringLiteral("tvPackages"));
            auto *button = viewer->findChild<TBitBtn *>(QStringLiteral("btnLoad"));
            ASSERT_TRUE(tree && button);
            act(tree, button);
        });
        item->trigger();
        *cancel = true;
        EXPECT_TRUE(shown);
    }
};

TEST_F(ViewerInIdeTest, LoadButtonUnloadsAndLoadsTheSelectedPackage)
{
    const QString module = Folder.FilePath(QStringLiteral("CwbDataDcl250.bpl"));
    ASSERT_TRUE(IsMapped(module));
    InViewer([&](TTreeView *tree, TBitBtn *button) {
        const QColor text = ColorToQColor(clWindowText, tree->palette());
        const QColor grey = ColorToQColor(clGrayText, tree->palette());
        TTreeNode *dcl = FindNode(tree, QStringLiteral("CwbDataDcl250"));
        ASSERT_TRUE(dcl);
        const QStringList components = ChildTexts(FindChild(dcl, QStringLiteral("Components")));
        EXPECT_TRUE(components.contains(QStringLiteral("TCwbConnection")));
        tree->SetSelected(dcl);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->Caption(), u"&Unload");
        EXPECT_EQ(tree->ItemTextColor(dcl), text);

        button->click();
        EXPECT_FALSE(IsMapped(module)) << "the module is closed";
        EXPECT_EQ(button->Caption(), u"&Load");
        EXPECT_EQ(tree->ItemTextColor(dcl), grey);
        EXPECT_EQ(ChildTexts(FindChild(dcl, QStringLiteral("Components"))), components);

        button->click();
        EXPECT_TRUE(IsMapped(module));
        EXPECT_EQ(button->Caption(), u"&Unload");
        EXPECT_EQ(tree->ItemTextColor(dcl), text);
        EXPECT_EQ(ChildTexts(FindChild(dcl, QStringLiteral("Components"))), components);
        EXPECT_EQ(ChildTexts(dcl).count(QStringLiteral("Components")), 1);
        EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
    });
    // Its components are registered with the IDE again.
    const int index = Ide->Packages().IndexOf(QStringLiteral("CwbDataDcl250"));
    EXPECT_GT(interface_cast<IOTAPackageServices>(BorlandIDEServices)->GetComponentCount(index), 0);
}

TEST_F(ViewerInIdeTest, RefusalsReachTheErrorDisplayAndChangeNothing)
{
    struct Case {
        const char16_t *Package;
        const char16_t *Reason; // a fragment of the IDE's message
    };
    const Case cases[] = {
        {u"rtl250", u"rtl250"},
        // Required by a loaded package: the IDE asks, and Cancel changes nothing.
        {u"CwbDataRtl250", u"CwbDataDcl250"},
        // Its own package is refused as well; tests/ide/RealModulesTest checks that message.
    };
    Messages->Answer = mrCancel;
    InViewer([&](TTreeView *tree, TBitBtn *button) {
        for (const Case &c : cases) {
            const QString name = QString::fromUtf16(c.Package);
            SCOPED_TRACE(name.toStdString());
            TTreeNode *node = FindNode(tree, name);
            ASSERT_TRUE(node);
            tree->SetSelected(node);
            const qsizetype before = Messages->Texts().size();
            button->click();
            ASSERT_EQ(Messages->Texts().size(), before + 1);
            EXPECT_TRUE(Messages->Texts().last().contains(QString::fromUtf16(c.Reason)))
                << Messages->Texts().last().toStdString();
            EXPECT_EQ(button->Caption(), u"&Unload");
            EXPECT_EQ(tree->ItemTextColor(node), ColorToQColor(clWindowText, tree->palette()));
        }
    });
    for (const Case &c : cases)
        EXPECT_TRUE(interface_cast<IOTAPackageServices>(BorlandIDEServices)
                        ->GetPackage(Ide->Packages().IndexOf(QString::fromUtf16(c.Package)))
                        ->GetLoaded());
}

TEST_F(ViewerInIdeTest, UnloadThatOthersRequireTakesThemAlongOnceAgreed)
{
    InViewer([&](TTreeView *tree, TBitBtn *button) {
        TTreeNode *rtl = FindNode(tree, QStringLiteral("CwbDataRtl250"));
        ASSERT_TRUE(rtl);
        tree->SetSelected(rtl);
        button->click();
        ASSERT_EQ(Messages->Requests().size(), 1u);
        EXPECT_EQ(Messages->Requests().front().Kind, mtConfirmation);
        EXPECT_TRUE(Messages->Texts().front().contains(QStringLiteral("CwbDataDcl250 (4 "
                                                                      "components)")))
            << Messages->Texts().front().toStdString();
        EXPECT_EQ(button->Caption(), u"&Load");
        EXPECT_EQ(tree->ItemTextColor(rtl), ColorToQColor(clGrayText, tree->palette()));
        EXPECT_EQ(tree->ItemTextColor(FindNode(tree, QStringLiteral("CwbDataDcl250"))),
                  ColorToQColor(clGrayText, tree->palette()));
    });
    EXPECT_FALSE(IsMapped(Folder.FilePath(QStringLiteral("CwbDataDcl250.bpl"))));
    EXPECT_FALSE(IsMapped(Folder.FilePath(QStringLiteral("CwbDataRtl250.bpl"))));
    // What does not require it stays.
    EXPECT_TRUE(Ide->Packages()
                    .Package(Ide->Packages().IndexOf(QStringLiteral("QVRVorizevUzuvidXE102")))
                    .Loaded);
}

// A package loaded, unloaded, then replaced on disk is read and checked again before it is
// loaded again: a truncated copy or one that crashes the system loader is refused with the
// reason, and the IDE goes on.
TEST_F(ViewerInIdeTest, APackageReplacedOnDiskIsCheckedAgainBeforeItIsLoadedAgain)
{
    const QString module = Folder.FilePath(QStringLiteral("CwbChartRtl250.bpl"));
    QFile intact(module);
    ASSERT_TRUE(intact.open(QIODevice::ReadOnly));
    const QByteArray bytes = intact.readAll();
    intact.close();
    // A constructor relocated far away: the system loader jumps there.
    const QByteArray wild = WithWildConstructor(bytes);
    const struct {
        const char *Name;
        QByteArray Replacement;
        QString Reason;
    } cases[] = {
        {"Truncated", bytes.left(bytes.size() / 2),
         QStringLiteral("Cannot load the package CwbChartRtl250: its file changed since the IDE "
                        "read it: it is not a package module: ")},
        {"CrashesTheLoader", wild,
         QStringLiteral("Cannot load the package CwbChartRtl250: the system loader crashed "
                        "(SIGSEGV) reading it")},
    };
    InViewer([&](TTreeView *tree, TBitBtn *button) {
        TTreeNode *chart = FindNode(tree, QStringLiteral("CwbChartRtl250"));
        ASSERT_TRUE(chart);
        tree->SetSelected(chart);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Name);
            ASSERT_EQ(button->Caption(), u"&Load");
            button->click();
            ASSERT_TRUE(IsMapped(module));
            button->click();
            ASSERT_FALSE(IsMapped(module));
            // Written anew under the same name, as an installer or a build would.
            QFile::remove(module);
            QFile replaced(module);
            ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
            replaced.write(c.Replacement);
            replaced.close();

            const qsizetype before = Messages->Texts().size();
            button->click();
            ASSERT_EQ(Messages->Texts().size(), before + 1);
            EXPECT_TRUE(Messages->Texts().last().startsWith(c.Reason))
                << Messages->Texts().last().toStdString();
            EXPECT_EQ(button->Caption(), u"&Load");
            EXPECT_FALSE(IsMapped(module));

            // The intact file back: read and checked again, it loads.
            QFile::remove(module);
            QFile restored(module);
            ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
            restored.write(bytes);
        }
    });
}

} // namespace
