#pragma once

// Damaged copies of an intact module file, for the tests of everything that reads module
// files: each is named for what it breaks.

#include "Files.hpp"

#include <QByteArray>
#include <QString>

#include <elf.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct TDamagedModule {
    std::string Name;
    QByteArray Bytes;
};

// A copy of bytes with value written at offset.
template <class T> QByteArray Patched(QByteArray bytes, qsizetype offset, T value)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > bytes.size())
        throw std::out_of_range("patch past the end of the module");
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

// Where a section lies in an intact 64-bit module file.
struct TSectionPlace {
    qsizetype HeaderOffset; // of its section header
    qsizetype Offset;
    qsizetype Size;
    std::uint64_t Address; // where it is loaded, relative to the module's base
};
TSectionPlace SectionOf(const QByteArray &module, const char *name);
// The ".bplres" section.
TSectionPlace ResourceSectionOf(const QByteArray &module);

// Offset in the file of the first record of the given type in the resource section.
qsizetype RecordOffset(const QByteArray &module, std::uint32_t type);

std::vector<TDamagedModule> DamagedCopies(const QByteArray &module);

// A copy of a 64-bit module with its dynamic entries (PT_DYNAMIC) changed by damage, which is
// given the entries and their count.
QByteArray WithDynamic(QByteArray bytes, const std::function<void(Elf64_Dyn *, qsizetype)> &damage);
// Damage that points the first dynamic entry of the tag far away from anything mapped.
std::function<void(Elf64_Dyn *, qsizetype)> WildPointer(Elf64_Sxword tag);
// Damage that gives the first dynamic entry of the tag another tag.
std::function<void(Elf64_Dyn *, qsizetype)> Retagged(Elf64_Sxword tag, Elf64_Sxword newTag);
// Damage that gives the first dynamic entry of the tag another value.
std::function<void(Elf64_Dyn *, qsizetype)> Revalued(Elf64_Sxword tag, Elf64_Xword value);
// A copy of the module whose first constructor (in .init_array) is relocated far away from
// anything mapped: the loader, which the dynamic section sends to the right places, calls it.
QByteArray WithWildConstructor(const QByteArray &module);
// A copy of the design package CwbDataDcl250 whose string table size (DT_STRSZ) became an entry
// of an unknown kind (0xf100000a): the loader opens it, and dladdr crashes on it.
QByteArray WithoutStringTableSize(const QByteArray &module);
