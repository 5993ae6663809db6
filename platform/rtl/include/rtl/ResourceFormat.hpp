#pragma once

// The record layout of a module's ".bplres" section, shared by the runtime that reads it and
// by bplrc, the build tool that writes it (which links no Qt, hence this header's std-only
// content). See ModuleResources.hpp for the section as a whole.

#include <cstdint>

enum class TResourceType : std::uint32_t {
    PackageInfo = 1, // UTF-8 "Key=Value" lines: Description, Options, Requires, Contains
    Bitmap = 2,      // a BMP file
    String = 3,      // UTF-8 text, by numeric id
    Version = 4,     // a version information block (see GetFileVersionInfoW)
    // ASCII hex: the stamp of the interface of the IDE's libraries the module was built
    // against (written into every module by the build, see cmake/Bpl.cmake)
    InterfaceStamp = 5,
};

struct TResourceRecordHeader {
    std::uint32_t Magic; // ResourceMagic
    std::uint32_t Type;  // TResourceType
    std::uint32_t Id;    // numeric identity; used when NameBytes is 0
    std::uint32_t NameBytes;
    std::uint32_t DataBytes;
    std::uint32_t Reserved;
};
static_assert(sizeof(TResourceRecordHeader) == 24);

constexpr std::uint32_t ResourceMagic = 0x53455242u; // "BRES"
constexpr const char *ResourceSectionName = ".bplres";
// Records start on multiples of this, counted from the start of the section.
constexpr std::uint32_t ResourceRecordAlignment = 8;
