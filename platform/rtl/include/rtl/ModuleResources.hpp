#pragma once

// Resources of a module travel inside its ELF file, in the section ".bplres": a sequence of
// records, each a TResourceRecordHeader, the name (UTF-8), the data, then zeros up to the next
// multiple of 8. Zero words between records (the linker's alignment padding) are skipped.
// Records come from the build (resource scripts compiled by bplrc) and from BPL_PACKAGE_INFO.

#include "ResourceFormat.hpp"
#include "RtlExport.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TModuleResource {
    TResourceType Type;
    std::uint32_t Id = 0;
    QString Name;
    QByteArray Data;
};

// Reads every resource of the module file at path. The file is untrusted: anything malformed
// gives std::nullopt and a reason in *error, never a crash. A well-formed module without the
// section gives an empty list.
RTL_EXPORT std::optional<std::vector<TModuleResource>> ReadModuleResources(const QString &path,
                                                                           QString *error);

// Parses the contents of a ".bplres" section (exposed for fuzzing and tests).
RTL_EXPORT std::optional<std::vector<TModuleResource>> ParseResourceSection(const QByteArray &bytes,
                                                                            QString *error);

RTL_EXPORT const TModuleResource *FindResource(const std::vector<TModuleResource> &resources,
                                               TResourceType type, const QString &name);
RTL_EXPORT const TModuleResource *FindResource(const std::vector<TModuleResource> &resources,
                                               TResourceType type, std::uint32_t id);

// The package information a module states about itself.
struct TPackageInfoRecord {
    QString Description;
    bool DesignTime = false;
    bool RunTime = false;
    bool IDEPackage = false;
    QStringList Requires;
    QStringList Contains;
};
RTL_EXPORT std::optional<TPackageInfoRecord> ParsePackageInfo(const QByteArray &data,
                                                              QString *error);

// States a module's package information in its file, read by the IDE without running the
// module. Text holds "Key=Value\n" lines, e.g.
//   BPL_PACKAGE_INFO("Description=Sample\nOptions=designtime\nRequires=rtl250,vcl250\n"
//                    "Contains=UnitA,UnitB\n")
// Options is a comma list of designtime, runtime and ide.
#define BPL_PACKAGE_INFO(Text)                                                                     \
    namespace {                                                                                    \
    struct alignas(8) BplPackageInfoRecord {                                                       \
        TResourceRecordHeader Header;                                                              \
        char Data[sizeof(Text)];                                                                   \
    };                                                                                             \
    [[gnu::used, gnu::section(".bplres")]] const BplPackageInfoRecord bplPackageInfoRecord = {     \
        {ResourceMagic, std::uint32_t(TResourceType::PackageInfo), 1, 0, sizeof(Text) - 1, 0},     \
        Text};                                                                                     \
    }
