#pragma once

// The component palette under the main window's menus: one tab per page that the loaded
// packages' RegisterComponents calls named, one button per component, with the glyph its
// package carries (a bitmap resource named after the class) or a generic one.

#include <rtl/ModuleResources.hpp>

#include <QIcon>
#include <QMetaObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QTabWidget;
class QToolBar;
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

class TComponentPalette {
public:
    // Neither is owned; tabs is filled and emptied by the palette.
    TComponentPalette(QTabWidget *tabs, const TPackageManager &packages);
    ~TComponentPalette();
    TComponentPalette(const TComponentPalette &) = delete;
    TComponentPalette &operator=(const TComponentPalette &) = delete;

    // Shows what the packages registered now; the tabs are rebuilt only when that changed.
    // A page gets its buttons when it is first the current one.
    void Refresh();

    // The glyph of a component: the package's bitmap named after the class, with the colour
    // of its lower left pixel transparent, else the generic glyph.
    QIcon Glyph(const TPaletteItem &item);
    QIcon GenericGlyph();

private:
    static QToolBar *EmptyPage();
    void BuildPage(int index);

    QTabWidget *FTabs;                // Not owned.
    const TPackageManager &FPackages; // Not owned.
    std::vector<TPalettePage> FShown;
    std::vector<bool> FBuilt; // per tab: its buttons are made
    bool FRefreshing = false;
    QMetaObject::Connection FCurrentChanged;
    std::map<QString, QIcon> FGlyphs; // by module file and class, for the packages shown
    QIcon FGenericGlyph;
    // The resources of each module file, while a page is built.
    std::map<QString, std::optional<std::vector<TModuleResource>>> FResources;
};
