/*
 * Checks the readers of module files against records built by hand, fixture modules and
 * deliberately broken files. Small helpers assemble a resource section byte by byte, so the
 * section parser is tested without any file; the same parser's results are then looked up by type
 * and by name or number. The file-level tests run the resource, link and combined readers over
 * real modules and compare them with one another, with readelf and with the running program's own
 * ELF header. Refused input must give no result plus an error text, which names the path when a
 * file was read.
 */
#include "support/ChildProcess.hpp"
#include "support/DamagedModules.hpp"

#include <rtl/ModuleFile.hpp>
#include <rtl/ModuleResources.hpp>
#include <vu/InterfaceStamp.hpp>

#include <gtest/gtest.h>

#include <elf.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Builds one record as it lies in the section: header, name bytes, data bytes, then optional zero
// padding. The sizes in the header come from the arguments, so a record is consistent unless
// Patch32 alters it afterwards; a wrong magic can be passed in directly.
QByteArray Record(TResourceType type, std::uint32_t id, const QByteArray &name,
                  const QByteArray &data, bool pad = true, std::uint32_t magic = ResourceMagic)
{
    // The order of the fields matters to the damage tests: with four-byte fields the name size
    // lies at offset 12 and the data size at offset 16, the two places Patch32 overwrites.
    const TResourceRecordHeader header{
        magic, std::uint32_t(type), id, std::uint32_t(name.size()), std::uint32_t(data.size()), 0};
    QByteArray bytes(reinterpret_cast<const char *>(&header), sizeof header);
    bytes += name + data;
    // Zeros fill the record up to a multiple of 8 and are not counted in the header's sizes. With
    // a 24-byte header, "Logo" and "BM-data" make 24 + 4 + 7 = 35 bytes, so five zeros bring the
    // record to 40.
    if (pad)
        while (bytes.size() % 8)
            bytes += '\0';
    return bytes;
}

// Overwrites four bytes in host byte order, the order Record writes its header in. The array is
// taken by value and data() detaches it, so shared constants such as stringRecord keep their
// contents. The caller must keep offset + 4 within the array.
QByteArray Patch32(QByteArray bytes, qsizetype offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

const QByteArray strPackageText = "Description=Text\nOptions=runtime\n"_ba;
// A named resource carries id 0, while the numbered one below has an empty name; lookups by name
// and by number rely on this difference.
const QByteArray bitmapRecord = Record(TResourceType::Bitmap, 0, "Logo"_ba, "BM-data"_ba);
const QByteArray stringRecord = Record(TResourceType::String, 65520, {}, "Hi %s"_ba);

struct SectionCase {
    const char *Name;
    QByteArray Section;
    // Means the number of resources expected in the table of accepted sections, but the byte
    // offset the error must state in the table of rejected ones.
    int Count;
};

TEST(ParseResourceSectionTest, ReadsRecordsAndSkipsPadding)
{
    // Zero bytes between records are skipped whatever their number, so a record need not start at
    // a multiple of 8: in zero_word_between the second one starts at 40 + 4 = 44. A record of
    // unknown type is stepped over by its sizes and not counted, which leaves the string after it
    // readable.
    const SectionCase cases[] = {
        {"empty", {}, 0},
        {"only_zeros", QByteArray(24, '\0'), 0},
        {"one_record", bitmapRecord, 1},
        {"unpadded_last_record", Record(TResourceType::String, 1, {}, "abc"_ba, false), 1},
        {"zero_word_between", bitmapRecord + QByteArray(4, '\0') + stringRecord, 2},
        {"zero_words_around",
         QByteArray(16, '\0') + bitmapRecord + QByteArray(8, '\0') + stringRecord +
             QByteArray(3, '\0'),
         2},
        {"unknown_kind_skipped", Record(TResourceType(99), 0, "new"_ba, "future"_ba) + stringRecord,
         1},
        {"empty_data", Record(TResourceType::String, 2, {}, {}), 1},
    };
    for (const SectionCase &c : cases) {
        QString error;
        const auto resources = ParseResourceSection(c.Section, &error);
        ASSERT_TRUE(resources) << c.Name << ": " << error.toStdString();
        EXPECT_EQ(int(resources->size()), c.Count) << c.Name;
    }
}

TEST(ParseResourceSectionTest, KeepsEveryField)
{
    // Five records of mixed types in a row show that order is kept and that names are decoded from
    // UTF-8, while data stays raw bytes.
    const QByteArray section = Record(TResourceType::PackageInfo, 1, {}, strPackageText) +
                               bitmapRecord +
                               Record(TResourceType::Version, 1, {}, QByteArray(40, 'v')) +
                               stringRecord + Record(TResourceType::Bitmap, 0, "Grüße"_ba, "BM"_ba);
    QString error;
    const auto resources = ParseResourceSection(section, &error);
    ASSERT_TRUE(resources) << error.toStdString();
    ASSERT_EQ(resources->size(), 5u);
    const auto &r = *resources;
    EXPECT_EQ(r[0].Type, TResourceType::PackageInfo);
    EXPECT_EQ(r[0].Data, strPackageText);
    EXPECT_EQ(r[1].Type, TResourceType::Bitmap);
    EXPECT_EQ(r[1].Name, u"Logo"_s);
    EXPECT_EQ(r[1].Data, "BM-data"_ba);
    EXPECT_EQ(r[2].Type, TResourceType::Version);
    EXPECT_EQ(r[2].Data.size(), 40);
    EXPECT_EQ(r[3].Id, 65520u);
    EXPECT_TRUE(r[3].Name.isEmpty());
    EXPECT_EQ(r[3].Data, "Hi %s"_ba);
    EXPECT_EQ(r[4].Name, u"Grüße"_s);

    // FindResource returns a pointer into the vector it was given, so the results can be compared
    // with element addresses and are valid only as long as that vector is left unchanged.
    EXPECT_EQ(FindResource(r, TResourceType::Bitmap, u"LOGO"_s), &r[1]);
    EXPECT_EQ(FindResource(r, TResourceType::Bitmap, u"GRÜßE"_s), nullptr); // ASCII folding only
    EXPECT_EQ(FindResource(r, TResourceType::Bitmap, u"GRüßE"_s), &r[4]);
    EXPECT_EQ(FindResource(r, TResourceType::Bitmap, u"Grüße"_s), &r[4]);
    // Type and name must both match: "Logo" exists, but as a bitmap.
    EXPECT_EQ(FindResource(r, TResourceType::String, u"Logo"_s), nullptr);
    EXPECT_EQ(FindResource(r, TResourceType::String, 65520u), &r[3]);
    EXPECT_EQ(FindResource(r, TResourceType::String, 65521u), nullptr);
    EXPECT_EQ(FindResource(r, TResourceType::Bitmap, 0u), nullptr); // named, not numbered
}

TEST(ParseResourceSectionTest, RejectsDamagedSections)
{
    const QByteArray good = bitmapRecord;
    // The stated offset is where the bad record begins, not where the section or the skipped zeros
    // begin: in trailing_garbage two zeros are passed over and the byte 1 is reported at size + 2.
    // In name_and_data_overflow, 32-bit arithmetic would wrap 24 + 0xFFFFFFFF + 0xFFFFFFFF to 22,
    // which would seem to fit, so the sizes must not be summed that way.
    const SectionCase cases[] = {
        {"header_cut_short", good.left(20), 0},
        {"header_cut_after_padding", QByteArray(8, '\0') + good.left(10), 8},
        {"trailing_garbage", good + "\0\0\x01"_ba, int(good.size()) + 2},
        {"wrong_magic", Record(TResourceType::String, 1, {}, "x"_ba, true, 0x41424344), 0},
        {"data_past_end", Patch32(good, 16, 1000), 0},
        {"name_past_end", Patch32(good, 12, 0xFFFFFFFF), 0},
        {"name_and_data_overflow", Patch32(Patch32(good, 12, 0xFFFFFFFF), 16, 0xFFFFFFFF), 0},
        {"name_not_utf8", Record(TResourceType::Bitmap, 0, "\xff\xfe"_ba, "BM"_ba), 0},
        {"name_with_nul", Record(TResourceType::Bitmap, 0, "a\0b"_ba, "BM"_ba), 0},
        {"second_record_damaged", good + Patch32(stringRecord, 16, 64), int(good.size())},
    };
    for (const SectionCase &c : cases) {
        QString error;
        EXPECT_FALSE(ParseResourceSection(c.Section, &error)) << c.Name;
        // Here Count is an offset; the text must contain it in decimal after the word "offset".
        EXPECT_TRUE(error.contains(u"offset "_s + QString::number(c.Count)))
            << c.Name << ": " << error.toStdString();
    }
}

TEST(ReadModuleResourcesTest, ReadsTheScriptAndThePackageInformationOfOneSection)
{
    QString error;
    const auto resources = ReadModuleResources(QStringLiteral(RESOURCE_MODULE), &error);
    ASSERT_TRUE(resources) << error.toStdString();
    const auto &r = *resources;
    EXPECT_EQ(r.size(), 7u); // package info, version, two bitmaps, three strings

    const TModuleResource *info = FindResource(r, TResourceType::PackageInfo, 1u);
    ASSERT_TRUE(info);
    const auto package = ParsePackageInfo(info->Data, &error);
    ASSERT_TRUE(package) << error.toStdString();
    EXPECT_EQ(package->Description, u"Fixture with resources"_s);
    EXPECT_TRUE(package->DesignTime);
    EXPECT_FALSE(package->RunTime);
    EXPECT_TRUE(package->IDEPackage);
    EXPECT_EQ(package->Requires, (QStringList{u"rtl250"_s, u"vcl250"_s}));
    EXPECT_EQ(package->Contains, (QStringList{u"FixtureUnit"_s, u"OtherUnit"_s}));

    // Both names were given the same picture, so one read of it serves for both comparisons; the
    // data must be the whole bitmap file, byte for byte.
    const QByteArray bmp = ReadFileBytes(QStringLiteral(TINY_BMP));
    for (const QString &name : {u"Tiny"_s, u"Two Words"_s}) {
        const TModuleResource *bitmap = FindResource(r, TResourceType::Bitmap, name);
        ASSERT_TRUE(bitmap) << name.toStdString();
        EXPECT_EQ(bitmap->Data, bmp);
    }
    const TModuleResource *text = FindResource(r, TResourceType::String, 7u);
    ASSERT_TRUE(text);
    // The characters take one to four bytes in UTF-8, and the clef needs a surrogate pair in
    // UTF-16, so a conversion that handles only short sequences would fail here.
    EXPECT_EQ(QString::fromUtf8(text->Data), u"Grüße ✓ 𝄞 \"quoted\"\tand a tab"_s);
    EXPECT_TRUE(FindResource(r, TResourceType::Version, 1u));
}

TEST(ReadModuleResourcesTest, RuntimeModuleStatesItsPackageInformation)
{
    QString error;
    const auto resources = ReadModuleResources(QStringLiteral(RTL_MODULE), &error);
    ASSERT_TRUE(resources) << error.toStdString();
    // Its package information, and the interface stamp every module carries.
    ASSERT_EQ(resources->size(), 2u);
    const TModuleResource *info = FindResource(*resources, TResourceType::PackageInfo, 1u);
    ASSERT_TRUE(info);
    const TModuleResource *stamp = FindResource(*resources, TResourceType::InterfaceStamp, 1u);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->Data, QByteArray(VU_INTERFACE_STAMP));
    const auto package = ParsePackageInfo(info->Data, &error);
    ASSERT_TRUE(package) << error.toStdString();
    EXPECT_TRUE(package->RunTime);
    EXPECT_TRUE(package->IDEPackage);
    EXPECT_FALSE(package->DesignTime);
    EXPECT_TRUE(package->Requires.isEmpty());
    // Only checks that these units are among those listed, so adding a unit to the module does not
    // break the test.
    for (const char16_t *unit :
         {u"System", u"SysUtils", u"Classes", u"RegularExpressions", u"Registry", u"Windows"})
        EXPECT_TRUE(package->Contains.contains(QString::fromUtf16(unit)));
    EXPECT_FALSE(package->Description.isEmpty());
}

TEST(ReadModuleResourcesTest, ModuleWithoutResourcesHasNone)
{
    QString error;
    const auto resources = ReadModuleResources(QStringLiteral(PLAIN_MODULE), &error);
    // Having no resources is a success with an empty list, unlike a failure, which gives no list
    // at all.
    ASSERT_TRUE(resources) << error.toStdString();
    EXPECT_TRUE(resources->empty());
}

TEST(ReadModuleResourcesTest, FilesThatAreNoModuleGiveAReason)
{
    QTemporaryDir dir;
    // Three ways of failing before any content can be judged: nothing to open, a folder, and a
    // device that yields no bytes.
    const QString paths[] = {dir.filePath(u"missing.bpl"_s), dir.path(), u"/dev/null"_s};
    for (const QString &path : paths) {
        QString error;
        EXPECT_FALSE(ReadModuleResources(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

TEST(ReadModuleResourcesTest, DamagedFilesGiveNothingAndAReason)
{
    const QByteArray intact = ReadFileBytes(QStringLiteral(RESOURCE_MODULE));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each damaged copy is written under its own name, so a failure message and the path in the
    // error both point to the kind of damage.
    for (const TDamagedModule &damaged : DamagedCopies(intact)) {
        const QString path = dir.filePath(QString::fromStdString(damaged.Name) + u".bpl"_s);
        WriteFileBytes(path, damaged.Bytes);
        QString error;
        const auto resources = ReadModuleResources(path, &error);
        // The streamed text is evaluated only when the expectation fails, that is, when resources
        // holds a value, so the dereference does not touch an empty optional.
        EXPECT_FALSE(resources) << damaged.Name << " gave " << resources->size() << " resources";
        EXPECT_TRUE(error.contains(path)) << damaged.Name << ": " << error.toStdString();
        // A null error pointer is allowed.
        EXPECT_FALSE(ReadModuleResources(path, nullptr)) << damaged.Name;
    }
}

// binutils' readelf, as a second opinion on the same file.
QStringList NeededByReadelf(const QString &path)
{
    // The --wide option keeps readelf from breaking or shortening long lines, which the pattern
    // below relies on.
    const TChildRun run = RunChild(u"readelf"_s, {u"--dynamic"_s, u"--wide"_s, path});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QStringList needed;
    // From "(NEEDED) Shared library: [libc.so.6]" this captures "libc.so.6". The matches are
    // appended in output order, so callers can compare order as well as content.
    static const QRegularExpression line(uR"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"_s);
    for (auto match = line.globalMatch(run.Out); match.hasNext();)
        needed.append(match.next().captured(1));
    return needed;
}

TEST(ReadModuleLinksTest, NamesTheLibrariesTheModuleNeedsInOrder)
{
    for (const QString &path : {QStringLiteral(RESOURCE_MODULE), QStringLiteral(RTL_MODULE)}) {
        QString error;
        // The links come back as a plain value, not an optional, so an empty error text is what
        // tells success from failure.
        const TModuleLinks links = ReadModuleLinks(path, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(links.Needed.isEmpty()) << path.toStdString();
        EXPECT_EQ(links.Needed, NeededByReadelf(path)) << path.toStdString();
    }
}

// Paths that are no module file: one missing, a folder, /dev/null, noise, a module cut short.
class TNoModuleFiles {
public:
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // permit.
    TNoModuleFiles()
    {
        EXPECT_TRUE(FDir.isValid());
        const QString noise = FDir.filePath(u"noise.bpl"_s);
        WriteFileBytes(noise, QByteArray(4096, 'x'));
        const QString truncated = FDir.filePath(u"truncated.bpl"_s);
        // 64 bytes is the size of a 64-bit ELF header, so the file still begins like a module, but
        // everything the header points to is gone.
        WriteFileBytes(truncated, ReadFileBytes(QStringLiteral(RESOURCE_MODULE)).left(64));
        Paths = {FDir.filePath(u"missing.bpl"_s), FDir.path(), u"/dev/null"_s, noise, truncated};
    }

    QStringList Paths;

private:
    // Removes the folder when it is destroyed, so the object must live as long as its Paths are in
    // use.
    QTemporaryDir FDir;
};

TEST(ReadModuleLinksTest, AFileThatIsNoModuleHasNoLinksAndAReason)
{
    const TNoModuleFiles files;
    for (const QString &path : files.Paths) {
        QString error;
        const TModuleLinks links = ReadModuleLinks(path, &error);
        EXPECT_TRUE(links.Needed.isEmpty()) << path.toStdString();
        EXPECT_FALSE(links.HasDebugInfo) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

// One opening of the file reads what the resource and link readers read, and the target its
// header names; a file they refuse, it refuses with a reason that names the file.
TEST(ReadModuleFileTest, ReadsTheResourcesLinksAndTargetOfOneOpening)
{
    for (const QString &path : {QStringLiteral(RESOURCE_MODULE), QStringLiteral(RTL_MODULE)}) {
        QString error;
        const std::optional<TModuleFileContents> contents = ReadModuleFile(path, &error);
        ASSERT_TRUE(contents) << error.toStdString();
        const auto resources = ReadModuleResources(path, &error);
        ASSERT_TRUE(resources) << error.toStdString();
        // Sizes are asserted first, since the loop indexes both lists with the same i.
        ASSERT_EQ(contents->Resources.size(), resources->size()) << path.toStdString();
        for (std::size_t i = 0; i < resources->size(); ++i) {
            EXPECT_EQ(contents->Resources[i].Type, (*resources)[i].Type);
            EXPECT_EQ(contents->Resources[i].Id, (*resources)[i].Id);
            EXPECT_EQ(contents->Resources[i].Name, (*resources)[i].Name);
            EXPECT_EQ(contents->Resources[i].Data, (*resources)[i].Data);
        }
        // Compared with readelf rather than with ReadModuleLinks, so a mistake shared by both
        // readers would still show.
        EXPECT_EQ(contents->Links.Needed, NeededByReadelf(path)) << path.toStdString();
        EXPECT_EQ(contents->Links.HasDebugInfo, ReadModuleLinks(path).HasDebugInfo);
        // The target of this very program, from its own header.
        QFile self(u"/proc/self/exe"_s);
        ASSERT_TRUE(self.open(QIODevice::ReadOnly));
        // The class and byte order in e_ident and the field e_machine lie at the same offsets in
        // 32-bit and 64-bit headers. The comparison expects the fixture modules to be built for
        // the same target as this test program.
        Elf64_Ehdr header{};
        ASSERT_EQ(self.read(reinterpret_cast<char *>(&header), sizeof header),
                  qint64(sizeof header));
        EXPECT_EQ(contents->ElfClass, header.e_ident[EI_CLASS]);
        EXPECT_EQ(contents->ElfData, header.e_ident[EI_DATA]);
        EXPECT_EQ(contents->Machine, unsigned(header.e_machine));
    }

    const TNoModuleFiles files;
    for (const QString &path : files.Paths) {
        QString error;
        EXPECT_FALSE(ReadModuleFile(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
}

struct PackageInfoCase {
    const char *Name;
    QByteArray Text;
};

TEST(ParsePackageInfoTest, ReadsKeysInAnyOrderAndIgnoresUnknownOnes)
{
    QString error;
    // Covers the tolerated forms in one text: carriage returns, blank lines, blanks around keys
    // and items, an empty item in "B,,C", which is dropped, and a key with no value. A line is
    // split at its first equals sign, so the description keeps its second one.
    const auto info =
        ParsePackageInfo("\r\nContains = A , B,,C \r\nFuture=1\nOptions=runtime, designtime,ide\n\n"
                         "Requires=\nDescription=Grüße = greetings\n"_ba,
                         &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(info->Contains, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_TRUE(info->Requires.isEmpty());
    EXPECT_TRUE(info->RunTime && info->DesignTime && info->IDEPackage);
    EXPECT_EQ(info->Description, u"Grüße = greetings"_s);

    // Empty text is valid and leaves every option off.
    const auto none = ParsePackageInfo({}, &error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->RunTime || none->DesignTime || none->IDEPackage);
}

TEST(ParsePackageInfoTest, RejectsMalformedText)
{
    // An unknown option is an error although an unknown key is ignored, and a repeated key is
    // refused rather than merged or overridden. In not_utf8 the byte C3 needs a continuation byte,
    // which 28 is not. The _ba suffix takes the literal's length, so the text after the NUL
    // reaches the parser.
    const PackageInfoCase cases[] = {
        {"no_equals_sign", "Description=x\nOptions\n"_ba},
        {"no_key", "=runtime\n"_ba},
        {"unknown_option", "Options=runtime,everywhere\n"_ba},
        {"repeated_key", "Requires=a\nRequires=b\n"_ba},
        {"not_utf8", "Description=\xc3\x28\n"_ba},
        {"nul_inside", "Description=a\0b\n"_ba},
    };
    for (const PackageInfoCase &c : cases) {
        QString error;
        EXPECT_FALSE(ParsePackageInfo(c.Text, &error)) << c.Name;
        EXPECT_FALSE(error.isEmpty()) << c.Name;
    }
}

} // namespace
