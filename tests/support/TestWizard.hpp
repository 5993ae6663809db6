#pragma once

// The base of the experts that tests and fixture modules register: the IDE's notifications
// change nothing, the state is enabled, and the identity is the one given. Header-only, so the
// fixture modules use it without linking the test-support library.

#include <host/ToolsAPI.hpp>

#include <QString>

#include <utility>

template <class Interface> class TTestWizard : public TInterfacedImpl<Interface> {
public:
    void AfterSave() override {}
    void BeforeSave() override {}
    void Destroyed() override {}
    void Modified() override {}
    QString GetIDString() override { return FIdString; }
    QString GetName() override { return FName; }
    TWizardState GetState() override { return {wsEnabled}; }

protected:
    TTestWizard(QString idString, QString name)
        : FIdString(std::move(idString)), FName(std::move(name))
    {
    }
    ~TTestWizard() override = default;

private:
    QString FIdString;
    QString FName;
};
