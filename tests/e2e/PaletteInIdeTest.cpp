// The component palette of the IDE's main window: what the loaded packages registered, with
// their glyphs, changing at once when the expert's viewer unloads or loads a package.

#include "ComponentPalette.hpp"
#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/IdeTest.hpp"
#include "support/ModalPlayer.hpp"
#include "support/TreeDump.hpp"

#include <vcl/Buttons.hpp>
#include <vcl/ComCtrls.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The palette as text: one line per page, its buttons' texts after a colon. Each page is
// chosen in the page list, as a user would: a page gets its buttons when it is shown.
QStringList PaletteText(TComponentPalette *palette)
{
    QStringList lines;
    const int current = palette->PageList()->currentIndex();
    for (int i = 0; i < palette->PageList()->count(); ++i) {
        palette->PageList()->setCurrentIndex(i);
        QStringList buttons;
        for (QToolButton *button :
             palette->Buttons()->findChildren<QToolButton *>(u"paletteButton"_s))
            buttons.append(button->text());
        lines.append(palette->PageList()->itemText(i) + u": "_s + buttons.join(u' '));
    }
    palette->PageList()->setCurrentIndex(current);
    return lines;
}

// The component's button on its page, that page shown.
QToolButton *PaletteButton(TComponentPalette *palette, const QString &component)
{
    for (int i = 0; i < palette->PageList()->count(); ++i) {
        palette->PageList()->setCurrentIndex(i);
        for (QToolButton *button :
             palette->Buttons()->findChildren<QToolButton *>(u"paletteButton"_s))
            if (button->text() == component) return button;
    }
    return nullptr;
}

QString StatusText(TMainWindow &window)
{
    // Joins the three labels in a fixed order, as in "Loaded: 6, Known: 6, Failed: 0".
    return QStringList{window.LoadedCount()->text(), window.KnownCount()->text(),
                       window.FailedCount()->text()}
        .join(u", "_s);
}

// There is no SetUp here: each test chooses its packages and calls Start itself before it uses
// Window().
class PaletteInIdeTest : public IdeTest {
protected:
    TMainWindow &Window() { return *Ide->MainWindow(); }

    // Opens the viewer through its menu command and runs act on its tree and load button while it
    // is shown. A failed ASSERT in here ends this helper or the handler, not the test that called
    // it.
    void InViewer(std::function<void(TTreeView *, TBitBtn *)> act)
    {
        // The menu is not really opened, so the signal that announces it is sent by hand before
        // the item is looked up.
        Q_EMIT Window().HelpMenu()->aboutToShow();
        QAction *item = Window().FindHelpItem(u"Vorizev Uzuvid"_s);
        ASSERT_NE(item, nullptr);
        bool shown = false;
        // Set up before the trigger, since the viewer is modal. The handler captures shown and act
        // by reference, so it must not run after this helper has returned.
        const auto cancel = WhenModalShown([&](QWidget *viewer) {
            shown = true;
            auto *tree = viewer->findChild<TTreeView *>(u"tvPackages"_s);
            auto *button = viewer->findChild<TBitBtn *>(u"btnLoad"_s);
            ASSERT_TRUE(tree && button);
            act(tree, button);
        });
        item->trigger();
        *cancel = true;
        // Without this check a viewer that never opened would pass unnoticed, because none of the
        // expectations in act would have run.
        EXPECT_TRUE(shown);
    }
};

TEST_F(PaletteInIdeTest, ShowsTheSamplesComponentsAndFollowsTheViewersLoadButton)
{
    CopyIntoFolder({u"QVRVorizevUzuvidXE102", u"CwbDataRtl250", u"CwbDataDcl250"});
    Start();
    // The whole list is compared, so this also demands that there is no other page and that the
    // buttons keep this order.
    const QStringList withData{u"Cwb Data: TCwbConnection TCwbQuery TCwbTable TCwbDataSource"_s};
    EXPECT_EQ(PaletteText(Window().Palette()), withData);
    QToolButton *query = PaletteButton(Window().Palette(), u"TCwbQuery"_s);
    ASSERT_NE(query, nullptr);
    // The tool tip names the package that registered the component, in parentheses.
    EXPECT_EQ(query->toolTip(), u"TCwbQuery (CwbDataDcl250)"_s);
    EXPECT_EQ(StatusText(Window()), u"Loaded: 6, Known: 6, Failed: 0"_s);

    InViewer([&](TTreeView *tree, TBitBtn *button) {
        // The load button acts on the selected node, so the selection has to come before the
        // click.
        tree->SetSelected(FindNode(tree, u"CwbDataDcl250"_s));
        // Unloads the package. The empty list expected next means that the page itself is gone; a
        // page that merely lost its buttons would still give "Cwb Data: ".
        button->click();
        // At once, while the viewer is still open.
        EXPECT_EQ(PaletteText(Window().Palette()), QStringList());
        // Only the loaded count drops, from 6 to 5: an unloaded package stays known and is not a
        // failed one.
        EXPECT_EQ(StatusText(Window()), u"Loaded: 5, Known: 6, Failed: 0"_s);
        // The same button now loads the package again, and the page must return with the same
        // buttons in the same order.
        button->click();
        EXPECT_EQ(PaletteText(Window().Palette()), withData);
        EXPECT_EQ(StatusText(Window()), u"Loaded: 6, Known: 6, Failed: 0"_s);
        // Neither click may have led to a message from the IDE.
        EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
    });
}

TEST_F(PaletteInIdeTest, TheGeneratedSuiteFillsItsPagesWithTheirGlyphs)
{
    Start({BinDir() + u"/packages"_s});
    const QStringList pages = [&] {
        QStringList names;
        for (int i = 0; i < Window().Palette()->PageList()->count(); ++i)
            names.append(Window().Palette()->PageList()->itemText(i));
        return names;
    }();
    for (const char16_t *page : {u"Cwb Standard", u"Cwb Additional", u"Cwb Data Access",
                                 u"Cwb Gauges", u"Cwb Internet", u"Cwb Editors"})
        EXPECT_EQ(pages.count(QString::fromUtf16(page)), 1) << pages.join(u", "_s).toStdString();
    // A package that cannot load puts nothing on the palette.
    EXPECT_EQ(PaletteButton(Window().Palette(), u"TCwbPdfExport"_s), nullptr);
    EXPECT_NE(PaletteButton(Window().Palette(), u"TCwbReport"_s), nullptr);

    // One page, many packages: the grids join the standard controls' Additional page.
    const QString additional =
        PaletteText(Window().Palette()).filter(u"Cwb Additional:"_s).value(0);
    EXPECT_TRUE(additional.contains(u"TCwbBevel"_s) && additional.contains(u"TCwbStringGrid"_s))
        << additional.toStdString();

    // A package's own glyph (transparent where its lower left pixel's colour is), else the
    // generic one.
    const QImage gauge = PaletteButton(Window().Palette(), u"TCwbGauge"_s)
                             ->icon()
                             .pixmap(24, 24)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage grid = PaletteButton(Window().Palette(), u"TCwbStringGrid"_s)
                            ->icon()
                            .pixmap(24, 24)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(gauge.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(gauge.pixel(0, 23)), 0);
    EXPECT_EQ(qAlpha(gauge.pixel(12, 12)), 255);
    EXPECT_NE(gauge, grid);
    const QImage generic = PaletteButton(Window().Palette(), u"TCwbDbGrid"_s)
                               ->icon()
                               .pixmap(24, 24)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(grid, generic);
}

} // namespace
