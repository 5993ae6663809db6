/*
 * Formats GUIDs, raises failed interface casts and keeps the reference counts of interfaced
 * objects, along with a process-wide tally of those alive.
 */
#include <rtl/System.hpp>

#include <rtl/SysUtils.hpp>

namespace {
std::atomic<int> liveInstances{0};
}

QString TGUID::ToString() const
{
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", D1, D2, D3,
                             D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
}

TInterfacedObject::TInterfacedObject() noexcept
{
    liveInstances.fetch_add(1, std::memory_order_relaxed);
}

TInterfacedObject::~TInterfacedObject()
{
    liveInstances.fetch_sub(1, std::memory_order_relaxed);
}

int TInterfacedObject::LiveInstances() noexcept
{
    return liveInstances.load(std::memory_order_relaxed);
}

// Relaxed order is enough, because a caller adding a reference already holds one.
ULONG TInterfacedObject::DoAddRef() noexcept
{
    return ULONG(FRefCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

// The last release deletes the object, so it must come from new. Acquire-release order makes other
// threads' earlier writes visible before the destructor runs.
ULONG TInterfacedObject::DoRelease() noexcept
{
    const int left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return ULONG(left);
}

void RaiseInterfaceCastError(const char16_t *interfaceName)
{
    throw EIntfCastError(
        QStringLiteral("Interface not supported: %1").arg(QString::fromUtf16(interfaceName)));
}
