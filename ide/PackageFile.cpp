/*
 * Reads one package module and gathers its facts into a TPackageFile. ReadPackageFile takes the
 * module's resources and parses the package information among them; a failure in either step ends
 * with no result and a reason. Only then does ReadElfFacts walk the ELF sections through libelf,
 * and what it can't read merely leaves fewer facts. Needed libraries that the package's own
 * requires list doesn't cover become the implicit ones.
 */
#include "PackageFile.hpp"

#include <rtl/SysUtils.hpp>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

struct ElfCloser {
    void operator()(Elf *elf) const { elf_end(elf); }
};

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) noexcept : FFd(fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int get() const noexcept { return FFd; }

private:
    int FFd;
};

struct TElfFacts {
    QStringList Needed;
    bool HasDebugInfo = false;
};

// The dynamic section's DT_NEEDED names and whether debug information is present. The file
// has already been read as a module, so damage here only leaves the facts incomplete.
TElfFacts ReadElfFacts(const QString &path)
{
    TElfFacts facts;
    if (elf_version(EV_CURRENT) == EV_NONE) return facts;
    // Declared before the Elf handle and so destroyed after it: elf_end runs while the descriptor
    // is still open. O_NONBLOCK keeps the open from hanging should the path name a FIFO without a
    // writer.
    const TFileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return facts;
    const std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd.get(), ELF_C_READ_MMAP, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) return facts;
    std::size_t namesIndex = 0;
    if (elf_getshdrstrndx(elf.get(), &namesIndex) != 0) return facts;

    for (Elf_Scn *scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr header;
        if (!gelf_getshdr(scn, &header)) break;
        if (const char *name = elf_strptr(elf.get(), namesIndex, header.sh_name))
            if (std::strcmp(name, ".debug_info") == 0) facts.HasDebugInfo = true;
        // The entry size divides the section size below, so zero has to be ruled out first. A
        // section of 480 bytes with 16-byte entries gives 30 entries to look at.
        if (header.sh_type != SHT_DYNAMIC || header.sh_entsize == 0) continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        if (!data) continue;
        const std::size_t count = header.sh_size / header.sh_entsize;
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Dyn entry;
            if (!gelf_getdyn(data, int(i), &entry)) break;
            // DT_NULL ends the table; entries after it are spare room, not dependencies.
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED) continue;
            // The dynamic section's sh_link is the index of its string table, and d_val the name's
            // offset in it.
            if (const char *needed = elf_strptr(elf.get(), header.sh_link, entry.d_un.d_val))
                facts.Needed.append(QString::fromUtf8(needed));
        }
    }
    return facts;
}

// The requires list is compared with the suffix added and without regard to case, so "rtl" covers
// the library "RTL.bpl".
bool IsRequiredPackage(const QString &library, const QStringList &requires_)
{
    for (const QString &name : requires_)
        if (CompareText(library, name + QStringLiteral(".bpl")) == 0) return true;
    return false;
}

} // namespace

// The suffix is dropped in either case, so "/lib/Tools.BPL" gives "Tools"; a name such as
// "libc.so.6" stays whole.
QString PackageNameOfFile(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QStringLiteral(".bpl"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

std::optional<TPackageFile> ReadPackageFile(const QString &path, QString *error)
{
    TPackageFile file;
    file.FileName = QFileInfo(path).absoluteFilePath();
    file.Name = PackageNameOfFile(path);

    QString reason;
    const auto resources = ReadModuleResources(file.FileName, &reason);
    if (!resources) {
        if (error)
            *error = Format(QStringLiteral("it is not a package module: %s"), {reason});
        return std::nullopt;
    }
    const TModuleResource *record = FindResource(*resources, TResourceType::PackageInfo, 1u);
    if (!record) {
        if (error) *error = QStringLiteral("the module has no package information");
        return std::nullopt;
    }
    auto info = ParsePackageInfo(record->Data, &reason);
    if (!info) {
        if (error)
            *error = Format(QStringLiteral("its package information is damaged: %s"), {reason});
        return std::nullopt;
    }
    file.Info = std::move(*info);

    const TElfFacts facts = ReadElfFacts(file.FileName);
    for (const QString &library : facts.Needed)
        if (!IsRequiredPackage(library, file.Info.Requires)) file.Implicit.append(library);
    // A separate file beside the module wins over debug information inside it; with neither,
    // SymbolFileName is left unset.
    const QString separate = file.FileName + QStringLiteral(".debug");
    if (QFileInfo::exists(separate))
        file.SymbolFileName = separate;
    else if (facts.HasDebugInfo)
        file.SymbolFileName = file.FileName;
    return file;
}
