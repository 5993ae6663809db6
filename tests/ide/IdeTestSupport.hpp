#pragma once

// What the IDE's tests share: package folders made of real modules and broken files, the
// fixture modules' trace, what is mapped, a user for modal windows, a recorder for message
// boxes and an in-process menu expert.

#include <host/ToolsAPI.hpp>
#include <vcl/Forms.hpp>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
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

// A package module that cannot be loaded, as a file in a package folder, and the start of the
// reason the IDE gives for it.
struct TBrokenModule {
    QString Name;
    QString Reason;
};
// Writes one module of every kind of breakage into folder: an empty file, random bytes, a
// truncated module, a module of another machine, one whose start-up or registration throws,
// one requiring an absent package and one needing an absent library.
std::vector<TBrokenModule> WriteBrokenModules(TPackageFolder &folder);
// The bytes of the module file at path with its ELF machine set to machine.
QByteArray WithElfMachine(const QString &path, unsigned machine);
// A machine whose modules this process cannot load.
unsigned ForeignMachine();

// The steps the fixture modules noted (see fixtures/FixtureTrace.hpp), then forgets them.
QStringList TakeFixtureTrace();

// True when the module at path is mapped into this process (dlopen with RTLD_NOLOAD).
bool IsMapped(const QString &pathOrName);
// The lines of /proc/self/maps that map the file at path; empty when none does.
QStringList MappingsOf(const QString &path);

// Whether the event loop still delivers: a posted call and a timer, each within a few seconds.
bool EventLoopDelivers();

// Plays the user in the next modal window: once one is active and no window is still being
// filled (a top-level window with a progress bar is showing), act(window) runs from inside its
// modal loop, then the window is closed as a user closes it. Setting the returned flag stops
// the wait (for a window that never comes).
std::shared_ptr<bool> WhenModalShown(std::function<void(QWidget *)> act);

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
