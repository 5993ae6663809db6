/*
 * Loads package modules through TLoadedModule and checks what it answers about them: the entry
 * points of their units, their base address and their file name. Modules come from temporary
 * package folders or the built suite, and the answers are held against dlopen, dlsym and dladdr.
 * The rule behind most tests is that a module answers for its own symbols only, although the
 * system loader also searches the modules it depends on. A module stays mapped while its owner
 * lives, so scopes and resets decide when the unmapping checks may run.
 */
#include "LoadedModule.hpp"

#include "PackageError.hpp"
#include "PackageFile.hpp"
#include "support/DamagedModules.hpp"
#include "support/PackageFolder.hpp"

#include <rtl/Windows.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <memory>

namespace {

using TEntryKind = TLoadedModule::TEntryKind;

TEST(LoadedModule, EntryPointNamesFollowTheUnitWithDotsAsUnderscores)
{
    // The name is "Bpl_", the unit, "_" and the kind, so "A.B.C" gives "Bpl_A_B_C_Finalization".
    // Letters beyond ASCII go in as UTF-8: U+00DC becomes the bytes C3 9C. That literal is split
    // in two because the "be" of "ber" would otherwise be read as more hex digits of the escape.
    // An empty unit leaves two underscores side by side.
    struct {
        const char16_t *Unit;
        TEntryKind Kind;
        const char *Expected;
    } const cases[] = {
        {u"QVRVorizevUzuvidWizard", TEntryKind::Register, "Bpl_QVRVorizevUzuvidWizard_Register"},
        {u"CwbData.Drivers", TEntryKind::Initialization, "Bpl_CwbData_Drivers_Initialization"},
        {u"A.B.C", TEntryKind::Finalization, "Bpl_A_B_C_Finalization"},
        {u"\u00DCber.Einheit", TEntryKind::Register,
         "Bpl_\xC3\x9C"
         "ber_Einheit_Register"},
        {u"", TEntryKind::Initialization, "Bpl__Initialization"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLoadedModule::EntryPointName(QString::fromUtf16(c.Unit), c.Kind),
                  QByteArray(c.Expected));
}

TEST(LoadedModule, OpeningAFileThatIsNoModuleRaisesWithTheLoadersReason)
{
    TPackageFolder folder;
    folder.Write(QStringLiteral("Junk.bpl"), "not an ELF file at all");
    try {
        TLoadedModule::Open(folder.FilePath(QStringLiteral("Junk.bpl")));
        FAIL() << "no exception";
    } catch (const EPackageError &e) {
        // The message is a fixed opening followed by the loader's own text, which names the file.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("the system cannot load the module: ")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Junk.bpl"))) << e.Message().toStdString();
    }
}

TEST(LoadedModule, FindsOnlyEntryPointsOfItsOwnUnitsAndUnmapsWhenDestroyed)
{
    TPackageFolder folder;
    folder.Copy(QStringLiteral("CwbDataRtl250"));
    folder.Copy(QStringLiteral("CwbDataDcl250"));
    const QString rtlPath = folder.FilePath(QStringLiteral("CwbDataRtl250.bpl"));
    const QString dclPath = folder.FilePath(QStringLiteral("CwbDataDcl250.bpl"));
    {
        // Declared first and so destroyed last: the design package, whose symbol lookup reaches
        // into this one, is released before it.
        const auto rtl = TLoadedModule::Open(rtlPath);
        const auto dcl = TLoadedModule::Open(dclPath);
        const TBplEntryPoint reg =
            dcl->EntryPoint(QStringLiteral("CwbData.Reg"), TEntryKind::Register);
        ASSERT_NE(reg, nullptr);
        // Of an intact module the loader's own answer is the one the module list gives.
        Dl_info info = {};
        ASSERT_NE(dladdr(reinterpret_cast<void *>(reg), &info), 0);
        EXPECT_EQ(dcl->Instance(), info.dli_fbase);
        EXPECT_EQ(FindHInstance(reinterpret_cast<void *>(reg)), dcl->Instance());
        // The unit is there but has no initialization, which is answered with null and not with an
        // exception.
        EXPECT_EQ(dcl->EntryPoint(QStringLiteral("CwbData.Reg"), TEntryKind::Initialization),
                  nullptr);
        EXPECT_NE(rtl->EntryPoint(QStringLiteral("CwbData.Drivers"), TEntryKind::Initialization),
                  nullptr);

        // The loader would hand out the run-time package's symbol through the design package.
        void *viaDcl = dlopen(QFile::encodeName(dclPath).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(viaDcl, nullptr);
        EXPECT_NE(dlsym(viaDcl, "Bpl_CwbData_Drivers_Initialization"), nullptr);
        // RTLD_NOLOAD still counts as a reference to the module. Without this call the file would
        // stay mapped and the checks after the block would fail.
        dlclose(viaDcl);
        EXPECT_EQ(dcl->EntryPoint(QStringLiteral("CwbData.Drivers"), TEntryKind::Initialization),
                  nullptr);
        EXPECT_TRUE(IsMapped(dclPath));
    }
    // Both owners went out of scope with the block, so neither file may still be mapped.
    EXPECT_FALSE(IsMapped(dclPath));
    EXPECT_FALSE(IsMapped(rtlPath));
}

// The module's own tables answer as the loader does for what the module itself defines: every
// unit and kind of every package of the generated suite, and a unit none of them has.
TEST(LoadedModule, FindsEveryEntryPointTheLoaderFindsInTheModuleItself)
{
    const QDir suite(BinDir() + QStringLiteral("/packages"));
    int defined = 0;
    for (const QFileInfo &file : suite.entryInfoList({QStringLiteral("*.bpl")}, QDir::Files)) {
        const QString path = file.absoluteFilePath();
        QString error;
        const auto package = ReadPackageFile(path, &error);
        ASSERT_TRUE(package) << error.toStdString();
        std::unique_ptr<TLoadedModule> module;
        try {
            module = TLoadedModule::Open(path);
        } catch (const EPackageError &) {
            continue; // the suite's one package whose requirement is missing
        }
        // The module is already mapped, so this only fetches a handle to it; null would mean that
        // Open had mapped something else.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        QStringList units = package->Info.Contains;
        units.append(QStringLiteral("No.Such.Unit"));
        for (const QString &unit : units)
            for (const TEntryKind kind :
                 {TEntryKind::Initialization, TEntryKind::Finalization, TEntryKind::Register}) {
                void *expected =
                    dlsym(handle, TLoadedModule::EntryPointName(unit, kind).constData());
                Dl_info info = {};
                // dlsym also finds symbols in the modules this one depends on. A hit whose base
                // address is another module's counts as not found, which is what EntryPoint must
                // answer.
                if (expected && (dladdr(expected, &info) == 0 || info.dli_fbase != module->Instance()))
                    expected = nullptr;
                // Adds one for each entry point that the module itself defines.
                defined += expected != nullptr;
                EXPECT_EQ(reinterpret_cast<void *>(module->EntryPoint(unit, kind)), expected)
                    << file.fileName().toStdString() << ' ' << unit.toStdString() << ' '
                    << int(kind);
            }
        dlclose(handle);
    }
    // With an empty suite folder the loops would compare nothing and pass; the count rules that
    // out.
    EXPECT_GT(defined, 50) << "the suite should define entry points to compare";
}

// The package check refuses this copy; opened here without it, what the package's code asks of
// its own module is still answered, from the module list: the loader's dladdr would walk its
// symbol table with the damaged entries and crash.
TEST(LoadedModule, ItsCodeFindsItsModuleWithoutTheLoadersSymbolTables)
{
    TPackageFolder folder;
    // The run-time package is copied intact, and only the design package that needs it is damaged.
    folder.Copy(QStringLiteral("CwbDataRtl250"));
    folder.Write(
        QStringLiteral("CwbDataDcl250.bpl"),
        WithoutStringTableSize(ReadFileBytes(BinDir() + QStringLiteral("/CwbDataDcl250.bpl"))));
    const QString dclPath = folder.FilePath(QStringLiteral("CwbDataDcl250.bpl"));
    const auto rtl = TLoadedModule::Open(folder.FilePath(QStringLiteral("CwbDataRtl250.bpl")));
    auto dcl = TLoadedModule::Open(dclPath);
    const auto reg = reinterpret_cast<void *>(
        dcl->EntryPoint(QStringLiteral("CwbData.Reg"), TEntryKind::Register));
    ASSERT_NE(reg, nullptr);
    // Kept as a plain value, like reg, so that both can still be asked about once the module is
    // gone.
    const HMODULE module = dcl->Instance();
    EXPECT_EQ(FindHInstance(reg), module);
    EXPECT_EQ(GetModuleName(module), dclPath);
    const HBITMAP logo = LoadBitmapW(module, u"CwbData24");
    EXPECT_NE(logo, nullptr);
    DeleteObject(logo);
    // From here reg and module are only numbers to look up: the address no longer belongs to that
    // module, and its handle yields an empty name.
    dcl.reset();
    EXPECT_NE(FindHInstance(reg), module);
    EXPECT_EQ(GetModuleName(module), QString());
}

} // namespace
