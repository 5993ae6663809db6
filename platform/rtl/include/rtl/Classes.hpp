/*
 * Defines a string list interface and its implementation over a QStringList. Callers work through
 * TStrings, whose indexing goes to the virtual Get, so each implementation decides how an index is
 * handled.
 */
#pragma once

#include "RtlExport.hpp"

#include <QString>
#include <QStringList>

// An abstract ordered list of strings.
class RTL_EXPORT TStrings {
public:
    virtual ~TStrings();

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Clear() = 0;
    virtual int Add(const QString &s) = 0;

    // Replaces the whole contents with list.
    virtual void Assign(const QStringList &list);
    QStringList ToStringList() const;

    // Returns a copy: assigning to the result leaves the list unchanged.
    QString operator[](int index) const { return Get(index); }

protected:
    TStrings() = default;
    // Raises EStringListError for an index outside 0..Count()-1.
    void CheckIndex(int index) const;
};

class RTL_EXPORT TStringList final : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    int Count() const override { return int(FItems.size()); }
    QString Get(int index) const override;
    void Clear() override { FItems.clear(); }
    int Add(const QString &s) override;
    // Replaces everything in one step; Qt's implicit sharing defers copying the strings until
    // either list changes.
    void Assign(const QStringList &list) override { FItems = list; }

    // The reference follows later changes and must not outlive this object.
    const QStringList &Items() const { return FItems; }

private:
    QStringList FItems;
};
