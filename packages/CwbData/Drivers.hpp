#pragma once

// The database drivers a connection can open, by name (compared without regard to case).

#include "CwbDataExport.hpp"

#include <QString>
#include <QStringList>

CWBDATA_EXPORT void RegisterDriver(const QString &name);
CWBDATA_EXPORT void UnregisterDriver(const QString &name);
CWBDATA_EXPORT bool IsDriverRegistered(const QString &name);
CWBDATA_EXPORT QStringList RegisteredDrivers();
