/*
 * Runs the bplrc program as a child process on small scripts and checks its exit code, its error
 * text and the files it writes. Compile stores a script in a temporary folder and starts bplrc
 * there on script.rc and out.bin; Output then parses out.bin with the same ParseResourceSection
 * that reads modules, so Compile has to come first. The good scripts are checked resource by
 * resource, the bad ones by message and line. The exit codes expected are 0 for success, 1 for a
 * bad script and 2 for wrong arguments.
 */
#include "support/ChildProcess.hpp"
#include "support/DamagedModules.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/Windows.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

struct TRun {
    int ExitCode;
    QString Errors;
};

// Each test gets a temporary folder of its own, removed with the fixture, so outputs do not carry
// over between tests.
class BplrcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The scripts name the picture without a folder, so the copy has to lie next to script.rc.
        WriteFileBytes(Path(u"Tiny.bmp"_s), ReadFileBytes(QStringLiteral(TINY_BMP)));
    }

    QString Path(const QString &name) const { return FDir.filePath(name); }

    // Overwrites script.rc on every call, but leaves an older out.bin in place, which the tests of
    // failing runs depend on. Extra arguments go after the two paths, where bplrc takes the name
    // of a depfile.
    TRun Compile(const QByteArray &script, QStringList extra = {})
    {
        WriteFileBytes(Path(u"script.rc"_s), script);
        TChildOptions options;
        // Thirty seconds, so that a hanging child ends in a failed test and not in a stuck run.
        options.TimeoutMs = 30000;
        const TChildRun run =
            RunChild(QStringLiteral(BPLRC),
                     QStringList{Path(u"script.rc"_s), Path(u"out.bin"_s)} + extra, options);
        return {run.ExitCode, run.Err};
    }

    std::vector<TModuleResource> Output()
    {
        QString error;
        auto resources = ParseResourceSection(ReadFileBytes(Path(u"out.bin"_s)), &error);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns
        // void. After a parse error the caller gets an empty list, and its own size check fails
        // next.
        EXPECT_TRUE(resources) << error.toStdString();
        return resources ? std::move(*resources) : std::vector<TModuleResource>();
    }

private:
    QTemporaryDir FDir;
};

QString VersionText(const TModuleResource &version, const char16_t *key)
{
    void *value = nullptr;
    UINT length = 0;
    const QString path = u"\\StringFileInfo\\040904E4\\"_s + QString::fromUtf16(key);
    if (!VerQueryValueW(version.Data.constData(), path.toStdU16String().c_str(), &value, &length))
        return u"<none>"_s;
    // The length counts the closing NUL, which is left out of the string.
    return QString::fromUtf16(static_cast<const char16_t *>(value), length - 1);
}

TEST_F(BplrcTest, CompilesEveryKindOfResource)
{
    const TRun run = Compile("# a comment\n"
                             "\n"
                             "   BITMAP Logo Tiny.bmp\r\n"
                             "BITMAP \"With Blank\" \"Tiny.bmp\"\n"
                             "STRING 0 \"\"\n"
                             "STRING 4294967295 \"tab\\there \\\"quoted\\\" back\\\\slash\\n\"\n"
                             "STRING 65521 Grüße\n"
                             "VERSION FILEVERSION 65535.0.3.117\n"
                             "VERSION VALUE FileDescription \"A fixture\"\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    const std::vector<TModuleResource> r = Output();
    // Two bitmaps, three strings and a single version block, into which both VERSION lines go.
    ASSERT_EQ(r.size(), 6u);

    const TModuleResource *version = FindResource(r, TResourceType::Version, 1u);
    ASSERT_TRUE(version);
    EXPECT_EQ(version, &r[0]); // the version block comes first
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version->Data.constData(), u"\\", &value, &length));
    VS_FIXEDFILEINFO fixed;
    // Copied out, because the block is only a byte array and gives no promise of alignment for the
    // structure.
    std::memcpy(&fixed, value, sizeof fixed);
    // Two 16-bit parts share a word, the first in the upper half: 65535.0 is 0xFFFF0000, and 3.117
    // is 0x00030075, as 117 is 0x75.
    EXPECT_EQ(fixed.dwFileVersionMS, 0xFFFF0000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030075u);
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS); // defaults to the file version
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
    EXPECT_EQ(VersionText(*version, u"FileDescription"), u"A fixture"_s);
    EXPECT_EQ(VersionText(*version, u"FileVersion"), u"65535.0.3.117"_s);
    EXPECT_EQ(VersionText(*version, u"ProductVersion"), u"65535.0.3.117"_s);

    const QByteArray bmp = ReadFileBytes(QStringLiteral(TINY_BMP));
    // The script says Logo; the lookup ignores ASCII case.
    ASSERT_TRUE(FindResource(r, TResourceType::Bitmap, u"logo"_s));
    EXPECT_EQ(FindResource(r, TResourceType::Bitmap, u"Logo"_s)->Data, bmp);
    ASSERT_TRUE(FindResource(r, TResourceType::Bitmap, u"With Blank"_s));
    ASSERT_TRUE(FindResource(r, TResourceType::String, 0u));
    // An empty text is still a resource: the record exists and has no data. Number 0 is as valid
    // as 4294967295, the largest that fits in 32 bits.
    EXPECT_TRUE(FindResource(r, TResourceType::String, 0u)->Data.isEmpty());
    ASSERT_TRUE(FindResource(r, TResourceType::String, 4294967295u));
    EXPECT_EQ(FindResource(r, TResourceType::String, 4294967295u)->Data,
              "tab\there \"quoted\" back\\slash\n"_ba);
    ASSERT_TRUE(FindResource(r, TResourceType::String, 65521u));
    // The bare word arrives as UTF-8 without quotes around it.
    EXPECT_EQ(QString::fromUtf8(FindResource(r, TResourceType::String, 65521u)->Data), u"Grüße"_s);
}

TEST_F(BplrcTest, ScriptWithoutResourcesGivesAnEmptySection)
{
    const TRun run = Compile("# nothing here\n\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(ReadFileBytes(Path(u"out.bin"_s)).isEmpty());
}

TEST_F(BplrcTest, DepfileListsTheScriptAndEveryFileItNames)
{
    WriteFileBytes(Path(u"with space.bmp"_s), ReadFileBytes(QStringLiteral(TINY_BMP)));
    const TRun run =
        Compile("BITMAP A Tiny.bmp\nBITMAP B \"with space.bmp\"\n", {Path(u"out.d"_s)});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    const QString deps = QString::fromUtf8(ReadFileBytes(Path(u"out.d"_s)));
    QString spaced = Path(u"with space.bmp"_s);
    // A depfile follows Make syntax, where a blank inside a path needs a backslash before it;
    // unescaped it would split the path into two prerequisites.
    spaced.replace(u" "_s, u"\\ "_s);
    // The output is the target of the rule, so its path and a colon have to come first.
    EXPECT_TRUE(deps.startsWith(Path(u"out.bin"_s) + u": "_s)) << deps.toStdString();
    EXPECT_TRUE(deps.contains(Path(u"script.rc"_s))) << deps.toStdString();
    EXPECT_TRUE(deps.contains(Path(u"Tiny.bmp"_s))) << deps.toStdString();
    EXPECT_TRUE(deps.contains(spaced)) << deps.toStdString();
}

// One faulty script, a part of the message it must cause and the line that message must name.
struct BadScript {
    const char *Name;
    QByteArray Script;
    const char *Message;
    int Line; // 0 for a fault of the script as a whole
};

const BadScript badScripts[] = {
    {"unknown_kind", "ICON x y.ico\n", "unknown resource kind \"ICON\"", 1},
    {"bitmap_file_missing", "\nBITMAP Logo nothere.bmp\n", "cannot read bitmap file", 2},
    {"bitmap_not_bmp", "BITMAP Logo script.rc\n", "is not a BMP file", 1},
    {"bitmap_named_twice", "BITMAP Logo Tiny.bmp\nBITMAP LOGO Tiny.bmp\n", "named twice", 2},
    {"bitmap_without_file", "BITMAP Logo\n", "BITMAP needs a name and a file", 1},
    {"string_number_not_decimal", "STRING 0x10 \"a\"\n", "is not a decimal number", 1},
    {"string_number_too_large", "STRING 4294967296 \"a\"\n", "is larger than 4294967295", 1},
    {"string_given_twice", "STRING 1 a\nSTRING 1 b\n", "string 1 is given twice", 2},
    {"string_without_text", "STRING 1\n", "STRING needs a number and a text", 1},
    {"string_two_texts", "STRING 1 \"a\" \"b\"\n", "STRING needs a number and a text", 1},
    {"quote_not_closed", "STRING 1 \"abc\n", "a quoted text is not closed", 1},
    {"unknown_escape", "STRING 1 \"a\\qb\"\n", "unknown escape \\q", 1},
    {"quote_inside_word", "STRING 1 ab\"c\"\n", "a quote inside an unquoted word", 1},
    {"text_not_utf8", "STRING 1 \"\xc3\x28\"\n", "not valid UTF-8", 1},
    {"version_short", "VERSION FILEVERSION 1.2.3\n", "is not of the form a.b.c.d", 1},
    {"version_long", "VERSION FILEVERSION 1.2.3.4.5\n", "is not of the form a.b.c.d", 1},
    {"version_part_too_large", "VERSION PRODUCTVERSION 1.65536.0.0\n", "is larger than 65535", 1},
    {"version_part_empty", "VERSION FILEVERSION 1..3.4\n", "is not a decimal number", 1},
    {"version_given_twice", "VERSION FILEVERSION 1.0.0.0\nVERSION FILEVERSION 1.0.0.1\n",
     "FILEVERSION is given twice", 2},
    {"version_value_twice", "VERSION VALUE A x\nVERSION VALUE A y\n", "given twice", 2},
    {"version_unknown_field", "VERSION COMPANY x\n", "VERSION takes", 1},
    {"version_without_file_version", "VERSION VALUE ProductVersion \"1.0a\"\n",
     "has no FILEVERSION", 0},
};

TEST_F(BplrcTest, BadScriptsNameTheLineAndWriteNothing)
{
    for (const BadScript &c : badScripts) {
        // Cleared first, so that a file found afterwards can only come from this run.
        QFile::remove(Path(u"out.bin"_s));
        const TRun run = Compile(c.Script);
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        const QString where = c.Line > 0 ? Path(u"script.rc:"_s) + QString::number(c.Line) + u": "_s
                                         : Path(u"script.rc: "_s);
        EXPECT_TRUE(run.Errors.startsWith(u"bplrc: "_s + where))
            << c.Name << ": " << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(QString::fromUtf8(c.Message)))
            << c.Name << ": " << run.Errors.toStdString();
        EXPECT_FALSE(QFile::exists(Path(u"out.bin"_s))) << c.Name;
    }
}

// A build that found the older output would take it for the result of the new script, so failure
// has to delete it.
TEST_F(BplrcTest, FailedRunRemovesAnOlderOutput)
{
    ASSERT_EQ(Compile("STRING 1 a\n").ExitCode, 0);
    ASSERT_TRUE(QFile::exists(Path(u"out.bin"_s)));
    // The quote is left open, which makes the second script fail after the first has produced a
    // file.
    EXPECT_EQ(Compile("STRING 1 \"a\n").ExitCode, 1);
    EXPECT_FALSE(QFile::exists(Path(u"out.bin"_s)));
}

TEST_F(BplrcTest, WrongArgumentsShowTheUsage)
{
    const TChildRun run = RunChild(QStringLiteral(BPLRC), {});
    // Checked first, since an exit code tells nothing about a child that did not finish.
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(u"usage: bplrc"_s));
}

} // namespace
