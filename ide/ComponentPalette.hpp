#pragma once

// The component palette under the main window's menus: the pages that the loaded packages'
// RegisterComponents calls named, one button per component with the glyph its package carries
// (a bitmap resource named after the class) or a generic one. An installation can name more
// than a thousand pages, so the palette makes only what is shown: the tabs of the pages around
// the current one that fit, and the buttons of the current page. A list of every page jumps to
// any of them, and a search field lists the components whose names hold what is typed, across
// the pages.

#include <rtl/ModuleResources.hpp>

#include <QIcon>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QStringListModel;
class QTabBar;
class QToolBar;
class QToolButton;
class TPackageManager;

struct TPaletteItem {
    QString Component;
    QString Package;
    QString FileName; // the package's module, where its glyph is
};

struct TPalettePage {
    QString Name;
    std::vector<TPaletteItem> Items;
};

// The pages in the order they were first named (packages in index order, each in the order
// it registered), each page's components in the same order.
std::vector<TPalettePage> PaletteContents(const TPackageManager &packages);

bool operator==(const TPaletteItem &a, const TPaletteItem &b);
bool operator==(const TPalettePage &a, const TPalettePage &b);

class TComponentPalette final : public QWidget {
    Q_OBJECT

public:
    explicit TComponentPalette(QWidget *parent = nullptr);
    ~TComponentPalette() override;

    // Shows these pages; the current page stays current while a page of its name is there.
    // Nothing is made again when nothing changed.
    void SetPages(std::vector<TPalettePage> pages);
    const std::vector<TPalettePage> &Pages() const { return FPages; }

    // The page shown (an index into Pages()); -1 when there are none. Showing a page ends a
    // search; an index outside Pages() raises EArgumentOutOfRangeException.
    int CurrentPage() const { return FCurrent; }
    void SetCurrentPage(int index);

    // The buttons show the current page's components, or those the search found, in page
    // order: at most ButtonsMost. The rest of a page is listed by a last button's menu.
    static constexpr int ButtonsMost = 50;

    QLineEdit *SearchField() const { return FSearch; }
    QLabel *SearchResult() const { return FSearchResult; }
    QComboBox *PageList() const { return FPageList; }
    QTabBar *Tabs() const { return FTabs; }
    // The first page that has a tab; the tabs are the pages from it on.
    int FirstTab() const { return FFirstTab; }
    QToolBar *Buttons() const { return FButtons; }

    // The glyph of a component: the package's bitmap named after the class, with the colour
    // of its lower left pixel transparent, else the generic glyph.
    QIcon Glyph(const TPaletteItem &item);
    QIcon GenericGlyph();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct TFound {
        int Page;
        const TPaletteItem *Item;
    };

    void Step(int step); // to the page step pages on, if there is one
    void Search();
    void ShowPageButtons();
    // restOf: the page whose components past ButtonsMost a menu lists; -1 for found ones.
    void ShowButtons(const std::vector<TFound> &items, const QString &name, int restOf);
    // The tabs of the current page and its neighbours that fit; anew: the pages changed.
    void PlaceTabs(bool anew = false);
    int TabWidth(int page);

    QLineEdit *FSearch;                // Not owned: a child.
    QLabel *FSearchResult;             // Not owned: a child.
    QComboBox *FPageList;              // Not owned: a child.
    QStringListModel *FPageNames;      // Not owned: a child.
    QTabBar *FTabs;                    // Not owned: a child.
    QToolButton *FPrevious;            // Not owned: a child.
    QToolButton *FNext;                // Not owned: a child.
    QToolBar *FButtons;                // Not owned: a child, made again for each page shown.
    QWidget *FButtonsRow;              // Not owned: FButtons, or FButtons and a "more" button.
    QLayout *FButtonsLayout = nullptr; // Not owned: the palette's layout.

    std::vector<TPalettePage> FPages;
    int FCurrent = -1;
    int FFirstTab = 0;
    std::vector<int> FTabWidths;      // per page, measured when first needed; 0: not yet
    int FTabPadding = -1;             // a tab's width beyond its text's; -1: not yet measured
    std::vector<TFound> FFound;       // the search's matches shown
    std::map<QString, QIcon> FGlyphs; // by module file and class, for the packages shown
    QIcon FGenericGlyph;
    // The resources of each module file, while buttons are made.
    std::map<QString, std::optional<std::vector<TModuleResource>>> FResources;
};
