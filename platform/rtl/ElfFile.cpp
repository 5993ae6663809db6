#include "ElfFile.hpp"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool Fail(QString *error, const QString &reason)
{
    if (error) *error = reason;
    return false;
}

} // namespace

QString TElfFile::LastError()
{
    return QString::fromUtf8(elf_errmsg(-1));
}

std::unique_ptr<TElfFile> TElfFile::Open(const QString &path, QString *error)
{
    // Non-blocking so that a FIFO named by mistake cannot hang the caller.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Fail(error, QStringLiteral("Cannot open \"%1\": %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Fail(error, QStringLiteral("\"%1\" is not a regular file").arg(path));
        return nullptr;
    }
    std::unique_ptr<TElfFile> file(new TElfFile(path, fd, std::uint64_t(info.st_size)));

    static const bool libelfReady = elf_version(EV_CURRENT) != EV_NONE;
    if (!libelfReady) {
        Fail(error, QStringLiteral("The ELF library cannot be initialised"));
        return nullptr;
    }
    // Read, not mapped: the IDE reads thousands of modules on several threads, and every map
    // and unmap takes the process's address-space lock and flushes the other threads' TLBs;
    // a file cut short while it is read gives a short read here, not a SIGBUS.
    file->FElf = elf_begin(fd, ELF_C_READ, nullptr);
    if (!file->FElf || elf_kind(file->FElf) != ELF_K_ELF) {
        Fail(error, QStringLiteral("\"%1\" is not an ELF file").arg(path));
        return nullptr;
    }
    if (!file->CheckSectionTable(error)) return nullptr;
    if (elf_getshdrstrndx(file->FElf, &file->FNamesIndex) != 0) {
        Fail(error,
             QStringLiteral("\"%1\" has no readable section names: %2").arg(path, LastError()));
        return nullptr;
    }
    return file;
}

TElfFile::~TElfFile()
{
    if (FElf) elf_end(FElf);
    ::close(FFd);
}

// libelf reads a section header table that lies past the end as "no sections"; a module whose
// table is gone is damaged, not one without sections.
bool TElfFile::CheckSectionTable(QString *error) const
{
    GElf_Ehdr ehdr;
    std::size_t sectionCount = 0;
    if (!gelf_getehdr(FElf, &ehdr) || elf_getshdrnum(FElf, &sectionCount) != 0)
        return Fail(error,
                    QStringLiteral("\"%1\" has a damaged ELF header: %2").arg(FPath, LastError()));
    if (ehdr.e_shoff == 0 && sectionCount == 0) return true;
    // The header's own count, when libelf gave up on a table it could not read.
    const std::uint64_t stated =
        std::max<std::uint64_t>({ehdr.e_shnum, sectionCount, std::uint64_t(1)});
    const std::uint64_t entry = gelf_fsize(FElf, ELF_T_SHDR, 1, EV_CURRENT);
    if (entry == 0 || ehdr.e_shoff > FFileSize || (FFileSize - ehdr.e_shoff) / entry < stated)
        return Fail(error, QStringLiteral("The section header table of \"%1\" lies beyond the "
                                          "end of the file")
                               .arg(FPath));
    return true;
}

bool TElfFile::ForEachSection(const std::function<bool(const TSection &)> &visit,
                              QString *error) const
{
    for (Elf_Scn *scn = elf_nextscn(FElf, nullptr); scn; scn = elf_nextscn(FElf, scn)) {
        TSection section{scn, {}, nullptr};
        if (!gelf_getshdr(scn, &section.Header))
            return Fail(
                error,
                QStringLiteral("\"%1\" has a damaged section header: %2").arg(FPath, LastError()));
        section.Name = elf_strptr(FElf, FNamesIndex, section.Header.sh_name);
        if (!section.Name)
            return Fail(error, QStringLiteral("\"%1\" has a damaged section name table: %2")
                                   .arg(FPath, LastError()));
        if (!visit(section)) return true;
    }
    return true;
}
