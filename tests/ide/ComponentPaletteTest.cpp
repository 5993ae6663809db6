// The component palette: over a thousand pages it makes only the tabs that fit and the shown
// page's buttons; its page list jumps to any page, its search finds components across pages,
// and in the IDE it follows the packages loaded and unloaded.

#include "ComponentPalette.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/AccessibleDump.hpp"
#include "support/IdeTest.hpp"

#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

std::string S(const QString &s)
{
    return s.toStdString();
}

// The texts of the buttons the palette shows, in order.
QStringList ButtonTexts(const TComponentPalette &palette)
{
    QStringList texts;
    for (QToolButton *button : palette.Buttons()->findChildren<QToolButton *>(u"paletteButton"_s))
        texts.append(button->text());
    return texts;
}

// The tabs' texts, in order.
QStringList TabTexts(const TComponentPalette &palette)
{
    QStringList texts;
    for (int i = 0; i < palette.Tabs()->count(); ++i)
        texts.append(palette.Tabs()->tabText(i));
    return texts;
}

QString PageName(int page)
{
    return Format(u"Page %d"_s, {page});
}

// pages pages named "Page <n>", each with perPage components "TPage<n>Item<k>" of a package
// "Pkg<n>" whose file does not exist (so each has the generic glyph).
std::vector<TPalettePage> ManyPages(int pages, int perPage)
{
    std::vector<TPalettePage> result;
    for (int p = 0; p < pages; ++p) {
        TPalettePage page{PageName(p), {}};
        for (int k = 0; k < perPage; ++k)
            page.Items.push_back({Format(u"TPage%dItem%d"_s, {p, k}), Format(u"Pkg%d"_s, {p}),
                                  Format(u"/nonexistent/Pkg%d.bpl"_s, {p})});
        result.push_back(page);
    }
    return result;
}

class ComponentPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Palette.resize(900, Palette.sizeHint().height());
        Palette.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Palette));
    }

    // Every tab shows its page, in page order, the current one current, and the last fits.
    void ExpectTabsShowTheCurrentPage()
    {
        const QTabBar *tabs = Palette.Tabs();
        ASSERT_GT(tabs->count(), 0);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_EQ(tabs->tabText(i), PageName(Palette.FirstTab() + i));
        EXPECT_EQ(Palette.FirstTab() + tabs->currentIndex(), Palette.CurrentPage());
        EXPECT_LE(tabs->tabRect(tabs->count() - 1).right(), tabs->width());
    }

    TComponentPalette Palette;
};

TEST_F(ComponentPaletteTest, AThousandPagesMakeOnlyTheTabsThatFitAndOnePagesButtons)
{
    Palette.SetPages(ManyPages(1500, 5));
    EXPECT_EQ(Palette.CurrentPage(), 0);
    EXPECT_EQ(ButtonTexts(Palette),
              (QStringList{u"TPage0Item0"_s, u"TPage0Item1"_s, u"TPage0Item2"_s, u"TPage0Item3"_s,
                           u"TPage0Item4"_s}));
    // At 900 pixels, beside the page list and the search field, a handful of tabs.
    EXPECT_GE(Palette.Tabs()->count(), 2);
    EXPECT_LE(Palette.Tabs()->count(), 15);
    EXPECT_EQ(Palette.FirstTab(), 0);
    ExpectTabsShowTheCurrentPage();
    // One bar of buttons, however many pages were shown before.
    Palette.SetCurrentPage(1);
    Palette.SetCurrentPage(2);
    EXPECT_EQ(Palette.findChildren<QToolButton *>(u"paletteButton"_s).size(), 5);

    // Wider, more tabs; narrower, fewer, the current page always among them.
    const int before = Palette.Tabs()->count();
    Palette.resize(1600, Palette.height());
    QCoreApplication::processEvents();
    EXPECT_GT(Palette.Tabs()->count(), before);
    ExpectTabsShowTheCurrentPage();
    Palette.resize(500, Palette.height());
    QCoreApplication::processEvents();
    EXPECT_LT(Palette.Tabs()->count(), before);
    ExpectTabsShowTheCurrentPage();
}

TEST_F(ComponentPaletteTest, APageOfThousandsMakesItsFirstButtonsAndListsTheRestWhenAsked)
{
    Palette.SetPages(ManyPages(3, 1200));
    const QStringList buttons = ButtonTexts(Palette);
    ASSERT_EQ(buttons.size(), TComponentPalette::ButtonsMost);
    EXPECT_EQ(buttons.constFirst(), u"TPage0Item0"_s);
    EXPECT_EQ(buttons.constLast(), Format(u"TPage0Item%d"_s, {TComponentPalette::ButtonsMost - 1}));
    auto *more = Palette.findChild<QToolButton *>(u"paletteMore"_s);
    ASSERT_NE(more, nullptr);
    // Beside the bar, where its overflow menu cannot hide it.
    EXPECT_TRUE(more->isVisible());
    EXPECT_FALSE(Palette.Buttons()->isAncestorOf(more));
    const int rest = 1200 - TComponentPalette::ButtonsMost;
    EXPECT_EQ(more->accessibleName(), Format(u"%d more components"_s, {rest}));
    ASSERT_NE(more->menu(), nullptr);
    EXPECT_TRUE(more->menu()->isEmpty());
    Q_EMIT more->menu()->aboutToShow();
    const QList<QAction *> listed = more->menu()->actions();
    ASSERT_EQ(listed.size(), rest);
    EXPECT_EQ(listed.constFirst()->text(),
              Format(u"TPage0Item%d"_s, {TComponentPalette::ButtonsMost}));
    EXPECT_EQ(listed.constLast()->text(), u"TPage0Item1199"_s);
    EXPECT_EQ(listed.constLast()->toolTip(), u"TPage0Item1199 (Pkg0)"_s);
    // Opened again, the same list.
    Q_EMIT more->menu()->aboutToShow();
    EXPECT_EQ(more->menu()->actions().size(), rest);

    // A page that fits has no such button.
    Palette.SetPages(ManyPages(3, TComponentPalette::ButtonsMost));
    EXPECT_EQ(ButtonTexts(Palette).size(), TComponentPalette::ButtonsMost);
    EXPECT_EQ(Palette.findChild<QToolButton *>(u"paletteMore"_s), nullptr);
}

TEST_F(ComponentPaletteTest, ThePageListListsEveryPageAndChoosingOneShowsIt)
{
    Palette.SetPages(ManyPages(1500, 3));
    QComboBox *list = Palette.PageList();
    ASSERT_EQ(list->count(), 1500);
    for (int i = 0; i < list->count(); i += 137)
        EXPECT_EQ(list->itemText(i), PageName(i));
    EXPECT_EQ(list->itemText(1499), PageName(1499));

    list->setCurrentIndex(1200);
    EXPECT_EQ(Palette.CurrentPage(), 1200);
    EXPECT_EQ(ButtonTexts(Palette),
              (QStringList{u"TPage1200Item0"_s, u"TPage1200Item1"_s, u"TPage1200Item2"_s}));
    ExpectTabsShowTheCurrentPage();

    // From the keyboard: the list's End and Home.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(Palette.CurrentPage(), 1499);
    ExpectTabsShowTheCurrentPage();
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(Palette.CurrentPage(), 0);
    EXPECT_EQ(Palette.FirstTab(), 0);

    // A tab chosen in the bar is the list's page too.
    Palette.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Palette.CurrentPage(), 1);
    EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(ComponentPaletteTest, TheTabsArrowKeysAndButtonsGoOnPastTheTabsMade)
{
    Palette.SetPages(ManyPages(1500, 2));
    const int made = Palette.Tabs()->count();
    Palette.Tabs()->setFocus();
    for (int i = 0; i < 3 * made; ++i)
        QTest::keyClick(Palette.Tabs(), Qt::Key_Right);
    EXPECT_EQ(Palette.CurrentPage(), 3 * made);
    EXPECT_GT(Palette.FirstTab(), 0);
    ExpectTabsShowTheCurrentPage();
    QTest::keyClick(Palette.Tabs(), Qt::Key_Left);
    EXPECT_EQ(Palette.CurrentPage(), 3 * made - 1);
    ExpectTabsShowTheCurrentPage();

    auto *previous = Palette.findChild<QToolButton *>(u"previousPage"_s);
    auto *next = Palette.findChild<QToolButton *>(u"nextPage"_s);
    ASSERT_TRUE(previous && next);
    next->click();
    EXPECT_EQ(Palette.CurrentPage(), 3 * made);
    Palette.PageList()->setCurrentIndex(1499);
    EXPECT_FALSE(next->isEnabled());
    QTest::keyClick(Palette.Tabs(), Qt::Key_Right);
    EXPECT_EQ(Palette.CurrentPage(), 1499);
    ExpectTabsShowTheCurrentPage();
    Palette.PageList()->setCurrentIndex(0);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
}

TEST_F(ComponentPaletteTest, SearchListsTheMatchingComponentsOfEveryPage)
{
    std::vector<TPalettePage> pages = ManyPages(1500, 3);
    pages[700].Items.push_back({u"TNeedleGrid"_s, u"NeedleDcl250"_s, u"/nonexistent/N.bpl"_s});
    pages[1400].Items.push_back({u"TNeedleChart"_s, u"NeedleDcl250"_s, u"/nonexistent/N.bpl"_s});
    Palette.SetPages(pages);
    QLineEdit *search = Palette.SearchField();
    search->setFocus();
    QTest::keyClicks(search, u"needle"_s);
    EXPECT_EQ(ButtonTexts(Palette), (QStringList{u"TNeedleGrid"_s, u"TNeedleChart"_s}));
    EXPECT_EQ(Palette.SearchResult()->text(), u"2 components found"_s);
    EXPECT_TRUE(Palette.SearchResult()->isVisible());
    auto *found = Palette.Buttons()->findChild<QToolButton *>(u"paletteButton"_s);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->accessibleDescription(),
              u"from the package NeedleDcl250, on the page Page 700"_s);
    // The page shown stays, for when the search ends.
    EXPECT_EQ(Palette.CurrentPage(), 0);

    // Escape ends it: the current page's buttons again.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_FALSE(Palette.SearchResult()->isVisible());
    EXPECT_EQ(ButtonTexts(Palette),
              (QStringList{u"TPage0Item0"_s, u"TPage0Item1"_s, u"TPage0Item2"_s}));

    // A component found goes to its page, with Enter for the first or a click.
    QTest::keyClicks(search, u"NEEDLEC"_s);
    EXPECT_EQ(ButtonTexts(Palette), QStringList{u"TNeedleChart"_s});
    EXPECT_EQ(Palette.SearchResult()->text(), u"1 component found"_s);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(Palette.CurrentPage(), 1400);
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(ButtonTexts(Palette).contains(u"TNeedleChart"_s));
    ExpectTabsShowTheCurrentPage();
    QTest::keyClicks(search, u"grid"_s);
    Palette.Buttons()->findChild<QToolButton *>(u"paletteButton"_s)->click();
    EXPECT_EQ(Palette.CurrentPage(), 700);
    EXPECT_EQ(Palette.PageList()->currentIndex(), 700);

    // Thousands of matches: the first few are made.
    QTest::keyClicks(search, u"item"_s);
    EXPECT_EQ(ButtonTexts(Palette).size(), TComponentPalette::ButtonsMost);
    EXPECT_EQ(ButtonTexts(Palette).constFirst(), u"TPage0Item0"_s);
    EXPECT_EQ(Palette.SearchResult()->text(), Format(u"4500 components found, the first %d shown"_s,
                                                     {TComponentPalette::ButtonsMost}));
    search->clear();
    QTest::keyClicks(search, u"nothing like it"_s);
    EXPECT_EQ(ButtonTexts(Palette), QStringList());
    EXPECT_EQ(Palette.SearchResult()->text(), u"No component found"_s);
}

TEST_F(ComponentPaletteTest, NewContentsKeepTheCurrentPageByName)
{
    Palette.SetPages(ManyPages(40, 2));
    Palette.SetCurrentPage(30);
    QToolBar *bar = Palette.Buttons();
    // The same pages again: nothing is made again.
    Palette.SetPages(ManyPages(40, 2));
    EXPECT_EQ(Palette.Buttons(), bar);

    // A page comes before it: the current page is still Page 30, one further on.
    std::vector<TPalettePage> pages = ManyPages(40, 2);
    pages.insert(pages.begin() + 5, TPalettePage{u"Inserted & Co"_s, {{u"TNew"_s, u"P"_s, {}}}});
    Palette.SetPages(pages);
    EXPECT_EQ(Palette.CurrentPage(), 31);
    EXPECT_EQ(Palette.PageList()->currentText(), PageName(30));
    EXPECT_EQ(ButtonTexts(Palette), (QStringList{u"TPage30Item0"_s, u"TPage30Item1"_s}));
    EXPECT_EQ(Palette.PageList()->itemText(5), u"Inserted & Co"_s);
    // A page's '&' is shown, not taken for a mnemonic.
    Palette.SetCurrentPage(5);
    EXPECT_EQ(TabTexts(Palette).value(Palette.Tabs()->currentIndex()), u"Inserted && Co"_s);
    EXPECT_EQ(ButtonTexts(Palette), QStringList{u"TNew"_s});

    // Its components change: its buttons are made again.
    pages[5].Items.push_back({u"TNewer"_s, u"P"_s, {}});
    Palette.SetPages(pages);
    EXPECT_EQ(ButtonTexts(Palette), (QStringList{u"TNew"_s, u"TNewer"_s}));

    // It goes: the first page; no page at all: nothing.
    pages.erase(pages.begin() + 5);
    Palette.SetPages(pages);
    EXPECT_EQ(Palette.CurrentPage(), 0);
    EXPECT_EQ(ButtonTexts(Palette), (QStringList{u"TPage0Item0"_s, u"TPage0Item1"_s}));
    Palette.SetPages({});
    EXPECT_EQ(Palette.CurrentPage(), -1);
    EXPECT_EQ(Palette.Tabs()->count(), 0);
    EXPECT_EQ(Palette.PageList()->count(), 0);
    EXPECT_EQ(ButtonTexts(Palette), QStringList());
    EXPECT_THROW(Palette.SetCurrentPage(0), EArgumentOutOfRangeException);
    QTest::keyClick(Palette.Tabs(), Qt::Key_Right);
    EXPECT_EQ(Palette.CurrentPage(), -1);
}

TEST_F(ComponentPaletteTest, IsReachedFromTheKeyboardWithEveryControlNamed)
{
    Palette.SetPages(ManyPages(300, 3));
    EXPECT_EQ(S(AccessibilityProblems(&Palette)), "");
    EXPECT_EQ(Palette.SearchField()->accessibleName(), u"Search components"_s);
    EXPECT_EQ(Palette.PageList()->accessibleName(), u"Palette page list"_s);
    EXPECT_EQ(Palette.Tabs()->accessibleName(), u"Palette pages"_s);
    EXPECT_EQ(Palette.Buttons()->accessibleName(), u"Components of the page Page 0"_s);
    QTest::keyClicks(Palette.SearchField(), u"Page1Item"_s);
    EXPECT_EQ(Palette.Buttons()->accessibleName(), u"Components found for \"Page1Item\""_s);
    EXPECT_EQ(S(AccessibilityProblems(&Palette)), "");

    // Tab goes from the search field to the page list to the tabs.
    Palette.activateWindow();
    Palette.SearchField()->setFocus();
    ASSERT_TRUE(Palette.SearchField()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Palette.PageList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Palette.Tabs());

    // Narrower, fewer tabs, and the accessible tab list no longer lists those that went.
    const int before = Palette.Tabs()->count();
    Palette.resize(400, Palette.height());
    QCoreApplication::processEvents();
    ASSERT_LT(Palette.Tabs()->count(), before);
    EXPECT_EQ(S(AccessibilityProblems(&Palette)), "");
    QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(Palette.Tabs());
    QStringList named;
    for (int i = 0; i < tabs->childCount(); ++i)
        if (tabs->child(i)->role() == QAccessible::PageTab)
            named.append(tabs->child(i)->text(QAccessible::Name));
    EXPECT_EQ(named, TabTexts(Palette));
}

// In the IDE: packages loaded and unloaded after the start change the pages at once.
class PaletteInTheIde : public IdeTest {
protected:
    void SetUp() override
    {
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"TraceDcl250"});
        Start();
    }

    TComponentPalette &Palette() { return *Ide->MainWindow()->Palette(); }
    QStringList PageList()
    {
        QStringList pages;
        for (int i = 0; i < Palette().PageList()->count(); ++i)
            pages.append(Palette().PageList()->itemText(i));
        return pages;
    }
};

TEST_F(PaletteInTheIde, FollowsPackagesLoadedAndUnloadedLater)
{
    ASSERT_EQ(PageList(), (QStringList{u"Cwb Data"_s, u"Trace"_s}));
    // Its buttons made before the window was shown are shown with it.
    ASSERT_TRUE(Ide->MainWindow()->isVisible());
    EXPECT_TRUE(Palette().Buttons()->isVisible());
    EXPECT_TRUE(Palette().Tabs()->isVisible());
    EXPECT_EQ(TabTexts(Palette()), (QStringList{u"Cwb Data"_s, u"Trace"_s}));
    Palette().PageList()->setCurrentIndex(1);
    EXPECT_EQ(ButtonTexts(Palette()), (QStringList{u"TTraceGauge"_s, u"TTraceMeter"_s}));
    EXPECT_TRUE(Palette().Buttons()->isVisible());

    // The other page goes and comes back; Trace stays the page shown.
    Packages().SetLoaded(Index(u"CwbDataDcl250"_s), false);
    EXPECT_EQ(PageList(), QStringList{u"Trace"_s});
    EXPECT_EQ(TabTexts(Palette()), QStringList{u"Trace"_s});
    EXPECT_EQ(Palette().PageList()->currentText(), u"Trace"_s);
    EXPECT_EQ(ButtonTexts(Palette()), (QStringList{u"TTraceGauge"_s, u"TTraceMeter"_s}));
    Packages().SetLoaded(Index(u"CwbDataDcl250"_s), true);
    EXPECT_EQ(PageList(), (QStringList{u"Cwb Data"_s, u"Trace"_s}));
    EXPECT_EQ(Palette().Tabs()->tabText(Palette().Tabs()->currentIndex()), u"Trace"_s);

    // Found by the search while its package is loaded, not after.
    QTest::keyClicks(Palette().SearchField(), u"query"_s);
    EXPECT_EQ(ButtonTexts(Palette()), QStringList{u"TCwbQuery"_s});
    Packages().SetLoaded(Index(u"CwbDataDcl250"_s), false);
    EXPECT_EQ(ButtonTexts(Palette()), QStringList());
    EXPECT_EQ(Palette().SearchResult()->text(), u"No component found"_s);
    Palette().SearchField()->clear();

    // The page shown goes: the first page left is shown.
    Packages().SetLoaded(Index(u"CwbDataDcl250"_s), true);
    Packages().SetLoaded(Index(u"TraceDcl250"_s), false);
    EXPECT_EQ(PageList(), QStringList{u"Cwb Data"_s});
    EXPECT_EQ(ButtonTexts(Palette()), (QStringList{u"TCwbConnection"_s, u"TCwbQuery"_s,
                                                   u"TCwbTable"_s, u"TCwbDataSource"_s}));
}

} // namespace
