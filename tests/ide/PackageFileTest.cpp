/*
 * Checks what ReadPackageFile gets out of a module on disk and how it reports a file it cannot
 * use. One parameterised suite reads real modules of the build in place and compares name, package
 * information and implicit libraries with expected lists. A second writes damaged bytes as
 * Broken.bpl into a folder made for the test and expects an empty result with a reason in the
 * error string. The plain tests cover the name taken from a path, the separate debug file and a
 * file that does not exist.
 */
#include "PackageFile.hpp"

#include "support/Files.hpp"
#include "support/PackageFolder.hpp"

#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include <elf.h>

namespace {

// What one built module must say of itself. Name serves twice, as the base name of the file to
// read and as the package name expected back.
struct TModuleCase {
    const char16_t *Name;
    bool DesignTime;
    bool RunTime;
    // This list and Contains are compared with QStringList equality, so the order of the entries
    // counts as well as their number.
    QStringList Requires;
    QStringList Contains;
};

class PackageFileOfBuiltModule : public ::testing::TestWithParam<TModuleCase> {};

TEST_P(PackageFileOfBuiltModule, ReadsNameInfoAndImplicitLibrariesFromTheFile)
{
    const TModuleCase &c = GetParam();
    const QString path = Format(QStringLiteral("%s/%s.bpl"), {BinDir(), c.Name});
    QString error;
    // The result is empty on failure, so the ASSERT that follows must stop the test before the
    // result is dereferenced; it prints the reason the reader gave.
    const auto file = ReadPackageFile(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->Name, QString::fromUtf16(c.Name));
    EXPECT_EQ(file->FileName, path);
    EXPECT_EQ(file->Info.DesignTime, c.DesignTime);
    EXPECT_EQ(file->Info.RunTime, c.RunTime);
    EXPECT_EQ(file->Info.Requires, c.Requires);
    EXPECT_EQ(file->Info.Contains, c.Contains);
    EXPECT_FALSE(file->Info.Description.isEmpty());
    // What the module needs beyond its packages: Qt and the C++ runtime, never a package.
    EXPECT_TRUE(file->Implicit.contains(QStringLiteral("libQt6Core.so.6")))
        << file->Implicit.join(u' ').toStdString();
    for (const QString &library : file->Implicit)
        EXPECT_FALSE(library.endsWith(QStringLiteral(".bpl"))) << library.toStdString();
}

// No name function is given, so GoogleTest numbers the cases from 0: a failure in case 1 is about
// CwbDataDcl250. Inserting a case in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Samples, PackageFileOfBuiltModule,
    ::testing::Values(
        TModuleCase{u"CwbDataRtl250",
                    false,
                    true,
                    {QStringLiteral("rtl250")},
                    {QStringLiteral("CwbDataRtl250"), QStringLiteral("CwbData.Drivers"),
                     QStringLiteral("CwbData.Components")}},
        TModuleCase{u"CwbDataDcl250",
                    true,
                    false,
                    {QStringLiteral("rtl250"), QStringLiteral("designide250"),
                     QStringLiteral("CwbDataRtl250")},
                    {QStringLiteral("CwbDataDcl250"), QStringLiteral("CwbData.Reg")}},
        TModuleCase{u"CwbChartRtl250",
                    false,
                    true,
                    {QStringLiteral("rtl250")},
                    {QStringLiteral("CwbChartRtl250"), QStringLiteral("CwbChart.Series")}},
        TModuleCase{u"designide250",
                    true,
                    false,
                    {QStringLiteral("rtl250")},
                    {QStringLiteral("ToolsAPI"), QStringLiteral("IDEHost")}}));

TEST(PackageFile, NameIsTheFileNameWithoutItsExtension)
{
    EXPECT_EQ(PackageNameOfFile(QStringLiteral("/a/b/CwbDataRtl250.bpl")),
              QStringLiteral("CwbDataRtl250"));
    // The extension goes whatever its letter case, while the name keeps its own: "Odd.BPL" gives
    // "Odd". A path with no extension, as in the next line, gives its last part whole.
    EXPECT_EQ(PackageNameOfFile(QStringLiteral("Odd.BPL")), QStringLiteral("Odd"));
    EXPECT_EQ(PackageNameOfFile(QStringLiteral("/x/plain")), QStringLiteral("plain"));
}

// Reads the same module twice, first with nothing beside it and then with a debug file added, so
// the difference in SymbolFileName comes from that file.
TEST(PackageFile, SymbolFileIsTheSeparateDebugFileWhenThereIsOne)
{
    TPackageFolder folder;
    folder.Copy(QStringLiteral("CwbChartRtl250"));
    const QString path = folder.FilePath(QStringLiteral("CwbChartRtl250.bpl"));
    QString error;
    auto file = ReadPackageFile(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    // The build keeps debug information in the module, or has stripped it.
    EXPECT_TRUE(file->SymbolFileName == path || file->SymbolFileName.isEmpty());

    // The debug file's name is the whole module name with ".debug" added, the .bpl included. Its
    // content here is plain text and the reader still names it, so the test needs no real symbols.
    folder.Write(QStringLiteral("CwbChartRtl250.bpl.debug"), "symbols");
    file = ReadPackageFile(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->SymbolFileName, path + QStringLiteral(".debug"));
}

// Bytes is a function so that the module or fixture is read when the test runs, not when the cases
// are registered. Label becomes the test's name, so it must be unique and made of letters and
// digits.
struct TBrokenCase {
    const char *Label;
    std::function<QByteArray()> Bytes;
    // A part of the reason that must occur somewhere in the error text. Details around it, such as
    // this IDE's own machine, can then differ from build to build.
    const char16_t *Reason;
};

class PackageFileOfBrokenFile : public ::testing::TestWithParam<TBrokenCase> {};

TEST_P(PackageFileOfBrokenFile, GivesNothingAndTheReason)
{
    TPackageFolder folder;
    folder.Write(QStringLiteral("Broken.bpl"), GetParam().Bytes());
    QString error;
    EXPECT_FALSE(ReadPackageFile(folder.FilePath(QStringLiteral("Broken.bpl")), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf16(GetParam().Reason))) << error.toStdString();
}

// keep is how many leading bytes to take: 2000 cuts the module off after its start, and
// PatchedModule passes -1 for the whole file.
QByteArray BuiltModuleBytes(const char16_t *name, qsizetype keep)
{
    return ReadFileBytes(Format(QStringLiteral("%s/%s.bpl"), {BinDir(), name}), keep);
}

// A copy of a built module with its ELF identification changed by patch.
QByteArray PatchedModule(void (*patch)(QByteArray &))
{
    QByteArray bytes = BuiltModuleBytes(u"CwbChartRtl250", -1);
    // The patches write to fixed places up to byte 19. A module no longer than the 64 bytes of a
    // 64-bit ELF header is returned unpatched rather than indexed past its end.
    if (bytes.size() > 64) patch(bytes);
    return bytes;
}

QByteArray RandomBytes()
{
    // The fixed seed makes the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(250);
    QByteArray bytes(4096, '\0');
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// Bytes 18 and 19 of an ELF header hold the machine number, low byte first in a little-endian
// file. OtherMachine sets just byte 18, which is enough since EM_RISCV is 243 and fits in one
// byte.
INSTANTIATE_TEST_SUITE_P(
    Files, PackageFileOfBrokenFile,
    ::testing::Values(
        TBrokenCase{"Empty", [] { return QByteArray(); }, u"it is not a package module"},
        TBrokenCase{"RandomBytes", RandomBytes, u"it is not a package module"},
        TBrokenCase{"TruncatedElf", [] { return BuiltModuleBytes(u"CwbChartRtl250", 2000); },
                    u"it is not a package module"},
        TBrokenCase{"NoPackageInfo",
                    [] { return ReadFileBytes(FixtureDir() + QStringLiteral("/NoInfo250.bpl")); },
                    u"the module has no package information"},
        TBrokenCase{
            "BadPackageInfo",
            [] { return ReadFileBytes(FixtureDir() + QStringLiteral("/BadInfoDcl250.bpl")); },
            u"its package information is damaged"},
        TBrokenCase{"OtherMachine",
                    [] { return PatchedModule([](QByteArray &b) { b[18] = char(EM_RISCV); }); },
                    u"it is a module for another machine: 64-bit RISC-V (this IDE loads 64-bit "},
        TBrokenCase{"ThirtyTwoBits",
                    [] {
                        // Class and machine are changed together to describe a 32-bit x86 module.
                        // The rest of the file keeps its 64-bit layout, so the reason has to come
                        // from these header bytes before anything else is read by them.
                        return PatchedModule([](QByteArray &b) {
                            b[EI_CLASS] = ELFCLASS32;
                            b[18] = char(EM_386);
                        });
                    },
                    u"it is a module for another machine: 32-bit x86 (this IDE loads "},
        TBrokenCase{"BigEndian",
                    [] {
                        // With the big-endian mark the high byte comes first: EM_PPC64 is 21, so
                        // byte 18 is 0 and byte 19 is 21. Read in the other order the number would
                        // be 5376 and the machine would not be recognised.
                        return PatchedModule([](QByteArray &b) {
                            b[EI_DATA] = ELFDATA2MSB;
                            b[18] = 0;
                            b[19] = char(EM_PPC64);
                        });
                    },
                    u"it is a module for another machine: 64-bit PowerPC 64 big-endian"},
        TBrokenCase{"UnknownMachine",
                    [] {
                        // 0x7777 is 119 * 256 + 119 = 30583, the number in the expected reason.
                        // Both bytes are equal, so the byte order does not matter here.
                        return PatchedModule([](QByteArray &b) {
                            b[18] = 0x77;
                            b[19] = 0x77;
                        });
                    },
                    u"it is a module for another machine: 64-bit machine number 30583"},
        TBrokenCase{"NoElfClass",
                    [] { return PatchedModule([](QByteArray &b) { b[EI_CLASS] = ELFCLASSNONE; }); },
                    u"its ELF header is damaged: it names neither 32 nor 64 bits (class 0)"}),
    [](const auto &info) { return std::string(info.param.Label); });

TEST(PackageFile, MissingFileGivesTheReason)
{
    QString error;
    EXPECT_FALSE(ReadPackageFile(QStringLiteral("/nonexistent/Nothing250.bpl"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/Nothing250.bpl")))
        << error.toStdString();
}

} // namespace
