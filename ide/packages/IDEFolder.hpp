#pragma once

// Where the IDE's own files are. hostide finds its own packages (rtl250.bpl and the others)
// through its run path: in the build they lie beside it in bin/, installed in lib/hearth. The
// package checker and the packages of the first start lie with them, in either.

#include <QString>

// Where the system loader mapped the module named fileName from (absolute, without "." or
// ".." in it); empty when no module of that name is mapped.
QString MappedModulePath(const QString &fileName);

// The folder the IDE's own packages were mapped from; the folder of the running executable
// when they are not mapped.
QString IDEFolder();
