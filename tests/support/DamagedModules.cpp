/*
 * Makes broken variants of a working 64-bit ELF module, so that readers and loaders of such files
 * can be tested against them. SectionOf and RecordOffset locate the bytes of interest in the
 * intact file, and Patched overwrites them in a copy, so one damage does not carry over into the
 * next. DamagedCopies breaks headers, resource records and file length; WithDynamic and the
 * functions that build its damage change dynamic entries instead. A section, record or entry that
 * cannot be found throws, so a fixture that lacks it does not pass on undamaged.
 */
#include "DamagedModules.hpp"

#include <rtl/ModuleResources.hpp>

#include <elf.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

template <class T> T Get(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > bytes.size())
        throw std::out_of_range("read past the end of the module");
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

qsizetype SectionHeaderOffset(const QByteArray &module, int index)
{
    const auto ehdr = Get<Elf64_Ehdr>(module, 0);
    // Headers are e_shentsize bytes apart: with e_shoff 5000 and 64-byte headers, index 3 lies at
    // 5192.
    return qsizetype(ehdr.e_shoff) + index * qsizetype(ehdr.e_shentsize);
}

} // namespace

TSectionPlace SectionOf(const QByteArray &module, const char *wanted)
{
    const auto ehdr = Get<Elf64_Ehdr>(module, 0);
    if (std::memcmp(ehdr.e_ident, ELFMAG, SELFMAG) != 0 || ehdr.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("the fixture is not a 64-bit ELF file");
    const auto names = Get<Elf64_Shdr>(module, SectionHeaderOffset(module, ehdr.e_shstrndx));
    for (int i = 0; i < ehdr.e_shnum; ++i) {
        const qsizetype at = SectionHeaderOffset(module, i);
        const auto shdr = Get<Elf64_Shdr>(module, at);
        // sh_name is an offset into the section of names, and the name there ends with a zero
        // byte. The pointer is formed without Get, so this relies on the module being intact.
        const char *name = module.constData() + names.sh_offset + shdr.sh_name;
        if (std::strcmp(name, wanted) == 0)
            return {at, qsizetype(shdr.sh_offset), qsizetype(shdr.sh_size), shdr.sh_addr};
    }
    throw std::runtime_error(std::string("the fixture has no section ") + wanted);
}

TSectionPlace ResourceSectionOf(const QByteArray &module)
{
    return SectionOf(module, ResourceSectionName);
}

qsizetype RecordOffset(const QByteArray &module, std::uint32_t type)
{
    const TSectionPlace section = ResourceSectionOf(module);
    // A record begins with the magic and its type as neighbouring 32-bit words, so their eight
    // bytes together find it; the magic alone would stop at the first record of any type.
    const std::uint32_t pattern[] = {ResourceMagic, type};
    const qsizetype at =
        module.mid(section.Offset, section.Size)
            .indexOf(QByteArrayView(reinterpret_cast<const char *>(pattern), sizeof pattern));
    if (at < 0) throw std::runtime_error("the fixture has no record of that type");
    return section.Offset + at;
}

std::vector<TDamagedModule> DamagedCopies(const QByteArray &module)
{
    const TSectionPlace section = ResourceSectionOf(module);
    const auto ehdr = Get<Elf64_Ehdr>(module, 0);
    const qsizetype shdrOffset = qsizetype(ehdr.e_shoff);
    const qsizetype namesHeader = SectionHeaderOffset(module, ehdr.e_shstrndx);
    const qsizetype versionRecord = RecordOffset(module, std::uint32_t(TResourceType::Version));
    const qsizetype packageRecord = RecordOffset(module, std::uint32_t(TResourceType::PackageInfo));
    const auto size = std::uint64_t(module.size());

    // Patched writes as many bytes as its value's type has, hence the casts to each field's width:
    // a wider value would spill into the next field. The values aim at different checks. An
    // e_shoff of 2^64 - 17 wraps round when the table's size is added, so a plain comparison of
    // the end with the file size misses it; a resource size equal to the file's size is too long
    // only once the section's offset is added; and the short section ends 30 bytes into the
    // version record.
    std::vector<TDamagedModule> copies = {
        {"empty_file", QByteArray()},
        {"not_an_elf_file", QByteArrayLiteral("#!/bin/sh\necho this is no module\n")},
        {"elf_magic_only", module.left(4)},
        {"wrong_elf_class", Patched(module, EI_CLASS, std::uint8_t(7))},
        {"section_headers_past_end", Patched(module, offsetof(Elf64_Ehdr, e_shoff), size + 4096)},
        {"section_headers_overflow",
         Patched(module, offsetof(Elf64_Ehdr, e_shoff), ~std::uint64_t(0) - 16)},
        {"section_count_huge",
         Patched(module, offsetof(Elf64_Ehdr, e_shnum), std::uint16_t(0xFFFE))},
        {"section_names_index_out_of_range",
         Patched(module, offsetof(Elf64_Ehdr, e_shstrndx), std::uint16_t(0x7FFF))},
        {"section_names_past_end",
         Patched(module, namesHeader + offsetof(Elf64_Shdr, sh_offset), size * 2)},
        {"resource_size_huge", Patched(module, section.HeaderOffset + offsetof(Elf64_Shdr, sh_size),
                                       std::uint64_t(1) << 62)},
        {"resource_size_past_end",
         Patched(module, section.HeaderOffset + offsetof(Elf64_Shdr, sh_size), size)},
        {"resource_offset_past_end",
         Patched(module, section.HeaderOffset + offsetof(Elf64_Shdr, sh_offset), size + 8)},
        {"resource_section_without_data",
         Patched(module, section.HeaderOffset + offsetof(Elf64_Shdr, sh_type),
                 std::uint32_t(SHT_NOBITS))},
        {"resource_section_cut_short",
         Patched(module, section.HeaderOffset + offsetof(Elf64_Shdr, sh_size),
                 std::uint64_t(versionRecord - section.Offset + 30))},
        {"record_wrong_magic", Patched(module, versionRecord, std::uint32_t(0x12345678))},
        {"record_data_past_end",
         Patched(module, versionRecord + offsetof(TResourceRecordHeader, DataBytes),
                 std::uint32_t(0x7FFFFFF0))},
        {"record_name_past_end",
         Patched(module, versionRecord + offsetof(TResourceRecordHeader, NameBytes),
                 std::uint32_t(0xFFFFFFFF))},
        {"package_info_data_past_end",
         Patched(module, packageRecord + offsetof(TResourceRecordHeader, DataBytes),
                 std::uint32_t(section.Size))},
    };
    // Truncations at several places: in the ELF header, in the program headers, inside the
    // resource section and inside the section header table at the end.
    const qsizetype cuts[] = {1,
                              16,
                              63,
                              64,
                              200,
                              section.Offset + 10,
                              section.Offset + section.Size - 1,
                              shdrOffset + 1,
                              shdrOffset + 64 * 3 + 5,
                              module.size() - 1};
    // The fixed cuts sit around the 64-byte ELF header: 63 leaves it one byte short, 64 leaves it
    // whole with nothing after it. shdrOffset + 197 ends five bytes into the fourth 64-byte
    // section header.
    for (qsizetype cut : cuts)
        copies.push_back({"truncated_at_" + std::to_string(cut), module.left(cut)});
    return copies;
}

// The module's dynamic entries (PT_DYNAMIC), changed by damage, in a copy of bytes.
QByteArray WithDynamic(QByteArray bytes, const std::function<void(Elf64_Dyn *, qsizetype)> &damage)
{
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.constData() + header.e_phoff + i * header.e_phentsize,
                    sizeof segment);
        if (segment.p_type != PT_DYNAMIC) continue;
        // data() detaches the by-value copy, so the edit never reaches the caller's bytes.
        auto *entries = reinterpret_cast<Elf64_Dyn *>(bytes.data() + segment.p_offset);
        // The count covers the segment's whole size in the file: 512 bytes hold 32 entries of 16
        // bytes, the closing DT_NULL and whatever follows it included.
        damage(entries, qsizetype(segment.p_filesz / sizeof(Elf64_Dyn)));
        return bytes;
    }
    throw std::runtime_error("the module has no dynamic segment");
}

namespace {

Elf64_Dyn &FirstEntry(Elf64_Dyn *entries, qsizetype count, Elf64_Sxword tag)
{
    for (qsizetype i = 0; i < count; ++i)
        if (entries[i].d_tag == tag) return entries[i];
    throw std::runtime_error("the module has no dynamic entry of that kind");
}

} // namespace

// Points the first entry of the tag far away from anything mapped.
std::function<void(Elf64_Dyn *, qsizetype)> WildPointer(Elf64_Sxword tag)
{
    return [tag](Elf64_Dyn *entries, qsizetype count) {
        FirstEntry(entries, count, tag).d_un.d_ptr = 0x40000000;
    };
}

std::function<void(Elf64_Dyn *, qsizetype)> Retagged(Elf64_Sxword tag, Elf64_Sxword newTag)
{
    return [=](Elf64_Dyn *entries, qsizetype count) {
        FirstEntry(entries, count, tag).d_tag = newTag;
    };
}

std::function<void(Elf64_Dyn *, qsizetype)> Revalued(Elf64_Sxword tag, Elf64_Xword value)
{
    return [=](Elf64_Dyn *entries, qsizetype count) {
        FirstEntry(entries, count, tag).d_un.d_val = value;
    };
}

QByteArray WithWildConstructor(const QByteArray &module)
{
    const TSectionPlace constructors = SectionOf(module, ".init_array");
    const TSectionPlace relocations = SectionOf(module, ".rela.dyn");
    for (qsizetype at = relocations.Offset;
         at + qsizetype(sizeof(Elf64_Rela)) <= relocations.Offset + relocations.Size;
         at += qsizetype(sizeof(Elf64_Rela))) {
        auto relocation = Get<Elf64_Rela>(module, at);
        // r_offset is the address of the slot to fill, and the first constructor's slot is at the
        // very start of .init_array.
        if (relocation.r_offset != constructors.Address) continue;
        // Changed here and not in .init_array: for a relative relocation the loader stores base
        // plus addend in the slot, overwriting what the file held there.
        relocation.r_addend = 0x40000000;
        return Patched(module, at, relocation);
    }
    throw std::runtime_error("the module has no relocation of its first constructor");
}

QByteArray WithoutStringTableSize(const QByteArray &module)
{
    // Retagging keeps the number and order of the entries, so the others stay where they were.
    return WithDynamic(module, Retagged(DT_STRSZ, 0xf100000a));
}
