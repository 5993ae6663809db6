#include "ComponentPalette.hpp"

#include "PackageManager.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int GlyphSize = 24;
} // namespace

bool operator==(const TPaletteItem &a, const TPaletteItem &b)
{
    return a.Component == b.Component && a.Package == b.Package && a.FileName == b.FileName;
}

bool operator==(const TPalettePage &a, const TPalettePage &b)
{
    return a.Name == b.Name && a.Items == b.Items;
}

std::vector<TPalettePage> PaletteContents(const TPackageManager &packages)
{
    std::vector<TPalettePage> pages;
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        for (qsizetype c = 0; c < package.Components.size(); ++c) {
            const QString page = package.ComponentPages.value(c);
            auto it = std::find_if(pages.begin(), pages.end(),
                                   [&](const TPalettePage &p) { return p.Name == page; });
            if (it == pages.end()) it = pages.insert(pages.end(), TPalettePage{page, {}});
            it->Items.push_back({package.Components[c], package.Name(), package.File.FileName});
        }
    }
    return pages;
}

TComponentPalette::TComponentPalette(QTabWidget *tabs, const TPackageManager &packages)
    : FTabs(tabs), FPackages(packages)
{
    // A page's buttons are made when the page is first shown: thousands of components on
    // pages nobody opens would cost the start of the IDE and every load and unload.
    FCurrentChanged = QObject::connect(FTabs, &QTabWidget::currentChanged, FTabs, [this] {
        if (!FRefreshing) BuildPage(FTabs->currentIndex());
    });
}

TComponentPalette::~TComponentPalette()
{
    QObject::disconnect(FCurrentChanged);
}

void TComponentPalette::Refresh()
{
    std::vector<TPalettePage> pages = PaletteContents(FPackages);
    if (pages == FShown && FTabs->count() == int(pages.size())) return;
    const QString current =
        FTabs->currentIndex() >= 0 ? FTabs->tabText(FTabs->currentIndex()) : QString();
    // Glyphs of packages that left the palette are read again if they come back: the file
    // may have changed in between.
    std::map<QString, QIcon> kept;
    for (const TPalettePage &page : pages)
        for (const TPaletteItem &item : page.Items)
            if (const auto it = FGlyphs.find(item.FileName + u'\n' + item.Component);
                it != FGlyphs.end())
                kept.insert(*it);
    FGlyphs = std::move(kept);

    // With the same pages in the same order only the pages that changed are made again: a
    // package loaded or unloaded touches a few of them.
    bool samePages = FTabs->count() == int(pages.size()) && FShown.size() == pages.size();
    for (std::size_t i = 0; samePages && i < pages.size(); ++i)
        samePages = pages[i].Name == FShown[i].Name;
    FRefreshing = true;
    FTabs->setUpdatesEnabled(false);
    if (samePages) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i] == FShown[i]) continue;
            const bool wasCurrent = FTabs->currentIndex() == int(i);
            QWidget *old = FTabs->widget(int(i));
            FTabs->removeTab(int(i));
            delete old;
            FTabs->insertTab(int(i), EmptyPage(), pages[i].Name);
            FBuilt[i] = false;
            if (wasCurrent) FTabs->setCurrentIndex(int(i));
        }
    } else {
        while (FTabs->count() > 0) {
            QWidget *page = FTabs->widget(0);
            FTabs->removeTab(0);
            delete page;
        }
        FBuilt.assign(pages.size(), false);
        for (const TPalettePage &page : pages) {
            QWidget *bar = EmptyPage();
            FTabs->addTab(bar, page.Name);
            if (page.Name == current) FTabs->setCurrentWidget(bar);
        }
    }
    FShown = std::move(pages);
    FRefreshing = false;
    BuildPage(FTabs->currentIndex());
    FTabs->setUpdatesEnabled(true);
}

QToolBar *TComponentPalette::EmptyPage()
{
    auto *bar = new QToolBar;
    bar->setObjectName(u"palettePage"_s);
    bar->setIconSize(QSize(GlyphSize, GlyphSize));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    bar->setFloatable(false);
    return bar;
}

void TComponentPalette::BuildPage(int index)
{
    if (index < 0 || std::size_t(index) >= FShown.size() || FBuilt[std::size_t(index)]) return;
    auto *bar = qobject_cast<QToolBar *>(FTabs->widget(index));
    if (!bar) return;
    for (const TPaletteItem &item : FShown[std::size_t(index)].Items) {
        // A button the tool bar makes for an action of its own goes with it cheaply; one
        // added as a widget is taken out of the window's focus chain one by one, which at
        // thousands of buttons costs seconds.
        QAction *action = bar->addAction(Glyph(item), item.Component);
        action->setToolTip(Format(u"%s (%s)"_s, {item.Component, item.Package}));
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            button->setObjectName(u"paletteButton"_s);
            button->setAccessibleName(item.Component);
            button->setAccessibleDescription(Format(u"from the package %s"_s, {item.Package}));
            button->setAutoRaise(true);
        }
    }
    FBuilt[std::size_t(index)] = true;
    FResources.clear();
}

QIcon TComponentPalette::Glyph(const TPaletteItem &item)
{
    const QString key = item.FileName + u'\n' + item.Component;
    if (const auto it = FGlyphs.find(key); it != FGlyphs.end()) return it->second;
    QIcon icon = GenericGlyph();
    // The module file is someone else's: anything unreadable just means no glyph of its own.
    // Read once per file while the palette is rebuilt, not once per component.
    auto cached = FResources.find(item.FileName);
    if (cached == FResources.end()) {
        QString error;
        cached =
            FResources.emplace(item.FileName, ReadModuleResources(item.FileName, &error)).first;
    }
    if (const auto &resources = cached->second) {
        if (const TModuleResource *bitmap =
                FindResource(*resources, TResourceType::Bitmap, item.Component)) {
            QImage image;
            if (image.loadFromData(bitmap->Data, "BMP") && !image.isNull()) {
                image = image.convertToFormat(QImage::Format_ARGB32);
                const QRgb transparent = image.pixel(0, image.height() - 1);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (image.pixel(x, y) == transparent) image.setPixel(x, y, 0);
                icon = QIcon(QPixmap::fromImage(image.scaled(
                    GlyphSize, GlyphSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            }
        }
    }
    FGlyphs.emplace(key, icon);
    return icon;
}

QIcon TComponentPalette::GenericGlyph()
{
    if (!FGenericGlyph.isNull()) return FGenericGlyph;
    {
        QPixmap pixmap(GlyphSize, GlyphSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(80, 80, 80), 1.5));
        painter.setBrush(QColor(200, 200, 210));
        painter.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 2, 2);
        painter.setBrush(QColor(120, 140, 190));
        painter.drawRect(QRectF(7.5, 9.5, 9, 5));
        painter.end();
        FGenericGlyph = QIcon(pixmap);
    }
    return FGenericGlyph;
}
