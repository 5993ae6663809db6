/*
 * Turns the resource section of an ELF module into a list of typed resources, finds entries in
 * that list, and parses the text of a package information record. A finder notes the section
 * during a walk over the file; its Read then checks the header, copies the bytes and passes them
 * to the record parser, which steps from record to record. A module without such a section yields
 * an empty list, not a failure. Parsing is all or nothing: the first damaged record or line gives
 * an empty optional, with the reason in the error string if the caller supplied one.
 */
#include <rtl/ModuleResources.hpp>

#include <rtl/SysUtils.hpp>

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include "ElfFile.hpp"
#include "ResourceSection.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Far above any real module's resources; a larger section is taken for damage, not read.
constexpr std::uint64_t MaxSectionBytes = 64u * 1024 * 1024;

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero.
// With alignment 4, 21 becomes 24 / 4 * 4 = 24, and 24 stays 24.
std::uint64_t AlignUp(std::uint64_t n, std::uint64_t alignment)
{
    return (n + alignment - 1) / alignment * alignment;
}

// The constant false lets bool functions report and return in one statement; functions that return
// an optional drop it and return nullopt themselves.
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
    case TResourceType::Version:
    case TResourceType::InterfaceStamp: return true;
    }
    return false;
}

// Strict UTF-8: a damaged name or text must not turn silently into replacement characters.
std::optional<QString> DecodeUtf8(const char *data, qsizetype size)
{
    // Stateless makes a sequence cut off at the end of the input an error instead of the start of
    // a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding runs when the result is converted to QString, so the type must be spelled out here
    // for hasError below to see the outcome.
    QString text = decoder(QByteArrayView(data, size));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Whether the section's header describes bytes of a believable size inside the file.
bool CheckResourceSection(const TElfFile &file, const GElf_Shdr &header, QString *error)
{
    // A NOBITS section can state a size yet occupies no bytes in the file, so this comes before
    // the size and range checks.
    if (header.sh_type == SHT_NOBITS)
        return Fail(
            error, QStringLiteral("The resource section of \"%1\" holds no data").arg(file.Path()));
    if (header.sh_size > MaxSectionBytes)
        return Fail(error, QStringLiteral("The resource section of \"%1\" is too large (%2 bytes)")
                               .arg(file.Path(), QString::number(header.sh_size)));
    if (!file.Contains(header))
        return Fail(error,
                    QStringLiteral("The resource section of \"%1\" lies beyond the end of the file")
                        .arg(file.Path()));
    return true;
}

// The QByteArray is a deep copy, so it does not depend on the ELF handle. An empty section leaves
// the output as the caller passed it.
bool CopySectionBytes(const TElfFile::TSection &section, const QString &path, QByteArray *bytes,
                      QString *error)
{
    if (section.Header.sh_size == 0) return true;
    const Elf_Data *data = elf_rawdata(section.Scn, nullptr);
    if (!data || !data->d_buf || data->d_size != section.Header.sh_size)
        return Fail(error, QStringLiteral("The resource section of \"%1\" cannot be read: %2")
                               .arg(path, TElfFile::LastError()));
    *bytes = QByteArray(static_cast<const char *>(data->d_buf), qsizetype(data->d_size));
    return true;
}

} // namespace

namespace {

// Where the record at or after pos starts, past the zero words (and, in a last piece shorter
// than a word, the zero bytes) that align records; size when only padding is left.
std::uint64_t SkipPadding(const char *base, std::uint64_t size, std::uint64_t pos)
{
    while (pos < size) {
        std::uint32_t word = 0;
        // With size 10 and pos 8 two bytes remain: if both are zero the result is 10, the end; if
        // only the second is set it is 9, and the header check then reports a record cut short.
        if (size - pos < sizeof word) {
            while (pos < size && base[pos] == 0)
                ++pos;
            return pos;
        }
        std::memcpy(&word, base + pos, sizeof word);
        // A word with any bit set starts a record, even if its first bytes are zero, so pos stays
        // at the start of the word.
        if (word != 0) return pos;
        pos += sizeof word;
    }
    return pos;
}

// The header of the record at pos, checked for its magic number and for a body that fits in
// what is left of the section.
std::optional<TResourceRecordHeader> ReadRecordHeader(const char *base, std::uint64_t size,
                                                      std::uint64_t pos, QString *error)
{
    // Needs pos <= size, since the subtraction is unsigned. Passing this check also keeps the
    // subtraction for the available bytes from wrapping.
    if (size - pos < sizeof(TResourceRecordHeader)) {
        Fail(error, QStringLiteral("The resource record at offset %1 is cut short")
                        .arg(QString::number(pos)));
        return std::nullopt;
    }
    TResourceRecordHeader header;
    // Copying avoids reading the struct through a pointer that may not be aligned for it.
    std::memcpy(&header, base + pos, sizeof header);
    if (header.Magic != ResourceMagic) {
        Fail(error, QStringLiteral("The resource record at offset %1 has a wrong magic "
                                   "number (0x%2)")
                        .arg(QString::number(pos), QString::number(header.Magic, 16)));
        return std::nullopt;
    }
    // Summing in 64 bits keeps large lengths from wrapping: in 32 bits 0xFFFFFFF0 + 0x20 would
    // give 0x10 and pass the check below.
    const std::uint64_t body = std::uint64_t(header.NameBytes) + header.DataBytes;
    const std::uint64_t available = size - pos - sizeof header;
    if (body > available) {
        Fail(error,
             QStringLiteral("The resource record at offset %1 runs past the end of "
                            "the section (%2 bytes stated, %3 left)")
                 .arg(QString::number(pos), QString::number(body), QString::number(available)));
        return std::nullopt;
    }
    return header;
}

// The resource a record of a known type holds; its name must be strict UTF-8 without NULs.
std::optional<TModuleResource> DecodeRecord(const TResourceRecordHeader &header, const char *record,
                                            std::uint64_t pos, QString *error)
{
    // The name follows the header directly and the data follows the name, with no padding between.
    // ReadRecordHeader must have accepted the record first, as no bounds are checked here.
    const char *const name = record + sizeof header;
    const char *const data = name + header.NameBytes;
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
    return resource;
}

} // namespace

// Empty input, or input of nothing but padding, gives an empty list. The error names only an
// offset; the caller adds the path.
std::optional<std::vector<TModuleResource>> ParseResourceSection(const QByteArray &bytes,
                                                                 QString *error)
{
    std::vector<TModuleResource> resources;
    const char *const base = bytes.constData();
    const std::uint64_t size = std::uint64_t(bytes.size());
    for (std::uint64_t pos = SkipPadding(base, size, 0); pos < size;
         pos = SkipPadding(base, size, pos)) {
        const std::optional<TResourceRecordHeader> header =
            ReadRecordHeader(base, size, pos, error);
        if (!header) return std::nullopt;
        // Records of kinds this runtime does not know are skipped, so newer modules still load.
        if (KnownType(header->Type)) {
            std::optional<TModuleResource> resource = DecodeRecord(*header, base + pos, pos, error);
            if (!resource) return std::nullopt;
            resources.push_back(std::move(*resource));
        }
        // The length is worked out for skipped kinds too, so a record of an unknown type still
        // needs a valid header and a body that fits.
        const std::uint64_t length =
            sizeof *header + std::uint64_t(header->NameBytes) + header->DataBytes;
        // The last record may lack its trailing padding. With alignment 8, a 30-byte record
        // filling a 30-byte section would move pos to 32; the minimum holds it at 30, which ends
        // the loop.
        pos = std::min(size, pos + AlignUp(length, ResourceRecordAlignment));
    }
    return resources;
}

void TResourceSectionFinder::Visit(const TElfFile::TSection &section)
{
    if (std::strcmp(section.Name, ResourceSectionName) != 0) return;
    // Found ends up holding the latest match, but that choice never matters because Read refuses
    // the module once Repeated is set.
    if (Found) Repeated = true;
    Found = section;
}

// Call this after the walk, while the file is still open. If nothing was found, the byte array
// stays empty and parses to an empty list.
std::optional<std::vector<TModuleResource>> TResourceSectionFinder::Read(const TElfFile &file,
                                                                         QString *error) const
{
    if (Repeated) {
        Fail(error,
             QStringLiteral("\"%1\" has more than one resource section").arg(file.Path()));
        return std::nullopt;
    }
    QByteArray section;
    if (Found && !(CheckResourceSection(file, Found->Header, error) &&
                   CopySectionBytes(*Found, file.Path(), &section, error)))
        return std::nullopt;
    // The parser's reason goes to a local string first, so that it can be wrapped in a message
    // with the path; the checks above already name the path themselves.
    QString reason;
    std::optional<std::vector<TModuleResource>> resources = ParseResourceSection(section, &reason);
    if (!resources && error)
        *error = QStringLiteral("The resources of \"%1\" are damaged: %2").arg(file.Path(), reason);
    return resources;
}

std::optional<std::vector<TModuleResource>> ReadModuleResources(const QString &path, QString *error)
{
    const std::unique_ptr<TElfFile> file = TElfFile::Open(path, error);
    if (!file) return std::nullopt;
    TResourceSectionFinder finder;
    if (!file->ForEachSection(
            [&](const TElfFile::TSection &section) {
                finder.Visit(section);
                // Turns false at the second resource section, since Read then refuses the module
                // whatever else it holds.
                return !finder.Repeated;
            },
            error))
        return std::nullopt;
    return finder.Read(*file, error);
}

// Returns the first match or null. The pointer refers to an element of the caller's vector, so it
// is valid only while that vector lives and is not changed. Unnamed resources are passed over, so
// an empty name finds nothing.
const TModuleResource *FindResource(const std::vector<TModuleResource> &resources,
                                    TResourceType type, const QString &name)
{
    // Resource names, as on the original platform, ignore letter case.
    for (const TModuleResource &r : resources)
        if (r.Type == type && !r.Name.isEmpty() && CompareText(r.Name, name) == 0) return &r;
    return nullptr;
}

// Only unnamed resources are matched by number; a named one is skipped even if its Id is equal.
// The pointer has the same lifetime as in the lookup by name.
const TModuleResource *FindResource(const std::vector<TModuleResource> &resources,
                                    TResourceType type, std::uint32_t id)
{
    for (const TModuleResource &r : resources)
        if (r.Type == type && r.Name.isEmpty() && r.Id == id) return &r;
    return nullptr;
}

namespace {

// Empty items are dropped, so "a, ,b," gives "a" and "b", and an empty value gives an empty list.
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

// Expects one Key=Value pair per line, with keys and options matched by exact letter case. Empty
// data succeeds with a default record.
std::optional<TPackageInfoRecord> ParsePackageInfo(const QByteArray &data, QString *error)
{
    const std::optional<QString> text = DecodeUtf8(data.constData(), data.size());
    if (!text) {
        Fail(error, QStringLiteral("The package information is not valid UTF-8 text"));
        return std::nullopt;
    }
    // NUL is valid UTF-8, so the strict decoding above lets it through and it needs its own check.
    if (text->contains(QChar(0))) {
        Fail(error, QStringLiteral("The package information holds a NUL character"));
        return std::nullopt;
    }
    TPackageInfoRecord info;
    QSet<QString> seen;
    int lineNumber = 0;
    for (QStringView line : QStringView(*text).split(u'\n')) {
        // Counted before blank lines are skipped, so the numbers in messages match the lines of
        // the text.
        ++lineNumber;
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        const qsizetype equals = line.indexOf(u'=');
        // Covers both a missing sign (-1) and a line that starts with one (0). Only the first sign
        // splits the line, so "Description=a=b" has the value "a=b".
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
        // Unknown keys are recorded as well, so repeating one of them is also an error.
        seen.insert(key);
        if (key == u"Description") {
            info.Description = value;
        } else if (key == u"Requires") {
            info.Requires = SplitList(value);
        } else if (key == u"Contains") {
            info.Contains = SplitList(value);
        } else if (key == u"Options") {
            // Options add up: "designtime, ide" sets two flags. Unlike an unknown key, an unknown
            // option rejects the whole record.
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
