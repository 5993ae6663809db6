// What the system loader reads of a module file, checked before the file is loaded: every
// module the build makes passes, and a damaged entry or section header is refused naming what
// it breaks.

#include "support/DamagedModules.hpp"
#include "support/Files.hpp"

#include <rtl/ModuleDynamic.hpp>
#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include <elf.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Runs CheckModuleDynamic over the modules of the build, which must pass, and over damaged copies
// of one of them, which must be refused with an exact message. Each damage is a function from the
// intact bytes to a changed copy, paired with one that works out the expected message from the
// same intact bytes. Addresses and sizes are thus read from the module at hand and never written
// into the test, so a rebuilt module needs no new numbers. The helpers below build such functions
// for dynamic entries and for section headers.
const QString strResourceModule = QStringLiteral(RESOURCE_MODULE);

// Lower-case digits without padding, so 255 gives 0xff. The messages are compared whole, so this
// has to match the checker's own way of writing addresses.
QString Hex(std::uint64_t value)
{
    return u"0x"_s + QString::number(value, 16);
}

TEST(ModuleDynamicTest, EveryModuleOfTheBuildPasses)
{
    QStringList modules{strResourceModule, QStringLiteral(PLAIN_MODULE)};
    // Both folders are searched with their subfolders, so a new module is covered without being
    // listed here.
    for (const QString &folder : {QStringLiteral(VU_BIN_DIR), QStringLiteral(HOSTIDE_FIXTURE_DIR)})
        for (QDirIterator it(folder, {u"*.bpl"_s}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            modules.append(it.next());
    // A wrong or empty folder would leave just the two modules named above, and the test would
    // pass having checked almost nothing.
    ASSERT_GT(modules.size(), 20);
    for (const QString &module : modules) {
        SCOPED_TRACE(module.toStdString());
        QString error;
        EXPECT_TRUE(CheckModuleDynamic(module, &error)) << error.toStdString();
    }
}

// One row of the table: the name appears in the trace of a failure, and the two functions are both
// given the same intact module.
struct TDamage {
    const char *Name;
    std::function<QByteArray(const QByteArray &)> Damage;
    std::function<QString(const QByteArray &)> Reason; // of the intact module
};

// Turns a change of the dynamic entries into a change of a whole module. The given function is
// captured by value, because it is often a temporary that has to last until the table is run.
std::function<QByteArray(const QByteArray &)>
Dynamic(const std::function<void(Elf64_Dyn *, qsizetype)> &damage)
{
    return [=](const QByteArray &module) { return WithDynamic(module, damage); };
}

// The field at offset field of the named section's header, set to what value makes of the
// section's place.
template <class F>
std::function<QByteArray(const QByteArray &)> SectionHeader(const char *section, std::size_t field,
                                                            F value)
{
    // value returns the field's own ELF type, so what is written has the width of the field: four
    // bytes for sh_type, eight for sh_offset and sh_addr. A wider value would run into the next
    // field of the header.
    return [=](const QByteArray &module) {
        const TSectionPlace place = SectionOf(module, section);
        return Patched(module, place.HeaderOffset + qsizetype(field), value(place));
    };
}

// The value of the module's first dynamic entry of the tag.
Elf64_Xword DynamicValue(const QByteArray &module, Elf64_Sxword tag)
{
    std::optional<Elf64_Xword> value;
    // WithDynamic is used only for reading here, and the copy it returns is dropped. The loop
    // stops at the first match, since tags such as DT_NEEDED may occur several times.
    WithDynamic(module, [&](Elf64_Dyn *entries, qsizetype count) {
        for (qsizetype i = 0; i < count && !value; ++i)
            if (entries[i].d_tag == tag) value = entries[i].d_un.d_val;
    });
    // A module without the tag ends the test with an error. A made-up 0 would instead give a
    // damage and a message that mean nothing.
    if (!value) throw std::runtime_error("the module has no dynamic entry of that kind");
    return *value;
}

QString Damaged(const QString &detail)
{
    return u"its dynamic section is damaged: "_s + detail;
}

// The damages each break one rule and leave the rest as it was, so the message must name that very
// entry or section. An entry whose tag is changed counts as missing under its old tag.
TEST(ModuleDynamicTest, ADamagedEntryOrSectionHeaderIsRefusedNamingWhatItBreaks)
{
    const TDamage cases[] = {
        {"the string table's size of an unknown kind", Dynamic(Retagged(DT_STRSZ, 0xf100000a)),
         [](const QByteArray &m) {
             return Damaged(Format(u"DT_STRSZ is missing, so the loader does not know the size of "
                                   u"the module's string table (.dynstr, %d bytes)"_s,
                                   {int(SectionOf(m, ".dynstr").Size)}));
         }},
        {"the PLT relocations of no kind", Dynamic(Retagged(DT_PLTREL, 0xf1000014)),
         [](const QByteArray &) { return Damaged(u"DT_PLTREL is missing beside DT_JMPREL"_s); }},
        {"the PLT relocations cut to nothing", Dynamic(Revalued(DT_PLTRELSZ, 0)),
         [](const QByteArray &m) {
             // With a size of 0 the entries no longer cover .rela.plt, though the section itself
             // is still there. The message gives its address, which comes from the section table.
             return Damaged(u"the module's relocations .rela.plt (at %1) are in no run of "
                            "relocations it names, so the loader would leave them undone"_s.arg(
                                Hex(SectionOf(m, ".rela.plt").Address)));
         }},
        {"the relocations run past their sections",
         [](const QByteArray &m) {
             const TSectionPlace rela = SectionOf(m, ".rela.dyn");
             // 48 bytes are two Elf64_Rela entries of 24 bytes each. The size remains a whole
             // number of entries, so only the end of the section is overrun.
             return WithDynamic(m, Revalued(DT_RELASZ, Elf64_Xword(rela.Size) + 48));
         },
         [](const QByteArray &m) {
             const TSectionPlace rela = SectionOf(m, ".rela.dyn");
             return Damaged(u"DT_RELA and DT_RELASZ name %1 bytes of relocations at %2, which are "
                            "not the module's relocation sections there"_s.arg(rela.Size + 48)
                                .arg(Hex(rela.Address)));
         }},
        {"the symbol versions moved",
         [](const QByteArray &m) {
             // Two bytes are one version entry, so the address stays aligned and is wrong only
             // because it is not the start of the table.
             return WithDynamic(m, Revalued(DT_VERSYM, SectionOf(m, ".gnu.version").Address + 2));
         },
         [](const QByteArray &m) {
             const std::uint64_t at = SectionOf(m, ".gnu.version").Address;
             return Damaged(u"DT_VERSYM is %1, but the module's symbol version table "
                            "(.gnu.version) is at %2"_s.arg(Hex(at + 2), Hex(at)));
         }},
        // The linker counts all of them: one more is one too many.
        {"more relative relocations counted than there are",
         [](const QByteArray &m) {
             return WithDynamic(m, Revalued(DT_RELACOUNT, DynamicValue(m, DT_RELACOUNT) + 1));
         },
         [](const QByteArray &m) {
             // The message names both numbers: with 10 relative relocations in the module it says
             // that the entry is 11, but only 10 are relative.
             const Elf64_Xword count = DynamicValue(m, DT_RELACOUNT);
             return Damaged(u"DT_RELACOUNT is %1, but only %2 relocations at the start of DT_RELA "
                            "are relative ones"_s.arg(count + 1)
                                .arg(count));
         }},
        {"no end", Dynamic([](Elf64_Dyn *entries, qsizetype count) {
             // Every DT_NULL is replaced and not just the first, because the section may end in
             // several of them and any one left over would still be an end.
             for (qsizetype i = 0; i < count; ++i)
                 if (entries[i].d_tag == DT_NULL) entries[i].d_tag = 0x6fff0000;
         }),
         [](const QByteArray &m) {
             return Damaged(u"it has no end (no DT_NULL entry within its %1 bytes)"_s.arg(
                 SectionOf(m, ".dynamic").Size));
         }},
        {"a needed library named past the string table",
         [](const QByteArray &m) {
             // An offset equal to the table's size is the first one outside it, so this tests the
             // boundary itself: in a table of 500 bytes, 499 is the last offset within.
             return WithDynamic(m, Revalued(DT_NEEDED, Elf64_Xword(SectionOf(m, ".dynstr").Size)));
         },
         [](const QByteArray &m) {
             // One argument is enough, since arg replaces both places of %1 and the offset and the
             // size are the same number here.
             const qsizetype size = SectionOf(m, ".dynstr").Size;
             return Damaged(u"DT_NEEDED names the text at %1, outside the string table of %1 "
                            "bytes"_s.arg(size));
         }},
        {"an entry of an unknown kind", Dynamic(Retagged(DT_NEEDED, 0x70000001)),
         [](const QByteArray &) {
             return Damaged(u"it has an entry of a kind the IDE does not know (tag 0x70000001)"_s);
         }},
        {"an entry given twice", Dynamic(Retagged(DT_RELACOUNT, DT_VERNEEDNUM)),
         [](const QByteArray &) { return Damaged(u"it gives DT_VERNEEDNUM twice"_s); }},
        {"start-up code inside a function",
         [](const QByteArray &m) {
             // Four bytes past the start is still inside .init, so a check that the address merely
             // lies within the section would let it through.
             return WithDynamic(m, Revalued(DT_INIT, SectionOf(m, ".init").Address + 4));
         },
         [](const QByteArray &m) {
             const std::uint64_t at = SectionOf(m, ".init").Address;
             return Damaged(
                 u"DT_INIT is %1, which is neither the start of the module's start-up "
                 "code (.init at %2) nor of one of its functions"_s.arg(Hex(at + 4), Hex(at)));
         }},
        {"the PLT relocations' section header of another kind",
         SectionHeader(".rela.plt", offsetof(Elf64_Shdr, sh_type),
                       [](const TSectionPlace &) { return Elf64_Word(SHT_PROGBITS); }),
         [](const QByteArray &m) {
             // The dynamic entries are untouched here. With its header marked as another kind,
             // .rela.plt no longer counts as a relocation section, so the correct address and size
             // now match nothing.
             const TSectionPlace plt = SectionOf(m, ".rela.plt");
             return Damaged(u"DT_JMPREL and DT_PLTRELSZ name %1 bytes of relocations at %2, which "
                            "are not the module's relocation sections there"_s.arg(plt.Size)
                                .arg(Hex(plt.Address)));
         }},
        {"the string table's section header off its bytes",
         SectionHeader(".dynstr", offsetof(Elf64_Shdr, sh_offset),
                       [](const TSectionPlace &p) { return Elf64_Off(p.Offset + 1); }),
         [](const QByteArray &) {
             // Only the header's file offset is moved by one byte. The address stays, so the two
             // no longer fit the segment that maps them.
             return Damaged(u"the section .dynstr (the module's string table) lies outside its "
                            "loaded segments"_s);
         }},
        {"the dynamic section's header elsewhere than its segment",
         SectionHeader(".dynamic", offsetof(Elf64_Shdr, sh_addr),
                       [](const TSectionPlace &p) { return Elf64_Addr(p.Address + 16); }),
         [](const QByteArray &m) {
             // Sixteen bytes are one Elf64_Dyn. Size and offset agree in both tables and are named
             // twice in the message, so only the two addresses differ.
             const TSectionPlace dynamic = SectionOf(m, ".dynamic");
             return Damaged(u"the module's section table puts it at %1 (%2 bytes at offset %3), "
                            "its program headers at %4 (%2 bytes at offset %3)"_s
                                .arg(Hex(dynamic.Address + 16))
                                .arg(dynamic.Size)
                                .arg(Hex(std::uint64_t(dynamic.Offset)), Hex(dynamic.Address)));
         }},
    };
    // Read once and never changed. Each case writes its own damaged copy over the same file, so no
    // damage carries over into the next case.
    const QByteArray module = ReadFileBytes(strResourceModule);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"DamagedDcl250.bpl"_s);
    for (const TDamage &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(path, c.Damage(module));
        QString error;
        EXPECT_FALSE(CheckModuleDynamic(path, &error));
        // The whole text is compared, not just a part, so a refusal for some other reason fails
        // the case.
        EXPECT_EQ(error, c.Reason(module));
    }
}

// Covers failures before any dynamic section is reached: a file of plain text and a file that does
// not exist. The second call must replace the text that the first one left in error.
TEST(ModuleDynamicTest, AFileThatIsNoModuleIsRefusedWithTheReadersReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"Notes.bpl"_s);
    WriteFileBytes(path, "not a module");
    QString error;
    EXPECT_FALSE(CheckModuleDynamic(path, &error));
    EXPECT_EQ(error, u"\"%1\" is not an ELF file"_s.arg(path));
    EXPECT_FALSE(CheckModuleDynamic(folder.filePath(u"Absent.bpl"_s), &error));
    // Only the beginning is compared, so the rest of the message is left open.
    EXPECT_TRUE(error.startsWith(u"Cannot open \""_s)) << error.toStdString();
}

} // namespace
