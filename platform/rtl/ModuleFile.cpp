/*
 * Reads what a module states about itself in one walk over its ELF sections: the shared objects it
 * needs, whether it carries debug information and, in the fuller reader, its class, byte order,
 * machine and resources. Both readers open the file for themselves and hand dynamic sections to
 * one helper. They differ on failure: the links reader returns whatever it has gathered, while the
 * fuller one gives no result if the walk or the resources fail.
 */
#include <rtl/ModuleFile.hpp>

#include "ElfFile.hpp"
#include "ResourceSection.hpp"

#include <cstring>
#include <memory>

namespace {

// The DT_NEEDED names of a dynamic section, up to its end or its first damaged entry.
void AppendNeeded(const TElfFile &file, const TElfFile::TSection &section, QStringList *needed)
{
    // The entry size comes from the file and is the divisor below, so zero must be ruled out
    // first.
    if (section.Header.sh_entsize == 0) return;
    Elf_Data *data = elf_getdata(section.Scn, nullptr);
    if (!data) return;
    const std::size_t count = section.Header.sh_size / section.Header.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Dyn entry;
        if (!gelf_getdyn(data, int(i), &entry) || entry.d_tag == DT_NULL) return;
        if (entry.d_tag != DT_NEEDED) continue;
        // For a dynamic section, sh_link is the index of its string table and d_val an offset into
        // that table.
        if (const char *name = elf_strptr(file.Handle(), section.Header.sh_link, entry.d_un.d_val))
            needed->append(QString::fromUtf8(name));
    }
}

} // namespace

TModuleLinks ReadModuleLinks(const QString &path, QString *error)
{
    TModuleLinks links;
    const std::unique_ptr<TElfFile> file = TElfFile::Open(path, error);
    if (!file) return links;
    file->ForEachSection(
        [&](const TElfFile::TSection &section) {
            if (std::strcmp(section.Name, ".debug_info") == 0) links.HasDebugInfo = true;
            if (section.Header.sh_type == SHT_DYNAMIC) AppendNeeded(*file, section, &links.Needed);
            return true;
        },
        error);
    return links;
}

std::optional<TModuleFileContents> ReadModuleFile(const QString &path, QString *error)
{
    const std::unique_ptr<TElfFile> file = TElfFile::Open(path, error);
    if (!file) return std::nullopt;
    TModuleFileContents contents;
    GElf_Ehdr header;
    if (!gelf_getehdr(file->Handle(), &header)) {
        if (error)
            *error = QStringLiteral("\"%1\" has a damaged ELF header: %2")
                         .arg(path, TElfFile::LastError());
        return std::nullopt;
    }
    contents.ElfClass = header.e_ident[EI_CLASS];
    contents.ElfData = header.e_ident[EI_DATA];
    contents.Machine = header.e_machine;
    TResourceSectionFinder resources;
    if (!file->ForEachSection(
            [&](const TElfFile::TSection &section) {
                resources.Visit(section);
                if (std::strcmp(section.Name, ".debug_info") == 0)
                    contents.Links.HasDebugInfo = true;
                if (section.Header.sh_type == SHT_DYNAMIC)
                    AppendNeeded(*file, section, &contents.Links.Needed);
                return true;
            },
            error))
        return std::nullopt;
    // Visit only noted the section; reading waits for the end of the walk, when a second one would
    // have been seen.
    std::optional<std::vector<TModuleResource>> read = resources.Read(*file, error);
    if (!read) return std::nullopt;
    contents.Resources = std::move(*read);
    return contents;
}
