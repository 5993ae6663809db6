// The module resource reader on bytes from outside (a package file is untrusted): each reader
// gives a result or a reason, never a crash, and every pointer the version calls hand out
// points inside the caller's block.
//
// The input is used four ways: as the contents of a ".bplres" section, as package information
// text, as a version information block, and as a module file on disk, read through
// ReadModuleResources, ReadModuleFile and the GetFileVersionInfo*/VerQueryValueW calls.

#include "FuzzSupport.hpp"

#include <rtl/ModuleFile.hpp>
#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>
#include <rtl/Windows.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// What a query promises about its value: the fixed file information, a NUL-ended text of
// length characters, or only length bytes inside the block.
enum class TValueKind { Fixed, Text, Bytes };

struct TQuery {
    const char16_t *Path;
    TValueKind Kind;
};

// The values the product asks for, a few a block may not have, and odd paths.
const TQuery Queries[] = {
    {u"\\", TValueKind::Fixed},
    {u"\\StringFileInfo\\040904E4\\FileVersion", TValueKind::Text},
    {u"\\StringFileInfo\\040904E4\\ProductName", TValueKind::Text},
    {u"\\stringfileinfo\\040904e4\\fileversion", TValueKind::Text},
    {u"\\StringFileInfo\\040904E4", TValueKind::Bytes},
    {u"\\StringFileInfo", TValueKind::Bytes},
    {u"\\VarFileInfo\\Translation", TValueKind::Bytes},
    {u"\\\\StringFileInfo\\\\040904E4\\\\", TValueKind::Bytes},
    {u"", TValueKind::Fixed},
    {u"\\NoSuchValue", TValueKind::Bytes},
};

void CheckPackageInfo(const QByteArray &text)
{
    QString error;
    const std::optional<TPackageInfoRecord> info = ParsePackageInfo(text, &error);
    if (!info) {
        FUZZ_CHECK(!error.isEmpty(),
                   QStringLiteral("package information refused without a reason"));
        return;
    }
    for (const QStringList *list : {&info->Requires, &info->Contains})
        for (const QString &item : *list)
            FUZZ_CHECK(!item.isEmpty() && item == item.trimmed() && !item.contains(u','),
                       QStringLiteral("package information list item \"%1\"").arg(item));
}

void CheckSection(const QByteArray &bytes)
{
    QString error;
    const std::optional<std::vector<TModuleResource>> resources =
        ParseResourceSection(bytes, &error);
    if (!resources) {
        FUZZ_CHECK(!error.isEmpty(), QStringLiteral("a section refused without a reason"));
        return;
    }
    qsizetype total = 0;
    for (const TModuleResource &resource : *resources) {
        total += resource.Data.size();
        const TModuleResource *found = resource.Name.isEmpty()
                                           ? FindResource(*resources, resource.Type, resource.Id)
                                           : FindResource(*resources, resource.Type, resource.Name);
        FUZZ_CHECK(found && found->Type == resource.Type,
                   QStringLiteral("resource \"%1\" (%2) is not found again")
                       .arg(resource.Name, QString::number(resource.Id)));
        if (resource.Type == TResourceType::PackageInfo) CheckPackageInfo(resource.Data);
    }
    FUZZ_CHECK(total <= bytes.size(),
               QStringLiteral("%1 bytes of resources out of a section of %2")
                   .arg(QString::number(total), QString::number(bytes.size())));
}

// Every query on block (of size bytes, in a buffer of exactly that size so that the address
// sanitizer sees a read past its end) must answer a value that lies inside it.
void CheckQueries(const std::vector<unsigned char> &block)
{
    const unsigned char *const begin = block.data();
    const unsigned char *const end = begin + block.size();
    for (const TQuery &query : Queries) {
        void *value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(begin, query.Path, &value, &length)) continue;
        const auto *p = static_cast<const unsigned char *>(value);
        const QString path = QString::fromUtf16(query.Path);
        FUZZ_CHECK(p >= begin && p < end && length > 0,
                   QStringLiteral("query \"%1\" answered outside the block").arg(path));
        const std::size_t left = std::size_t(end - p);
        switch (query.Kind) {
        case TValueKind::Fixed:
            FUZZ_CHECK(length == sizeof(VS_FIXEDFILEINFO) && left >= length,
                       QStringLiteral("\"%1\" answered %2 bytes of fixed file information")
                           .arg(path, QString::number(length)));
            break;
        case TValueKind::Text: {
            FUZZ_CHECK(left >= std::size_t(length) * 2,
                       QStringLiteral("the text \"%1\" runs past the block").arg(path));
            char16_t last;
            std::memcpy(&last, p + (length - 1) * 2, sizeof last);
            FUZZ_CHECK(last == 0, QStringLiteral("the text \"%1\" is not NUL-ended").arg(path));
            break;
        }
        case TValueKind::Bytes:
            FUZZ_CHECK(left >= length,
                       QStringLiteral("the value of \"%1\" runs past the block").arg(path));
            break;
        }
    }
}

// The bytes as a block handed straight to VerQueryValueW, which trusts the block's own length
// (its first word): give it a buffer that holds that much, and the word itself.
void CheckBlock(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t stated;
    if (size < sizeof stated) return;
    std::memcpy(&stated, data, sizeof stated);
    if (stated > size) return;
    CheckQueries(
        std::vector<unsigned char>(data, data + std::max<std::size_t>(stated, sizeof stated)));
}

class TScratchFolder {
public:
    // A new name for each input: the runtime caches what it read per file.
    QString NextPath() { return FDir.filePath(QStringLiteral("m%1.bpl").arg(++FCount)); }

private:
    QTemporaryDir FDir;
    std::uint64_t FCount = 0;
};

void CheckFile(const std::uint8_t *data, std::size_t size)
{
    static TScratchFolder scratch;
    const QString path = scratch.NextPath();
    const QByteArray nativePath = QFile::encodeName(path);
    {
        const int fd =
            ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0, QStringLiteral("cannot create %1").arg(path));
        const bool written = ::write(fd, data, size) == ssize_t(size);
        ::close(fd);
        FUZZ_CHECK(written, QStringLiteral("cannot write %1").arg(path));
    }
    const std::unique_ptr<const char, decltype([](const char *p) { ::unlink(p); })> remove(
        nativePath.constData());

    QString error;
    const std::optional<std::vector<TModuleResource>> resources = ReadModuleResources(path, &error);
    if (!resources)
        FUZZ_CHECK(!error.isEmpty(), QStringLiteral("a module file refused without a reason"));
    // The scan's one reading of the file finds what the resource and link readers find.
    QString fileError;
    const std::optional<TModuleFileContents> contents = ReadModuleFile(path, &fileError);
    const auto same = [](const std::vector<TModuleResource> &a,
                         const std::vector<TModuleResource> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
            return x.Type == y.Type && x.Id == y.Id && x.Name == y.Name && x.Data == y.Data;
        });
    };
    FUZZ_CHECK(contents.has_value() == resources.has_value() &&
                   (contents ? same(contents->Resources, *resources) : !fileError.isEmpty()),
               QStringLiteral("the whole-file reader disagrees: %1 / %2").arg(fileError, error));
    if (contents) {
        const TModuleLinks links = ReadModuleLinks(path);
        FUZZ_CHECK(contents->Links.Needed == links.Needed &&
                       contents->Links.HasDebugInfo == links.HasDebugInfo,
                   QStringLiteral("the whole-file reader reads other links"));
    }

    const std::u16string fileName = path.toStdU16String();
    DWORD handle = 1;
    const DWORD infoSize = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
    FUZZ_CHECK(handle == 0, QStringLiteral("the version handle is not zeroed"));
    if (infoSize == 0) return;
    // The version calls read the same resources: a block only where the reader found one (the
    // first of its kind, whatever its name).
    const auto isVersion = [](const TModuleResource &r) {
        return r.Type == TResourceType::Version;
    };
    const auto version = resources ? std::find_if(resources->begin(), resources->end(), isVersion)
                                   : std::vector<TModuleResource>::const_iterator();
    FUZZ_CHECK(resources && version != resources->end() &&
                   version->Data.size() == qsizetype(infoSize),
               QStringLiteral("a version block of %1 bytes that the resource reader does not see")
                   .arg(infoSize));
    std::vector<unsigned char> block(infoSize);
    FUZZ_CHECK(
        !GetFileVersionInfoW(fileName.c_str(), 0, infoSize - 1, block.data()),
        QStringLiteral("a version block of %1 bytes went into a smaller buffer").arg(infoSize));
    FUZZ_CHECK(GetFileVersionInfoW(fileName.c_str(), 0, infoSize, block.data()),
               QStringLiteral("a version block of %1 bytes was sized but not read").arg(infoSize));
    CheckQueries(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckSection(bytes);
    CheckPackageInfo(bytes);
    CheckBlock(data, size);
    CheckFile(data, size);
    return 0;
}
