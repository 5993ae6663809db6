#pragma once

// The resource section of a module, found on a walk over its sections that may look for other
// sections too: the one reading of a module file that the IDE's scan makes. Private to rtl250.

#include "ElfFile.hpp"

#include <rtl/ModuleResources.hpp>

#include <optional>
#include <vector>

class TResourceSectionFinder {
public:
    // Called for each section of the walk, in order.
    void Visit(const TElfFile::TSection &section);
    // The resources of the section found (none: an empty list); std::nullopt with the reason
    // in *error when the file has two or the section is damaged.
    std::optional<std::vector<TModuleResource>> Read(const TElfFile &file, QString *error) const;

    std::optional<TElfFile::TSection> Found;
    bool Repeated = false; // a second one was found: the walk may stop
};
