// Built into every module: the stamp of the interface of the IDE's libraries it was built
// against, as a resource record the IDE reads from the file before it loads the module.

#include <rtl/ResourceFormat.hpp>
#include <vu/InterfaceStamp.hpp>

namespace {

struct alignas(ResourceRecordAlignment) TBplInterfaceStampRecord {
    TResourceRecordHeader Header;
    char Data[sizeof(VU_INTERFACE_STAMP)];
};

[[gnu::used, gnu::retain,
  gnu::section(".bplres")]] const TBplInterfaceStampRecord bplInterfaceStampRecord = {
    {ResourceMagic, std::uint32_t(TResourceType::InterfaceStamp), 1, 0,
     sizeof(VU_INTERFACE_STAMP) - 1, 0},
    VU_INTERFACE_STAMP};

} // namespace
