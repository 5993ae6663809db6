// The IDE on real package modules, the product's among them. Unloaded from outside their code
// (through the package services and at shutdown) they are gone from the process and the IDE
// goes on working; loaded again, they register once more. Broken modules beside them are
// reported and listed by the product's viewer as not loaded.

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/IdeTest.hpp"
#include "support/ModalPlayer.hpp"

#include <vcl/Buttons.hpp>
#include <vcl/ComCtrls.hpp>
#include <vcl/Graphics.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString ProductName = QStringLiteral("QVRVorizevUzuvidXE102");
const QString ProductTitle = QStringLiteral("QVR Vorizev Uzuvid 1.0c for Hearth IDE");
const QString ProductMenuText = QStringLiteral("Vorizev Uzuvid");
const QString CwbDataTitle = QStringLiteral("Cobbleworth Data Access Components 2.4");

// One top-level node of the viewer's tree: its text, the colour its custom draw chose, and the
// lightness of the darkest pixel painted in its row (-1 when the row was out of sight or
// selected).
struct TViewerPackage {
    QString Text;
    QColor Color;
    int DarkestPainted = -1;
};

int DarkestLightness(const QImage &image, const QRect &rect)
{
    int darkest = 255;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, QColor(image.pixel(x, y)).lightness());
    return darkest;
}

class IdeOnRealModules : public IdeTest {
protected:
    void SetUp() override
    {
        CopyIntoFolder(
            {u"QVRVorizevUzuvidXE102", u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250"});
    }
    // A request of the IDE's own code through its package services, as no package makes it.
    void SetLoaded(const QString &name, bool loaded)
    {
        interface_cast<IOTAPackageServices>(BorlandIDEServices)
            ->GetPackage(Index(name))
            ->SetLoaded(loaded);
    }
    bool Loaded(const QString &name)
    {
        return interface_cast<IOTAPackageServices>(BorlandIDEServices)
            ->GetPackage(Index(name))
            ->GetLoaded();
    }

    // Opens the Help menu as a user does and returns the texts of its expert items.
    QStringList HelpItems()
    {
        TMainWindow &window = *Ide->MainWindow();
        Q_EMIT window.HelpMenu()->aboutToShow();
        QStringList texts;
        for (QAction *action : window.HelpMenu()->actions())
            if (window.WizardIdOf(action)) texts.append(action->text());
        return texts;
    }

    // Opens Help > About... and returns the titles of the entries the box showed.
    QStringList ShownAboutTitles()
    {
        QStringList titles;
        bool shown = false;
        const auto cancel = WhenModalShown([&](QWidget *box) {
            shown = true;
            for (const QLabel *label :
                 box->findChildren<QLabel *>(QStringLiteral("aboutEntryTitle")))
                titles.append(label->text());
        });
        Ide->MainWindow()->AboutItem()->trigger();
        *cancel = true;
        EXPECT_TRUE(shown) << "the About box did not open";
        return titles;
    }

    // Chooses "Vorizev Uzuvid" in the Help menu and returns the packages the viewer listed.
    std::vector<TViewerPackage> ShownViewerPackages()
    {
        HelpItems();
        QAction *item = Ide->MainWindow()->FindHelpItem(ProductMenuText);
        EXPECT_NE(item, nullptr);
        if (!item) return {};
        std::vector<TViewerPackage> packages;
        bool shown = false;
        const auto cancel = WhenModalShown([&](QWidget *viewer) {
            shown = true;
            auto *tree = viewer->findChild<TTreeView *>();
            if (!tree) return;
            const QImage painted = tree->viewport()->grab().toImage();
            for (TTreeNode *node = tree->Items()->GetFirstNode(); node;
                 node = node->getNextSibling()) {
                const QRect row = tree->visualRect(tree->IndexOf(node));
                const bool seen = !node->Selected() && tree->viewport()->rect().contains(row);
                packages.push_back({node->Text().toString(), tree->ItemTextColor(node),
                                    seen ? DarkestLightness(painted, row) : -1});
            }
        });
        item->trigger();
        *cancel = true;
        EXPECT_TRUE(shown) << "the viewer did not open";
        return packages;
    }

    // How often the case's About-box entry and Help item are there, when it has them.
    void ExpectRegistered(const QString &aboutTitle, const QString &menuText, int times)
    {
        if (!aboutTitle.isEmpty()) {
            EXPECT_EQ(ShownAboutTitles().count(aboutTitle), times) << aboutTitle.toStdString();
        }
        if (!menuText.isEmpty()) {
            EXPECT_EQ(HelpItems().count(menuText), times) << menuText.toStdString();
        }
    }

    void ExpectUnmapped(const QString &name)
    {
        EXPECT_FALSE(IsMapped(PathOf(name))) << name.toStdString();
        EXPECT_EQ(MappingsOf(PathOf(name)), QStringList()) << name.toStdString();
    }
};

struct TUnloadCase {
    const char *Label;
    // Unloaded in this order; the first is loaded again afterwards (with what it requires).
    QStringList Packages;
    QString AboutTitle; // the entry its expert or registration puts in the About box, if any
    QString MenuText;   // its expert's Help item, if any
    bool OpenViewerFirst = false;
};

class IdeUnloadsAModule : public IdeOnRealModules,
                          public ::testing::WithParamInterface<TUnloadCase> {};

TEST_P(IdeUnloadsAModule, AndGoesOnWorkingThenLoadsItAgain)
{
    const TUnloadCase &c = GetParam();
    Start();
    ASSERT_TRUE(Ide->Packages().Problems().empty()) << Ide->StartupReport().toStdString();
    for (const QString &name : c.Packages)
        if (!Loaded(name)) SetLoaded(name, true);
    for (const QString &name : c.Packages)
        ASSERT_TRUE(IsMapped(PathOf(name))) << name.toStdString();
    ExpectRegistered(c.AboutTitle, c.MenuText, 1);
    if (c.OpenViewerFirst) {
        const auto listed = ShownViewerPackages();
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                [](const TViewerPackage &p) { return p.Text == ProductName; }));
        ASSERT_TRUE(Loaded(ProductName));
    }

    for (const QString &name : c.Packages) {
        SetLoaded(name, false);
        EXPECT_FALSE(Loaded(name)) << name.toStdString();
    }
    for (const QString &name : c.Packages)
        ExpectUnmapped(name);
    EXPECT_TRUE(EventLoopDelivers());
    ExpectRegistered(c.AboutTitle, c.MenuText, 0);
    EXPECT_TRUE(Ide->MainWindow()->isVisible());

    SetLoaded(c.Packages.first(), true);
    for (const QString &name : c.Packages)
        EXPECT_TRUE(Loaded(name)) << name.toStdString();
    ExpectRegistered(c.AboutTitle, c.MenuText, 1);
    if (c.OpenViewerFirst) {
        EXPECT_FALSE(ShownViewerPackages().empty());
    }
    EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();

    Stop();
    for (const QString &name : c.Packages)
        ExpectUnmapped(name);
    EXPECT_TRUE(EventLoopDelivers());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, IdeUnloadsAModule,
    ::testing::Values(
        TUnloadCase{"Product", {ProductName}, ProductTitle, ProductMenuText, false},
        TUnloadCase{
            "ProductAfterItsViewerWasOpen", {ProductName}, ProductTitle, ProductMenuText, true},
        TUnloadCase{"DesignPackage", {QStringLiteral("CwbDataDcl250")}, CwbDataTitle, {}, false},
        TUnloadCase{"DesignPackageThenTheRunTimePackageItRequires",
                    {QStringLiteral("CwbDataDcl250"), QStringLiteral("CwbDataRtl250")},
                    CwbDataTitle,
                    {},
                    false},
        TUnloadCase{
            "RunTimePackageNothingRequires", {QStringLiteral("CwbChartRtl250")}, {}, {}, false}),
    [](const auto &info) { return std::string(info.param.Label); });

TEST_F(IdeOnRealModules, ShutdownUnmapsEveryModuleAfterTheViewerWasOpen)
{
    Start();
    EXPECT_FALSE(ShownViewerPackages().empty());
    Stop();
    for (const QString &name : {ProductName, QStringLiteral("CwbDataRtl250"),
                                QStringLiteral("CwbDataDcl250"), QStringLiteral("CwbChartRtl250")})
        ExpectUnmapped(name);
    EXPECT_TRUE(EventLoopDelivers());

    // A second IDE in the same process finds and registers everything afresh.
    Start();
    ExpectRegistered(ProductTitle, ProductMenuText, 1);
}

// The product's Insight window lays its graph out with libhearthgraphviz.so, which the product's
// code opens: nothing of it is there before, it stays once opened, and it keeps no module of the
// product mapped once the IDE unloads that.
TEST_F(IdeOnRealModules, TheProductGoesAfterItDrewAGraphAndTheGraphLibraryStays)
{
    const QString graphviz = BinDir() + QStringLiteral("/libhearthgraphviz.so");
    Start();
    ASSERT_FALSE(IsMapped(graphviz));
    HelpItems();
    QAction *item = Ide->MainWindow()->FindHelpItem(ProductMenuText);
    ASSERT_NE(item, nullptr);
    int drawnBoxes = 0;
    const auto cancel = WhenModalShown([&](QWidget *viewer) {
        auto *tree = viewer->findChild<TTreeView *>();
        ASSERT_TRUE(tree);
        TTreeNode *node = tree->Items()->GetFirstNode();
        while (node && node->Text() != QStringLiteral("CwbDataDcl250"))
            node = node->getNextSibling();
        ASSERT_NE(node, nullptr);
        tree->SetSelected(node);
        viewer->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
        QTest::keyClick(tree, Qt::Key_I, Qt::ControlModifier);
        auto *graph = viewer->findChild<QGraphicsView *>();
        ASSERT_TRUE(graph && graph->scene());
        for (QGraphicsItem *shown : graph->scene()->items())
            if (shown->type() == QGraphicsSimpleTextItem::Type && shown->parentItem())
                ++drawnBoxes; // a package's name in its box
    });
    item->trigger();
    *cancel = true;
    // CwbDataDcl250, CwbDataRtl250 and rtl250 at least.
    EXPECT_GE(drawnBoxes, 3);
    EXPECT_TRUE(IsMapped(graphviz));
    EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();

    SetLoaded(ProductName, false);
    ExpectUnmapped(ProductName);
    EXPECT_TRUE(IsMapped(graphviz));
    SetLoaded(ProductName, true);
    ExpectRegistered(ProductTitle, ProductMenuText, 1);
    Stop();
    ExpectUnmapped(ProductName);
}

// The viewer's Load button, played as a user plays it: select the package's node, click.
struct TViewerClick {
    QString Package;
    QString Caption; // the button's caption once the package is selected
    bool LoadedAfter;
    QString Message; // the error shown; empty for none
};

TEST_F(IdeOnRealModules, TheViewerUnloadsAnotherPackageButNotItsOwn)
{
    Start();
    HelpItems();
    QAction *item = Ide->MainWindow()->FindHelpItem(ProductMenuText);
    ASSERT_NE(item, nullptr);
    const std::vector<TViewerClick> clicks{
        {QStringLiteral("CwbDataDcl250"), QStringLiteral("&Unload"), false, {}},
        {ProductName, QStringLiteral("&Unload"), true,
         QStringLiteral("Cannot unload the package QVRVorizevUzuvidXE102 while its own code is "
                        "running: it made this request")},
        {QStringLiteral("CwbDataDcl250"), QStringLiteral("&Load"), true, {}},
    };
    QStringList seen;
    const auto cancel = WhenModalShown([&](QWidget *viewer) {
        auto *tree = viewer->findChild<TTreeView *>();
        auto *button = viewer->findChild<TBitBtn *>(QStringLiteral("btnLoad"));
        ASSERT_TRUE(tree && button);
        for (const TViewerClick &click : clicks) {
            TTreeNode *node = tree->Items()->GetFirstNode();
            while (node && node->Text() != click.Package)
                node = node->getNextSibling();
            ASSERT_NE(node, nullptr) << click.Package.toStdString();
            tree->SetSelected(node);
            EXPECT_EQ(button->Caption(), click.Caption) << click.Package.toStdString();
            const qsizetype shownBefore = Messages->Texts().size();
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(Loaded(click.Package), click.LoadedAfter) << click.Package.toStdString();
            EXPECT_EQ(Messages->Texts().mid(shownBefore),
                      click.Message.isEmpty() ? QStringList() : QStringList{click.Message});
            seen.append(click.Package);
        }
    });
    item->trigger();
    *cancel = true;
    EXPECT_EQ(seen.size(), qsizetype(clicks.size()));

    // Unloaded by the viewer and loaded again, the design package registered once more.
    EXPECT_EQ(ShownAboutTitles().count(CwbDataTitle), 1);
    // Asked from outside the product's code, the IDE lets the product go.
    SetLoaded(ProductName, false);
    ExpectUnmapped(ProductName);
    ExpectRegistered(ProductTitle, ProductMenuText, 0);
    EXPECT_TRUE(EventLoopDelivers());
}

TEST_F(IdeOnRealModules, BrokenModulesAreReportedOnceAndTheViewerListsThemAsNotLoaded)
{
    const std::vector<TBrokenModule> broken = WriteBrokenModules(Folder);
    Start();
    for (const TBrokenModule &module : broken) {
        QStringList reasons;
        for (const TPackageProblem &problem : Ide->Packages().Problems())
            if (problem.Package == module.Name) reasons.append(problem.Reason);
        ASSERT_EQ(reasons.size(), 1) << module.Name.toStdString();
        EXPECT_TRUE(reasons[0].startsWith(module.Reason)) << reasons[0].toStdString();
        EXPECT_FALSE(Loaded(module.Name)) << module.Name.toStdString();
        ExpectUnmapped(module.Name);
    }
    EXPECT_EQ(Ide->Packages().Problems().size(), broken.size())
        << Ide->StartupReport().toStdString();
    ExpectRegistered(ProductTitle, ProductMenuText, 1);

    const std::vector<TViewerPackage> listed = ShownViewerPackages();
    ASSERT_EQ(int(listed.size()), Ide->Packages().Count());
    const QPalette palette = Ide->MainWindow()->palette();
    const QColor grey = ColorToQColor(clGrayText, palette);
    const QColor text = ColorToQColor(clWindowText, palette);
    ASSERT_NE(grey, text);
    int paintedRows = 0;
    for (const TViewerPackage &package : listed) {
        const bool loaded = Loaded(package.Text);
        const bool isBroken =
            std::any_of(broken.begin(), broken.end(),
                        [&](const TBrokenModule &m) { return m.Name == package.Text; });
        if (isBroken) {
            EXPECT_FALSE(loaded) << package.Text.toStdString();
        }
        EXPECT_EQ(package.Color, loaded ? text : grey) << package.Text.toStdString();
        if (package.DarkestPainted < 0) continue;
        ++paintedRows;
        // Anti-aliased glyphs are never darker than their colour, and their cores reach it.
        if (loaded)
            EXPECT_LE(package.DarkestPainted, text.lightness() + 40) << package.Text.toStdString();
        else // the grey made readable on the base: darker than the palette's, still grey
            EXPECT_GE(package.DarkestPainted, text.lightness() + 80) << package.Text.toStdString();
    }
    EXPECT_GT(paintedRows, int(broken.size()));
    EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
}

} // namespace
