#pragma once

// What a module file says about its links, read from its ELF sections without loading it.

#include "RtlExport.hpp"

#include <QString>
#include <QStringList>

struct TModuleLinks {
    QStringList Needed;        // the libraries its dynamic section names (DT_NEEDED), in order
    bool HasDebugInfo = false; // it carries a .debug_info section
};

// Reads the links of the module file at path. The file is untrusted: one that cannot be read
// as ELF gives nothing, with the reason in *error; a damaged dynamic section stops the list
// where the damage starts.
RTL_EXPORT TModuleLinks ReadModuleLinks(const QString &path, QString *error = nullptr);
