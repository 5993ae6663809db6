#pragma once

// What a package module's file says about it, read without running any of its code.

#include <rtl/ModuleResources.hpp>

#include <QString>
#include <QStringList>

#include <optional>

struct TPackageFile {
    QString Name;     // the file name without ".bpl"
    QString FileName; // absolute path
    TPackageInfoRecord Info;
    // The libraries the module needs (DT_NEEDED) beyond the packages it requires.
    QStringList Implicit;
    // Where the module's debug symbols are: "<file>.debug" beside it, else the module itself
    // when it carries them, else empty.
    QString SymbolFileName;
};

// The stamp of the interface of the IDE's libraries this IDE was built with; a package file
// must carry the same.
QString InterfaceStamp();

// The module name a package file gives, e.g. "/x/CwbDataRtl250.bpl" -> "CwbDataRtl250".
QString PackageNameOfFile(const QString &path);

// Reads the package file at path; the file is untrusted, so anything unreadable or malformed,
// or built against another interface stamp, gives std::nullopt with the reason in *error.
std::optional<TPackageFile> ReadPackageFile(const QString &path, QString *error);
