/*
 * Checks that what a module's dynamic section tells the loader agrees with the module's own
 * section table and program headers, so that a damaged module is refused with a reason before
 * anything acts on it. CheckModuleDynamic opens the file and runs one TDynamicCheck over it. That
 * first collects segments, sections and dynamic entries, then compares the entries group by group:
 * strings, symbols, versions, code, relocations. The first contradiction throws a TRefusal, which
 * CheckModuleDynamic turns into the error text; later steps rely on what earlier ones stored and
 * proved.
 */
#include <rtl/ModuleDynamic.hpp>

#include <rtl/SysUtils.hpp>

#include "ElfFile.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Thrown by the checks and caught in CheckModuleDynamic, so it does not leave this code. Reason is
// a clause put after "its dynamic section is damaged: "; in it, "it" and "its" mean the dynamic
// section, and anything else is called the module's.
struct TRefusal {
    QString Reason;
};

// Being noreturn, it lets the code after a refusal use the value just tested, such as an optional
// or a section pointer, without an else branch.
[[noreturn]] void Refuse(const QString &format, std::initializer_list<TVarRec> args)
{
    throw TRefusal{Format(format, args)};
}

// For addresses, offsets shown beside them, and tags: 4096 gives 0x1000. Sizes and counts go
// through Number in decimal, and both reach the message as %s.
QString Hex(std::uint64_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

QString Number(std::uint64_t value)
{
    return QString::number(value);
}

// The tags the check knows, with the names readelf gives them. Any other tag is refused: the
// loader may act on kinds this check does not understand.
struct TTagName {
    GElf_Sxword Tag;
    const char16_t *Name;
};
// Listing a tag makes it known, nothing more: it may then occur once, or repeatedly if
// NamesAString has it. Flags such as DT_SYMBOLIC and DT_BIND_NOW get no other test. A new tag that
// holds an address or a size also needs a comparison in TDynamicCheck, or its value is accepted
// unread.
constexpr TTagName KnownTags[] = {
    {DT_NULL, u"DT_NULL"},
    {DT_NEEDED, u"DT_NEEDED"},
    {DT_PLTRELSZ, u"DT_PLTRELSZ"},
    {DT_PLTGOT, u"DT_PLTGOT"},
    {DT_HASH, u"DT_HASH"},
    {DT_STRTAB, u"DT_STRTAB"},
    {DT_SYMTAB, u"DT_SYMTAB"},
    {DT_RELA, u"DT_RELA"},
    {DT_RELASZ, u"DT_RELASZ"},
    {DT_RELAENT, u"DT_RELAENT"},
    {DT_STRSZ, u"DT_STRSZ"},
    {DT_SYMENT, u"DT_SYMENT"},
    {DT_INIT, u"DT_INIT"},
    {DT_FINI, u"DT_FINI"},
    {DT_SONAME, u"DT_SONAME"},
    {DT_RPATH, u"DT_RPATH"},
    {DT_SYMBOLIC, u"DT_SYMBOLIC"},
    {DT_REL, u"DT_REL"},
    {DT_RELSZ, u"DT_RELSZ"},
    {DT_RELENT, u"DT_RELENT"},
    {DT_PLTREL, u"DT_PLTREL"},
    {DT_DEBUG, u"DT_DEBUG"},
    {DT_TEXTREL, u"DT_TEXTREL"},
    {DT_JMPREL, u"DT_JMPREL"},
    {DT_BIND_NOW, u"DT_BIND_NOW"},
    {DT_INIT_ARRAY, u"DT_INIT_ARRAY"},
    {DT_FINI_ARRAY, u"DT_FINI_ARRAY"},
    {DT_INIT_ARRAYSZ, u"DT_INIT_ARRAYSZ"},
    {DT_FINI_ARRAYSZ, u"DT_FINI_ARRAYSZ"},
    {DT_RUNPATH, u"DT_RUNPATH"},
    {DT_FLAGS, u"DT_FLAGS"},
    {DT_PREINIT_ARRAY, u"DT_PREINIT_ARRAY"},
    {DT_PREINIT_ARRAYSZ, u"DT_PREINIT_ARRAYSZ"},
    {DT_RELRSZ, u"DT_RELRSZ"},
    {DT_RELR, u"DT_RELR"},
    {DT_RELRENT, u"DT_RELRENT"},
    {DT_GNU_HASH, u"DT_GNU_HASH"},
    {DT_VERSYM, u"DT_VERSYM"},
    {DT_RELACOUNT, u"DT_RELACOUNT"},
    {DT_RELCOUNT, u"DT_RELCOUNT"},
    {DT_FLAGS_1, u"DT_FLAGS_1"},
    {DT_VERDEF, u"DT_VERDEF"},
    {DT_VERDEFNUM, u"DT_VERDEFNUM"},
    {DT_VERNEED, u"DT_VERNEED"},
    {DT_VERNEEDNUM, u"DT_VERNEEDNUM"},
    {DT_AUXILIARY, u"DT_AUXILIARY"},
    {DT_FILTER, u"DT_FILTER"},
    {DT_TLSDESC_PLT, u"DT_TLSDESC_PLT"},
    {DT_TLSDESC_GOT, u"DT_TLSDESC_GOT"},
};

// Serves both as the test for a known tag and as the source of names for messages. The null result
// matters in ReadEntries; the other callers pass tags that stand in the table.
const char16_t *TagName(GElf_Sxword tag)
{
    for (const TTagName &known : KnownTags)
        if (known.Tag == tag) return known.Name;
    return nullptr;
}

// The entries whose value is an offset into the string table.
bool NamesAString(GElf_Sxword tag)
{
    // ReadEntries keeps these in FNames instead of FEntries, because DT_NEEDED occurs once for
    // each library needed. Entry therefore does not find them, and CheckStrings is where their
    // values are tested.
    return tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RPATH || tag == DT_RUNPATH ||
           tag == DT_AUXILIARY || tag == DT_FILTER;
}

// How the machine's relocations are written, as its loader applies them.
struct TRelocationRules {
    // The defaults stand for a machine RelocationRules does not list: both forms are admitted, but
    // with Relative empty a nonzero relative count is refused.
    bool Rela = true;
    bool Rel = true;
    std::optional<std::uint32_t> Relative; // the type a DT_RELACOUNT/DT_RELCOUNT may count
};

// Rela entries carry their addend in the entry, Rel entries leave it in the place being relocated.
// Each machine listed here is held to one of the two forms, and a module that names the other is
// refused in RunOf or PltRun.
TRelocationRules RelocationRules(unsigned machine)
{
    switch (machine) {
    case EM_X86_64: return {true, false, R_X86_64_RELATIVE};
    case EM_AARCH64: return {true, false, R_AARCH64_RELATIVE};
    case EM_RISCV: return {true, false, R_RISCV_RELATIVE};
    case EM_386: return {false, true, R_386_RELATIVE};
    case EM_ARM: return {false, true, R_ARM_RELATIVE};
    default: return {};
    }
}

// Meant for one call of Check: the members fill up as it goes, and a second call would add every
// section again, so that OnlyOfType would find two of each. FDynamic, FStrings and FSymbols point
// into FSections, which must not grow after ReadSections and makes a copied object unusable for
// them.
class TDynamicCheck {
public:
    explicit TDynamicCheck(const TElfFile &file) : FFile(file), FElf(file.Handle()) {}

    // The order is a dependency. RequireMapped needs the segments of ReadProgramHeaders, and the
    // checks search the sections of ReadSections. ReadEntries sets FDynamic for CheckStrings,
    // which sets FStrings for CheckSymbols, which sets FSymbols for CheckVersions. An unknown tag
    // is reported last, so a contradiction among the known entries is named in preference to it.
    void Check()
    {
        ReadProgramHeaders();
        ReadSections();
        ReadEntries();
        CheckStrings();
        CheckSymbols();
        CheckVersions();
        CheckCode();
        CheckRelocations();
        if (FUnknownTag)
            Refuse(QStringLiteral("it has an entry of a kind the IDE does not know (tag %s)"),
                   {Hex(std::uint64_t(*FUnknownTag))});
    }

private:
    // Keeps the section's index in the file beside it, because its position in FSections is not
    // that index: libelf's walk starts after the empty section 0, while sh_link counts from it.
    struct TSection {
        std::size_t Index;
        Elf_Scn *Scn;
        GElf_Shdr Header;
        QString Name;
    };

    // Collects the PT_LOAD segments, against which every later "is it mapped" question is
    // answered, and the one PT_DYNAMIC segment, which is where the loader finds the dynamic
    // section.
    void ReadProgramHeaders()
    {
        GElf_Ehdr ehdr;
        std::size_t count = 0;
        if (!gelf_getehdr(FElf, &ehdr) || elf_getphdrnum(FElf, &count) != 0)
            Refuse(QStringLiteral("the module's program headers cannot be read: %s"),
                   {TElfFile::LastError()});
        FMachine = ehdr.e_machine;
        int dynamics = 0;
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Phdr phdr;
            if (!gelf_getphdr(FElf, int(i), &phdr))
                Refuse(QStringLiteral("the module's program header %d cannot be read: %s"),
                       {int(i), TElfFile::LastError()});
            if (phdr.p_type == PT_LOAD) FLoads.push_back(phdr);
            if (phdr.p_type == PT_DYNAMIC) {
                FDynamicSegment = phdr;
                ++dynamics;
            }
        }
        // With none, FDynamicSegment would still be all zeros; with several, it would hold the
        // last one read, which need not be the one a loader takes.
        if (dynamics != 1)
            Refuse(QStringLiteral("the module has %d dynamic segments instead of one"), {dynamics});
    }

    // The visitor returns true each time, so the walk covers all sections and ends early just on
    // damage. That reason arrives through the local string and is rethrown as a refusal like the
    // others.
    void ReadSections()
    {
        QString error;
        if (!FFile.ForEachSection(
                [&](const TElfFile::TSection &section) {
                    FSections.push_back({elf_ndxscn(section.Scn), section.Scn, section.Header,
                                         QString::fromUtf8(section.Name)});
                    return true;
                },
                &error))
            throw TRefusal{error};
    }

    // The bytes of the section are the ones a loaded segment maps at its address.
    bool Mapped(const GElf_Shdr &header) const
    {
        // For a segment with address 0x2000, offset 0x1000 and 0x800 bytes in the file, a section
        // at 0x2100 of 0x200 bytes must have offset 0x1100: it starts 0x100 in, 0x700 bytes
        // remain, and both distances are 0x100. Each subtraction follows the comparison that keeps
        // it from going below zero, so huge values in a damaged header cannot wrap round and pass.
        return std::any_of(FLoads.begin(), FLoads.end(), [&](const GElf_Phdr &load) {
            return header.sh_addr >= load.p_vaddr && load.p_filesz <= load.p_memsz &&
                   header.sh_addr - load.p_vaddr <= load.p_filesz &&
                   header.sh_size <= load.p_filesz - (header.sh_addr - load.p_vaddr) &&
                   header.sh_offset >= load.p_offset &&
                   header.sh_offset - load.p_offset == header.sh_addr - load.p_vaddr;
        });
    }

    // Both tests are needed: Mapped compares headers with headers, which can agree with each other
    // about bytes past the end of a shortened file, and Contains compares the section with the
    // file's real size.
    void RequireMapped(const TSection &section, const QString &what) const
    {
        if (!FFile.Contains(section.Header) || !Mapped(section.Header))
            Refuse(QStringLiteral("the section %s (the module's %s) lies outside its loaded "
                                  "segments"),
                   {section.Name, what});
    }

    // The one section of the loaded image with that type; nullptr when there is none.
    const TSection *OnlyOfType(GElf_Word type, const QString &what) const
    {
        // Sections without SHF_ALLOC are no part of the loaded image, so a dynamic entry cannot
        // mean them. Two candidates are refused because it would be unclear which one the entry
        // has to match; finding none is left to the caller to judge.
        const TSection *found = nullptr;
        for (const TSection &section : FSections) {
            if (section.Header.sh_type != type || !(section.Header.sh_flags & SHF_ALLOC)) continue;
            if (found) Refuse(QStringLiteral("the module has more than one %s"), {what});
            found = &section;
        }
        return found;
    }

    // For sections whose type does not tell them apart, such as .init and .got, which are ordinary
    // program data by type. The first allocated section of the name is taken.
    const TSection *Named(const char16_t *name) const
    {
        for (const TSection &section : FSections)
            if (section.Name == QStringView(name) && (section.Header.sh_flags & SHF_ALLOC))
                return &section;
        return nullptr;
    }

    // Splits the entries three ways: unknown tags leave a note in FUnknownTag, string offsets go
    // to FNames and the rest to FEntries by tag. Returning at DT_NULL is the one good way out;
    // falling out of the loop means the list has no end.
    void ReadEntries()
    {
        const TSection *dynamic = OnlyOfType(SHT_DYNAMIC, QStringLiteral("dynamic section"));
        if (!dynamic)
            Refuse(QStringLiteral("the module's section table lists no dynamic section"), {});
        const GElf_Shdr &header = dynamic->Header;
        // The loader goes by the program header and the code below reads through the section, so
        // address, offset and size must all agree. Otherwise the entries checked here might not be
        // the entries the loader obeys.
        if (header.sh_addr != FDynamicSegment.p_vaddr ||
            header.sh_offset != FDynamicSegment.p_offset ||
            header.sh_size != FDynamicSegment.p_filesz)
            Refuse(
                QStringLiteral("the module's section table puts it at %s (%s bytes at offset %s), "
                               "its program headers at %s (%s bytes at offset %s)"),
                {Hex(header.sh_addr), Number(header.sh_size), Hex(header.sh_offset),
                 Hex(FDynamicSegment.p_vaddr), Number(FDynamicSegment.p_filesz),
                 Hex(FDynamicSegment.p_offset)});
        RequireMapped(*dynamic, QStringLiteral("dynamic section"));
        FDynamic = dynamic;
        const std::size_t entrySize = gelf_fsize(FElf, ELF_T_DYN, 1, EV_CURRENT);
        Elf_Data *data = elf_getdata(dynamic->Scn, nullptr);
        if (entrySize == 0 || !data)
            Refuse(QStringLiteral("its entries cannot be read: %s"), {TElfFile::LastError()});
        // Rounded down, so a trailing piece shorter than an entry is not read. An empty section
        // gives 0 entries and is refused below for lacking DT_NULL.
        const std::size_t count = std::size_t(header.sh_size) / entrySize;
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Dyn entry;
            if (!gelf_getdyn(data, int(i), &entry))
                Refuse(QStringLiteral("its entry %d cannot be read: %s"),
                       {int(i), TElfFile::LastError()});
            // The loader reads up to the first DT_NULL and no further.
            if (entry.d_tag == DT_NULL) return;
            if (!TagName(entry.d_tag)) {
                // The first unknown tag is the one reported; reading goes on so that the other
                // checks have the full list.
                if (!FUnknownTag) FUnknownTag = entry.d_tag;
                continue;
            }
            if (NamesAString(entry.d_tag)) {
                FNames.push_back(entry);
                continue;
            }
            // emplace leaves an existing value alone and reports false, which is how a repeated
            // tag is noticed. d_val and d_ptr share their storage, so addresses are kept through
            // d_val as well.
            if (!FEntries.emplace(entry.d_tag, entry.d_un.d_val).second)
                Refuse(QStringLiteral("it gives %s twice"), {TagName(entry.d_tag)});
        }
        Refuse(QStringLiteral("it has no end (no DT_NULL entry within its %s bytes)"),
               {Number(header.sh_size)});
    }

    // An absent entry is an empty optional, distinct from an entry whose value is 0. Callers
    // depend on the difference, since an entry of value 0 still has to match its section.
    std::optional<GElf_Xword> Entry(GElf_Sxword tag) const
    {
        const auto it = FEntries.find(tag);
        return it == FEntries.end() ? std::nullopt : std::optional<GElf_Xword>(it->second);
    }

    // The table the entry addressTag points to must be section (nullptr: the module has none
    // of that kind), and sizeTag (0: there is none) must give its size.
    void Table(const TSection *section, const QString &what, GElf_Sxword addressTag,
               GElf_Sxword sizeTag = 0) const
    {
        // Agreement is required both ways: an entry without its section is refused, and so is a
        // section without its entry. A string table at 0x3f0 of 288 bytes passes with DT_STRTAB
        // 0x3f0 and DT_STRSZ 288; 0x400 or 280 is refused, though both would lie inside the table.
        // Where a table has no size tag, the address alone is compared.
        const std::optional<GElf_Xword> address = Entry(addressTag);
        const std::optional<GElf_Xword> size = sizeTag ? Entry(sizeTag) : std::nullopt;
        if (!section) {
            if (address)
                Refuse(QStringLiteral("%s points to a %s, and the module has none"),
                       {TagName(addressTag), what});
            if (size)
                Refuse(QStringLiteral("%s gives the size of a %s, and the module has none"),
                       {TagName(sizeTag), what});
            return;
        }
        const GElf_Shdr &header = section->Header;
        if (!address)
            Refuse(QStringLiteral("%s is missing, so the loader does not find the module's %s "
                                  "(%s at %s)"),
                   {TagName(addressTag), what, section->Name, Hex(header.sh_addr)});
        if (*address != header.sh_addr)
            Refuse(QStringLiteral("%s is %s, but the module's %s (%s) is at %s"),
                   {TagName(addressTag), Hex(*address), what, section->Name, Hex(header.sh_addr)});
        if (sizeTag && !size)
            Refuse(QStringLiteral("%s is missing, so the loader does not know the size of the "
                                  "module's %s (%s, %s bytes)"),
                   {TagName(sizeTag), what, section->Name, Number(header.sh_size)});
        if (size && *size != header.sh_size)
            Refuse(QStringLiteral("%s is %s bytes, but the module's %s (%s) is %s bytes"),
                   {TagName(sizeTag), Number(*size), what, section->Name, Number(header.sh_size)});
        // Comes last, so that a wrong address or size is reported as such. From here on the
        // section's bytes in the file stand for what the loader will see at the address.
        RequireMapped(*section, what);
    }

    // An absent entry passes. RunOf has already made sure its tag is present; for DT_SYMENT,
    // CheckSymbols also compares the section's own entry size.
    void EntrySize(GElf_Sxword tag, std::size_t expected) const
    {
        if (const std::optional<GElf_Xword> size = Entry(tag); size && *size != expected)
            Refuse(QStringLiteral("%s is %s, where the entries are %s bytes"),
                   {TagName(tag), Number(*size), Number(expected)});
    }

    // The string table is found through the dynamic section's sh_link, not by type, because a
    // module can have several string tables.
    void CheckStrings()
    {
        const std::size_t link = FDynamic->Header.sh_link;
        const auto it = std::find_if(FSections.begin(), FSections.end(),
                                     [&](const TSection &s) { return s.Index == link; });
        if (it == FSections.end() || it->Header.sh_type != SHT_STRTAB ||
            !(it->Header.sh_flags & SHF_ALLOC))
            Refuse(QStringLiteral("its section header names no string table (section %s)"),
                   {Number(link)});
        FStrings = &*it;
        Table(FStrings, QStringLiteral("string table"), DT_STRTAB, DT_STRSZ);
        // Runs after Table has matched DT_STRSZ with the section, so the section's size is the
        // limit the loader is given too. With 100 bytes the offsets 0 to 99 are in range, and
        // elf_strptr must also yield a text there.
        for (const GElf_Dyn &entry : FNames)
            if (entry.d_un.d_val >= FStrings->Header.sh_size ||
                !elf_strptr(FElf, FStrings->Index, entry.d_un.d_val))
                Refuse(QStringLiteral("%s names the text at %s, outside the string table of %s "
                                      "bytes"),
                       {TagName(entry.d_tag), Number(entry.d_un.d_val),
                        Number(FStrings->Header.sh_size)});
    }

    void CheckSymbols()
    {
        const QString symbols = QStringLiteral("symbol table");
        FSymbols = OnlyOfType(SHT_DYNSYM, symbols);
        if (!FSymbols) Refuse(QStringLiteral("the module has no dynamic symbol table"), {});
        Table(FSymbols, symbols, DT_SYMTAB);
        const std::size_t symbolSize = gelf_fsize(FElf, ELF_T_SYM, 1, EV_CURRENT);
        EntrySize(DT_SYMENT, symbolSize);
        // Symbol names are offsets into the linked string table, so the table linked here must be
        // the very one DT_STRTAB was matched with. The entry size has to be libelf's for the
        // file's class: 24 bytes in a 64-bit module, 16 in a 32-bit one.
        if (FSymbols->Header.sh_link != FStrings->Index ||
            FSymbols->Header.sh_entsize != symbolSize)
            Refuse(QStringLiteral(
                       "the module's symbol table (%s) is not one of its string table (%s)"),
                   {FSymbols->Name, FStrings->Name});
        const QString hash = QStringLiteral("symbol hash table");
        const QString gnuHash = QStringLiteral("GNU symbol hash table");
        const TSection *plain = OnlyOfType(SHT_HASH, hash);
        const TSection *gnu = OnlyOfType(SHT_GNU_HASH, gnuHash);
        // Either kind of hash table is enough for looking symbols up, and a module may carry both.
        // Table is still called for the missing kind, to refuse an entry that points to a hash
        // table the module does not have.
        if (!plain && !gnu) Refuse(QStringLiteral("the module has no symbol hash table"), {});
        Table(plain, hash, DT_HASH);
        Table(gnu, gnuHash, DT_GNU_HASH);
    }

    void CheckVersions()
    {
        const QString versions = QStringLiteral("symbol version table");
        const TSection *versym = OnlyOfType(SHT_GNU_versym, versions);
        Table(versym, versions, DT_VERSYM);
        const std::size_t symbolSize = gelf_fsize(FElf, ELF_T_SYM, 1, EV_CURRENT);
        // A version entry is two bytes and belongs to the symbol of the same index. A 64-bit
        // symbol table of 240 bytes holds 240 / 24 = 10 symbols, so its version table must hold 20
        // / 2 = 10 entries.
        if (versym && versym->Header.sh_size / 2 != FSymbols->Header.sh_size / symbolSize)
            Refuse(
                QStringLiteral("the module's symbol version table (%s) does not hold one version "
                               "per symbol"),
                {versym->Name});
        // The needed and the defined versions are stored alike: the section's sh_info holds the
        // number of records, and the count tag must repeat it, since the dynamic section gives no
        // size in bytes for either list.
        const auto definitions = [&](GElf_Word type, const QString &what, GElf_Sxword addressTag,
                                     GElf_Sxword countTag) {
            const TSection *section = OnlyOfType(type, what);
            Table(section, what, addressTag);
            const std::optional<GElf_Xword> count = Entry(countTag);
            // An empty optional is unequal to any number, so this one comparison catches a missing
            // count as well as a wrong one.
            if (section && count != section->Header.sh_info)
                Refuse(QStringLiteral("%s is %s, but the module's %s (%s) holds %s"),
                       {TagName(countTag), count ? Number(*count) : QStringLiteral("missing"), what,
                        section->Name, Number(section->Header.sh_info)});
            if (!section && count)
                Refuse(QStringLiteral("%s counts a %s, and the module has none"),
                       {TagName(countTag), what});
        };
        definitions(SHT_GNU_verneed, QStringLiteral("list of needed versions"), DT_VERNEED,
                    DT_VERNEEDNUM);
        definitions(SHT_GNU_verdef, QStringLiteral("list of defined versions"), DT_VERDEF,
                    DT_VERDEFNUM);
    }

    void CheckCode()
    {
        // For all three arrays a module may have neither section nor tags; Table accepts that and
        // refuses one without the other. The size tag matters here because the loader derives from
        // it how many functions to call.
        Table(OnlyOfType(SHT_INIT_ARRAY, QStringLiteral("start-up array")),
              QStringLiteral("start-up array"), DT_INIT_ARRAY, DT_INIT_ARRAYSZ);
        Table(OnlyOfType(SHT_FINI_ARRAY, QStringLiteral("shut-down array")),
              QStringLiteral("shut-down array"), DT_FINI_ARRAY, DT_FINI_ARRAYSZ);
        Table(OnlyOfType(SHT_PREINIT_ARRAY, QStringLiteral("pre-start array")),
              QStringLiteral("pre-start array"), DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ);
        Function(DT_INIT, u".init", QStringLiteral("start-up code"));
        Function(DT_FINI, u".fini", QStringLiteral("shut-down code"));
        // A .got.plt must be announced by DT_PLTGOT, so Table gets it whether or not the entry
        // exists. A plain .got is common in modules without DT_PLTGOT, so it is considered just
        // when the entry is there to be matched.
        const TSection *got = Named(u".got.plt");
        if (!got && Entry(DT_PLTGOT)) got = Named(u".got");
        Table(got, QStringLiteral("global offset table"), DT_PLTGOT);
        // Used only to bind lazily, which the IDE does not: they need only point inside.
        Inside(DT_TLSDESC_PLT, SHF_EXECINSTR);
        Inside(DT_TLSDESC_GOT, SHF_WRITE);
    }

    // The loader calls the entry's address: it must be the start of the section of that name
    // (where the linker points it by default) or of one of the module's functions.
    void Function(GElf_Sxword tag, const char16_t *sectionName, const QString &what) const
    {
        // Unlike Table this works one way: a module with a .init section but no DT_INIT passes,
        // since the loader then has no address to call. The second choice, a function's start,
        // covers modules linked with a function of their own named as start-up or shut-down code.
        const std::optional<GElf_Xword> address = Entry(tag);
        if (!address) return;
        const TSection *section = Named(sectionName);
        if (section && section->Header.sh_addr == *address) {
            RequireMapped(*section, what);
            return;
        }
        if (!StartsAFunction(*address))
            Refuse(QStringLiteral("%s is %s, which is neither the start of the module's %s (%s) "
                                  "nor of one of its functions"),
                   {TagName(tag), Hex(*address), what,
                    section ? Format(QStringLiteral("%s at %s"),
                                     {section->Name, Hex(section->Header.sh_addr)})
                            : QStringLiteral("it has none")});
    }

    // Searches the full symbol table as well as the dynamic one, because a function local to the
    // module is listed in the former alone. That table is not part of the loaded image, so
    // SHF_ALLOC is not asked for here.
    bool StartsAFunction(GElf_Addr address) const
    {
        for (const TSection &table : FSections) {
            if (table.Header.sh_type != SHT_SYMTAB && table.Header.sh_type != SHT_DYNSYM) continue;
            Elf_Data *data = elf_getdata(table.Scn, nullptr);
            const std::size_t symbolSize = gelf_fsize(FElf, ELF_T_SYM, 1, EV_CURRENT);
            if (!data || symbolSize == 0) continue;
            const std::size_t count = std::size_t(table.Header.sh_size) / symbolSize;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Sym symbol;
                // An unreadable symbol ends the search of this table; the next table still gets
                // its turn.
                if (!gelf_getsym(data, int(i), &symbol)) break;
                if (GELF_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value != address ||
                    symbol.st_shndx == SHN_UNDEF)
                    continue;
                // A symbol's word is not enough: the address must also lie in a mapped section of
                // executable code.
                if (const TSection *code = Holding(address, SHF_EXECINSTR); code) return true;
            }
        }
        return false;
    }

    // The mapped section with those flags whose bytes hold the address; nullptr when none does.
    const TSection *Holding(GElf_Addr address, GElf_Xword flags) const
    {
        // The range is half open: a section at 0x1000 of 0x20 bytes holds 0x101f but not 0x1020,
        // and an empty section holds nothing.
        for (const TSection &section : FSections) {
            const GElf_Shdr &header = section.Header;
            if ((header.sh_flags & (SHF_ALLOC | flags)) != (SHF_ALLOC | flags) ||
                address < header.sh_addr || address - header.sh_addr >= header.sh_size)
                continue;
            // A SHT_NOBITS section has no bytes in the file, so Mapped's comparison of file
            // offsets means nothing for it and its place in memory is tested instead.
            if (header.sh_type == SHT_NOBITS ? Loaded(header) : Mapped(header)) return &section;
        }
        return nullptr;
    }

    // A section without bytes in the file lies inside a loaded segment's memory.
    bool Loaded(const GElf_Shdr &header) const
    {
        // Measured against p_memsz, which includes the zero-filled tail that p_filesz leaves out.
        // In a segment at 0x4000 with 0x100 bytes in the file and 0x300 in memory, a section at
        // 0x4100 of 0x200 bytes fits exactly.
        return std::any_of(FLoads.begin(), FLoads.end(), [&](const GElf_Phdr &load) {
            return header.sh_addr >= load.p_vaddr &&
                   header.sh_addr - load.p_vaddr <= load.p_memsz &&
                   header.sh_size <= load.p_memsz - (header.sh_addr - load.p_vaddr);
        });
    }

    void Inside(GElf_Sxword tag, GElf_Xword flags) const
    {
        if (const std::optional<GElf_Xword> address = Entry(tag);
            address && !Holding(*address, flags))
            Refuse(QStringLiteral("%s is %s, outside every section where it may point"),
                   {TagName(tag), Hex(*address)});
    }

    // A run of relocations the dynamic section tells the loader to apply.
    struct TRun {
        // The two names serve the messages; the run itself covers the addresses from Begin up to,
        // but not including, Begin + Size.
        const char16_t *AddressTag;
        const char16_t *SizeTag;
        GElf_Addr Begin;
        GElf_Xword Size;
        GElf_Word Type; // of the sections it must be made of
    };

    // The run given by an address, a size and an entry size tag; none when the module gives none.
    std::optional<TRun> RunOf(GElf_Sxword addressTag, GElf_Sxword sizeTag, GElf_Sxword entryTag,
                              std::size_t entrySize, GElf_Word type, bool allowed) const
    {
        // The tags of a run come all together or not at all. With none present there is no run,
        // even for a kind the machine does not apply, so that refusal comes after the test for
        // absence. An entryTag of 0 means the run has no entry size tag of its own, as with
        // DT_JMPREL.
        const std::optional<GElf_Xword> address = Entry(addressTag);
        const std::optional<GElf_Xword> size = Entry(sizeTag);
        const std::optional<GElf_Xword> entry = entryTag ? Entry(entryTag) : std::nullopt;
        if (!address && !size && !entry) return std::nullopt;
        const GElf_Sxword given = address ? addressTag : size ? sizeTag : entryTag;
        if (!allowed)
            Refuse(QStringLiteral("it gives %s, a kind of relocation the loader of this machine "
                                  "does not apply"),
                   {TagName(given)});
        // After this loop address and size are both present, which the dereferences below depend
        // on.
        for (const GElf_Sxword tag : {addressTag, sizeTag, entryTag})
            if (tag && !Entry(tag))
                Refuse(QStringLiteral("%s is missing beside %s"), {TagName(tag), TagName(given)});
        if (entryTag) EntrySize(entryTag, entrySize);
        // With 24-byte entries 48 bytes are two relocations, while 50 leave a remainder of 2 and
        // are refused. A size of 0 passes and gives an empty run.
        if (*size % entrySize != 0)
            Refuse(QStringLiteral("%s is %s bytes, which is no whole number of %s-byte entries"),
                   {TagName(sizeTag), Number(*size), Number(entrySize)});
        return TRun{TagName(addressTag), TagName(sizeTag), *address, *size, type};
    }

    // Checks both directions: every nonempty run must consist of whole relocation sections, and
    // every nonempty relocation section of the image must lie in a run. The first catches a run
    // pointing at other bytes, the second relocations that would not be applied. Runs are checked
    // one by one, so the PLT's may lie within the general one.
    void CheckRelocations()
    {
        const TRelocationRules rules = RelocationRules(FMachine);
        const std::size_t relaSize = gelf_fsize(FElf, ELF_T_RELA, 1, EV_CURRENT);
        const std::size_t relSize = gelf_fsize(FElf, ELF_T_REL, 1, EV_CURRENT);
        const std::size_t relrSize = gelf_fsize(FElf, ELF_T_ADDR, 1, EV_CURRENT);
        std::vector<TRun> runs;
        const std::optional<TRun> rela =
            RunOf(DT_RELA, DT_RELASZ, DT_RELAENT, relaSize, SHT_RELA, rules.Rela);
        const std::optional<TRun> rel =
            RunOf(DT_REL, DT_RELSZ, DT_RELENT, relSize, SHT_REL, rules.Rel);
        const std::optional<TRun> relr =
            RunOf(DT_RELR, DT_RELRSZ, DT_RELRENT, relrSize, SHT_RELR, true);
        for (const std::optional<TRun> &run : {rela, rel, relr})
            if (run) runs.push_back(*run);
        if (const std::optional<TRun> plt = PltRun(rules, relaSize, relSize)) runs.push_back(*plt);

        // Called for its refusals; the list is not needed here. Empty runs are left out because
        // Tiles refuses a run in which it finds no section.
        for (const TRun &run : runs)
            if (run.Size > 0) Tiles(run);
        for (const TSection &section : FSections) {
            const GElf_Word type = section.Header.sh_type;
            if ((type != SHT_RELA && type != SHT_REL && type != SHT_RELR) ||
                !(section.Header.sh_flags & SHF_ALLOC) || section.Header.sh_size == 0)
                continue;
            // The section's start is enough to look at: Tiles has already refused a run in which a
            // section of its type reaches past the end.
            const bool applied = std::any_of(runs.begin(), runs.end(), [&](const TRun &run) {
                return run.Type == type && section.Header.sh_addr >= run.Begin &&
                       section.Header.sh_addr - run.Begin < run.Size;
            });
            if (!applied)
                Refuse(QStringLiteral("the module's relocations %s (at %s) are in no run of "
                                      "relocations it names, so the loader would leave them "
                                      "undone"),
                       {section.Name, Hex(section.Header.sh_addr)});
        }
        CheckRelativeCount(rela, DT_RELACOUNT, rules);
        CheckRelativeCount(rel, DT_RELCOUNT, rules);
    }

    // DT_PLTREL holds a tag as its value, DT_RELA or DT_REL, saying which form the PLT's
    // relocations have. It decides the entry size and the section type RunOf gets, so it is read
    // and tested first; the machine's rules are applied here, which is why RunOf is told true.
    std::optional<TRun> PltRun(const TRelocationRules &rules, std::size_t relaSize,
                               std::size_t relSize) const
    {
        const std::optional<GElf_Xword> kind = Entry(DT_PLTREL);
        if (!kind && !Entry(DT_JMPREL) && !Entry(DT_PLTRELSZ)) return std::nullopt;
        if (!kind) Refuse(QStringLiteral("DT_PLTREL is missing beside DT_JMPREL"), {});
        if (!((*kind == DT_RELA && rules.Rela) || (*kind == DT_REL && rules.Rel)))
            Refuse(QStringLiteral("DT_PLTREL is %s, no kind of relocation the loader of this "
                                  "machine applies"),
                   {Number(*kind)});
        const bool withAddend = *kind == DT_RELA;
        return RunOf(DT_JMPREL, DT_PLTRELSZ, 0, withAddend ? relaSize : relSize,
                     withAddend ? SHT_RELA : SHT_REL, true);
    }

    // The sections of the run's type inside it, in order of address; they must fill it exactly.
    std::vector<const TSection *> Tiles(const TRun &run) const
    {
        // Gathers by start address, then proves there is no gap or overlap by walking. A run at
        // 0x500 of 0x90 bytes, made of sections of 0x60 and 0x30 bytes, moves at from 0x500 to
        // 0x560 to 0x590, which is end.
        std::vector<const TSection *> inside;
        for (const TSection &section : FSections)
            if (section.Header.sh_type == run.Type && (section.Header.sh_flags & SHF_ALLOC) &&
                section.Header.sh_size > 0 && section.Header.sh_addr >= run.Begin &&
                section.Header.sh_addr - run.Begin < run.Size)
                inside.push_back(&section);
        // The section table need not be in order of address, and the walk below depends on that
        // order, as does CheckRelativeCount, which counts from the start of the run.
        std::sort(inside.begin(), inside.end(), [](const TSection *a, const TSection *b) {
            return a->Header.sh_addr < b->Header.sh_addr;
        });
        GElf_Addr at = run.Begin;
        const GElf_Addr end = run.Begin + run.Size;
        for (const TSection *section : inside) {
            // A gap, an overlap or a section too long for the rest of the run stops the walk with
            // at short of end, and the test after the loop refuses it.
            if (section->Header.sh_addr != at || section->Header.sh_size > end - at) break;
            RequireMapped(*section, QStringLiteral("relocations"));
            at += section->Header.sh_size;
        }
        if (inside.empty() || at != end)
            Refuse(QStringLiteral("%s and %s name %s bytes of relocations at %s, which are not "
                                  "the module's relocation sections there"),
                   {run.AddressTag, run.SizeTag, Number(run.Size), Hex(run.Begin)});
        return inside;
    }

    // The loader applies the first DT_RELACOUNT relocations as relative ones without looking at
    // their type: there must be that many at the start.
    void CheckRelativeCount(const std::optional<TRun> &run, GElf_Sxword countTag,
                            const TRelocationRules &rules) const
    {
        // No count, or a count of 0, promises the loader nothing, so nothing has to be proved.
        const std::optional<GElf_Xword> count = Entry(countTag);
        if (!count || *count == 0) return;
        if (!run || !rules.Relative)
            Refuse(QStringLiteral("%s counts relocations the module does not have"),
                   {TagName(countTag)});
        std::uint64_t relative = 0;
        // Stays true across section borders, as the leading relative relocations may continue from
        // one section of the run into the next. It turns false for good at the first relocation of
        // another type.
        bool leading = run->Size > 0;
        for (const TSection *section :
             run->Size > 0 ? Tiles(*run) : std::vector<const TSection *>{}) {
            Elf_Data *data = elf_getdata(section->Scn, nullptr);
            if (!data)
                Refuse(QStringLiteral("the module's relocations (%s) cannot be read: %s"),
                       {section->Name, TElfFile::LastError()});
            const std::size_t entrySize =
                gelf_fsize(FElf, run->Type == SHT_RELA ? ELF_T_RELA : ELF_T_REL, 1, EV_CURRENT);
            const std::size_t entries = std::size_t(section->Header.sh_size) / entrySize;
            // Stops once the count is reached; further relative relocations are no contradiction.
            // With a count of 3 and the types relative, relative, other, the loop ends with 2 and
            // the module is refused.
            for (std::size_t i = 0; leading && i < entries && relative < *count; ++i) {
                GElf_Xword info = 0;
                GElf_Rela rela;
                GElf_Rel rel;
                if (run->Type == SHT_RELA && gelf_getrela(data, int(i), &rela))
                    info = rela.r_info;
                else if (run->Type == SHT_REL && gelf_getrel(data, int(i), &rel))
                    info = rel.r_info;
                else
                    Refuse(QStringLiteral("the module's relocations (%s) cannot be read: %s"),
                           {section->Name, TElfFile::LastError()});
                // gelf gives r_info in the 64-bit layout for both classes.
                if (GELF_R_TYPE(info) == *rules.Relative)
                    ++relative;
                else
                    leading = false;
            }
        }
        if (relative < *count)
            Refuse(QStringLiteral("%s is %s, but only %s relocations at the start of %s are "
                                  "relative ones"),
                   {TagName(countTag), Number(*count), Number(relative), run->AddressTag});
    }

    // Held by reference, so the opened file must outlive the check; the section handles and
    // libelf's data belong to it.
    const TElfFile &FFile;
    Elf *FElf; // Not owned.
    unsigned FMachine = EM_NONE;
    std::vector<GElf_Phdr> FLoads;
    GElf_Phdr FDynamicSegment{};
    std::vector<TSection> FSections;
    const TSection *FDynamic = nullptr; // into FSections
    const TSection *FStrings = nullptr;
    const TSection *FSymbols = nullptr;
    std::map<GElf_Sxword, GElf_Xword> FEntries; // each kind once
    std::vector<GElf_Dyn> FNames;               // the entries naming texts, in order
    // The first tag TagName did not know; Check refuses the module for it at the end.
    std::optional<GElf_Sxword> FUnknownTag;
};

} // namespace

// Returns true and leaves *error untouched when the module passes. A file that cannot be opened as
// ELF gives TElfFile's own reason, without the words about the dynamic section, and error may be
// null in either case. Exceptions other than TRefusal are not caught here.
bool CheckModuleDynamic(const QString &path, QString *error)
{
    const std::unique_ptr<TElfFile> file = TElfFile::Open(path, error);
    if (!file) return false;
    try {
        TDynamicCheck(*file).Check();
        return true;
    } catch (const TRefusal &refusal) {
        if (error)
            *error = Format(QStringLiteral("its dynamic section is damaged: %s"), {refusal.Reason});
        return false;
    }
}
