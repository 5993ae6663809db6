#pragma once

// The package files that passed their check in a child process, kept in hostide's own
// settings so that an unchanged installation is not checked again at the next start.

#include <QHash>
#include <QString>

// path -> what the file was when it passed (see TPackageManager::CheckedFiles), as kept in
// the settings file (the one of the installed packages).
QHash<QString, QString> ReadCheckedFiles(const QString &settingsFile);
// Writes files in place of what was kept; a failure to write only costs a check next time.
void WriteCheckedFiles(const QString &settingsFile, const QHash<QString, QString> &files);
