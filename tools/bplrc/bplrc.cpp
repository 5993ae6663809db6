// bplrc: compiles a resource script into the records of a module's ".bplres" section.
//
//   bplrc <script> <output> [<depfile>]
//
// The script is UTF-8 text, one resource per line; blank lines and lines whose first
// non-blank character is '#' are ignored. Words are separated by blanks; a word may be quoted
// ("..."), with \" \\ \n \r \t as escapes inside the quotes.
//
//   BITMAP <name> <file>                  a BMP file, found by name (letter case is ignored)
//   STRING <id> <text>                    a text, found by its number (0 to 4294967295)
//   VERSION FILEVERSION <a>.<b>.<c>.<d>   the fixed file version, each part 0 to 65535
//   VERSION PRODUCTVERSION <a>.<b>.<c>.<d>
//   VERSION VALUE <key> <text>            a text of the version's string table 040904E4
//
// Files are named relative to the script's folder. All VERSION lines together make one
// version information block; it needs a FILEVERSION, PRODUCTVERSION defaults to it, and the
// "FileVersion" and "ProductVersion" texts default to the dotted numbers. The depfile, when
// asked for, lists the script and every file it names, so the build reruns bplrc when any of
// them changes. On an error bplrc names the line, writes nothing and exits with status 1.

#include <rtl/ResourceFormat.hpp>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Inclusive limit, 16777216 bytes. Bitmap compares it with the size on disk, so an oversized file
// is turned down before its contents are loaded into memory.
constexpr std::uintmax_t MaxBitmapBytes = 16u * 1024 * 1024;

// Carries the wording of a mistake but not its place: the helpers that throw it don't know the
// line, and main puts the script name and line number in front. It must stay derived from
// std::exception, because that is what main catches.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Strict UTF-8 to UTF-16: a script with damaged text is an error, not a silent substitution.
std::u16string Utf16(const std::string &text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        int extra = 0;
        // The lead byte gives both the first bits of the code point and the number of bytes to
        // follow. For C3 A9, cp starts as 3 with extra 1, and the next byte makes it 3 << 6 | 0x29
        // = 0xE9. A stray continuation byte such as 80 matches no branch and is rejected.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, extra = 3;
        } else {
            throw ScriptError("the text is not valid UTF-8");
        }
        // The lead byte counts among the remaining bytes, so there must be more than extra of
        // them. This keeps the loop below from reading past the end when the text stops in
        // mid-character.
        if (text.size() - i <= std::size_t(extra) && extra > 0)
            throw ScriptError("the text is not valid UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) throw ScriptError("the text is not valid UTF-8");
            cp = cp << 6 | (c & 0x3F);
        }
        // Smallest code point that needs each sequence length, indexed by extra. It rejects
        // overlong forms: C0 80 decodes to 0, which is below 0x80. The same test rejects
        // surrogates and values above 0x10FFFF.
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw ScriptError("the text is not valid UTF-8");
        // Code points above 0xFFFF become a surrogate pair. For U+1F600, subtracting 0x10000
        // leaves 0xF600; its upper bits give 0xD83D and its low ten bits 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += std::size_t(extra) + 1;
    }
    return out;
}

// Splits one line into words with quotes and escapes already resolved, so callers can't tell a
// quoted word from a bare one. An empty word can come only from "", and it still counts towards
// the word totals that the Compiler methods check.
std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size()) break;
        std::string word;
        // In a bare word a backslash is an ordinary character; escapes apply only inside quotes. A
        // quote in the middle, as in ab"c", is an error rather than the start of a second word.
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"') throw ScriptError("a quote inside an unquoted word");
                word += line[i++];
            }
        } else {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    word += c;
                    continue;
                }
                // A backslash as the last character has nothing to escape. Leaving the loop with
                // closed still false reports it as an unclosed text.
                if (i == line.size()) break;
                switch (const char e = line[i++]) {
                case '"': word += '"'; break;
                case '\\': word += '\\'; break;
                case 'n': word += '\n'; break;
                case 'r': word += '\r'; break;
                case 't': word += '\t'; break;
                default: throw ScriptError(std::string("unknown escape \\") + e);
                }
            }
            if (!closed) throw ScriptError("a quoted text is not closed");
            // Without this test "a"b would silently become two words.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                throw ScriptError("a quoted text must be followed by a blank");
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Parses plain decimal digits up to and including max; signs, blanks and hex are refused, leading
// zeros are accepted. The what text opens the error message.
std::uint32_t Number(const std::string &word, std::uint32_t max, const char *what)
{
    // Ten digits are enough for 4294967295 and keep the value at 9999999999 or less, so stoull
    // can't overflow and the comparison with max is made on the true 64-bit value.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != word.npos)
        throw ScriptError(std::string(what) + " \"" + word + "\" is not a decimal number");
    const std::uint64_t value = std::stoull(word);
    if (value > max)
        throw ScriptError(std::string(what) + " " + word + " is larger than " +
                          std::to_string(max));
    return std::uint32_t(value);
}

using Version = std::array<std::uint16_t, 4>;

Version VersionNumber(const std::string &word)
{
    Version v{};
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = word.find('.', start);
        // The first three parts must end in a dot and the fourth must not. So 1.2.3 fails at the
        // third part and 1.2.3.4.5 at the fourth. An empty part, as in 1..3.4, passes here and is
        // refused by Number.
        if ((part < 3) == (dot == word.npos))
            throw ScriptError("version \"" + word + "\" is not of the form a.b.c.d");
        // For the last part dot is npos, so the length is huge and substr clamps it to the end of
        // the word.
        v[part] = std::uint16_t(Number(word.substr(start, dot - start), 0xFFFF, "version part"));
        start = dot + 1;
    }
    return v;
}

std::string Dotted(const Version &v)
{
    return std::to_string(v[0]) + '.' + std::to_string(v[1]) + '.' + std::to_string(v[2]) + '.' +
           std::to_string(v[3]);
}

// Low byte first, whatever the host's byte order: 0x0409 is stored as 09 04. Put32 builds on this,
// so the whole output is little-endian.
void Put16(Bytes &out, std::uint16_t w)
{
    out.push_back(std::uint8_t(w));
    out.push_back(std::uint8_t(w >> 8));
}

void Put32(Bytes &out, std::uint32_t d)
{
    Put16(out, std::uint16_t(d));
    Put16(out, std::uint16_t(d >> 16));
}

// Pads relative to the start of out, not to a position in the final file. Callers therefore have
// to place the finished buffer at an offset that is itself a multiple of the alignment.
void Pad(Bytes &out, std::size_t alignment)
{
    while (out.size() % alignment)
        out.push_back(0);
}

// A node of the version information tree, laid out as GetFileVersionInfoW hands it out:
// WORD wLength, WORD wValueLength, WORD wType, the UTF-16 key with its NUL, padding to 4, the
// value, then each child on a multiple of 4.
struct VersionNode {
    std::u16string Key;
    bool Text = false;
    Bytes Value;               // for a text: UTF-16 with its NUL
    std::uint16_t ValueLength; // characters of a text, bytes of binary data
    std::vector<VersionNode> Children;

    // Builds the node and, recursively, its children in a buffer of its own. The padding inside a
    // child stays right because the parent puts the child on a multiple of 4.
    Bytes Serialise() const
    {
        Bytes out;
        // Placeholder for wLength, which is known only once the value and children are in place;
        // the end of the function fills it in.
        Put16(out, 0);
        Put16(out, ValueLength);
        Put16(out, Text ? 1 : 0);
        for (char16_t c : Key)
            Put16(out, std::uint16_t(c));
        Put16(out, 0);
        Pad(out, 4);
        out.insert(out.end(), Value.begin(), Value.end());
        for (const VersionNode &child : Children) {
            // Padding goes in front of a child, so it counts in the parent's length but not in
            // that of the preceding sibling. A Translation node takes 6 + 24 bytes for header and
            // key, 2 of padding and 4 of value: its length is 36.
            Pad(out, 4);
            const Bytes bytes = child.Serialise();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // wLength has 16 bits, so this bounds every node, and through the root the whole block
        // including all texts.
        if (out.size() > 0xFFFF) throw ScriptError("the version information is too large");
        out[0] = std::uint8_t(out.size());
        out[1] = std::uint8_t(out.size() >> 8);
        return out;
    }
};

VersionNode TextNode(const std::u16string &key, const std::u16string &text)
{
    VersionNode node{key, true, {}, std::uint16_t(text.size() + 1), {}};
    // Allows at most 0x7FFE units, so that with the NUL the value takes no more than 65534 bytes.
    // The node is discarded on failure, so the length already narrowed above is not used.
    if (text.size() >= 0x7FFF) throw ScriptError("a version text is too long");
    for (char16_t c : text)
        Put16(node.Value, std::uint16_t(c));
    Put16(node.Value, 0);
    return node;
}

// Gathers the VERSION lines in whatever order they come. Nothing is serialised until Block runs,
// since defaults can be settled only when the whole script has been read.
struct VersionScript {
    std::optional<Version> FileVersion;
    std::optional<Version> ProductVersion;
    std::vector<std::pair<std::u16string, std::u16string>> Values;

    bool Has(const std::u16string &key) const
    {
        for (const auto &[k, v] : Values)
            if (k == key) return true;
        return false;
    }

    // Requires FileVersion to be set, which Compiler::Finish checks before calling. The tree is
    // built from the inside out, because nodes hold their children by value and a later change to
    // table would not reach the root.
    Bytes Block() const
    {
        const Version file = *FileVersion;
        const Version product = ProductVersion.value_or(file);
        Bytes fixed;
        Put32(fixed, 0xFEEF04BDu);                            // signature
        Put32(fixed, 0x00010000u);                            // structure version 1.0
        Put32(fixed, std::uint32_t(file[0]) << 16 | file[1]); // file version
        Put32(fixed, std::uint32_t(file[2]) << 16 | file[3]);
        Put32(fixed, std::uint32_t(product[0]) << 16 | product[1]);
        Put32(fixed, std::uint32_t(product[2]) << 16 | product[3]);
        Put32(fixed, 0x3Fu);       // flags mask
        Put32(fixed, 0);           // flags
        Put32(fixed, 0x00040004u); // 32-bit Windows NT
        Put32(fixed, 2);           // a dynamic-link library
        Put32(fixed, 0);           // subtype
        Put32(fixed, 0);           // date
        Put32(fixed, 0);

        VersionNode table{u"040904E4", true, {}, 0, {}};
        for (const auto &[key, text] : Values)
            table.Children.push_back(TextNode(key, text));
        // Defaults are added to the local table only, after the script's own values, so Values is
        // left as the script gave it.
        if (!Has(u"FileVersion"))
            table.Children.push_back(TextNode(u"FileVersion", Utf16(Dotted(file))));
        if (!Has(u"ProductVersion"))
            table.Children.push_back(TextNode(u"ProductVersion", Utf16(Dotted(product))));

        // Must name the same language and code page as the table key 040904E4, since readers use
        // this pair to work out which string table to open.
        Bytes translation;
        Put16(translation, 0x0409); // U.S. English
        Put16(translation, 0x04E4); // Windows Latin-1

        VersionNode root{u"VS_VERSION_INFO", false, fixed, std::uint16_t(fixed.size()), {}};
        root.Children.push_back({u"StringFileInfo", true, {}, 0, {table}});
        root.Children.push_back(
            {u"VarFileInfo", true, {}, 0, {{u"Translation", false, translation, 4, {}}}});
        return root.Serialise();
    }
};

// Appends one record: six 32-bit words, the name, the data, then padding. The sizes in the header
// exclude the padding, so a reader has to round up to reach the next record. out must already be
// aligned on entry, which holds because it starts empty and each record ends padded.
void PutRecord(Bytes &out, TResourceType type, std::uint32_t id, const std::string &name,
               const Bytes &data)
{
    if (data.size() > 0xFFFFFFF0u) throw ScriptError("a resource is too large");
    Put32(out, ResourceMagic);
    Put32(out, std::uint32_t(type));
    Put32(out, id);
    Put32(out, std::uint32_t(name.size()));
    Put32(out, std::uint32_t(data.size()));
    Put32(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    Pad(out, ResourceRecordAlignment);
}

// Folds ASCII letters only and leaves the bytes of other UTF-8 characters alone: "Logo" and "LOGO"
// collide, "É" and "é" do not.
std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Holds the state of one run. Line is called for each script line in order and Finish once at the
// end. A thrown error ends the run, so the methods don't undo what they had already recorded.
struct Compiler {
    fs::path Folder;
    Bytes Records;
    VersionScript Version;
    bool HasVersion = false;
    std::set<std::string> BitmapNames;
    std::set<std::uint32_t> StringIds;
    std::vector<fs::path> Inputs;

    void Bitmap(const std::vector<std::string> &w)
    {
        if (w.size() != 3) throw ScriptError("BITMAP needs a name and a file");
        const std::string &name = w[1];
        if (name.empty()) throw ScriptError("a bitmap needs a name");
        // Called only to validate the name; the result is dropped and the record keeps the UTF-8
        // bytes in the letter case of the script.
        Utf16(name);
        if (!BitmapNames.insert(Lower(name)).second)
            throw ScriptError("bitmap \"" + name + "\" is named twice");
        // An absolute path in the script replaces Folder altogether, by the rules of the /
        // operator. u8path is needed because the script is UTF-8 whatever the system's narrow
        // encoding.
        const fs::path file = Folder / fs::u8path(w[2]);
        Inputs.push_back(file);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec)
            throw ScriptError("cannot read bitmap file \"" + file.string() + "\": " + ec.message());
        if (size > MaxBitmapBytes)
            throw ScriptError("bitmap file \"" + file.string() + "\" is too large");
        std::ifstream in(file, std::ios::binary);
        const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A failed open sets failbit without eofbit and is caught here, so it isn't reported as a
        // file that is no BMP.
        if (!in.good() && !in.eof())
            throw ScriptError("cannot read bitmap file \"" + file.string() + "\"");
        // 26 bytes is the 14-byte file header plus the smallest, 12-byte info header. Nothing
        // beyond the size and the two signature letters is checked.
        if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
            throw ScriptError("\"" + file.string() + "\" is not a BMP file");
        PutRecord(Records, TResourceType::Bitmap, 0, name, data);
    }

    void String(const std::vector<std::string> &w)
    {
        if (w.size() != 3) throw ScriptError("STRING needs a number and a text");
        const std::uint32_t id = Number(w[1], 0xFFFFFFFFu, "string number");
        // Duplicates are found by value, so 7 and 07 clash.
        if (!StringIds.insert(id).second) throw ScriptError("string " + w[1] + " is given twice");
        Utf16(w[2]);
        // The text is stored as UTF-8 without a NUL; its length is in the record header. An empty
        // text gives a record with no data.
        PutRecord(Records, TResourceType::String, id, {}, Bytes(w[2].begin(), w[2].end()));
    }

    void VersionLine(const std::vector<std::string> &w)
    {
        // Set by any VERSION line, so a script with only VALUE lines fails in Finish instead of
        // quietly losing them.
        HasVersion = true;
        if (w.size() == 3 && (w[1] == "FILEVERSION" || w[1] == "PRODUCTVERSION")) {
            auto &field = w[1] == "FILEVERSION" ? Version.FileVersion : Version.ProductVersion;
            if (field) throw ScriptError(w[1] + " is given twice");
            field = VersionNumber(w[2]);
        } else if (w.size() == 4 && w[1] == "VALUE") {
            const std::u16string key = Utf16(w[2]);
            if (key.empty()) throw ScriptError("a version value needs a key");
            if (Version.Has(key)) throw ScriptError("version value " + w[2] + " is given twice");
            Version.Values.emplace_back(key, Utf16(w[3]));
        } else {
            throw ScriptError("VERSION takes FILEVERSION a.b.c.d, PRODUCTVERSION a.b.c.d or "
                              "VALUE <key> <text>");
        }
    }

    void Line(const std::string &line)
    {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == line.npos || line[first] == '#') return;
        // The line has a non-blank character here, so Words returns at least one word and w[0]
        // exists.
        const std::vector<std::string> w = Words(line);
        if (w[0] == "BITMAP")
            Bitmap(w);
        else if (w[0] == "STRING")
            String(w);
        else if (w[0] == "VERSION")
            VersionLine(w);
        else
            throw ScriptError("unknown resource kind \"" + w[0] + "\" (BITMAP, STRING, VERSION)");
    }

    // Puts the version record ahead of the others, wherever its lines stood in the script. It is
    // built in a separate buffer and padded there, so the records appended after it keep their
    // alignment.
    Bytes Finish() const
    {
        if (!HasVersion) return Records;
        if (!Version.FileVersion) throw ScriptError("the version information has no FILEVERSION");
        Bytes out;
        PutRecord(out, TResourceType::Version, 1, {}, Version.Block());
        out.insert(out.end(), Records.begin(), Records.end());
        return out;
    }
};

std::string DepfilePath(const fs::path &p)
{
    std::string out;
    for (char c : fs::absolute(p).lexically_normal().string()) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// Writes next to target and renames, so a failed run leaves no half-written file.
void WriteFile(const fs::path &target, const std::string &contents)
{
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), std::streamsize(contents.size()));
        // Closed explicitly so that a failure while flushing the last bytes, such as a full disk,
        // shows in the stream state. The destructor would swallow it, and the rename would then
        // install a truncated file.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            throw std::runtime_error("cannot write \"" + temporary.string() + "\"");
        }
    }
    fs::rename(temporary, target);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: bplrc <script> <output> [<depfile>]\n";
        return 2;
    }
    const fs::path script = argv[1];
    const fs::path output = argv[2];
    int lineNumber = 0;
    try {
        std::ifstream in(script, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open the script: " +
                                     std::string(std::strerror(errno)));
        Compiler compiler;
        compiler.Folder = script.parent_path();
        std::string line;
        while (std::getline(in, line)) {
            ++lineNumber;
            // The script is opened in binary mode, so CRLF line ends leave a '\r' that would
            // otherwise become part of the last word.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            compiler.Line(line);
        }
        if (in.bad()) throw std::runtime_error("cannot read the script");
        // Errors from here on concern the script as a whole or the output, so zero keeps the
        // message from blaming the last line.
        lineNumber = 0;
        const Bytes blob = compiler.Finish();
        WriteFile(output, std::string(blob.begin(), blob.end()));
        if (argc == 4) {
            std::string deps = DepfilePath(output) + ": " + DepfilePath(script);
            for (const fs::path &input : compiler.Inputs)
                deps += " \\\n  " + DepfilePath(input);
            WriteFile(argv[3], deps + "\n");
        }
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "bplrc: " << script.string();
        if (lineNumber > 0) std::cerr << ':' << lineNumber;
        std::cerr << ": " << e.what() << '\n';
        std::error_code ec;
        // Removes the output of an earlier run too, so that a build can't go on with a stale file.
        // The error code is ignored because the file may not exist.
        fs::remove(output, ec);
        return 1;
    }
}
