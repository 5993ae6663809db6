// bplgen: writes the sources of a set of package modules, one translation unit each, and the
// build file that makes them.
//
//   bplgen manifest <manifest.ini> <folder>      the packages the manifest describes
//   bplgen random <seed> <count> <folder> [options]   <count> packages drawn from <seed>
//
// The options of a random set give its shape (the defaults in brackets):
//   --units=LOW-HIGH        units per package besides its own [5-40]
//   --components=LOW-HIGH   components per design package, or per package of a product [0-20]
//   --pages=COUNT|product   COUNT pages shared by all packages [10], or a page per product
//   --product=LOW-HIGH      packages per product, with --pages=product [1-3]
//
// The folder receives, per package, <name>.cpp, <name>.rc (version information and palette
// glyphs, compiled by bplrc), <name>.hpp for a run-time package (what its dependents link
// against) and the glyph bitmaps; then CMakeLists.txt, one bplgen_package() call per package
// (tools/bplgen/BplGen.cmake defines it), and Packages.ini naming the packages that start
// switched off. A file whose contents would not change is left alone, so a rebuild after a new
// run compiles only what changed. The same seed, count and options give the same packages, and
// a smaller count the first packages of a larger one.
//
// Manifest: UTF-8 text, '#' or ';' starts a comment line, one [name] section per package with
//   Kind        = runtime | designtime | ide (a design-time package of the IDE itself)
//   Description = text
//   Version     = a.b.c.d (the file version)
//   Requires    = package names, blank-separated; names outside the set are kept as stated
//   Units       = number of units besides the package's own (5 to 40 are usual)
//   Components  = page: TClass TClass; page: TClass ...   (classes defined in this package)
//   Registers   = run-time packages (among Requires) whose Components this package registers
//   Glyphs      = yes: a palette bitmap per registered component
//   Enabled     = no: the package starts switched off
// On an error bplgen names the file and line, and exits with status 1.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both kinds of request end in one vector of Package records: ReadManifest parses them, while
// RandomSet and RandomProducts draw them. WriteSet checks that vector and renders the records to
// text through functions that return strings; Writer then decides whether a file on disk needs
// replacing. Check has to run before any rendering, because Registered relies on every name in
// Registers being in the set. Rendering one package looks up others by name, so the vector must be
// complete by then. Problems are thrown as exceptions up to main, which prints them and returns 1.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Most of the code asks just whether a package is Runtime or not: a run-time package gets a header
// and may be required by others. Ide takes the same path as Designtime and differs by one extra
// word, which Source adds to the Options line.
enum class Kind { Runtime, Designtime, Ide };

struct Page {
    std::string Name;
    std::vector<std::string> Classes;
};

// A manifest section that leaves a key out keeps the default given here. Registers must repeat
// names from Requires in the same spelling, since Check compares those two lists exactly, although
// Find ignores case.
struct Package {
    std::string Name;
    Kind PackageKind = Kind::Runtime;
    std::string Description;
    std::string Version = "1.0.0.0";
    std::vector<std::string> Requires;
    int Units = 5;
    std::vector<Page> Components;
    std::vector<std::string> Registers;
    bool Glyphs = false;
    bool Enabled = true;
};

std::string Trim(const std::string &s)
{
    // The carriage return counts as blank, so a manifest with CRLF line ends reads the same as one
    // with LF. Once a first non-blank is found a last one must exist too, so the length in the
    // return below cannot come from npos.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Words(const std::string &s)
{
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool IsIdentifier(const std::string &s)
{
    // Package and class names become file names, C++ identifiers and macro names, hence the strict
    // form. The casts matter: passing a negative char, such as a byte of UTF-8 text, to the ctype
    // functions is undefined.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Text that goes into C string literals and resource scripts: printable, no quotes or escapes.
bool IsPlainText(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) {
        // Bytes from 0x80 up pass, so UTF-8 descriptions are accepted. A quote or a backslash
        // would end or alter the string literal that Source and ResourceScript put the text into.
        // An empty string passes.
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F && c != '"' && c != '\\';
    });
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Join(const std::vector<std::string> &items, const std::string &separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : std::string()) + items[i];
    return out;
}

bool IsVersion(const std::string &s)
{
    int parts = 0;
    std::size_t i = 0;
    while (i <= s.size()) {
        const std::size_t dot = std::min(s.find('.', i), s.size());
        const std::string part = s.substr(i, dot - i);
        // The length limit comes before the conversion on purpose: with at most five digits
        // std::stoul cannot overflow and throw. "65535" passes, "65536" and "123456" do not.
        if (part.empty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            std::stoul(part) > 65535)
            return false;
        ++parts;
        i = dot + 1;
    }
    return parts == 4;
}

// ---- the manifest ----

std::vector<Package> ReadManifest(const fs::path &file)
{
    std::ifstream in(file);
    if (!in) throw Error(file.string() + ": cannot be read");
    std::vector<Package> packages;
    std::string line;
    int number = 0;
    // The lambda captures number by reference, so the message names the line being read when it is
    // called. It always throws, and the code after a call counts on that: packages.back() further
    // down would be undefined on an empty vector.
    const auto fail = [&](const std::string &what) {
        throw Error(file.string() + ":" + std::to_string(number) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') fail("a section name must end with ']'");
            Package p;
            p.Name = Trim(line.substr(1, line.size() - 2));
            if (!IsIdentifier(p.Name)) fail("\"" + p.Name + "\" is not a package name");
            // Names are compared without case because Find looks them up that way; two packages
            // differing in case alone would make every lookup return the first.
            for (const Package &q : packages)
                if (Lower(q.Name) == Lower(p.Name))
                    fail("the package " + p.Name + " is listed twice");
            packages.push_back(p);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) fail("expected key = value");
        if (packages.empty()) fail("a value before the first [package]");
        // This reference points into the vector and is taken afresh for each line, since adding
        // the next section may move the packages in memory.
        Package &p = packages.back();
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (!IsPlainText(value))
            fail("the value of " + key + " has quotes, backslashes or control characters");
        if (key == "Kind") {
            if (value == "runtime")
                p.PackageKind = Kind::Runtime;
            else if (value == "designtime")
                p.PackageKind = Kind::Designtime;
            else if (value == "ide")
                p.PackageKind = Kind::Ide;
            else
                fail("Kind is runtime, designtime or ide, not \"" + value + "\"");
        } else if (key == "Description") {
            p.Description = value;
        } else if (key == "Version") {
            if (!IsVersion(value)) fail("Version is four numbers 0 to 65535, e.g. 1.2.0.34");
            p.Version = value;
        } else if (key == "Requires") {
            // A repeated Requires or Registers line replaces the earlier one. Names are checked
            // here for their form alone; whether they belong to the set is settled in Check, so a
            // package may name one whose section comes later.
            p.Requires = Words(value);
            for (const std::string &r : p.Requires)
                if (!IsIdentifier(r)) fail("\"" + r + "\" is not a package name");
        } else if (key == "Units") {
            try {
                p.Units = std::stoi(value);
            } catch (const std::exception &) {
                fail("Units is a number");
            }
            if (p.Units < 0 || p.Units > 200) fail("Units is 0 to 200");
        } else if (key == "Components") {
            std::istringstream groups(value);
            // "Dialogs: TOpen TSave; System: TClock" gives two groups and so two pages, the first
            // with two classes. A semicolon at the end adds no group, but two in a row leave an
            // empty one, which fails for want of a colon. Pages are appended, so a second
            // Components line in a section adds to the first.
            for (std::string group; std::getline(groups, group, ';');) {
                const auto colon = group.find(':');
                if (colon == std::string::npos) fail("Components is page: TClass ...; page: ...");
                Page page{Trim(group.substr(0, colon)), Words(group.substr(colon + 1))};
                if (page.Name.empty() || page.Classes.empty())
                    fail("a page needs a name and classes");
                for (const std::string &c : page.Classes)
                    if (!IsIdentifier(c)) fail("\"" + c + "\" is not a class name");
                p.Components.push_back(page);
            }
        } else if (key == "Registers") {
            p.Registers = Words(value);
        } else if (key == "Glyphs" || key == "Enabled") {
            if (value != "yes" && value != "no") fail(key + " is yes or no");
            (key == "Glyphs" ? p.Glyphs : p.Enabled) = value == "yes";
        } else {
            fail("unknown key \"" + key + "\"");
        }
    }
    return packages;
}

// ---- the random set ----

// A small generator of our own, so the same seed gives the same set with every library.
class Random {
public:
    // The state depends on the seed alone, and unsigned 64-bit arithmetic wraps by definition, so
    // the sequence is the same on every platform. Changing a constant or a shift in this class
    // changes every set a given seed produces.
    explicit Random(std::uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next()
    {
        FState += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = FState;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Needs high >= low; with high one below low the divisor would be zero. Both ends are
    // included, and a draw is used up even when low equals high, so narrowing a range to one value
    // does not shift the draws that follow.
    int Between(int low, int high) { return low + int(Next() % std::uint64_t(high - low + 1)); }

private:
    std::uint64_t FState;
};

// UniqueStem draws an index from 0 to 25, so the table must keep its 26 entries. Their order is
// part of what a seed means: moving one renames packages in existing sets. The same holds for
// ComponentWords, drawn with 0 to 23.
const char *const Syllables[] = {"Al",  "Bor", "Cal", "Dar", "El",  "Fen", "Gal", "Hol",  "Ir",
                                 "Jas", "Kel", "Lor", "Mar", "Nor", "Ol",  "Per", "Quin", "Ros",
                                 "Sel", "Tor", "Ul",  "Var", "Wen", "Xan", "Yor", "Zel"};
const char *const PageNames[] = {
    "Cwb Standard", "Cwb Additional", "Cwb Data Access", "Cwb Data Controls", "Cwb Dialogs",
    "Cwb System",   "Cwb Internet",   "Cwb Charts",      "Cwb Reports",       "Cwb Layout"};
const char *const ComponentWords[] = {"Button", "Edit",   "Label",  "Panel",  "Grid",   "List",
                                      "Combo",  "Timer",  "Query",  "Table",  "Source", "Chart",
                                      "Report", "Dialog", "Gauge",  "Slider", "Tabs",   "Tree",
                                      "Memo",   "Image",  "Client", "Server", "Socket", "Store"};

// What a random set looks like. The defaults are the scale benchmark's first shape: packages of
// their own, their components spread over ten pages shared by all.
struct Range {
    int Low = 0;
    int High = 0;
};

struct Shape {
    Range Units{5, 40};      // units per package besides its own
    Range Components{0, 20}; // per design package; per package when pages are per product
    int Pages = 10;          // pages shared by every package; 0: one page per product
    Range Product{1, 3};     // packages per product, when pages are per product
};

std::string PageName(int index)
{
    // Index 9 gives "Cwb Layout", the last named page; index 10 gives "Cwb Page 11", counted from
    // one.
    constexpr int named = int(sizeof PageNames / sizeof *PageNames);
    return index < named ? PageNames[index] : "Cwb Page " + std::to_string(index + 1);
}

// "Cwb", syllables and the number, unique. A stem of three syllables never reads as one of
// two (no syllable is two others), so sets of either kind can be built side by side.
std::string UniqueStem(Random &random, std::set<std::string> &names, int number, int syllables)
{
    std::string stem;
    do {
        // Drawn last syllable first, as the first sets were.
        std::vector<int> drawn(std::size_t(syllables), 0);
        for (int k = syllables - 1; k >= 0; --k)
            drawn[std::size_t(k)] = random.Between(0, 25);
        // The first syllable keeps its capital and the rest are lowered: indexes 1 and 0 with
        // number 7 give "CwbBoral7". No syllable holds a digit, so stems with different numbers
        // always differ, and both callers pass a new number each time.
        stem = "Cwb";
        for (int k = 0; k < syllables; ++k)
            stem +=
                k == 0 ? std::string(Syllables[drawn[0]]) : Lower(Syllables[drawn[std::size_t(k)]]);
        stem += std::to_string(number);
    } while (names.count(stem));
    names.insert(stem);
    return stem;
}

std::string RandomVersion(Random &random)
{
    // Drawn last part first, as the first sets were.
    const int build = random.Between(1, 3000);
    // Each draw is a statement of its own. Inside one concatenation the order of the calls would
    // be unspecified, and the same seed could give different versions with different compilers.
    // Draws of 1204, 7 and 3 read "3.7.0.1204".
    const int minor = random.Between(0, 9);
    const int major = random.Between(1, 9);
    return std::to_string(major) + "." + std::to_string(minor) + ".0." + std::to_string(build);
}

// 1 to 6 of the run-time packages so far, half of them among the first few (the hubs).
void RequireSome(Random &random, const std::vector<int> &runtimes, int hubs,
                 const std::vector<Package> &packages, Package &p)
{
    // Returns before drawing anything, so the first package of a set uses up no numbers here.
    if (runtimes.empty()) return;
    // The set drops a package picked twice and puts the rest in ascending order of index. A
    // package may therefore end up with fewer requirements than the number wanted.
    std::set<int> chosen;
    const int wanted = random.Between(1, 6);
    for (int k = 0; k < wanted; ++k) {
        // The first entries of runtimes are the hubs, because both generators make their first
        // packages run-time ones. The hub range is cut to the packages that exist so far, which
        // keeps the index valid while the hubs themselves are being made.
        const int pick =
            random.Between(0, 1) == 0
                ? runtimes[std::size_t(random.Between(0, std::min(hubs, int(runtimes.size())) - 1))]
                : runtimes[std::size_t(random.Between(0, int(runtimes.size()) - 1))];
        chosen.insert(pick);
    }
    for (int pick : chosen) {
        const std::string &name = packages[std::size_t(pick)].Name;
        // A design package of a product already requires its run-time siblings, and one of them
        // may be picked again here; the search keeps the name from being listed twice.
        if (std::find(p.Requires.begin(), p.Requires.end(), name) == p.Requires.end())
            p.Requires.push_back(name);
    }
}

// A few hubs that most packages require, as a real installation has.
int Hubs(int count)
{
    // 30 packages get 1 hub, 100 get 3, and from 160 on the number stays at 5.
    return std::max(1, std::min(5, count / 40 + 1));
}

std::vector<Package> RandomSet(std::uint64_t seed, int count, const Shape &shape)
{
    Random random(seed);
    std::vector<Package> packages;
    std::vector<int> runtimes;
    std::set<std::string> names;
    const int hubs = Hubs(count);
    for (int i = 0; i < count; ++i) {
        Package p;
        // The test on i comes first, so a hub is run-time without a draw. After the hubs, 0 to 3
        // out of 0 to 9 makes about four packages in ten design-time ones.
        const bool design = i >= hubs && random.Between(0, 9) < 4;
        const std::string stem = UniqueStem(random, names, i, 2);
        p.Name = stem + (design ? "Dcl250" : "Rtl250");
        p.PackageKind = design ? Kind::Designtime : Kind::Runtime;
        p.Description =
            "Cobbleworth " + stem.substr(3) + (design ? " design-time support" : " library");
        p.Version = RandomVersion(random);
        p.Units = random.Between(shape.Units.Low, shape.Units.High);
        // rtl250 and designide250 are not in the set, as every generated name starts with Cwb.
        // They appear in the package information but lead to no include and no entry in the build
        // file.
        p.Requires = {"rtl250"};
        if (design) p.Requires.push_back("designide250");
        // Called before this package enters runtimes or packages, so the picks are all earlier
        // packages. That rules out a package requiring itself and any cycle between packages.
        RequireSome(random, runtimes, hubs, packages, p);
        if (design) {
            const int components = random.Between(shape.Components.Low, shape.Components.High);
            std::map<std::string, std::vector<std::string>> pages;
            // The page is drawn before the component word: since C++17 the object a member
            // function is called on is evaluated before its arguments. The counter k at the end of
            // a class name keeps two equal words in one package apart.
            for (int k = 0; k < components; ++k)
                pages[PageName(random.Between(0, shape.Pages - 1))].push_back(
                    "T" + stem + ComponentWords[random.Between(0, 23)] + std::to_string(k));
            // The map hands the pages over in order of name, whatever order they were drawn in.
            for (auto &[page, classes] : pages)
                p.Components.push_back({page, classes});
        } else {
            // Design-time packages stay out of this list because Check refuses a requirement on
            // one. The index is the place the package takes in packages a few lines below.
            runtimes.push_back(i);
        }
        packages.push_back(p);
    }
    return packages;
}

const char *const PartNames[] = {"Db", "Net", "Ui", "Fmx", "Xml", "Rest", "Cloud", "Print"};

// Products as vendors ship them: a few run-time packages and the design package that registers
// their components, all on the product's own page. One product in ten is a library, run-time
// packages without components; the first few products are libraries that most others require.
// A count that ends inside a product leaves its last packages out.
std::vector<Package> RandomProducts(std::uint64_t seed, int count, const Shape &shape)
{
    Random random(seed);
    std::vector<Package> packages;
    std::vector<int> runtimes;
    std::set<std::string> names;
    const int hubs = Hubs(count);
    for (int product = 0; int(packages.size()) < count; ++product) {
        const bool hub = product < hubs;
        // A hub skips both this draw and the next, so it is a single run-time package that defines
        // no components.
        const int size = hub ? 1 : random.Between(shape.Product.Low, shape.Product.High);
        const bool library = hub || random.Between(0, 9) == 0;
        const std::string stem = UniqueStem(random, names, product, 3);
        const std::string page = "Cwb " + stem.substr(3);
        const std::string version = RandomVersion(random);
        std::vector<std::string> runtimeParts;   // the product's run-time packages so far
        std::vector<std::string> withComponents; // those of them that define components
        // Runs on through the whole product rather than starting again per package. The packages
        // of a product share a stem, so this number is what keeps their class names distinct.
        int classes = 0;
        for (int k = 0; k < size && int(packages.size()) < count; ++k) {
            // The last package of a product is the design one. Size 3 gives two run-time packages
            // and a design one; size 1 gives just a design package, which then defines and
            // registers its components itself.
            const bool design = !library && k == size - 1;
            std::string part;
            if (k > 0 && !design) {
                // The first run-time package has no part name. k = 1 gives "Db" and k = 8 gives
                // "Print"; k = 9 starts the table again and gets its number added, "Db9", so the
                // names within a product stay unique.
                part = PartNames[(k - 1) % int(sizeof PartNames / sizeof *PartNames)];
                if (k > int(sizeof PartNames / sizeof *PartNames)) part += std::to_string(k);
            }
            Package p;
            p.Name = stem + part + (design ? "Dcl250" : "Rtl250");
            p.PackageKind = design ? Kind::Designtime : Kind::Runtime;
            p.Description = "Cobbleworth " + stem.substr(3) + (part.empty() ? "" : " " + part) +
                            (design ? " design-time support" : " library");
            p.Version = version;
            p.Units = random.Between(shape.Units.Low, shape.Units.High);
            p.Requires = {"rtl250"};
            if (design) p.Requires.push_back("designide250");
            // Each package requires the product's earlier run-time ones. For the design package
            // this also meets the rule in Check that whatever it registers must be among its
            // requirements.
            p.Requires.insert(p.Requires.end(), runtimeParts.begin(), runtimeParts.end());
            RequireSome(random, runtimes, hubs, packages, p);
            if (!library) {
                std::vector<std::string> defined;
                const int components = random.Between(shape.Components.Low, shape.Components.High);
                for (int c = 0; c < components; ++c, ++classes)
                    defined.push_back("T" + stem + ComponentWords[random.Between(0, 23)] +
                                      std::to_string(classes));
                if (!defined.empty()) p.Components.push_back({page, defined});
            }
            if (design) {
                // Packages that drew no components were kept out of withComponents, as Check
                // refuses to register a package that has none.
                p.Registers = withComponents;
            } else {
                if (!p.Components.empty()) withComponents.push_back(p.Name);
                runtimeParts.push_back(p.Name);
                // The package is added to the vector just below, so the present size is the index
                // it will have.
                runtimes.push_back(int(packages.size()));
            }
            packages.push_back(p);
        }
    }
    return packages;
}

// ---- checks ----

const Package *Find(const std::vector<Package> &packages, const std::string &name)
{
    // The search ignores case and returns a pointer into the vector, valid as long as the vector
    // does not change. A null result means the name lies outside the set, which is normal for
    // Requires.
    for (const Package &p : packages)
        if (Lower(p.Name) == Lower(name)) return &p;
    return nullptr;
}

void Check(const std::vector<Package> &packages)
{
    // Keyed by the lowered name, because class names become upper-case resource names and bitmap
    // file names, where two names differing in case alone could clash.
    std::map<std::string, std::string> classOwner;
    for (const Package &p : packages) {
        for (const std::string &r : p.Requires) {
            const Package *q = Find(packages, r);
            if (!q) continue; // outside the set: the IDE's own, or missing on purpose
            if (q == &p) throw Error("the package " + p.Name + " requires itself");
            if (q->PackageKind != Kind::Runtime)
                throw Error("the package " + p.Name + " requires " + r +
                            ", a design-time package; only run-time packages can be required");
        }
        for (const std::string &r : p.Registers) {
            const Package *q = Find(packages, r);
            // The second half compares spelling exactly: with Requires = CwbAlRtl250, a Registers
            // entry of cwbalrtl250 is refused even though Find knows it. As anything required from
            // the set is run-time, a registered package is run-time too.
            if (!q || std::find(p.Requires.begin(), p.Requires.end(), r) == p.Requires.end())
                throw Error("the package " + p.Name + " registers the components of " + r +
                            ", which it must require");
            if (q->Components.empty())
                throw Error("the package " + r + " has no components to register");
        }
        if (p.PackageKind == Kind::Runtime && !p.Registers.empty())
            throw Error("the run-time package " + p.Name + " cannot register components");
        for (const Page &page : p.Components)
            for (const std::string &c : page.Classes)
                if (!classOwner.emplace(Lower(c), p.Name).second)
                    throw Error("the class " + c + " is defined by both " + classOwner[Lower(c)] +
                                " and " + p.Name);
    }
    // Requirements between the set's own packages must not form a cycle: the build links them.
    std::map<std::string, int> state;
    std::vector<std::string> path;
    std::function<void(const Package &)> visit = [&](const Package &p) {
        // 0 means not met yet, 1 means on the current path and 2 means finished. Meeting a 1
        // closes a cycle; a 2 is skipped, so a package that many others require is walked once.
        int &s = state[p.Name];
        if (s == 2) return;
        // The path starts at the package the walk began with, which may lie outside the cycle: if
        // A requires B, B requires C and C requires B, the message ends in "A -> B -> C -> B".
        if (s == 1)
            throw Error("the packages require each other: " + Join(path, " -> ") + " -> " + p.Name);
        s = 1;
        path.push_back(p.Name);
        for (const std::string &r : p.Requires)
            if (const Package *q = Find(packages, r)) visit(*q);
        path.pop_back();
        state[p.Name] = 2;
    };
    for (const Package &p : packages)
        visit(p);
}

// ---- writing ----

class Writer {
public:
    explicit Writer(fs::path folder) : FFolder(std::move(folder)) {}

    // Writes the file unless it already holds exactly this.
    void Write(const std::string &name, const std::string &contents)
    {
        const fs::path path = FFolder / name;
        {
            std::ifstream old(path, std::ios::binary);
            if (old) {
                std::ostringstream current;
                current << old.rdbuf();
                // Leaving here keeps the file's modification time, which is what lets a build skip
                // it. The comparison is byte for byte, so both streams are opened in binary mode.
                if (current.str() == contents) return;
            }
        }
        // The text goes to a neighbouring file that is then renamed over the target, so a failed
        // write leaves the previous contents in place. The inner block closes the stream before
        // the rename, and the explicit flush brings out write errors that the destructor would
        // swallow.
        const fs::path temporary = path.string() + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << contents;
            if (!out.flush()) throw Error(temporary.string() + ": cannot be written");
        }
        fs::rename(temporary, path);
        ++FWritten;
    }
    int Written() const { return FWritten; }

private:
    fs::path FFolder;
    int FWritten = 0;
};

const char *const UnitWords[] = {
    "Consts",   "Types",     "Utils",     "Classes", "Strings", "Streams",  "Events",   "Actions",
    "Messages", "Colors",    "Fonts",     "Images",  "Layout",  "Styles",   "Themes",   "Cache",
    "Pool",     "Parser",    "Writer",    "Reader",  "Format",  "Convert",  "Locale",   "Memory",
    "Timers",   "Threads",   "Sync",      "Files",   "Paths",   "Settings", "Log",      "Trace",
    "Errors",   "Validate",  "Bindings",  "Lists",   "Maps",    "Sets",     "Queues",   "Hash",
    "Sort",     "Search",    "Resources", "Helpers", "Options", "Commands", "Variants", "Registry",
    "Printers", "Clipboard", "Keyboard",  "Mouse",   "Drawing", "Metrics",  "Scroll",   "Focus"};
constexpr int UnitWordCount = int(sizeof UnitWords / sizeof *UnitWords);

// "CwbStdRtl250" -> "Cwb.Std"; the units of a package share its family's name.
std::string Family(const std::string &name)
{
    std::string stem = name;
    // A name that is nothing but the suffix is kept, as the stem would be empty. "CwbBoral7Dcl250"
    // becomes "CwbBoral7" and then "Cwb.Boral7"; "vcl250" has neither suffix nor prefix and comes
    // back unchanged.
    for (const char *suffix : {"Rtl250", "Dcl250"})
        if (stem.size() > 6 && stem.compare(stem.size() - 6, 6, suffix) == 0)
            stem.resize(stem.size() - 6);
    if (stem.size() > 3 && stem.compare(0, 3, "Cwb") == 0) return "Cwb." + stem.substr(3);
    return stem;
}

// The units a package contains, its own first (as the IDE lists them).
std::vector<std::string> UnitsOf(const Package &p)
{
    std::vector<std::string> units{p.Name};
    const std::string family = Family(p.Name);
    const bool design = p.PackageKind != Kind::Runtime;
    // This unit must stay at index 1, since Source attaches the Register procedure to units[1]. It
    // is added even when Units is 0.
    if (design) units.push_back(family + ".Reg");
    // The Reg unit counts towards Units: with Units = 5 a run-time package gets five words after
    // its own name and a design one gets four. At i = 56 the words start again as "Consts2". The
    // ".Design." part keeps these names apart from those of a run-time package of the same family.
    for (int i = 0; int(units.size()) < p.Units + 1; ++i) {
        std::string word = UnitWords[i % UnitWordCount];
        if (i >= UnitWordCount) word += std::to_string(i / UnitWordCount + 1);
        units.push_back(family + (design ? ".Design." : ".") + word);
    }
    return units;
}

std::string Symbol(const std::string &unit)
{
    // A unit name such as "Cwb.Std.Reg" has dots, which a C++ identifier cannot hold; it becomes
    // "Cwb_Std_Reg".
    std::string s = unit;
    std::replace(s.begin(), s.end(), '.', '_');
    return s;
}

std::vector<std::string> ClassesOf(const Package &p)
{
    std::vector<std::string> classes;
    for (const Page &page : p.Components)
        classes.insert(classes.end(), page.Classes.begin(), page.Classes.end());
    return classes;
}

// The pages and classes a package registers: its own components and those of Registers.
std::vector<Page> Registered(const std::vector<Package> &packages, const Package &p)
{
    // A run-time package's components are left out here, as they get registered by a design
    // package that names it in Registers. Since Check refuses Registers on a run-time package, the
    // result for one is always empty.
    std::vector<Page> pages = p.PackageKind == Kind::Runtime ? std::vector<Page>() : p.Components;
    for (const std::string &r : p.Registers) {
        const Package *q = Find(packages, r);
        pages.insert(pages.end(), q->Components.begin(), q->Components.end());
    }
    return pages;
}

std::vector<const Package *> InSet(const std::vector<Package> &packages, const Package &p)
{
    std::vector<const Package *> required;
    // Names outside the set are dropped without a message, because no generated header or build
    // target exists for them.
    for (const std::string &r : p.Requires)
        if (const Package *q = Find(packages, r)) required.push_back(q);
    return required;
}

std::string ExportMacro(const Package &p)
{
    return Upper(p.Name) + "_EXPORT";
}

std::string Header(const Package &p)
{
    std::ostringstream h;
    h << "#pragma once\n\n// " << p.Name
      << ".bpl, generated by tools/bplgen: what packages that require it link against.\n\n"
      << "#include <QString>\n\n"
      << "#define " << ExportMacro(p) << " __attribute__((visibility(\"default\")))\n\n"
      << "// True once every unit of the package has started, until the first one finishes.\n"
      << ExportMacro(p) << " bool " << p.Name << "_Started();\n";
    // A run-time package's classes are declared here so that the design package registering them
    // can include this header and call ClassName.
    for (const std::string &c : ClassesOf(p))
        h << "\nclass " << ExportMacro(p) << " " << c << " final {\npublic:\n"
          << "    static QString ClassName();\n    QString Name;\n    int Tag = 0;\n};\n";
    return h.str();
}

std::string Source(const std::vector<Package> &packages, const Package &p)
{
    const std::vector<std::string> units = UnitsOf(p);
    const std::vector<const Package *> required = InSet(packages, p);
    const std::vector<Page> registered = Registered(packages, p);
    const bool design = p.PackageKind != Kind::Runtime;
    std::ostringstream s;
    s << "// " << p.Name << ".bpl, generated by tools/bplgen: " << p.Description << ".\n\n";
    if (!design) s << "#include \"" << p.Name << ".hpp\"\n";
    for (const Package *q : required)
        s << "#include \"" << q->Name << ".hpp\"\n";
    s << "\n#include <host/PackageModule.hpp>\n";
    if (design) s << "#include <host/ToolsAPI.hpp>\n";
    s << "#include <rtl/ModuleResources.hpp>\n#include <rtl/SysUtils.hpp>\n\n#include "
         "<QStringList>\n\n";
    std::vector<std::string> options{design ? "designtime" : "runtime"};
    if (p.PackageKind == Kind::Ide) options.push_back("ide");
    // Requires lists the names as stated, including those outside the set, whereas the includes
    // above cover packages of the set alone. The doubled backslash leaves an escape in the
    // generated source, so the newline becomes part of the string there.
    s << "BPL_PACKAGE_INFO(\"Description=" << p.Description << "\\n\"\n"
      << "                 \"Options=" << Join(options, ",") << "\\n\"\n"
      << "                 \"Requires=" << Join(p.Requires, ",") << "\\n\"\n"
      << "                 \"Contains=" << Join(units, ",") << "\\n\")\n\n";

    // A design-time package's own components are classes of its own, not for others to use.
    if (design)
        for (const std::string &c : ClassesOf(p))
            s << "class " << c
              << " final {\npublic:\n    static QString ClassName();\n    QString Name;\n};\n\n";
    // UnitCount comes from the same list as the StartUnit calls written further down. The two must
    // agree, or the generated _Started function would never report true.
    s << "namespace {\n\n"
      << "constexpr int UnitCount = " << units.size() << ";\n"
      << "QStringList startedUnits; // in start-up order\n\n"
      << "void StartUnit(const QString &unit)\n{\n";
    // The checks are written ahead of the append, so a unit that starts before a required package
    // throws and is not recorded as started.
    for (const Package *q : required)
        s << "    if (!" << q->Name << "_Started())\n"
          << "        throw EInvalidOperation(Format(QStringLiteral(\"The unit %s cannot start "
             "before the "
             "package %s has started\"),\n"
          << "                                       {unit, QStringLiteral(\"" << q->Name
          << "\")}));\n";
    // The list serves as a stack: after units A, B and C have started, they must finish as C, B,
    // A, and finishing B first throws. Removing an entry also makes the size differ from
    // UnitCount, so _Started turns false with the first unit that finishes.
    s << "    startedUnits.append(unit);\n}\n\n"
      << "void FinishUnit(const QString &unit)\n{\n"
      << "    if (startedUnits.isEmpty() || startedUnits.last() != unit)\n"
      << "        throw EInvalidOperation(Format(QStringLiteral(\"The unit %s finishes out of "
         "order\"), {unit}));\n"
      << "    startedUnits.removeLast();\n}\n\n";
    if (!registered.empty()) {
        s << "void Register()\n{\n";
        for (const Page &page : registered) {
            s << "    RegisterComponents(QStringLiteral(\"" << page.Name << "\"), {";
            for (std::size_t i = 0; i < page.Classes.size(); ++i)
                s << (i ? ", " : "") << page.Classes[i] << "::ClassName()";
            s << "});\n";
        }
        s << "}\n\n";
    }
    s << "} // namespace\n\n";
    if (!design)
        s << "bool " << p.Name
          << "_Started()\n{\n    return startedUnits.size() == UnitCount;\n}\n\n";

    // Needed for both kinds: a run-time package's classes are declared in its header, a design
    // package's own ones earlier in this same source.
    for (const std::string &c : ClassesOf(p))
        s << "QString " << c << "::ClassName()\n{\n    return QStringLiteral(\"" << c
          << "\");\n}\n\n";

    for (const std::string &unit : units) {
        s << "BPL_UNIT_INITIALIZATION(" << Symbol(unit) << ", [] { StartUnit(QStringLiteral(\""
          << unit << "\")); })\n"
          << "BPL_UNIT_FINALIZATION(" << Symbol(unit) << ", [] { FinishUnit(QStringLiteral(\""
          << unit << "\")); })\n";
    }
    // Registered is non-empty for design packages alone, so units[1] exists and is the Reg unit.
    if (!registered.empty()) s << "BPL_UNIT_REGISTER(" << Symbol(units[1]) << ", Register)\n";
    return s.str();
}

// A 24 by 24 palette glyph, 24-bit BMP: a frame and a diagonal band in colours of the name.
std::string Glyph(const std::string &name)
{
    // The colours depend on the class name alone, so a new run yields identical bytes and Writer
    // leaves the bitmap untouched.
    std::uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Seven bits of the hash on top of 80 put each channel between 80 and 207, clear of the
    // frame's 64 and the background's 240. A BMP stores blue first, then green and red.
    const unsigned char fill[3] = {static_cast<unsigned char>(80 + (hash & 0x7F)),
                                   static_cast<unsigned char>(80 + ((hash >> 8) & 0x7F)),
                                   static_cast<unsigned char>(80 + ((hash >> 16) & 0x7F))};
    constexpr int size = 24;
    constexpr int rowBytes = size * 3; // 72, already a multiple of 4
    constexpr int pixelBytes = rowBytes * size;
    std::string bmp;
    // Bytes are put out lowest first by shifting, as the BMP format wants them, whatever the byte
    // order of the machine running this.
    const auto put16 = [&](unsigned v) { bmp += char(v & 0xFF), bmp += char(v >> 8 & 0xFF); };
    const auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // A 14-byte file header and a 40-byte information header come before the pixels, which
    // therefore start at offset 54; with 72 * 24 = 1728 pixel bytes the file has 1782. The
    // positive height means rows run from the bottom up, so y = 0 is the lowest row.
    bmp += "BM";
    put32(14 + 40 + pixelBytes);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(size);
    put32(size);
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The tests below go from frame to band to inside, and the first that holds decides
            // the colour. In row 10 the band covers columns 8 to 12; its limits on x keep it off
            // the frame.
            const bool frame = x == 1 || y == 1 || x == size - 2 || y == size - 2;
            const bool band = std::abs(x - y) < 3 && x > 3 && x < size - 4;
            const bool inside = x > 1 && y > 1 && x < size - 2 && y < size - 2;
            unsigned char pixel[3] = {255, 255, 255};
            if (frame)
                pixel[0] = pixel[1] = pixel[2] = 64;
            else if (band)
                std::copy(fill, fill + 3, pixel);
            else if (inside)
                pixel[0] = 240, pixel[1] = 240, pixel[2] = 240;
            else
                pixel[0] = 255, pixel[1] = 0, pixel[2] = 255; // the transparent colour
            bmp.append(reinterpret_cast<const char *>(pixel), 3);
        }
    return bmp;
}

std::string ResourceScript(const std::vector<Package> &packages, const Package &p)
{
    std::ostringstream r;
    r << "# Resources of " << p.Name
      << ".bpl, generated by tools/bplgen (compiled by tools/bplrc).\n\n"
      << "VERSION FILEVERSION " << p.Version << "\n"
      << "VERSION VALUE CompanyName \"Cobbleworth\"\n"
      << "VERSION VALUE FileDescription \"" << p.Description << "\"\n"
      << "VERSION VALUE InternalName \"" << p.Name << "\"\n"
      << "VERSION VALUE LegalCopyright \"Copyright Cobbleworth\"\n"
      << "VERSION VALUE OriginalFilename \"" << p.Name << ".bpl\"\n"
      << "VERSION VALUE ProductName \"Cobbleworth " << Family(p.Name) << "\"\n";
    // Glyphs on a run-time package has no effect, because Registered is empty for it. The design
    // package that registers the classes carries their bitmaps, if its own Glyphs is yes.
    if (p.Glyphs)
        for (const Page &page : Registered(packages, p))
            for (const std::string &c : page.Classes)
                r << "BITMAP " << Upper(c) << " " << c << ".bmp\n";
    return r.str();
}

std::string BuildFile(const std::vector<Package> &packages, const std::string &origin)
{
    std::ostringstream b;
    b << "# Generated by tools/bplgen from " << origin << ": one package module per source.\n"
      << "# Added to a build that has included tools/bplgen/BplGen.cmake (see its README).\n\n";
    for (const Package &p : packages) {
        // A design package with one requirement in the set reads "bplgen_package(CwbStdDcl250
        // DESIGN REQUIRES CwbStdRtl250)".
        b << "bplgen_package(" << p.Name;
        if (p.PackageKind != Kind::Runtime) b << " DESIGN";
        const std::vector<const Package *> required = InSet(packages, p);
        if (!required.empty()) {
            b << " REQUIRES";
            for (const Package *q : required)
                b << " " << q->Name;
        }
        b << ")\n";
    }
    return b.str();
}

std::string DefaultsFile(const std::vector<Package> &packages)
{
    std::ostringstream d;
    d << "; Generated by tools/bplgen: the packages of this folder that start switched off when\n"
      << "; hostide first lists them.\n[DisabledPackages]\n";
    for (const Package &p : packages)
        if (!p.Enabled) d << p.Name << "=1\n";
    return d.str();
}

void WriteSet(const std::vector<Package> &packages, const fs::path &folder,
              const std::string &origin)
{
    // Checked before the folder is created, so a set that is refused leaves the disk as it was.
    Check(packages);
    fs::create_directories(folder);
    Writer writer(folder);
    // Collects the names that survive the sweep at the end. A new kind of output with one of the
    // swept extensions must be added here too, or it would be deleted in the run that wrote it.
    std::set<std::string> kept{"CMakeLists.txt", "Packages.ini"};
    for (const Package &p : packages) {
        if (p.PackageKind == Kind::Runtime) {
            writer.Write(p.Name + ".hpp", Header(p));
            kept.insert(p.Name + ".hpp");
        }
        writer.Write(p.Name + ".cpp", Source(packages, p));
        writer.Write(p.Name + ".rc", ResourceScript(packages, p));
        kept.insert({p.Name + ".cpp", p.Name + ".rc"});
        if (p.Glyphs)
            for (const Page &page : Registered(packages, p))
                for (const std::string &c : page.Classes) {
                    // Two design packages may register the same class, and then this runs twice
                    // for one file. The second call finds identical contents, so it neither writes
                    // nor counts.
                    writer.Write(c + ".bmp", Glyph(c));
                    kept.insert(c + ".bmp");
                }
    }
    writer.Write("CMakeLists.txt", BuildFile(packages, origin));
    // Without a switched-off package an earlier Packages.ini has to go, or its entries would still
    // apply. Removing a file that is not there is no error for fs::remove.
    if (std::any_of(packages.begin(), packages.end(), [](const Package &p) { return !p.Enabled; }))
        writer.Write("Packages.ini", DefaultsFile(packages));
    else
        fs::remove(folder / "Packages.ini");
    // Files of packages no longer in the set would otherwise linger and mislead.
    for (const auto &entry : fs::directory_iterator(folder)) {
        // The sweep treats the folder as belonging to the set: a regular file with one of these
        // four extensions that is not in kept is deleted, whoever put it there. Subfolders are not
        // entered, and other extensions are left alone.
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && !kept.count(entry.path().filename().string()) &&
            (ext == ".cpp" || ext == ".hpp" || ext == ".rc" || ext == ".bmp"))
            fs::remove(entry.path());
    }
    std::cout << "bplgen: " << packages.size() << " packages in " << folder.string() << " ("
              << writer.Written() << " files written)\n";
}

int Usage()
{
    std::cerr
        << "usage: bplgen manifest <manifest.ini> <folder>\n"
           "       bplgen random <seed> <count> <folder> [--units=LOW-HIGH]\n"
           "              [--components=LOW-HIGH] [--pages=COUNT|product] [--product=LOW-HIGH]\n";
    return 1;
}

// "5-40", or "7" for 7-7; nothing when it is neither or lies outside [least, most].
std::optional<Range> ParseRange(const std::string &value, int least, int most)
{
    // Splits at the first dash. "5-" and "-5" leave one side empty and "1-2-3" leaves "2-3" on the
    // right, so the digit test refuses all three.
    const auto dash = value.find('-');
    const std::string low = value.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : value.substr(dash + 1);
    const auto number = [](const std::string &s) {
        // At most six digits are let through, so std::stoi below cannot overflow on them.
        return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    };
    if (!number(low) || !number(high)) return std::nullopt;
    const Range range{std::stoi(low), std::stoi(high)};
    if (range.Low > range.High || range.Low < least || range.High > most) return std::nullopt;
    return range;
}

Range ReadRange(const std::string &option, const std::string &value, int least, int most)
{
    if (const auto range = ParseRange(value, least, most)) return *range;
    throw Error("--" + option + " is LOW-HIGH or one number, from " + std::to_string(least) +
                " to " + std::to_string(most) + ", not \"" + value + "\"");
}

// The options after the folder of "bplgen random".
Shape ReadShape(const std::vector<std::string> &options)
{
    Shape shape;
    bool product = false;
    for (const std::string &option : options) {
        const auto equals = option.find('=');
        if (option.rfind("--", 0) != 0 || equals == std::string::npos)
            throw Error("\"" + option + "\" is not an option; see the usage");
        // For "--units=5-40" the equals sign is at index 7, so the name is the five characters
        // after the dashes. When an option is given twice, the later one wins.
        const std::string name = option.substr(2, equals - 2);
        const std::string value = option.substr(equals + 1);
        if (name == "units") {
            shape.Units = ReadRange(name, value, 0, 200);
        } else if (name == "components") {
            shape.Components = ReadRange(name, value, 0, 200);
        } else if (name == "pages") {
            const auto pages = ParseRange(value, 1, 10000);
            // "product" does not parse as a range, so pages stays empty and Pages becomes 0. No
            // number can produce that 0, since ParseRange wants at least 1 here. A range such as
            // "3-5" is refused because its ends differ.
            if (value != "product" && (!pages || pages->Low != pages->High))
                throw Error("--pages is a number of pages from 1 to 10000 or \"product\", not \"" +
                            value + "\"");
            shape.Pages = pages ? pages->Low : 0;
        } else if (name == "product") {
            shape.Product = ReadRange(name, value, 1, 20);
            product = true;
        } else {
            throw Error("unknown option \"" + option + "\"; see the usage");
        }
    }
    // Tested after the loop, so the two options may come in either order. Pages defaults to 10,
    // which means --product on its own is refused as well.
    if (product && shape.Pages != 0) throw Error("--product goes with --pages=product");
    return shape;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "manifest") {
            WriteSet(ReadManifest(args[1]), args[2], fs::path(args[1]).filename().string());
            return 0;
        }
        if (args.size() >= 4 && args[0] == "random") {
            std::uint64_t seed = 0;
            int count = 0;
            try {
                seed = std::stoull(args[1]);
                count = std::stoi(args[2]);
            } catch (const std::exception &) {
                return Usage();
            }
            // The lower limit also serves the generators: with a count of 0 they would return no
            // packages and the sweep would empty the folder of its sources.
            if (count < 1 || count > 100000) throw Error("the count is 1 to 100000");
            const std::vector<std::string> options(args.begin() + 4, args.end());
            const Shape shape = ReadShape(options);
            // This text ends up in CMakeLists.txt with the options as typed, so the command that
            // made a folder can be read back from it. Typing a default out in full changes that
            // file but none of the packages.
            std::string origin = "seed " + args[1] + ", " + args[2] + " packages";
            for (const std::string &option : options)
                origin += " " + option;
            // Pages == 0 is the mark ReadShape leaves for one page per product. RandomSet must not
            // see it, as it draws a page from 0 to Pages - 1.
            WriteSet(shape.Pages == 0 ? RandomProducts(seed, count, shape)
                                      : RandomSet(seed, count, shape),
                     args[3], origin);
            return 0;
        }
        return Usage();
    } catch (const std::exception &e) {
        // Failures of the filesystem calls arrive here too, since they derive from std::exception
        // just as Error does.
        std::cerr << "bplgen: " << e.what() << "\n";
        return 1;
    }
}
