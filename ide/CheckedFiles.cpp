/*
 * Stores the path-to-state table as a QSettings array in an INI file, one element with a File and
 * a Seen value per package file.
 */
#include "CheckedFiles.hpp"

#include <QSettings>

#include <algorithm>

namespace {

const QString strGroup = QStringLiteral("CheckedPackages");

} // namespace

QHash<QString, QString> ReadCheckedFiles(const QString &settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    QHash<QString, QString> files;
    const int count = settings.beginReadArray(strGroup);
    files.reserve(count);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString file = settings.value(QStringLiteral("File")).toString();
        const QString seen = settings.value(QStringLiteral("Seen")).toString();
        // An element lacking either value is dropped, so its file is simply not among those that
        // passed.
        if (!file.isEmpty() && !seen.isEmpty()) files.insert(file, seen);
    }
    settings.endArray();
    return files;
}

void WriteCheckedFiles(const QString &settingsFile, const QHash<QString, QString> &files)
{
    QStringList order = files.keys();
    // QHash has no fixed key order; sorting gives equal tables the same element order.
    std::sort(order.begin(), order.end());
    QSettings settings(settingsFile, QSettings::IniFormat);
    // Without this, going from three files to one would leave the old second and third elements
    // behind in the group.
    settings.remove(strGroup);
    settings.beginWriteArray(strGroup, int(order.size()));
    for (int i = 0; i < order.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("File"), order[i]);
        settings.setValue(QStringLiteral("Seen"), files.value(order[i]));
    }
    settings.endArray();
    settings.sync();
}
