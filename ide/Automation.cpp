/*
 * Runs one menu item without a person and turns what happened into an exit code, with the reasons
 * written to an error stream. The listing and the run both refresh the Help menu first, then look
 * among the experts' items and the IDE's own two commands. While a command runs, a watcher
 * installed as the application's event filter notices modal windows as they are shown and deals
 * with them in posted calls, which the windows' own event loops carry out. The flags it gathers
 * are read after the command has returned and settle the code.
 */
#include "Automation.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"

#include <vcl/Forms.hpp>

#include <QAction>
#include <QApplication>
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

// Watches for modal windows while a command runs: with a screenshot file it grabs the first
// to that file; it closes every one it must, so that a window nobody can reach never holds
// the run: each one when nobody can see it (offscreen without a screenshot), all of them once
// the time is up.
class TModalWindowWatcher final : public QObject {
public:
    TModalWindowWatcher(QString command, QString screenshotFile, int timeoutSeconds,
                        QTextStream &errors)
        : FCommand(std::move(command)), FFileName(std::move(screenshotFile)), FErrors(errors),
          FUnreachable(FFileName.isEmpty() && timeoutSeconds <= 0 &&
                       QGuiApplication::platformName() == u"offscreen"_s)
    {
        qApp->installEventFilter(this);
        // 0 or less means no time limit. The largest value the command line accepts, 86400, makes
        // 86400000 ms, which still fits an int. With this as the context, the timer dies with the
        // watcher.
        if (timeoutSeconds > 0)
            QTimer::singleShot(timeoutSeconds * 1000, this, [this, timeoutSeconds] {
                // Set before any window is closed, so that a window opened in answer to the
                // closing is closed by Take as well.
                FTimedOut = true;
                FErrors << Format(u"The command \"%s\" was still running after %d %s "
                                  u"(--timeout): its windows were closed"_s,
                                  {FCommand, timeoutSeconds,
                                   timeoutSeconds == 1 ? u"second"_s : u"seconds"_s})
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
        // The filter only observes: it returns false on every path, so the window still receives
        // its show event.
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !window->isModal()) return false;
        // Posted, so that it runs once the window has finished showing and filled itself.
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window)] { Take(target); });
        return false;
    }

private:
    // Handles one shown window, called from the event loop. The window may have been closed or
    // destroyed since the call was posted, hence the QPointer and the visibility test.
    void Take(const QPointer<QWidget> &window)
    {
        if (!window || !window->isVisible()) return;
        // Another modal window lies on top, so this one cannot be dealt with yet: the call posts
        // itself again until the window is the active one or is gone.
        if (QApplication::activeModalWidget() != window) {
            QTimer::singleShot(0, this, [this, window] { Take(window); });
            return;
        }
        // The time-out comes first, so nothing is grabbed once the time is up. When none of the
        // three cases applies, the window stays open for the user or for the timer.
        if (FTimedOut) {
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
                // Set even if the save below fails: a window was there, so RunMenuCommand must not
                // also report that none opened. The failure travels in FFailed.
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

    // The innermost first: each one's loop must end before the one it was opened from.
    void CloseModalWindows()
    {
        // One window is closed per pass, and the next pass is posted so that the closed window's
        // loop can end in between. With a message box over a dialog, the first pass closes the
        // box, the second the dialog, and the third finds nothing and stops.
        if (QWidget *window = QApplication::activeModalWidget()) {
            window->close();
            QTimer::singleShot(0, this, [this] { CloseModalWindows(); });
        }
    }

    QString FCommand;
    QString FFileName;
    QTextStream &FErrors;
    // Must stay declared after FFileName: members are initialized in this order, and its
    // initializer reads FFileName because the constructor's parameter has been moved from by then.
    bool FUnreachable;
    bool FGrabbed = false;
    bool FFailed = false;
    bool FTimedOut = false;
};

// Drops the mnemonic marks, so that "&About..." and "About..." compare equal.
QString Plain(QString text)
{
    return text.remove(u'&');
}

// The IDE's own commands a script may choose besides the experts' items, by the text the menu
// shows.
std::vector<std::pair<QString, std::function<void()>>> OwnCommands(TMainWindow &window)
{
    // The commands hold window by reference and must not outlive it. The texts are read from the
    // menu items at each call.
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
    // An expert's item wins over an own command with the same text. The command is copied into own
    // because the list lives only as long as the loop.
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

    // Also watches the message box of a failure below.
    TModalWindowWatcher watcher(run.Text, run.Screenshot, run.TimeoutSeconds, errors);
    int code = 0;
    try {
        if (own)
            own();
        else
            ide.Packages().ExecuteWizard(window->WizardIdOf(item));
    } catch (...) {
        // The message is written and flushed before HandleException, which may wait in its message
        // box. If the command opened no window before it, that box is the one grabbed for the
        // screenshot.
        const auto error = std::current_exception();
        errors << Format(u"The command \"%s\" failed: %s"_s,
                         {run.Text, TApplication::ExceptionMessage(error)})
               << Qt::endl;
        Application->HandleException(error);
        code = 1;
    }
    // The order matters: 3 for a time-out replaces a 1 from an exception or a failed grab, and the
    // test for a missing grab skips timed-out runs so that it cannot turn the 3 back into 1.
    if (watcher.Failed()) code = 1;
    if (watcher.TimedOut()) code = 3;
    if (!run.Screenshot.isEmpty() && !watcher.Grabbed() && !watcher.TimedOut()) {
        errors << Format(u"The command \"%s\" opened no window to grab"_s, {run.Text}) << Qt::endl;
        code = 1;
    }
    return code;
}
