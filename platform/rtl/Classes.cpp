/*
 * TStrings builds its bulk operations from Clear, Add, Count and Get, while TStringList implements
 * Get and Add on FItems.
 */
#include <rtl/Classes.hpp>

#include <rtl/SysUtils.hpp>

TStrings::~TStrings() = default;

void TStrings::Assign(const QStringList &list)
{
    Clear();
    for (const QString &s : list)
        Add(s);
}

QStringList TStrings::ToStringList() const
{
    QStringList r;
    r.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        r.append(Get(i));
    return r;
}

void TStrings::CheckIndex(int index) const
{
    // An empty list rejects every index, 0 included.
    if (index < 0 || index >= Count())
        throw EStringListError(
            QStringLiteral("List index out of bounds (%1)").arg(QString::number(index)));
}

TStringList::~TStringList() = default;

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return FItems.at(index);
}

int TStringList::Add(const QString &s)
{
    FItems.append(s);
    // The new string is last: the first one added gets 0.
    return int(FItems.size()) - 1;
}
