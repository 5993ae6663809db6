/*
 * Finds the IDE's folder by asking the system loader where a known package was mapped from,
 * falling back to the executable's folder.
 */
#include "IDEFolder.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <link.h>

QString MappedModulePath(const QString &fileName)
{
    // Carries the name in and the path out: dl_iterate_phdr takes a plain function pointer, so the
    // lambda cannot capture.
    struct TSearch {
        QString FileName;
        QString Path;
    } search{fileName, {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) -> int {
            auto *s = static_cast<TSearch *>(data);
            // The main program is listed with an empty name.
            if (!info->dlpi_name || !*info->dlpi_name) return 0;
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (QFileInfo(path).fileName() != s->FileName) return 0;
            // A run path relative to the executable ($ORIGIN/../lib/hearth) names the module
            // through "..".
            s->Path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            // A nonzero result stops the walk, so the first match wins.
            return 1;
        },
        &search);
    return search.Path;
}

QString IDEFolder()
{
    const QString rtl = MappedModulePath(QStringLiteral("rtl250.bpl"));
    return rtl.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(rtl).path();
}
