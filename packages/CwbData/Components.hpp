#pragma once

// The data-access components of the Cwb Data library.

#include "CwbDataExport.hpp"

#include <QString>
#include <QStringList>

class CWBDATA_EXPORT TCwbConnection {
public:
    static QString ClassName();

    QString DriverName;
    QString Database;

    bool Connected() const { return FConnected; }
    // Raises EInvalidOperation when no driver of that name is registered.
    void Open();
    void Close() { FConnected = false; }

private:
    bool FConnected = false;
};

// What TCwbQuery and TCwbTable share: a connection (not owned) that must be open to read.
class CWBDATA_EXPORT TCwbDataSet {
public:
    virtual ~TCwbDataSet();

    TCwbConnection *Connection = nullptr; // Not owned.

    bool Active() const { return FActive; }
    // Raises EInvalidOperation naming the data set when it has no open connection.
    void Open();
    void Close() { FActive = false; }

protected:
    virtual QString Describe() const = 0;

private:
    bool FActive = false;
};

class CWBDATA_EXPORT TCwbQuery final : public TCwbDataSet {
public:
    static QString ClassName();
    QStringList SQL;

protected:
    QString Describe() const override;
};

class CWBDATA_EXPORT TCwbTable final : public TCwbDataSet {
public:
    static QString ClassName();
    QString TableName;

protected:
    QString Describe() const override;
};

// Links visual controls to a data set (not owned).
class CWBDATA_EXPORT TCwbDataSource {
public:
    static QString ClassName();
    TCwbDataSet *DataSet = nullptr;
};
