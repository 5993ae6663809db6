#pragma once

// A menu expert of the test's own code, registered with the IDE as a package's would be.

#include "TestWizard.hpp"

#include <host/ToolsAPI.hpp>

#include <QString>

#include <functional>

// A menu expert of the test's own code, with text, state and command set by the test.
class TTestMenuWizard final : public TTestWizard<IOTAMenuWizard> {
public:
    static InterfacePtr<TTestMenuWizard> Create(QString menuText, TWizardState state = {wsEnabled});

    QString MenuText;
    TWizardState State;
    std::function<void()> OnExecute;
    bool FailMenuText = false; // GetMenuText raises
    int ExecuteCount = 0;
    int MenuTextReads = 0;

    QString GetIDString() override { return QStringLiteral("Test.") + MenuText; }
    QString GetName() override { return MenuText; }
    TWizardState GetState() override { return State; }
    void Execute() override;
    QString GetMenuText() override;

private:
    TTestMenuWizard(QString menuText, TWizardState state)
        : TTestWizard(QString(), QString()), MenuText(std::move(menuText)), State(state)
    {
    }
    ~TTestMenuWizard() override = default;
};
