/*
 * Finds the expert behind a Help menu item and runs a callback on the command interface it offers.
 * The two functions share only the numeric id, so the second looks the expert up again and raises
 * if it has gone in between.
 */
#include "ExpertCommands.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "PackageError.hpp"

#include <rtl/SysUtils.hpp>

#include <algorithm>

int ExpertOfHelpItem(THostIDE &ide, const QString &text)
{
    TMainWindow *window = ide.MainWindow();
    window->RefreshHelpMenu();
    return window->WizardIdOf(window->FindHelpItem(text));
}

void CallExpertCommands(THostIDE &ide, int wizardId,
                        const std::function<void(IHearthViewerCommands *commands)> &act)
{
    TPackageManager &packages = ide.Packages();
    const auto &wizards = packages.Wizards();
    const auto it = std::find_if(wizards.begin(), wizards.end(),
                                 [wizardId](const auto &w) { return w.Id == wizardId; });
    if (it == wizards.end())
        throw EPackageError(Format(
            QStringLiteral("The expert %d is no longer registered with the IDE"), {wizardId}));
    // Held for the call: the registration may go while the expert runs.
    const InterfacePtr<IOTAWizard> wizard = it->Wizard;
    packages.CallPackageCode(it->Owner, [&] {
        const auto commands = Supports<IHearthViewerCommands>(wizard);
        // Called even when the expert lacks the interface, so act has to check for nullptr itself.
        act(commands.get());
    });
}
