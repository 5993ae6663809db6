/*
 * Records the wizards and components that packages register and undoes those records when a
 * package goes. Nobody passes an owner in: it is read from the running-code stack, so a
 * registration lands on whichever package has the innermost guard at that moment. Wizard calls and
 * releases push the owner on the same stack while its code runs. Component names live both in the
 * package's own lists and in an index by lower-case name, and the two must change together.
 */
#include "PackageRegistrations.hpp"

#include "OwnedString.hpp"
#include "Package.hpp"
#include "PackageError.hpp"

#include <QSet>

#include <algorithm>

TPackageRegistrations::TPackageRegistrations(TRunningCode &running, std::function<void()> changed)
    : FRunning(running), FChanged(std::move(changed))
{
}

void TPackageRegistrations::AddWizard(const InterfacePtr<IOTAWizard> &wizard)
{
    if (!wizard)
        throw EArgumentException(QStringLiteral("RegisterPackageWizard was given no expert"));
    // The counter only goes up here and a release leaves it alone, so an id kept after its wizard
    // went finds nothing rather than a later wizard. The owner is nullptr when the IDE's own code
    // registers.
    FWizards.push_back({++FNextWizardId, FRunning.Current(), wizard});
    FChanged();
}

void TPackageRegistrations::ExecuteWizard(int id)
{
    const auto it = std::find_if(FWizards.begin(), FWizards.end(),
                                 [id](const TWizardRegistration &w) { return w.Id == id; });
    if (it == FWizards.end())
        throw EPackageError(
            Format(QStringLiteral("The expert %d is no longer registered with the IDE"), {id}));
    // Held for the call: the registration may go while the expert runs.
    const InterfacePtr<IOTAWizard> wizard = it->Wizard;
    // While the guard lives, Runs(owner) is true, and its destructor takes the entry off again
    // even when Execute raises.
    const TRunningCode::TGuard running(FRunning, it->Owner);
    wizard->Execute();
}

void TPackageRegistrations::ReleaseWizardsOf(const TPackage *owner) noexcept
{
    // The entries leave FWizards before any reference is dropped, so FChanged and code run by a
    // wizard's release see a list without them.
    std::vector<TWizardRegistration> released;
    for (auto it = FWizards.begin(); it != FWizards.end();) {
        if (it->Owner == owner) {
            released.push_back(std::move(*it));
            it = FWizards.erase(it);
        } else {
            ++it;
        }
    }
    if (released.empty()) return;
    FChanged();
    // Dropping a last reference can run the package's own code, which therefore counts as running;
    // entries go last registered first.
    const TRunningCode::TGuard running(FRunning, owner);
    while (!released.empty())
        released.pop_back();
}

void TPackageRegistrations::ReleaseWizards() noexcept
{
    // Each pass removes at least the last entry, so the loop ends: with owners A, B, A the first
    // pass takes both of A's, the second B's.
    while (!FWizards.empty())
        ReleaseWizardsOf(FWizards.back().Owner);
}

void TPackageRegistrations::AddComponents(const QString &page, const QStringList &componentNames)
{
    // The running package is one the package manager owns, and so may change.
    auto *owner = const_cast<TPackage *>(FRunning.Current());
    if (!owner)
        throw EInvalidOperation(Format(QStringLiteral("Cannot register the components %s on "
                                                      "page \"%s\": only a package can register "
                                                      "components"),
                                       {componentNames.join(QStringLiteral(", ")), page}));
    // This pass only checks, so one bad name rejects the whole call with nothing registered.
    QStringList keys;
    keys.reserve(componentNames.size());
    QSet<QString> named;
    named.reserve(componentNames.size());
    for (const QString &name : componentNames) {
        QString key = AsciiLowerCase(name);
        if (named.contains(key))
            throw EArgumentException(
                Format(QStringLiteral("The package %s registered the component %s twice"),
                       {owner->Name(), name}));
        if (name.trimmed().isEmpty())
            throw EArgumentException(Format(
                QStringLiteral("The package %s registered a component without a name on page "
                               "\"%s\""),
                {owner->Name(), page}));
        // Also met when the same package registers a name again in a later call; named covers only
        // this call.
        if (const TPackage *other = FComponentOwners.value(key))
            throw EInvalidOperation(Format(QStringLiteral("Cannot register the component %s "
                                                          "for the package %s: the package "
                                                          "%s has already registered it"),
                                           {name, owner->Name(), other->Name()}));
        named.insert(key);
        keys.append(std::move(key));
    }
    // Everything that can fail for lack of memory, before anything changes.
    QStringList copies = OwnedCopy(componentNames);
    owner->Components.reserve(owner->Components.size() + copies.size());
    owner->ComponentPages.reserve(owner->ComponentPages.size() + copies.size());
    FComponentOwners.reserve(FComponentOwners.size() + keys.size());
    const QString ownedPage = OwnedCopy(page);
    owner->Components.append(std::move(copies));
    // ComponentPages runs parallel to Components: two names add the page twice. The count comes
    // from componentNames because copies was moved from.
    for (qsizetype i = 0; i < componentNames.size(); ++i)
        owner->ComponentPages.append(ownedPage);
    for (QString &key : keys)
        FComponentOwners.insert(std::move(key), owner);
    FChanged();
}

void TPackageRegistrations::RemoveComponentsOf(TPackage &package) noexcept
{
    // The keys are derived again from Components, so the index must be cleared before that list
    // is.
    if (!FComponentOwners.isEmpty())
        for (const QString &component : package.Components)
            FComponentOwners.remove(AsciiLowerCase(component));
    package.Components.clear();
    package.ComponentPages.clear();
}
