#pragma once

// Package folders made of real modules of the build and of broken files, the fixture modules'
// trace, and what is mapped into this process.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// The build's default package folder, where every module and executable lands.
QString BinDir();
// Where the IDE's fixture modules are built, away from the default package folder.
QString FixtureDir();

// A temporary package folder filled with copies of built modules and with broken files.
class TPackageFolder {
public:
    TPackageFolder();
    QString Path() const { return FDir.path(); }
    QString FilePath(const QString &fileName) const { return FDir.filePath(fileName); }
    // Copies "<name>.bpl" from the build's bin folder, else from the fixture folder.
    void Copy(const QString &name);
    void Write(const QString &fileName, const QByteArray &bytes);

private:
    QTemporaryDir FDir;
};

// A package module that cannot be loaded, as a file in a package folder, and the start of the
// reason the IDE gives for it.
struct TBrokenModule {
    QString Name;
    QString Reason;
};
// Writes one module of every kind of breakage into folder: an empty file, random bytes, a
// truncated module, a module of another machine, one whose start-up or registration throws,
// one requiring an absent package and one needing an absent library.
std::vector<TBrokenModule> WriteBrokenModules(TPackageFolder &folder);
// The bytes of the module file at path with its ELF machine set to machine.
QByteArray WithElfMachine(const QString &path, unsigned machine);
// A machine whose modules this process cannot load.
unsigned ForeignMachine();

// The steps the fixture modules noted (see fixtures/FixtureTrace.hpp), then forgets them.
QStringList TakeFixtureTrace();

// True when the module at path is mapped into this process (dlopen with RTLD_NOLOAD).
bool IsMapped(const QString &pathOrName);
// The lines of /proc/self/maps that map the file at path; empty when none does.
QStringList MappingsOf(const QString &path);
