/*
 * Keeps the module's list of driver names in registration order, matched through CompareText, so
 * "sqlite" finds "SQLite". Initialization enters three names and finalization empties the list;
 * TCwbConnection::Open consults it before connecting.
 */
#include "Drivers.hpp"

#include <host/PackageModule.hpp>
#include <rtl/SysUtils.hpp>

namespace {
QStringList drivers;

qsizetype IndexOfDriver(const QString &name)
{
    for (qsizetype i = 0; i < drivers.size(); ++i)
        if (CompareText(drivers[i], name) == 0) return i;
    return -1;
}

void RegisterBuiltInDrivers()
{
    RegisterDriver(QStringLiteral("Firebird"));
    RegisterDriver(QStringLiteral("PostgreSQL"));
    RegisterDriver(QStringLiteral("SQLite"));
}
} // namespace

void RegisterDriver(const QString &name)
{
    // Trimming serves only this test; the name is compared and stored as given.
    if (name.trimmed().isEmpty())
        throw EArgumentException(QStringLiteral("A database driver needs a name"));
    if (IndexOfDriver(name) >= 0)
        throw EInvalidOperation(
            Format(QStringLiteral("The database driver \"%s\" is already registered"), {name}));
    drivers.append(name);
}

void UnregisterDriver(const QString &name)
{
    // An unknown name is ignored.
    if (const auto i = IndexOfDriver(name); i >= 0) drivers.removeAt(i);
}

bool IsDriverRegistered(const QString &name)
{
    return IndexOfDriver(name) >= 0;
}

QStringList RegisteredDrivers()
{
    // Returned by value, so a caller's changes do not reach the registry.
    return drivers;
}

BPL_UNIT_INITIALIZATION(CwbData_Drivers, RegisterBuiltInDrivers)
BPL_UNIT_FINALIZATION(CwbData_Drivers, [] { drivers.clear(); })
