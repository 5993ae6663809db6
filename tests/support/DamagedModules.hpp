#pragma once

// Damaged copies of an intact module file, for the tests of everything that reads module
// files: each is named for what it breaks.

#include "Files.hpp"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

struct TDamagedModule {
    std::string Name;
    QByteArray Bytes;
};

// Where the ".bplres" section lies in an intact 64-bit module file.
struct TSectionPlace {
    qsizetype HeaderOffset; // of its section header
    qsizetype Offset;
    qsizetype Size;
};
TSectionPlace ResourceSectionOf(const QByteArray &module);

// Offset in the file of the first record of the given type in the resource section.
qsizetype RecordOffset(const QByteArray &module, std::uint32_t type);

std::vector<TDamagedModule> DamagedCopies(const QByteArray &module);
