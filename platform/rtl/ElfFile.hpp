#pragma once

// The runtime's one reader of ELF files (through libelf): a module file opened for its
// sections, checked so that a damaged file gives a reason, never a crash. Private to rtl250;
// the layers above reach it through ModuleResources.hpp and ModuleFile.hpp.

#include <QString>

#include <gelf.h>
#include <libelf.h>

#include <cstdint>
#include <functional>
#include <memory>

class TElfFile {
public:
    // Opens the file at path; null with the reason in *error when it is not a regular file, not
    // ELF, or its header or section header table is damaged.
    static std::unique_ptr<TElfFile> Open(const QString &path, QString *error);
    ~TElfFile();
    TElfFile(const TElfFile &) = delete;
    TElfFile &operator=(const TElfFile &) = delete;

    struct TSection {
        Elf_Scn *Scn;
        GElf_Shdr Header;
        const char *Name;
    };
    // Calls visit for each section in order until it returns false; false with the reason in
    // *error when a section header or name is damaged.
    bool ForEachSection(const std::function<bool(const TSection &)> &visit, QString *error) const;

    // Whether the section's stated place lies inside the file.
    bool Contains(const GElf_Shdr &header) const
    {
        return header.sh_offset <= FFileSize && FFileSize - header.sh_offset >= header.sh_size;
    }
    const QString &Path() const { return FPath; }
    Elf *Handle() const { return FElf; }

    // libelf's last error, for a reason.
    static QString LastError();

private:
    TElfFile(QString path, int fd, std::uint64_t fileSize)
        : FPath(std::move(path)), FFd(fd), FFileSize(fileSize)
    {
    }
    bool CheckSectionTable(QString *error) const;

    QString FPath;
    int FFd;
    std::uint64_t FFileSize;
    Elf *FElf = nullptr; // owned; ended before the file is closed
    std::size_t FNamesIndex = 0;
};
