/*
 * Makes temporary folders of package modules, sound and broken, and tells which modules the
 * process has mapped. Module files are copied from two build folders whose paths are fixed at
 * compile time, and they land in a QTemporaryDir that deletes them with the folder object. The
 * broken set comes from cutting or patching one real module and from copying fixtures, and it is
 * returned with the reason text expected for each file. The mapping checks ask the dynamic loader
 * and /proc/self/maps, so they load nothing themselves.
 */
#include "PackageFolder.hpp"

#include "Files.hpp"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <elf.h>

#include <stdexcept>

QString BinDir()
{
    // The macro has to expand to a string literal, because QStringLiteral pastes a prefix onto it
    // at compile time.
    return QStringLiteral(VU_BIN_DIR);
}

QString FixtureDir()
{
    return QStringLiteral(HOSTIDE_FIXTURE_DIR);
}

TPackageFolder::TPackageFolder()
{
    // QTemporaryDir does not throw when it fails, so without this check the trouble would only
    // show at the first copy or write.
    if (!FDir.isValid()) throw std::runtime_error("cannot make a temporary package folder");
}

void TPackageFolder::Copy(const QString &name)
{
    const QString fileName = name + QStringLiteral(".bpl");
    QString source = BinDir() + u'/' + fileName;
    // The bin folder wins when both hold the name. The fallback is not checked here, so a name
    // found in neither fails in the copy below, with the fixture path in the message.
    if (!QFile::exists(source)) source = FixtureDir() + u'/' + fileName;
    // QFile::copy does not overwrite, so copying the same name twice into one folder throws.
    if (!QFile::copy(source, FilePath(fileName)))
        throw std::runtime_error(
            QStringLiteral("cannot copy %1 into the package folder").arg(source).toStdString());
}

void TPackageFolder::Write(const QString &fileName, const QByteArray &bytes)
{
    WriteFileBytes(FilePath(fileName), bytes);
}

unsigned ForeignMachine()
{
#if defined(__aarch64__)
    // The answer has to differ from the machine this code is built for: an AArch64 build names
    // x86-64, any other build names AArch64.
    return EM_X86_64;
#else
    return EM_AARCH64;
#endif
}

QByteArray WithElfMachine(const QString &path, unsigned machine)
{
    QByteArray bytes = ReadFileBytes(path);
    // The machine field is the two bytes after the 16 identification bytes and the two-byte file
    // type, so at least 20 bytes are needed.
    if (bytes.size() < EI_NIDENT + 4 || bytes[EI_DATA] != ELFDATA2LSB)
        throw std::runtime_error(
            QStringLiteral("%1 is not a little-endian ELF file").arg(path).toStdString());
    // Low byte first, as the little-endian check above allows: EM_AARCH64 is 183, so the bytes
    // become B7 00.
    bytes[EI_NIDENT + 2] = char(machine & 0xFF);
    bytes[EI_NIDENT + 3] = char(machine >> 8 & 0xFF);
    return bytes;
}

std::vector<TBrokenModule> WriteBrokenModules(TPackageFolder &folder)
{
    const QString design = BinDir() + QStringLiteral("/CwbDataDcl250.bpl");
    const QByteArray designHead = ReadFileBytes(design, 4096);
    folder.Write(QStringLiteral("Empty.bpl"), {});
    QByteArray noise(3000, '\0');
    // The bytes are the same on every run. They start 11, 48, 85, which is not the ELF magic.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 37 + 11);
    folder.Write(QStringLiteral("Noise.bpl"), noise);
    folder.Write(QStringLiteral("TruncatedDcl250.bpl"), designHead);
    folder.Write(QStringLiteral("ForeignDcl250.bpl"), WithElfMachine(design, ForeignMachine()));
    for (const char16_t *fixture :
         {u"FailInitDcl250", u"FailRegisterDcl250", u"MissingRequireDcl250", u"DanglingLibDcl250"})
        folder.Copy(QString::fromUtf16(fixture));
    const QString notAModule = QStringLiteral("it is not a package module: ");
    // The names lack the ".bpl" the files carry. The texts of the fixtures' own errors are
    // repeated here, so the two have to change together.
    return {
        {QStringLiteral("Empty"), notAModule},
        {QStringLiteral("Noise"), notAModule},
        {QStringLiteral("TruncatedDcl250"), notAModule},
        {QStringLiteral("ForeignDcl250"), QStringLiteral("it is a module for another machine: ")},
        {QStringLiteral("FailInitDcl250"),
         QStringLiteral("the start-up of its unit FailInit.Bad failed: The Bad unit cannot find "
                        "its configuration")},
        {QStringLiteral("FailRegisterDcl250"),
         QStringLiteral("the registration of its unit FailRegister.Reg failed: The licence of "
                        "the Fail components has expired")},
        {QStringLiteral("MissingRequireDcl250"),
         QStringLiteral("it requires the package CwbAbsent250, which is not in any package "
                        "folder")},
        {QStringLiteral("DanglingLibDcl250"),
         QStringLiteral("the system cannot load the module: libHostideVanished.so")},
    };
}

QStringList TakeFixtureTrace()
{
    // Reading also clears the variable, so a second call returns only steps noted since. An unset
    // variable gives an empty list, as empty parts are skipped.
    const QString trace = QString::fromUtf8(qgetenv("HOSTIDE_FIXTURE_TRACE"));
    qunsetenv("HOSTIDE_FIXTURE_TRACE");
    return trace.split(u';', Qt::SkipEmptyParts);
}

bool IsMapped(const QString &pathOrName)
{
    // RTLD_NOLOAD yields a handle only for a module that is already loaded, but that handle still
    // counts as a reference, which dlclose gives back.
    void *handle = dlopen(QFile::encodeName(pathOrName).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

QStringList MappingsOf(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read /proc/self/maps");
    // The kernel lists resolved paths, so links are resolved before comparing. A file that does
    // not exist gives an empty path here, which matches no line.
    const QString file = QFileInfo(path).canonicalFilePath();
    QStringList lines;
    for (const QByteArray &raw : maps.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        // The path is the last field, after the inode; it may hold blanks.
        const qsizetype at = line.indexOf(u'/');
        // A module mapped in several segments gives several lines. The whole rest of the line has
        // to match, so a longer path with the same start is not taken.
        if (at >= 0 && line.mid(at) == file) lines.append(line);
    }
    return lines;
}
