#include "PackageFile.hpp"

#include <rtl/ModuleFile.hpp>
#include <rtl/SysUtils.hpp>

#include <vu/InterfaceStamp.hpp>

#include <QFile>
#include <QFileInfo>

#include <elf.h>

namespace {

struct TElfTarget {
    unsigned char Class;
    unsigned char Data;
    unsigned Machine;
};

#if defined(__x86_64__)
constexpr TElfTarget HostTarget{ELFCLASS64, ELFDATA2LSB, EM_X86_64};
#elif defined(__aarch64__)
constexpr TElfTarget HostTarget{ELFCLASS64, ELFDATA2LSB, EM_AARCH64};
#elif defined(__i386__)
constexpr TElfTarget HostTarget{ELFCLASS32, ELFDATA2LSB, EM_386};
#elif defined(__arm__)
constexpr TElfTarget HostTarget{ELFCLASS32, ELFDATA2LSB, EM_ARM};
#elif defined(__riscv) && __riscv_xlen == 64
constexpr TElfTarget HostTarget{ELFCLASS64, ELFDATA2LSB, EM_RISCV};
#else
#error "Name the ELF machine this IDE's modules are built for"
#endif

QString MachineName(unsigned machine)
{
    switch (machine) {
    case EM_X86_64: return QStringLiteral("x86-64");
    case EM_386: return QStringLiteral("x86");
    case EM_AARCH64: return QStringLiteral("AArch64");
    case EM_ARM: return QStringLiteral("ARM");
    case EM_RISCV: return QStringLiteral("RISC-V");
    case EM_PPC64: return QStringLiteral("PowerPC 64");
    case EM_PPC: return QStringLiteral("PowerPC");
    case EM_S390: return QStringLiteral("S/390");
    case EM_MIPS: return QStringLiteral("MIPS");
    case EM_SPARCV9: return QStringLiteral("SPARC V9");
    default: return Format(QStringLiteral("machine number %d"), {int(machine)});
    }
}

QString TargetName(const TElfTarget &target)
{
    const QString bits = target.Class == ELFCLASS32   ? QStringLiteral("32-bit ")
                         : target.Class == ELFCLASS64 ? QStringLiteral("64-bit ")
                                                      : QString();
    const QString order = target.Data == ELFDATA2MSB ? QStringLiteral(" big-endian") : QString();
    return Format(QStringLiteral("%s%s%s"), {bits, MachineName(target.Machine), order});
}

// The system loader says only "cannot open shared object file" of a module for another
// machine, so the IDE reads the ELF identification itself. Empty when path is no ELF file
// (the resource reader explains that) or one for this machine.
QString ForeignMachineReason(const QString &path)
{
    QFile file(path);
    // Twenty bytes: a buffer of the device's own would be most of the scan's allocations.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    const QByteArray head = file.read(EI_NIDENT + 4);
    if (head.size() < EI_NIDENT + 4 || !head.startsWith(QByteArrayView(ELFMAG, SELFMAG))) return {};
    const auto byte = [&](int i) { return unsigned(static_cast<unsigned char>(head[i])); };
    TElfTarget target{static_cast<unsigned char>(byte(EI_CLASS)),
                      static_cast<unsigned char>(byte(EI_DATA)), 0};
    // e_machine follows e_type right after the identification, in both classes.
    const int at = EI_NIDENT + 2;
    target.Machine =
        target.Data == ELFDATA2MSB ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at);
    if (target.Class == HostTarget.Class && target.Data == HostTarget.Data &&
        target.Machine == HostTarget.Machine)
        return {};
    if (target.Class != ELFCLASS32 && target.Class != ELFCLASS64)
        return Format(QStringLiteral("its ELF header is damaged: it names neither 32 nor 64 bits "
                                     "(class %d)"),
                      {int(target.Class)});
    return Format(QStringLiteral("it is a module for another machine: %s (this IDE loads %s "
                                 "modules)"),
                  {TargetName(target), TargetName(HostTarget)});
}

bool IsRequiredPackage(const QString &library, const QStringList &requires_)
{
    for (const QString &name : requires_)
        if (CompareText(library, name + QStringLiteral(".bpl")) == 0) return true;
    return false;
}

} // namespace

QString InterfaceStamp()
{
    return QStringLiteral(VU_INTERFACE_STAMP);
}

QString PackageNameOfFile(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QStringLiteral(".bpl"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

std::optional<TPackageFile> ReadPackageFile(const QString &path, QString *error)
{
    TPackageFile file;
    file.FileName = QFileInfo(path).absoluteFilePath();
    file.Name = PackageNameOfFile(path);

    QString reason;
    // One opening of the file for all the scan reads; its own bytes are read once more only
    // when it is no module of this machine, to say what it is.
    const std::optional<TModuleFileContents> contents = ReadModuleFile(file.FileName, &reason);
    if (!contents || contents->ElfClass != HostTarget.Class ||
        contents->ElfData != HostTarget.Data || contents->Machine != HostTarget.Machine)
        if (const QString foreign = ForeignMachineReason(file.FileName); !foreign.isEmpty()) {
            if (error) *error = foreign;
            return std::nullopt;
        }
    if (!contents) {
        if (error) *error = Format(QStringLiteral("it is not a package module: %s"), {reason});
        return std::nullopt;
    }
    const std::vector<TModuleResource> &resources = contents->Resources;
    const TModuleResource *record = FindResource(resources, TResourceType::PackageInfo, 1u);
    if (!record) {
        if (error) *error = QStringLiteral("the module has no package information");
        return std::nullopt;
    }
    auto info = ParsePackageInfo(record->Data, &reason);
    if (!info) {
        if (error)
            *error = Format(QStringLiteral("its package information is damaged: %s"), {reason});
        return std::nullopt;
    }
    file.Info = std::move(*info);

    // A module built against other headers of the IDE's libraries expects other layouts and
    // method tables: loading it would crash the IDE, so it is refused before it is loaded.
    const TModuleResource *stamp = FindResource(resources, TResourceType::InterfaceStamp, 1u);
    const QString stampText = stamp ? QString::fromLatin1(stamp->Data) : QString();
    if (stampText != InterfaceStamp()) {
        if (error)
            *error = stamp ? Format(QStringLiteral("it was built against another interface of the "
                                                   "IDE's libraries (stamp %s; this IDE's is %s)"),
                                    {stampText, InterfaceStamp()})
                           : Format(QStringLiteral("it carries no stamp of the interface of the "
                                                   "IDE's libraries it was built against (this "
                                                   "IDE's is %s)"),
                                    {InterfaceStamp()});
        return std::nullopt;
    }

    const TModuleLinks &links = contents->Links;
    for (const QString &library : links.Needed)
        if (!IsRequiredPackage(library, file.Info.Requires)) file.Implicit.append(library);
    const QString separate = file.FileName + QStringLiteral(".debug");
    if (QFileInfo::exists(separate))
        file.SymbolFileName = separate;
    else if (links.HasDebugInfo)
        file.SymbolFileName = file.FileName;
    return file;
}
