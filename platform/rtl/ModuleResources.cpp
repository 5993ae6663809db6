#include <rtl/ModuleResources.hpp>

#include <rtl/SysUtils.hpp>

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Far above any real module's resources; a larger section is taken for damage, not read.
constexpr std::uint64_t MaxSectionBytes = 64u * 1024 * 1024;

std::uint64_t AlignUp(std::uint64_t n, std::uint64_t alignment)
{
    return (n + alignment - 1) / alignment * alignment;
}

bool Fail(QString *error, const QString &reason)
{
    if (error) *error = reason;
    return false;
}

bool KnownType(std::uint32_t type)
{
    switch (TResourceType(type)) {
    case TResourceType::PackageInfo:
    case TResourceType::Bitmap:
    case TResourceType::String:
    case TResourceType::Version: return true;
    }
    return false;
}

// Strict UTF-8: a damaged name or text must not turn silently into replacement characters.
std::optional<QString> DecodeUtf8(const char *data, qsizetype size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(data, size));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

class FileHandle {
public:
    explicit FileHandle(int fd) noexcept : FFd(fd) {}
    ~FileHandle()
    {
        if (FFd >= 0) ::close(FFd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int get() const noexcept { return FFd; }
    explicit operator bool() const noexcept { return FFd >= 0; }

private:
    int FFd;
};

struct ElfCloser {
    void operator()(Elf *elf) const { elf_end(elf); }
};

QString ElfError()
{
    return QString::fromUtf8(elf_errmsg(-1));
}

// The ".bplres" section of the file at path into *section; left empty when there is none.
bool ReadSection(const QString &path, QByteArray *section, QString *error)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // Non-blocking so that a FIFO named by mistake cannot hang the caller.
    const FileHandle fd(
        ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return Fail(error, QStringLiteral("Cannot open \"%1\": %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Fail(error, QStringLiteral("\"%1\" is not a regular file").arg(path));
    const std::uint64_t fileSize = std::uint64_t(info.st_size);

    static const bool libelfReady = elf_version(EV_CURRENT) != EV_NONE;
    if (!libelfReady) return Fail(error, QStringLiteral("The ELF library cannot be initialised"));

    const std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd.get(), ELF_C_READ_MMAP, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF)
        return Fail(error, QStringLiteral("\"%1\" is not an ELF file").arg(path));

    // libelf reads a section header table that lies past the end as "no sections"; a module
    // whose table is gone is damaged, not one without resources.
    GElf_Ehdr ehdr;
    std::size_t sectionCount = 0;
    if (!gelf_getehdr(elf.get(), &ehdr) || elf_getshdrnum(elf.get(), &sectionCount) != 0)
        return Fail(error,
                    QStringLiteral("\"%1\" has a damaged ELF header: %2").arg(path, ElfError()));
    if (ehdr.e_shoff != 0 || sectionCount != 0) {
        // The header's own count, when libelf gave up on a table it could not read.
        const std::uint64_t stated =
            std::max<std::uint64_t>({ehdr.e_shnum, sectionCount, std::uint64_t(1)});
        const std::uint64_t entry = gelf_fsize(elf.get(), ELF_T_SHDR, 1, EV_CURRENT);
        if (entry == 0 || ehdr.e_shoff > fileSize || (fileSize - ehdr.e_shoff) / entry < stated)
            return Fail(error, QStringLiteral("The section header table of \"%1\" lies beyond the "
                                              "end of the file")
                                   .arg(path));
    }

    std::size_t namesIndex = 0;
    if (elf_getshdrstrndx(elf.get(), &namesIndex) != 0)
        return Fail(
            error,
            QStringLiteral("\"%1\" has no readable section names: %2").arg(path, ElfError()));

    Elf_Scn *match = nullptr;
    GElf_Shdr matchHeader = {};
    for (Elf_Scn *scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr header;
        if (!gelf_getshdr(scn, &header))
            return Fail(
                error,
                QStringLiteral("\"%1\" has a damaged section header: %2").arg(path, ElfError()));
        const char *name = elf_strptr(elf.get(), namesIndex, header.sh_name);
        if (!name)
            return Fail(error, QStringLiteral("\"%1\" has a damaged section name table: %2")
                                   .arg(path, ElfError()));
        if (std::strcmp(name, ResourceSectionName) != 0) continue;
        if (match)
            return Fail(error,
                        QStringLiteral("\"%1\" has more than one resource section").arg(path));
        match = scn;
        matchHeader = header;
    }
    if (!match) return true;

    if (matchHeader.sh_type == SHT_NOBITS)
        return Fail(error,
                    QStringLiteral("The resource section of \"%1\" holds no data").arg(path));
    if (matchHeader.sh_size > MaxSectionBytes)
        return Fail(error, QStringLiteral("The resource section of \"%1\" is too large (%2 bytes)")
                               .arg(path, QString::number(matchHeader.sh_size)));
    if (matchHeader.sh_offset > fileSize || fileSize - matchHeader.sh_offset < matchHeader.sh_size)
        return Fail(error,
                    QStringLiteral("The resource section of \"%1\" lies beyond the end of the file")
                        .arg(path));

    if (matchHeader.sh_size == 0) return true;
    const Elf_Data *data = elf_rawdata(match, nullptr);
    if (!data || !data->d_buf || data->d_size != matchHeader.sh_size)
        return Fail(error, QStringLiteral("The resource section of \"%1\" cannot be read: %2")
                               .arg(path, ElfError()));
    *section = QByteArray(static_cast<const char *>(data->d_buf), qsizetype(data->d_size));
    return true;
}

} // namespace

std::optional<std::vector<TModuleResource>> ParseResourceSection(const QByteArray &bytes,
                                                                 QString *error)
{
    std::vector<TModuleResource> resources;
    const char *const base = bytes.constData();
    const std::uint64_t size = std::uint64_t(bytes.size());
    std::uint64_t pos = 0;
    while (pos < size) {
        std::uint32_t word = 0;
        if (size - pos >= sizeof word) {
            std::memcpy(&word, base + pos, sizeof word);
            if (word == 0) {
                pos += sizeof word;
                continue;
            }
        } else {
            while (pos < size && base[pos] == 0)
                ++pos;
            if (pos == size) break;
        }
        if (size - pos < sizeof(TResourceRecordHeader)) {
            Fail(error, QStringLiteral("The resource record at offset %1 is cut short")
                            .arg(QString::number(pos)));
            return std::nullopt;
        }
        TResourceRecordHeader header;
        std::memcpy(&header, base + pos, sizeof header);
        if (header.Magic != ResourceMagic) {
            Fail(error, QStringLiteral("The resource record at offset %1 has a wrong magic "
                                       "number (0x%2)")
                            .arg(QString::number(pos), QString::number(header.Magic, 16)));
            return std::nullopt;
        }
        const std::uint64_t body = std::uint64_t(header.NameBytes) + header.DataBytes;
        const std::uint64_t available = size - pos - sizeof header;
        if (body > available) {
            Fail(error,
                 QStringLiteral("The resource record at offset %1 runs past the end of "
                                "the section (%2 bytes stated, %3 left)")
                     .arg(QString::number(pos), QString::number(body), QString::number(available)));
            return std::nullopt;
        }
        const char *const name = base + pos + sizeof header;
        const char *const data = name + header.NameBytes;
        if (KnownType(header.Type)) {
            TModuleResource resource{TResourceType(header.Type), header.Id, {}, {}};
            if (header.NameBytes > 0) {
                std::optional<QString> decoded = DecodeUtf8(name, header.NameBytes);
                if (!decoded || decoded->contains(QChar(0))) {
                    Fail(error, QStringLiteral("The resource record at offset %1 has a damaged "
                                               "name")
                                    .arg(QString::number(pos)));
                    return std::nullopt;
                }
                resource.Name = std::move(*decoded);
            }
            resource.Data = QByteArray(data, qsizetype(header.DataBytes));
            resources.push_back(std::move(resource));
        }
        // Records of kinds this runtime does not know are skipped, so newer modules still load.
        pos = std::min(size, pos + AlignUp(sizeof header + body, ResourceRecordAlignment));
    }
    return resources;
}

std::optional<std::vector<TModuleResource>> ReadModuleResources(const QString &path, QString *error)
{
    QByteArray section;
    if (!ReadSection(path, &section, error)) return std::nullopt;
    QString reason;
    std::optional<std::vector<TModuleResource>> resources = ParseResourceSection(section, &reason);
    if (!resources && error)
        *error = QStringLiteral("The resources of \"%1\" are damaged: %2").arg(path, reason);
    return resources;
}

const TModuleResource *FindResource(const std::vector<TModuleResource> &resources,
                                    TResourceType type, const QString &name)
{
    // Resource names, as on the original platform, ignore letter case.
    for (const TModuleResource &r : resources)
        if (r.Type == type && !r.Name.isEmpty() && CompareText(r.Name, name) == 0) return &r;
    return nullptr;
}

const TModuleResource *FindResource(const std::vector<TModuleResource> &resources,
                                    TResourceType type, std::uint32_t id)
{
    for (const TModuleResource &r : resources)
        if (r.Type == type && r.Name.isEmpty() && r.Id == id) return &r;
    return nullptr;
}

namespace {

QStringList SplitList(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(u',')) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty()) items.append(trimmed);
    }
    return items;
}

} // namespace

std::optional<TPackageInfoRecord> ParsePackageInfo(const QByteArray &data, QString *error)
{
    const std::optional<QString> text = DecodeUtf8(data.constData(), data.size());
    if (!text) {
        Fail(error, QStringLiteral("The package information is not valid UTF-8 text"));
        return std::nullopt;
    }
    if (text->contains(QChar(0))) {
        Fail(error, QStringLiteral("The package information holds a NUL character"));
        return std::nullopt;
    }
    TPackageInfoRecord info;
    QStringList seen;
    int lineNumber = 0;
    for (QStringView line : QStringView(*text).split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            Fail(error, QStringLiteral("Line %1 of the package information is not of the form "
                                       "Key=Value: \"%2\"")
                            .arg(QString::number(lineNumber), line.toString()));
            return std::nullopt;
        }
        const QString key = line.left(equals).trimmed().toString();
        const QString value = line.mid(equals + 1).trimmed().toString();
        if (seen.contains(key)) {
            Fail(error, QStringLiteral("Line %1 of the package information repeats the key "
                                       "\"%2\"")
                            .arg(QString::number(lineNumber), key));
            return std::nullopt;
        }
        seen.append(key);
        if (key == u"Description") {
            info.Description = value;
        } else if (key == u"Requires") {
            info.Requires = SplitList(value);
        } else if (key == u"Contains") {
            info.Contains = SplitList(value);
        } else if (key == u"Options") {
            for (const QString &option : SplitList(value)) {
                if (option == u"designtime")
                    info.DesignTime = true;
                else if (option == u"runtime")
                    info.RunTime = true;
                else if (option == u"ide")
                    info.IDEPackage = true;
                else {
                    Fail(error, QStringLiteral("Line %1 of the package information names an "
                                               "unknown option \"%2\" (known: designtime, "
                                               "runtime, ide)")
                                    .arg(QString::number(lineNumber), option));
                    return std::nullopt;
                }
            }
        }
        // Other keys are left for newer readers.
    }
    return info;
}
