#pragma once

// What the IDE's tests share: package folders made of real modules and broken files, the
// fixture modules' trace, a recorder for message boxes and an in-process menu expert.

#include <host/ToolsAPI.hpp>
#include <vcl/Forms.hpp>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

QString BinDir();
QString FixtureDir();

// A temporary package folder filled with copies of built modules and with broken files.
class TPackageFolder {
public:
    TPackageFolder();
    QString Path() const { return FDir.path(); }
    QString FilePath(const QString &fileName) const { return FDir.filePath(fileName); }
    // Copies "<name>.bpl" from the build's bin folder, else from the fixture folder.
    void Copy(const QString &name);
    void Write(const QString &fileName, const QByteArray &bytes);

private:
    QTemporaryDir FDir;
};

// The steps the fixture modules noted (see fixtures/FixtureTrace.hpp), then forgets them.
QStringList TakeFixtureTrace();

// True when the module at path is mapped into this process (dlopen with RTLD_NOLOAD).
bool IsMapped(const QString &pathOrName);

// Answers every message box in place of a person and keeps what each said.
class TMessageBoxRecorder {
public:
    explicit TMessageBoxRecorder(TApplication &application);
    ~TMessageBoxRecorder();
    const std::vector<TMessageBoxRequest> &Requests() const { return FRequests; }
    QStringList Texts() const;

private:
    TApplication &FApplication;
    std::vector<TMessageBoxRequest> FRequests;
};

// A menu expert of the test's own code, with text, state and command set by the test.
class TTestMenuWizard final : public TInterfacedImpl<IOTAMenuWizard> {
public:
    static InterfacePtr<TTestMenuWizard> Create(QString menuText, TWizardState state = {wsEnabled});

    QString MenuText;
    TWizardState State;
    std::function<void()> OnExecute;
    bool FailMenuText = false; // GetMenuText raises
    int ExecuteCount = 0;
    int MenuTextReads = 0;

    void AfterSave() override {}
    void BeforeSave() override {}
    void Destroyed() override {}
    void Modified() override {}
    QString GetIDString() override { return QStringLiteral("Test.") + MenuText; }
    QString GetName() override { return MenuText; }
    TWizardState GetState() override { return State; }
    void Execute() override;
    QString GetMenuText() override;

private:
    TTestMenuWizard(QString menuText, TWizardState state)
        : MenuText(std::move(menuText)), State(state)
    {
    }
    ~TTestMenuWizard() override = default;
};
