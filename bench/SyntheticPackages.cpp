/*
 * Generates package descriptions from the package index alone by modular arithmetic, with no
 * random source, so a given count yields the same set on each run. StemOf picks the words,
 * PackageName turns them into a name, and SyntheticPackages first builds all the names and then
 * fills in each package, since packages refer to one another by name. ViewerNodeCount works out
 * from the finished packages how many tree nodes they imply, which the tree benchmarks compare
 * with what was really built.
 */
#include "SyntheticPackages.hpp"

#include <rtl/SysUtils.hpp>

#include <array>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// Invented vendors, product areas and series: 25 x 20 x 40 = 20,000 distinct package stems.
constexpr std::array Vendors{u"Cwb", u"Abx", u"Brl", u"Dmo", u"Eqt", u"Fnx", u"Glw", u"Hrt", u"Ivo",
                             u"Jaq", u"Kel", u"Lum", u"Mrv", u"Nox", u"Orb", u"Pyx", u"Qun", u"Rho",
                             u"Syl", u"Tav", u"Ulx", u"Vex", u"Wyn", u"Xer", u"Zor"};
constexpr std::array Areas{u"Grid",   u"Chart",  u"Data",    u"Report",  u"Net",
                           u"Edit",   u"Ribbon", u"Docking", u"Pdf",     u"Scheduler",
                           u"Gauge",  u"Map",    u"Spell",   u"Barcode", u"Sync",
                           u"Crypto", u"Skin",   u"Tree",    u"Print",   u"Zip"};
// The empty first entry gives names with no series word; the description below leaves out its
// space in that case.
constexpr std::array Series{
    u"",        u"Pro",     u"Lite",   u"Db",     u"Fmx",      u"Ext",     u"Ui",     u"Core",
    u"Ado",     u"Rest",    u"Cloud",  u"Mobile", u"Plus",     u"Std",     u"Ent",    u"Xe",
    u"Tools",   u"Wizards", u"Styles", u"Server", u"Client",   u"Lib",     u"Base",   u"Adv",
    u"Touch",   u"Web",     u"Sql",    u"Json",   u"Xml",      u"Http",    u"Mail",   u"Ftp",
    u"Dialogs", u"Actions", u"Themes", u"Forms",  u"Controls", u"Editors", u"Export", u"Import"};
// Follows the word lists, so adding a word moves the point where stems repeat and can break the
// coprimality that StemStride relies on.
constexpr int Stems = int(Vendors.size() * Areas.size() * Series.size());
// Coprime with Stems, so the first Stems packages all differ and arrive in no sorted order.
constexpr int StemStride = 7919;

// Indexed without wrapping by up to 20 components per package, so the list must keep at least 20
// words.
constexpr std::array ComponentWords{
    u"Grid",      u"Column", u"Editor",  u"Panel",  u"Button", u"Label",    u"Header",   u"Footer",
    u"Navigator", u"Lookup", u"Combo",   u"List",   u"Popup",  u"Toolbar",  u"Splitter", u"Tab",
    u"Page",      u"Dialog", u"Preview", u"Filter", u"Sorter", u"Exporter", u"Printer",  u"Style"};
constexpr std::array UnitWords{u"Columns",  u"Editors",   u"Painters", u"Styles",  u"Consts",
                               u"Utils",    u"Types",     u"Controls", u"Actions", u"Dialogs",
                               u"Register", u"Reg",       u"Data",     u"Cache",   u"Layout",
                               u"Render",   u"Export",    u"Import",   u"Filters", u"Sorting",
                               u"Lookup",   u"Navigator", u"Printing", u"Preview", u"Resources",
                               u"Strings",  u"Helpers",   u"Hints",    u"Images",  u"Themes"};
// Packages step through this list by 3. As 3 and the 8 entries share no factor, the up to 7 picks
// of one package are all different.
constexpr std::array RuntimeLibraries{u"rtl250",   u"vcl250",       u"vclx250",   u"dbrtl250",
                                      u"vcldb250", u"designide250", u"vclimg250", u"xmlrtl250"};
constexpr std::array ImplicitUnits{u"Vcl.Imaging.pngimage", u"System.Zip",
                                   u"Data.DBXCommon",       u"Vcl.Themes",
                                   u"System.JSON",          u"Xml.XMLDoc",
                                   u"Vcl.Imaging.jpeg",     u"System.Net.HttpClient",
                                   u"Data.Bind.Components", u"System.RegularExpressions",
                                   u"Vcl.Touch.Gestures",   u"System.Threading"};

// Counted for each package, even when the list under a heading is empty.
constexpr std::uint32_t ListNodes = 4; // "Contains", "Requires", "Implicit", "Required By"
constexpr std::uint32_t PropertyLines = 10;

struct TStem {
    QString Vendor, Area, Series;
};

TStem StemOf(int iPackage)
{
    // The 64-bit product keeps large indices from overflowing an int. Package 1 gives 7919 + 17 =
    // 7936.
    const int stem = int((std::int64_t(iPackage) * StemStride + 17) % Stems);
    // The stem is read as mixed-radix digits, vendor fastest and series slowest. 7936 splits into
    // vendor 11 "Lum", area 317 % 20 = 17 "Tree" and series 15 "Xe", so package 1 is
    // "dclLumTreeXe250".
    const int vendor = stem % int(Vendors.size());
    const int area = stem / int(Vendors.size()) % int(Areas.size());
    const int series = stem / int(Vendors.size() * Areas.size());
    return {QString::fromUtf16(Vendors[std::size_t(vendor)]),
            QString::fromUtf16(Areas[std::size_t(area)]),
            QString::fromUtf16(Series[std::size_t(series)])};
}

// Two of three packages are design-time packages with the usual "dcl" prefix.
bool IsDesignPackage(int iPackage)
{
    return iPackage % 3 != 2;
}

// Beyond 20,000 packages the stems repeat; a generation number keeps names apart.
QString PackageName(int iPackage)
{
    const TStem s = StemOf(iPackage);
    // Zero for the first 20,000 packages, which get no number. Package 20000 has the stem of
    // package 0 again and becomes "RhoGrid2250", where the first 2 is the generation.
    const int generation = iPackage / Stems;
    return (IsDesignPackage(iPackage) ? u"dcl"_s : QString()) + s.Vendor + s.Area + s.Series +
           (generation ? QString::number(generation + 1) : QString()) + u"250"_s;
}

} // namespace

std::vector<FakePackage> SyntheticPackages(int iPackages)
{
    // Checked before the casts to size_t below, which would turn a negative count into a huge
    // reservation. Zero is valid and returns an empty list.
    if (iPackages < 0)
        throw EArgumentOutOfRangeException(
            Format(u"A synthetic IDE cannot have %d packages"_s, {iPackages}));
    const QString strBin = u"C:\\Program Files (x86)\\Studio\\19.0\\bin\\"_s;
    const QString strBpl = u"C:\\Users\\Public\\Documents\\Studio\\19.0\\Bpl\\"_s;
    const QString strDcp = u"C:\\Users\\Public\\Documents\\Studio\\19.0\\Dcp\\"_s;

    // Complete before the main loop, because RequiredBy also names packages that come later.
    std::vector<QString> names;
    names.reserve(std::size_t(iPackages));
    for (int i = 0; i < iPackages; ++i)
        names.push_back(PackageName(i));
    std::vector<QString> libraries;
    for (const char16_t *l : RuntimeLibraries)
        libraries.push_back(QString::fromUtf16(l));
    std::vector<QString> implicit;
    for (const char16_t *u : ImplicitUnits)
        implicit.push_back(QString::fromUtf16(u));

    std::vector<FakePackage> packages;
    packages.reserve(std::size_t(iPackages));
    for (int i = 0; i < iPackages; ++i) {
        const TStem s = StemOf(i);
        const QString &name = names[std::size_t(i)];
        const bool design = IsDesignPackage(i);
        FakePackage p;
        p.Name = name;
        p.FileName = (i % 4 == 0 ? strBin : strBpl) + name + u".bpl"_s;
        p.Description = i % 9 == 0
                            ? QString()
                            : s.Vendor + u' ' + s.Area +
                                  (s.Series.isEmpty() ? QString() : u' ' + s.Series) +
                                  (design ? u" design-time package"_s : u" run-time package"_s);
        p.SymbolFileName = strDcp + name + u".dcp"_s;
        // The two flags are never both set, but both can be clear: package 1 is a design-time
        // package with 1 % 4 == 1, and package 5 a run-time one with 5 % 5 == 0.
        p.RuntimeOnly = !design && i % 5 != 0;
        p.DesigntimeOnly = design && i % 4 != 1;
        p.IDEPackage = i % 50 == 0;
        // One package in seven is unloaded. It still receives component names below, which
        // ViewerNodeCount then leaves out.
        p.Loaded = i % 7 != 3;
        p.Producer = i % 3;
        p.Consumer = i % 4;

        const int iComponents = 10 + i * 7 % 11; // 10..20
        for (int k = 0; k < iComponents; ++k)
            p.Components.append(u'T' + s.Vendor + s.Area + s.Series +
                                QString::fromUtf16(ComponentWords[std::size_t(k)]));

        const int iContains = 50 + i * 13 % 21; // 50..70
        const QString unitPrefix = s.Vendor + u'.' + s.Area + s.Series + u'.';
        for (int k = 0; k < iContains; ++k) {
            // Contains outgrows the 30 words, so later rounds add a number: k = 0 is "Columns", k
            // = 30 "Columns2" and k = 60 "Columns3".
            const int round = k / int(UnitWords.size());
            p.Contains.append(unitPrefix + QString::fromUtf16(UnitWords[k % UnitWords.size()]) +
                              (round ? QString::number(round + 1) : QString()));
        }

        const int iRequires = 3 + i % 5; // 3..7
        // Package 0 takes entries 0, 3 and 6: rtl250, dbrtl250 and vclimg250.
        for (int k = 0; k < iRequires; ++k)
            p.Requires.append(libraries[std::size_t(i + 3 * k) % libraries.size()]);

        const int iImplicit = i % 7; // 0..6
        for (int k = 0; k < iImplicit; ++k)
            p.Implicit.append(implicit[std::size_t(i + k) % implicit.size()]);

        // A lone package has no other that could require it.
        const int iRequiredBy = iPackages > 1 ? i * 3 % 11 : 0; // 0..10
        // Starts at the next package and moves on by 37, wrapping at the end: of 1000 packages,
        // the last one begins with package 0. These names are not derived from the Requires lists.
        for (int k = 0; k < iRequiredBy; ++k)
            p.RequiredBy.append(names[std::size_t((i + 1 + 37 * k) % iPackages)]);
        packages.push_back(std::move(p));
    }
    return packages;
}

int ViewerNodeCount(const std::vector<FakePackage> &packages)
{
    qsizetype iNodes = 0;
    for (const FakePackage &p : packages) {
        // An unloaded package registers no components, so it gets no "Components" branch.
        const qsizetype iComponentNodes =
            p.Loaded && !p.Components.isEmpty() ? 1 + p.Components.size() : 0;
        // The package itself and the branch of its property lines count 1 each. Package 0, with 10
        // components, 50 units and 3 required packages, comes to 1 + 11 + 1 + 10 + 4 + 53 = 80.
        iNodes += 1 + iComponentNodes + 1 + PropertyLines + ListNodes + p.Contains.size() +
                  p.Requires.size() + p.Implicit.size() + p.RequiredBy.size();
    }
    return int(iNodes);
}
