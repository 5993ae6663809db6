#include "Automation.hpp"

#include "ExpertCommands.hpp"
#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "TimeMarks.hpp"

#include <modal/ModalPlayer.hpp>
#include <vcl/Forms.hpp>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString Plain(QString text)
{
    return text.remove(u'&');
}

// Watches for modal windows while a command runs: with a screenshot file it grabs the first
// to that file; it closes every one it must, so that a window nobody can reach never holds
// the run: each one when nobody can see it (offscreen without a screenshot), all of them once
// the time is up. toggle, when the run has a package to toggle, runs in the first.
class TModalWindowWatcher final : public QObject {
public:
    TModalWindowWatcher(const TMenuCommandRun &run, std::function<void()> toggle,
                        QTextStream &errors)
        : FCommand(run.Text), FFileName(run.Screenshot), FToggle(run.Toggle),
          FTogglePackage(std::move(toggle)), FErrors(errors),
          FUnreachable(FFileName.isEmpty() && FToggle.isEmpty() && run.TimeoutSeconds <= 0 &&
                       QGuiApplication::platformName() == u"offscreen"_s),
          FPlayer([this](QWidget *window) { Take(window); },
                  [this](QWidget *window) { return window != FFirst || Settled(); })
    {
        qApp->installEventFilter(this);
        if (const int seconds = run.TimeoutSeconds; seconds > 0)
            QTimer::singleShot(seconds * 1000, this, [this, seconds] {
                FTimedOut = true;
                FErrors << Format(u"The command \"%s\" was still running after %d %s "
                                  u"(--timeout): its windows were closed"_s,
                                  {FCommand, seconds, seconds == 1 ? u"second"_s : u"seconds"_s})
                        << Qt::endl;
                CloseModalWindows();
            });
    }
    ~TModalWindowWatcher() override { qApp->removeEventFilter(this); }

    bool Grabbed() const { return FGrabbed; }
    bool Failed() const { return FFailed; }
    bool TimedOut() const { return FTimedOut; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !FPainted && FFirst) NotePaint(watched);
        if (event->type() == QEvent::Show && !FFirst && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && window->isModal()) FFirst = window;
        }
        return false;
    }

private:
    // The player hands over each modal window once a user could act in it.
    void Take(QWidget *window)
    {
        if (window == FFirst && !FToggle.isEmpty() && !FTimedOut) {
            try {
                FTogglePackage();
            } catch (...) {
                FFailed = true;
                FErrors << Format(u"Cannot unload and load the package %s in the window \"%s\": "
                                  u"%s"_s,
                                  {FToggle, window->windowTitle(),
                                   TApplication::ExceptionMessage(std::current_exception())})
                        << Qt::endl;
            }
            if (FFileName.isEmpty()) {
                window->close();
                return;
            }
        }
        if (FTimedOut) {
            window->close();
        } else if (window != FFirst && !FToggle.isEmpty()) {
            // A message while the package is unloaded or loaded: nobody is there to answer it.
            FFailed = true;
            FErrors << Format(u"While the package %s was unloaded and loaded, the window \"%s\" "
                              u"opened; it was closed"_s,
                              {FToggle, window->windowTitle()})
                    << Qt::endl;
            window->close();
        } else if (FUnreachable) {
            FFailed = true;
            FErrors << Format(u"The command \"%s\" opened the window \"%s\", which nobody can "
                              u"reach on the offscreen platform; it was closed. Give "
                              u"--screenshot FILE to grab it, or --timeout SECONDS to let it "
                              u"run that long"_s,
                              {FCommand, window->windowTitle()})
                    << Qt::endl;
            window->close();
        } else if (!FFileName.isEmpty()) {
            if (!FGrabbed) {
                FGrabbed = true;
                if (!window->grab().save(FFileName, "PNG")) {
                    FFailed = true;
                    FErrors << Format(u"Cannot write the screenshot to \"%s\""_s, {FFileName})
                            << Qt::endl;
                }
            } else {
                FErrors << Format(u"Closing the window \"%s\" that the command opened"_s,
                                  {window->windowTitle()})
                        << Qt::endl;
            }
            window->close();
        }
    }

    // The first window's lists have items and have been painted with them, so that they are
    // laid out (scroll bars and all); a window without such lists, or one that takes longer
    // than a few seconds, is taken as it is.
    bool Settled()
    {
        if (FPainted) return FPaintOver;
        if (!FSettling.isValid()) FSettling.start();
        if (FSettling.elapsed() > 5000) return true;
        for (const QAbstractItemView *view : FFirst->findChildren<QAbstractItemView *>())
            if (view->isVisible() && view->model() && view->model()->rowCount() > 0) return false;
        return true;
    }

    void NotePaint(QObject *watched)
    {
        for (const QAbstractItemView *view : FFirst->findChildren<QAbstractItemView *>())
            if (watched == view->viewport() && view->model() && view->model()->rowCount() > 0) {
                FPainted = true;
                QTimer::singleShot(0, this, [this] {
                    FPaintOver = true;
                    TimeMark("painted");
                });
                return;
            }
    }

    // The innermost first: each one's loop must end before the one it was opened from.
    void CloseModalWindows()
    {
        if (QWidget *window = QApplication::activeModalWidget()) {
            window->close();
            QTimer::singleShot(0, this, [this] { CloseModalWindows(); });
        }
    }

    QString FCommand;
    QString FFileName;
    QString FToggle;
    std::function<void()> FTogglePackage;
    QTextStream &FErrors;
    QPointer<QWidget> FFirst; // the first modal window the command opened
    bool FPainted = false;    // its lists are being painted with their items
    bool FPaintOver = false;  // and that paint is over
    QElapsedTimer FSettling;
    bool FUnreachable;
    bool FGrabbed = false;
    bool FFailed = false;
    bool FTimedOut = false;
    TModalPlayer FPlayer; // last: it calls back into the members above
};

// Through the commands the expert offers: selects the package in the expert's window and
// toggles it twice, marking the time around each toggle.
void TogglePackage(THostIDE &ide, int wizardId, const QString &name)
{
    if (!wizardId)
        throw EInvalidOperation(u"only an expert's window can unload and load a package"_s);
    CallExpertCommands(ide, wizardId, [&](IHearthViewerCommands *commands) {
        if (!commands)
            throw EInvalidOperation(u"its expert offers no command to unload and load a package"_s);
        if (!commands->SelectPackage(name))
            throw EInvalidOperation(u"its tree has no such package"_s);
        const TPackageManager &packages = ide.Packages();
        for (int toggle = 0; toggle < 2; ++toggle) {
            const int index = packages.IndexOf(name);
            const bool unload = index >= 0 && packages.Package(index).Loaded;
            TimeMark(unload ? "unload" : "load");
            commands->ToggleSelectedPackage();
            TimeMark(unload ? "unloaded" : "loaded");
        }
    });
}

// The IDE's own commands a script may choose besides the experts' items, by the text the menu
// shows.
std::vector<std::pair<QString, std::function<void()>>> OwnCommands(TMainWindow &window)
{
    return {{Plain(window.PackagesItem()->text()), [&window] { window.ShowPackages(); }},
            {Plain(window.AboutItem()->text()), [&window] { window.ShowAbout(); }}};
}

} // namespace

QStringList MenuCommandTexts(THostIDE &ide)
{
    TMainWindow *window = ide.MainWindow();
    window->RefreshHelpMenu();
    QStringList texts;
    for (QAction *action : window->HelpMenu()->actions())
        if (window->WizardIdOf(action)) texts.append(Plain(action->text()));
    for (const auto &[text, command] : OwnCommands(*window))
        texts.append(text);
    return texts;
}

int RunMenuCommand(THostIDE &ide, const TMenuCommandRun &run, QTextStream &errors)
{
    TMainWindow *window = ide.MainWindow();
    window->RefreshHelpMenu();
    QAction *item = window->FindHelpItem(run.Text);
    std::function<void()> own;
    if (!item)
        for (auto &[text, command] : OwnCommands(*window))
            if (text == Plain(run.Text)) own = command;
    if (!item && !own) {
        errors << Format(u"No menu has the item \"%s\" (the items are: %s)"_s,
                         {run.Text, MenuCommandTexts(ide).join(u", "_s)})
               << Qt::endl;
        return 1;
    }
    if (item && !item->isEnabled()) {
        errors << Format(u"The Help menu item \"%s\" is disabled"_s, {run.Text}) << Qt::endl;
        return 1;
    }

    const int wizardId = item ? window->WizardIdOf(item) : 0;
    // Also watches the message box of a failure below.
    TModalWindowWatcher watcher(
        run, [&ide, wizardId, &run] { TogglePackage(ide, wizardId, run.Toggle); }, errors);
    int code = 0;
    TimeMark("command");
    try {
        if (own)
            own();
        else
            ide.Packages().ExecuteWizard(wizardId);
    } catch (...) {
        const auto error = std::current_exception();
        errors << Format(u"The command \"%s\" failed: %s"_s,
                         {run.Text, TApplication::ExceptionMessage(error)})
               << Qt::endl;
        Application->HandleException(error);
        code = 1;
    }
    if (watcher.Failed()) code = 1;
    if (watcher.TimedOut()) code = 3;
    if (!run.Screenshot.isEmpty() && !watcher.Grabbed() && !watcher.TimedOut()) {
        errors << Format(u"The command \"%s\" opened no window to grab"_s, {run.Text}) << Qt::endl;
        code = 1;
    }
    return code;
}
