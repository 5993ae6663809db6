/*
 * Plays a menu expert whose calls are counted and whose command and failure are set by the test.
 */
#include "TestMenuWizard.hpp"

#include <rtl/SysUtils.hpp>

InterfacePtr<TTestMenuWizard> TTestMenuWizard::Create(QString menuText, TWizardState state)
{
    return InterfacePtr<TTestMenuWizard>(new TTestMenuWizard(std::move(menuText), state));
}

void TTestMenuWizard::Execute()
{
    ++ExecuteCount;
    if (OnExecute) OnExecute();
}

QString TTestMenuWizard::GetMenuText()
{
    ++MenuTextReads;
    // The read is counted before the raise, so failed reads show in MenuTextReads too.
    if (FailMenuText)
        throw EInvalidOperation(
            Format(QStringLiteral("The expert %s has lost its menu text"), {MenuText}));
    return MenuText;
}
