#pragma once

// What the system loader reads of a module file, checked before the file is loaded.

#include "RtlExport.hpp"

#include <QString>

// Checks the dynamic section of the module file at path against the sections the linker wrote
// it from: it ends (DT_NULL) and holds only kinds of entry the runtime knows; each table it
// points the loader to (strings, symbols, hashes, versions, relocations, start-up and shut-down
// code) is the section of that kind, at its address and of its size, inside the loaded
// segments; every relocation section is one the loader is told to apply; every name lies
// inside the string table. The loader trusts these entries: a damaged one sends it, or a later
// lookup in the loaded module, outside the module, where what it meets depends on the process,
// or leaves code unrelocated that crashes only when it runs. False, with the reason in *error,
// when the file does not pass.
RTL_EXPORT bool CheckModuleDynamic(const QString &path, QString *error);
