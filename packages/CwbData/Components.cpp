/*
 * Opening is a chain of checks: a connection needs its driver name registered at that moment, and
 * a data set needs an open connection. Each Open sets its flag last, so an exception leaves the
 * flag as it was.
 */
#include "Components.hpp"

#include "Drivers.hpp"

#include <rtl/SysUtils.hpp>

QString TCwbConnection::ClassName()
{
    return QStringLiteral("TCwbConnection");
}

void TCwbConnection::Open()
{
    if (!IsDriverRegistered(DriverName))
        throw EInvalidOperation(Format(
            QStringLiteral("Cannot open the database \"%s\": no driver named \"%s\" is registered"),
            {Database, DriverName}));
    FConnected = true;
}

TCwbDataSet::~TCwbDataSet() = default;

void TCwbDataSet::Open()
{
    // The null test must come first, since Connected() is called through the pointer.
    if (!Connection || !Connection->Connected())
        throw EInvalidOperation(
            Format(QStringLiteral("Cannot open %s: it has no open connection"), {Describe()}));
    FActive = true;
}

QString TCwbQuery::ClassName()
{
    return QStringLiteral("TCwbQuery");
}

QString TCwbQuery::Describe() const
{
    // Lines "SELECT *" and "FROM T" appear in the message as "SELECT * FROM T".
    return Format(QStringLiteral("the query \"%s\""), {SQL.join(u' ')});
}

QString TCwbTable::ClassName()
{
    return QStringLiteral("TCwbTable");
}

QString TCwbTable::Describe() const
{
    return Format(QStringLiteral("the table \"%s\""), {TableName});
}

QString TCwbDataSource::ClassName()
{
    return QStringLiteral("TCwbDataSource");
}
