#include "ComponentPalette.hpp"

#include "PackageManager.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int GlyphSize = 24;

QToolBar *NewButtonBar()
{
    auto *bar = new QToolBar;
    bar->setObjectName(u"paletteButtons"_s);
    bar->setIconSize(QSize(GlyphSize, GlyphSize));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    bar->setFloatable(false);
    // The button that lists the components the bar has no room for.
    if (auto *more = bar->findChild<QToolButton *>(u"qt_toolbar_ext_button"_s))
        more->setAccessibleName(u"More components"_s);
    return bar;
}

// A tab shows '&' as a mnemonic mark; a page's name is shown as it is.
QString TabText(const QString &page)
{
    return QString(page).replace(u'&', u"&&"_s);
}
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
    QHash<QString, std::size_t> byName; // a thousand pages and more: no search per component
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        for (qsizetype c = 0; c < package.Components.size(); ++c) {
            const QString page = package.ComponentPages.value(c);
            auto it = byName.constFind(page);
            if (it == byName.cend()) {
                it = byName.insert(page, pages.size());
                pages.push_back({page, {}});
            }
            pages[*it].Items.push_back(
                {package.Components[c], package.Name(), package.File.FileName});
        }
    }
    return pages;
}

TComponentPalette::TComponentPalette(QWidget *parent)
    : QWidget(parent), FSearch(new QLineEdit), FSearchResult(new QLabel), FPageList(new QComboBox),
      FPageNames(new QStringListModel(this)), FTabs(new QTabBar), FPrevious(new QToolButton),
      FNext(new QToolButton), FButtons(NewButtonBar()), FButtonsRow(FButtons)
{
    setObjectName(u"componentPalette"_s);
    setAccessibleName(u"Component palette"_s);

    FTabs->setObjectName(u"paletteTabs"_s);
    FTabs->setAccessibleName(u"Palette pages"_s);
    FTabs->setDocumentMode(true);
    FTabs->setExpanding(false);
    FTabs->setDrawBase(false);
    FTabs->setElideMode(Qt::ElideNone);
    // The palette makes only the tabs that fit, so the bar never scrolls by itself; its width
    // is what is left beside the other controls, not the sum of its tabs.
    FTabs->setUsesScrollButtons(false);
    FTabs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FTabs->installEventFilter(this);
    connect(FTabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab >= 0) SetCurrentPage(FFirstTab + tab);
    });

    const auto arrow = [this](QToolButton *button, Qt::ArrowType type, const QString &name,
                              int step) {
        button->setObjectName(step < 0 ? u"previousPage"_s : u"nextPage"_s);
        button->setArrowType(type);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setAutoRaise(true);
        button->setAutoRepeat(true);
        // The tab bar's arrow keys do the same.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, step] { Step(step); });
    };
    arrow(FPrevious, Qt::LeftArrow, u"Previous page"_s, -1);
    arrow(FNext, Qt::RightArrow, u"Next page"_s, 1);

    FPageList->setObjectName(u"palettePageList"_s);
    FPageList->setAccessibleName(u"Palette page list"_s);
    FPageList->setToolTip(u"Go to a page of the palette"_s);
    FPageList->setModel(FPageNames);
    // Sized by a typical name, not by measuring every page's name.
    FPageList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FPageList->setMinimumContentsLength(18);
    FPageList->setMaxVisibleItems(20);
    if (auto *list = qobject_cast<QListView *>(FPageList->view())) list->setUniformItemSizes(true);
    connect(FPageList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) SetCurrentPage(index);
    });

    FSearch->setObjectName(u"paletteSearch"_s);
    FSearch->setAccessibleName(u"Search components"_s);
    FSearch->setPlaceholderText(u"Search components"_s);
    FSearch->setToolTip(u"Lists the components whose names hold the text, on every page"_s);
    FSearch->setClearButtonEnabled(true);
    // The field's own clear button, named as what it does.
    for (QToolButton *clear : FSearch->findChildren<QToolButton *>())
        clear->setAccessibleName(u"Clear the search"_s);
    // Room for the hint and the clear button, whatever the font.
    FSearch->setMinimumWidth(FSearch->fontMetrics().horizontalAdvance(FSearch->placeholderText()) +
                             3 * FSearch->fontMetrics().height());
    FSearch->installEventFilter(this);
    connect(FSearch, &QLineEdit::textChanged, this, [this] { Search(); });
    // Enter goes to the page of the first component found.
    connect(FSearch, &QLineEdit::returnPressed, this, [this] {
        if (!FFound.empty()) SetCurrentPage(FFound.front().Page);
    });

    FSearchResult->setObjectName(u"paletteSearchResult"_s);
    FSearchResult->setTextFormat(Qt::PlainText);
    FSearchResult->hide();

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    top->addWidget(FTabs, 1);
    top->addWidget(FPrevious);
    top->addWidget(FNext);
    top->addWidget(FPageList);
    top->addWidget(FSearch);
    top->addWidget(FSearchResult);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(FButtonsRow);
    FButtonsLayout = layout;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabOrder(FSearch, FPageList);
    setTabOrder(FPageList, FTabs);
    PlaceTabs();
}

TComponentPalette::~TComponentPalette() = default;

void TComponentPalette::SetPages(std::vector<TPalettePage> pages)
{
    if (pages == FPages) return;
    const QString current = FCurrent >= 0 ? FPages[std::size_t(FCurrent)].Name : QString();
    const bool currentSame = FCurrent >= 0 && std::size_t(FCurrent) < pages.size() &&
                             pages[std::size_t(FCurrent)] == FPages[std::size_t(FCurrent)];
    bool sameNames = pages.size() == FPages.size();
    for (std::size_t i = 0; sameNames && i < pages.size(); ++i)
        sameNames = pages[i].Name == FPages[i].Name;

    // Glyphs of packages that left the palette are read again if they come back: the file
    // may have changed in between.
    QSet<QString> files;
    for (const TPalettePage &page : pages)
        for (const TPaletteItem &item : page.Items)
            files.insert(item.FileName);
    for (auto it = FGlyphs.begin(); it != FGlyphs.end();)
        it = files.contains(it->first.section(u'\n', 0, 0)) ? std::next(it) : FGlyphs.erase(it);

    FPages = std::move(pages);
    FFound.clear();
    int index = -1;
    if (sameNames) {
        index = FCurrent;
    } else {
        for (std::size_t i = 0; index < 0 && i < FPages.size(); ++i)
            if (FPages[i].Name == current) index = int(i);
        if (index < 0 && !FPages.empty()) index = 0;
        FTabWidths.assign(FPages.size(), 0);
        QStringList names;
        names.reserve(qsizetype(FPages.size()));
        for (const TPalettePage &page : FPages)
            names.append(page.Name);
        const QSignalBlocker blocker(FPageList);
        FPageNames->setStringList(names);
    }
    const bool pageChanged = index != FCurrent || !sameNames || !currentSame;
    FCurrent = index;
    {
        const QSignalBlocker blocker(FPageList);
        FPageList->setCurrentIndex(FCurrent);
    }
    // The tabs' texts are the pages' names: with the same names the same tabs stay.
    PlaceTabs(!sameNames);
    if (!FSearch->text().trimmed().isEmpty())
        Search();
    else if (pageChanged)
        ShowPageButtons();
}

void TComponentPalette::Step(int step)
{
    if (FCurrent >= 0) SetCurrentPage(std::clamp(FCurrent + step, 0, int(FPages.size()) - 1));
}

void TComponentPalette::SetCurrentPage(int index)
{
    if (index < 0 || index >= int(FPages.size()))
        throw EArgumentOutOfRangeException(Format(
            u"There is no palette page %d; the palette has %d"_s, {index, int(FPages.size())}));
    const bool searching = !FSearch->text().isEmpty();
    if (index == FCurrent && !searching) return;
    FCurrent = index;
    {
        const QSignalBlocker blocker(FPageList);
        FPageList->setCurrentIndex(index);
    }
    PlaceTabs();
    if (searching) {
        // Ends the search, which would otherwise list its components instead of the page's.
        const QSignalBlocker blocker(FSearch);
        FSearch->clear();
        FFound.clear();
        FSearchResult->hide();
    }
    ShowPageButtons();
}

int TComponentPalette::TabWidth(int page)
{
    int &width = FTabWidths[std::size_t(page)];
    if (width == 0) {
        if (FTabPadding < 0 && FTabs->count() > 0)
            FTabPadding =
                std::max(0, FTabs->tabRect(0).width() - FTabs->fontMetrics().horizontalAdvance(
                                                            FPages[std::size_t(FFirstTab)].Name));
        width = FTabs->fontMetrics().horizontalAdvance(FPages[std::size_t(page)].Name) +
                std::max(FTabPadding, 0);
    }
    return width;
}

void TComponentPalette::PlaceTabs(bool anew)
{
    const int count = int(FPages.size());
    FPrevious->setEnabled(FCurrent > 0);
    FNext->setEnabled(FCurrent >= 0 && FCurrent < count - 1);
    const QSignalBlocker blocker(FTabs);
    const int before = FTabs->count();
    if (anew || FCurrent < 0)
        while (FTabs->count() > 0)
            FTabs->removeTab(FTabs->count() - 1);
    if (FCurrent < 0) {
        FFirstTab = 0;
    } else {
        // One tab first, where the tabs began: a tab's padding is measured on a tab of the
        // bar's own style and font.
        if (FTabs->count() == 0) {
            FFirstTab = std::clamp(FFirstTab, 0, FCurrent);
            FTabs->addTab(TabText(FPages[std::size_t(FFirstTab)].Name));
        }
        const int room = std::max(FTabs->width(), 1);
        // The current page and as many of its neighbours as fit, the tabs moving no further
        // than they must.
        int first = std::clamp(FFirstTab, 0, FCurrent);
        int used = 0;
        for (int page = first; page <= FCurrent; ++page)
            used += TabWidth(page);
        while (used > room && first < FCurrent)
            used -= TabWidth(first++);
        int last = FCurrent;
        while (last + 1 < count && used + TabWidth(last + 1) <= room)
            used += TabWidth(++last);
        while (first > 0 && used + TabWidth(first - 1) <= room)
            used += TabWidth(--first);

        // Tabs already there stay; only those that come or go are made or dropped.
        if (FFirstTab > last || FFirstTab + FTabs->count() - 1 < first) {
            while (FTabs->count() > 0)
                FTabs->removeTab(FTabs->count() - 1);
            FFirstTab = first;
        }
        for (; FFirstTab < first && FTabs->count() > 0; ++FFirstTab)
            FTabs->removeTab(0);
        FFirstTab = FTabs->count() == 0 ? first : FFirstTab;
        while (FFirstTab > first)
            FTabs->insertTab(0, TabText(FPages[std::size_t(--FFirstTab)].Name));
        while (FTabs->count() > last - first + 1)
            FTabs->removeTab(FTabs->count() - 1);
        while (FTabs->count() < last - first + 1)
            FTabs->addTab(TabText(FPages[std::size_t(first + FTabs->count())].Name));
        FTabs->setCurrentIndex(FCurrent - FFirstTab);
    }
    // Qt's tab bar keeps the accessible objects of its tabs by index: those of tabs that went
    // linger, nameless and invalid, in place of its hidden scroll buttons. Its accessible
    // object made again lists only what is there (a screen reader may have asked for it
    // before one is known to be listening, so this does not wait for one).
    if (FTabs->count() < before)
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(FTabs)));
}

void TComponentPalette::ShowPageButtons()
{
    std::vector<TFound> items;
    if (FCurrent >= 0) {
        const auto &page = FPages[std::size_t(FCurrent)].Items;
        for (std::size_t i = 0; i < std::min(page.size(), std::size_t(ButtonsMost)); ++i)
            items.push_back({FCurrent, &page[i]});
    }
    ShowButtons(items,
                FCurrent >= 0
                    ? Format(u"Components of the page %s"_s, {FPages[std::size_t(FCurrent)].Name})
                    : u"Components"_s,
                FCurrent);
}

void TComponentPalette::Search()
{
    const QString text = FSearch->text().trimmed();
    FFound.clear();
    if (text.isEmpty()) {
        FSearchResult->hide();
        ShowPageButtons();
        return;
    }
    int total = 0;
    for (std::size_t p = 0; p < FPages.size(); ++p)
        for (const TPaletteItem &item : FPages[p].Items)
            if (item.Component.contains(text, Qt::CaseInsensitive)) {
                if (total < ButtonsMost) FFound.push_back({int(p), &item});
                ++total;
            }
    FSearchResult->setText(
        total == 0   ? u"No component found"_s
        : total == 1 ? u"1 component found"_s
        : total <= ButtonsMost
            ? Format(u"%d components found"_s, {total})
            : Format(u"%d components found, the first %d shown"_s, {total, ButtonsMost}));
    FSearchResult->show();
    ShowButtons(FFound, Format(u"Components found for \"%s\""_s, {text}), -1);
}

void TComponentPalette::ShowButtons(const std::vector<TFound> &items, const QString &name,
                                    int restOf)
{
    // A new bar: one emptied of its actions would only delete their buttons later, and until
    // then they linger beside the new ones.
    QToolBar *bar = NewButtonBar();
    bar->setAccessibleName(name);
    const bool found = restOf < 0;
    for (const TFound &entry : items) {
        const TPaletteItem &item = *entry.Item;
        // A button the tool bar makes for an action of its own goes with it cheaply; one
        // added as a widget is taken out of the window's focus chain one by one.
        QAction *action = bar->addAction(Glyph(item), item.Component);
        action->setToolTip(Format(u"%s (%s)"_s, {item.Component, item.Package}));
        if (found) {
            const int page = entry.Page;
            connect(action, &QAction::triggered, this, [this, page] { SetCurrentPage(page); });
        }
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            button->setObjectName(u"paletteButton"_s);
            button->setAccessibleName(item.Component);
            button->setAccessibleDescription(
                found ? Format(u"from the package %s, on the page %s"_s,
                               {item.Package, FPages[std::size_t(entry.Page)].Name})
                      : Format(u"from the package %s"_s, {item.Package}));
            button->setAutoRaise(true);
        }
    }
    // The rest of a page of more components than a screen shows, listed once asked for.
    const int rest = restOf < 0 ? 0 : int(FPages[std::size_t(restOf)].Items.size()) - ButtonsMost;
    QToolButton *more = nullptr;
    if (rest > 0) {
        more = new QToolButton;
        more->setObjectName(u"paletteMore"_s);
        more->setText(Format(u"%d more"_s, {rest}));
        more->setAccessibleName(Format(u"%d more components"_s, {rest}));
        more->setToolTip(more->accessibleName());
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(more);
        menu->setObjectName(u"paletteMoreMenu"_s);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, restOf] {
            if (!menu->isEmpty() || std::size_t(restOf) >= FPages.size()) return;
            const auto &page = FPages[std::size_t(restOf)].Items;
            for (std::size_t i = ButtonsMost; i < page.size(); ++i)
                menu->addAction(Glyph(page[i]), page[i].Component)
                    ->setToolTip(Format(u"%s (%s)"_s, {page[i].Component, page[i].Package}));
            FResources.clear();
        });
        more->setMenu(menu);
    }
    FResources.clear();
    // Beside the bar, not at its end, where the bar's own overflow menu would hide it.
    QWidget *row = bar;
    if (more) {
        row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar, 1);
        layout->addWidget(more);
    }
    delete FButtonsLayout->replaceWidget(FButtonsRow, row);
    delete FButtonsRow;
    FButtons = bar;
    FButtonsRow = row;
    // Shown with the palette, or now if the palette is: a child added later is not shown by
    // itself.
    if (isVisible()) row->show();
}

bool TComponentPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FTabs) {
        // The tabs are a window onto the pages: the keys and the wheel go on past its ends.
        int step = 0;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        } else if (event->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            step = delta > 0 ? -1 : delta < 0 ? 1 : 0;
        } else if (event->type() == QEvent::Resize) {
            PlaceTabs();
        }
        if (step != 0) {
            Step(step);
            return true;
        }
    } else if (watched == FSearch && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
               !FSearch->text().isEmpty()) {
        FSearch->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TComponentPalette::changeEvent(QEvent *event)
{
    // Tabs measured in another font or style measure again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FTabPadding = -1;
        FTabWidths.assign(FPages.size(), 0);
        PlaceTabs();
    }
    QWidget::changeEvent(event);
}

QIcon TComponentPalette::Glyph(const TPaletteItem &item)
{
    const QString key = item.FileName + u'\n' + item.Component;
    if (const auto it = FGlyphs.find(key); it != FGlyphs.end()) return it->second;
    QIcon icon = GenericGlyph();
    // The module file is someone else's: anything unreadable just means no glyph of its own.
    // Read once per file while buttons are made, not once per component.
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
