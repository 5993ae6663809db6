#include "TimeMarks.hpp"

#include "StartupProfile.hpp"

#include <rtl/SysUtils.hpp>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::FILE *MarksFile = nullptr; // open until the process ends

} // namespace

void OpenTimeMarks(const QString &fileName)
{
    std::FILE *file = std::fopen(QFile::encodeName(fileName).constData(), "w");
    if (!file)
        throw EFCreateError(Format(QStringLiteral("Cannot write the time marks to \"%s\": %s"),
                                   {fileName, QString::fromLocal8Bit(std::strerror(errno))}));
    if (MarksFile) std::fclose(MarksFile);
    MarksFile = file;
}

void TimeMark(const char *step) noexcept
{
    if (!MarksFile) return;
    std::fprintf(MarksFile, "%s %lld\n", step, static_cast<long long>(MonotonicNs()));
    // Written at once: the process may end in any way after the step.
    std::fflush(MarksFile);
}
