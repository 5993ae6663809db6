#include "Stamps.hpp"

#include <rtl/SysUtils.hpp>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

std::FILE *StampFile = nullptr; // open until the process ends

} // namespace

void OpenStamps(const QString &fileName)
{
    std::FILE *file = std::fopen(QFile::encodeName(fileName).constData(), "w");
    if (!file)
        throw EFCreateError(Format(QStringLiteral("Cannot write the stamps to \"%s\": %s"),
                                   {fileName, QString::fromLocal8Bit(std::strerror(errno))}));
    if (StampFile) std::fclose(StampFile);
    StampFile = file;
}

void Stamp(const char *step) noexcept
{
    if (!StampFile) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(StampFile, "%s %lld\n", step, now.tv_sec * 1000000000LL + now.tv_nsec);
    // Written at once: the process may end in any way after the step.
    std::fflush(StampFile);
}
