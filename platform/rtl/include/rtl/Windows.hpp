#pragma once

// The few operating-system calls of the module and resource kind that the product makes,
// answered from the resources that travel inside each module file (see ModuleResources.hpp).

#include "RtlExport.hpp"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;

// A loaded module, identified by the lowest address it is mapped at.
using HMODULE = void *;

// A bitmap handle: an entry of the process's bitmap table; 0 is "no bitmap".
struct HBITMAP__;
using HBITMAP = HBITMAP__ *;

constexpr DWORD MAX_PATH = 260;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The module whose code or data holds address; nullptr when none does. Answered from the module
// list below, else from the program headers of what the system loader mapped: never from a
// module's symbol tables, which a damaged module file may have pointing anywhere.
RTL_EXPORT HMODULE FindHInstance(const void *address) noexcept;

// One loaded segment of a module: where a PT_LOAD program header put it (load bias + p_vaddr,
// p_memsz long).
struct TModuleSegment {
    std::uintptr_t Begin;
    std::uintptr_t End; // one past the last byte

    bool operator==(const TModuleSegment &) const = default;
};

// The module list: the modules a host mapped and lists here (after dlopen), until it takes them
// away again (before dlclose). Lookups in it are a search in sorted ranges, safe on any thread.
// Registers the module mapped from fileName with its segments and returns its HMODULE (the
// lowest page of its segments); a module registered again counts once more. A stale entry
// whose ranges the new module now occupies was unmapped without a word: it is dropped. Raises
// EArgumentException when no segment has a size.
RTL_EXPORT HMODULE RegisterModule(const QString &fileName,
                                  std::span<const TModuleSegment> segments);
// Takes one registration of module back.
RTL_EXPORT void UnregisterModule(HMODULE module) noexcept;

namespace rtl_detail {
// One per translation unit, so HInstance names the module the calling code was linked into.
[[maybe_unused]] static const char moduleAnchor = 0;
} // namespace rtl_detail

#define HInstance (::FindHInstance(&::rtl_detail::moduleAnchor))

// Writes the module's full path, NUL-terminated, and returns its length. A path that does not
// fit is cut to size - 1 characters and size is returned; 0 when the module is unknown. A null
// module names the program itself.
RTL_EXPORT DWORD GetModuleFileNameW(HMODULE module, char16_t *fileName, DWORD size) noexcept;
// The module's full path; empty when the module is unknown.
RTL_EXPORT QString GetModuleName(HMODULE module);

// Size of the file's version information block; 0 when it has none or cannot be read.
RTL_EXPORT DWORD GetFileVersionInfoSizeW(const char16_t *fileName, DWORD *handle) noexcept;
// Copies the block into data; false on any failure, also when len is smaller than the size.
RTL_EXPORT BOOL GetFileVersionInfoW(const char16_t *fileName, DWORD handle, DWORD len,
                                    void *data) noexcept;
// "\" gives the VS_FIXEDFILEINFO (len in bytes); "\StringFileInfo\<lang>\<Key>" a NUL-terminated
// UTF-16 value (len in characters, the NUL included); keys ignore letter case. The pointer
// points into block. False for a path that names no value.
RTL_EXPORT BOOL VerQueryValueW(const void *block, const char16_t *subBlock, void **buffer,
                               UINT *len) noexcept;

// Loads the named bitmap resource of module (a name below 0x10000 is a number); 0 when there
// is none. The handle owns a copy of the image, valid until DeleteObject, even after the
// module is unloaded.
RTL_EXPORT HBITMAP LoadBitmapW(HMODULE module, const char16_t *name) noexcept;
// The bitmap's image in BMP file form; empty for 0 or an unknown handle.
RTL_EXPORT QByteArray GetBitmapBits(HBITMAP bitmap);
RTL_EXPORT BOOL DeleteObject(HBITMAP bitmap) noexcept;

// The string resource ident of module; empty when there is none.
RTL_EXPORT QString LoadStr(HMODULE module, int ident);
