#pragma once

// What a module file says about its links, read from its ELF sections without loading it.

#include "ModuleResources.hpp"
#include "RtlExport.hpp"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TModuleLinks {
    QStringList Needed;        // the libraries its dynamic section names (DT_NEEDED), in order
    bool HasDebugInfo = false; // it carries a .debug_info section
};

// Reads the links of the module file at path. The file is untrusted: one that cannot be read
// as ELF gives nothing, with the reason in *error; a damaged dynamic section stops the list
// where the damage starts.
RTL_EXPORT TModuleLinks ReadModuleLinks(const QString &path, QString *error = nullptr);

// A module file as a package scan reads it, in one opening: the target its ELF header names,
// its resources and its links.
struct TModuleFileContents {
    unsigned char ElfClass = 0; // e_ident[EI_CLASS]
    unsigned char ElfData = 0;  // e_ident[EI_DATA]
    unsigned Machine = 0;       // e_machine
    std::vector<TModuleResource> Resources;
    TModuleLinks Links;
};

// Reads the module file at path: std::nullopt with the reason in *error as ReadModuleResources
// gives it when the file cannot be read as ELF or its resources are damaged; a damaged dynamic
// section only leaves the links incomplete, as with ReadModuleLinks.
RTL_EXPORT std::optional<TModuleFileContents> ReadModuleFile(const QString &path,
                                                             QString *error = nullptr);
