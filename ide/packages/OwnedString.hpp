#pragma once

#include <QString>
#include <QStringList>

// A text from a package may point into the package's read-only data (QStringLiteral); what
// the IDE keeps must survive the package's unloading, so it keeps its own copy.
inline QString OwnedCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

inline QStringList OwnedCopy(const QStringList &texts)
{
    QStringList copy;
    copy.reserve(texts.size());
    for (const QString &text : texts)
        copy.append(OwnedCopy(text));
    return copy;
}
