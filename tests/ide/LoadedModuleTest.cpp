/*
 * Checks how a package module is opened, searched for a unit's entry points and unmapped. Entry
 * point names are computed from unit name and kind alone, while the other tests open real files in
 * a temporary folder. The dynamic loader is also asked directly, as an independent witness of what
 * is mapped and which symbols it would find.
 */
#include "LoadedModule.hpp"

#include "PackageError.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <QFile>

#include <dlfcn.h>

namespace {

using TEntryKind = TLoadedModule::TEntryKind;

TEST(LoadedModule, EntryPointNamesFollowTheUnitWithDotsAsUnderscores)
{
    // Dots become underscores and the rest is kept as UTF-8: U+00DC turns into the bytes C3 9C.
    // That literal is split because "be" would otherwise be read as further hex digits of the
    // escape. An empty unit leaves two underscores in a row.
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
        // Reached only when Open returns normally; an exception of another type is not caught here
        // and fails the test too.
        FAIL() << "no exception";
    } catch (const EPackageError &e) {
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
        const auto rtl = TLoadedModule::Open(rtlPath);
        const auto dcl = TLoadedModule::Open(dclPath);
        EXPECT_NE(dcl->EntryPoint(QStringLiteral("CwbData.Reg"), TEntryKind::Register), nullptr);
        // The unit is in this package but has no such entry point, so the answer is null rather
        // than an error.
        EXPECT_EQ(dcl->EntryPoint(QStringLiteral("CwbData.Reg"), TEntryKind::Initialization),
                  nullptr);
        EXPECT_NE(rtl->EntryPoint(QStringLiteral("CwbData.Drivers"), TEntryKind::Initialization),
                  nullptr);

        // The loader would hand out the run-time package's symbol through the design package.
        void *viaDcl = dlopen(QFile::encodeName(dclPath).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(viaDcl, nullptr);
        EXPECT_NE(dlsym(viaDcl, "Bpl_CwbData_Drivers_Initialization"), nullptr);
        // Gives back the reference taken by dlopen above; otherwise the module would still be
        // mapped after the block.
        dlclose(viaDcl);
        // The very name dlsym has just found through this module: EntryPoint must not pass off a
        // dependency's symbol as the package's own.
        EXPECT_EQ(dcl->EntryPoint(QStringLiteral("CwbData.Drivers"), TEntryKind::Initialization),
                  nullptr);
        EXPECT_TRUE(IsMapped(dclPath));
    }
    // Both modules were destroyed at the end of the block, the design-time one first, as locals go
    // in reverse order.
    EXPECT_FALSE(IsMapped(dclPath));
    EXPECT_FALSE(IsMapped(rtlPath));
}

} // namespace
