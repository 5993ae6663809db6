#pragma once

// What the packages registered with the IDE: the experts (wizards), each with the package
// that registered it, and the components, each name owned by one package. What is registered
// belongs to the package whose code is running.

#include "PackageModules.hpp"

#include <host/ToolsAPI.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TPackage;

struct TWizardRegistration {
    int Id = 0;
    const TPackage *Owner = nullptr; // nullptr: registered by the IDE's own code
    InterfacePtr<IOTAWizard> Wizard;
};

class TPackageRegistrations {
public:
    // running: whose code runs, and so registers; changed: raised after experts came or went
    // or components were registered.
    TPackageRegistrations(TRunningCode &running, std::function<void()> changed);

    const std::vector<TWizardRegistration> &Wizards() const { return FWizards; }
    // Registers the expert as the running package's (the IDE's own when none runs); raises
    // EArgumentException for no expert.
    void AddWizard(const InterfacePtr<IOTAWizard> &wizard);
    // Calls the expert's Execute as its package's code; raises EPackageError when id is no
    // longer registered.
    void ExecuteWizard(int id);
    // Releases the experts of owner (nullptr: the IDE's own) as owner's code, the last
    // registered first: an expert may rely on one registered before it.
    void ReleaseWizardsOf(const TPackage *owner) noexcept;
    // Releases every expert, the owner of the last registered first.
    void ReleaseWizards() noexcept;

    // Registers the components on page for the running package; refused (EInvalidOperation)
    // while the IDE's own code runs. A name that is empty, given twice or registered by a
    // package already raises, and nothing changed.
    void AddComponents(const QString &page, const QStringList &componentNames);
    // Forgets the package's components.
    void RemoveComponentsOf(TPackage &package) noexcept;
    // Forgets who owns which component: every package goes, or goes unloaded.
    void ForgetComponentOwners() noexcept { FComponentOwners.clear(); }

private:
    TRunningCode &FRunning; // Not owned: the package manager's.
    std::function<void()> FChanged;
    std::vector<TWizardRegistration> FWizards;
    int FNextWizardId = 0;
    // By AsciiLowerCase of the component: the package that registered it. Not owned.
    QHash<QString, const TPackage *> FComponentOwners;
};
