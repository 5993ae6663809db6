/*
 * Answers questions about a package's start-up cost from the package manager's profile. The
 * methods that take a package index look up its record through Start, and give zero, false or an
 * empty string when there is none. Times are kept in nanoseconds and handed out in milliseconds.
 */
#include "StartupProfileServices.hpp"

#include "PackageManager.hpp"

#include <rtl/SysUtils.hpp>

namespace {

// 1,500,000 ns gives 1.5.
double Ms(std::int64_t ns)
{
    return double(ns) / 1e6;
}

} // namespace

InterfacePtr<TStartupProfileServices> TStartupProfileServices::Create(TPackageManager &manager)
{
    return InterfacePtr<TStartupProfileServices>(new TStartupProfileServices(manager));
}

const TPackageStart *TStartupProfileServices::Start(int packageIndex) const
{
    const TPackage &package = FManager.Package(packageIndex);
    // The profile is searched by name, which does not tell whether the package is loaded now, so
    // that is checked first.
    if (!package.Loaded || package.OwnPackage) return nullptr;
    return FManager.StartupProfile().Latest(package.Name());
}

bool TStartupProfileServices::GetMeasured(int packageIndex)
{
    return Start(packageIndex) != nullptr;
}

double TStartupProfileServices::GetPhaseMs(int packageIndex, THearthStartupPhase phase)
{
    // An enum parameter can carry any number, so the range is checked before the cast below, which
    // relies on both enums numbering the phases alike.
    if (phase < spCheck || phase > spRegistration)
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Start-up phase %d is out of range: there are %d"),
                   {int(phase), StartPhaseCount}));
    const TPackageStart *start = Start(packageIndex);
    // Zero can also mean not measured; GetMeasured tells the two apart.
    return start ? Ms(start->Phase(TStartPhase(int(phase))).Ns()) : 0;
}

double TStartupProfileServices::GetExclusiveMs(int packageIndex)
{
    const TPackageStart *start = Start(packageIndex);
    return start ? Ms(start->ExclusiveNs()) : 0;
}

double TStartupProfileServices::GetInclusiveMs(int packageIndex)
{
    const TPackageStart *start = Start(packageIndex);
    return start ? Ms(start->InclusiveNs) : 0;
}

QString TStartupProfileServices::GetLoadReason(int packageIndex)
{
    const TPackageStart *start = Start(packageIndex);
    return start ? start->ReasonText() : QString();
}

bool TStartupProfileServices::GetLoadedAtStart(int packageIndex)
{
    const TPackageStart *start = Start(packageIndex);
    return start && start->AtStart;
}

double TStartupProfileServices::GetReadyMs()
{
    return Ms(FManager.StartupProfile().ReadyNs());
}
