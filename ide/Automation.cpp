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

namespace {

// Watches for modal windows; grabs the first to a file and closes every one.
class TModalWindowGrabber final : public QObject {
public:
    TModalWindowGrabber(QString fileName, QTextStream &errors)
        : FFileName(std::move(fileName)), FErrors(errors)
    {
        qApp->installEventFilter(this);
    }
    ~TModalWindowGrabber() override { qApp->removeEventFilter(this); }

    bool Grabbed() const { return FGrabbed; }
    bool Failed() const { return FFailed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !window->isModal()) return false;
        // Posted, so that it runs once the window has finished showing and filled itself.
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window)] { Take(target); });
        return false;
    }

private:
    void Take(const QPointer<QWidget> &window)
    {
        if (!window || !window->isVisible()) return;
        if (QApplication::activeModalWidget() != window) {
            QTimer::singleShot(0, this, [this, window] { Take(window); });
            return;
        }
        if (!FGrabbed) {
            FGrabbed = true;
            if (!window->grab().save(FFileName, "PNG")) {
                FFailed = true;
                FErrors << Format(QStringLiteral("Cannot write the screenshot to \"%s\""),
                                  {FFileName})
                        << Qt::endl;
            }
        } else {
            FErrors << Format(QStringLiteral("Closing the window \"%s\" that the command opened"),
                              {window->windowTitle()})
                    << Qt::endl;
        }
        window->close();
    }

    QString FFileName;
    QTextStream &FErrors;
    bool FGrabbed = false;
    bool FFailed = false;
};

// The IDE's own commands a script may choose besides the experts' items; empty for other texts.
std::function<void()> OwnCommand(TMainWindow &window, const QString &text)
{
    const auto plain = [](QString s) { return s.remove(u'&'); };
    if (plain(text) == plain(window.PackagesItem()->text()))
        return [&window] { window.ShowPackages(); };
    if (plain(text) == plain(window.AboutItem()->text())) return [&window] { window.ShowAbout(); };
    return {};
}

} // namespace

int RunMenuCommand(THostIDE &ide, const QString &text, const QString &screenshotFile,
                   QTextStream &errors)
{
    TMainWindow *window = ide.MainWindow();
    window->RefreshHelpMenu();
    QAction *item = window->FindHelpItem(text);
    const std::function<void()> own = item ? std::function<void()>() : OwnCommand(*window, text);
    if (!item && !own) {
        QStringList names;
        for (QAction *action : window->HelpMenu()->actions())
            if (window->WizardIdOf(action)) names.append(action->text());
        errors << Format(QStringLiteral("The Help menu has no item \"%s\" (it has: %s)"),
                         {text, names.isEmpty() ? QStringLiteral("no expert items")
                                                : names.join(QStringLiteral(", "))})
               << Qt::endl;
        return 1;
    }
    if (item && !item->isEnabled()) {
        errors << Format(QStringLiteral("The Help menu item \"%s\" is disabled"), {text})
               << Qt::endl;
        return 1;
    }

    std::unique_ptr<TModalWindowGrabber> grabber;
    if (!screenshotFile.isEmpty())
        grabber = std::make_unique<TModalWindowGrabber>(screenshotFile, errors);
    int code = 0;
    try {
        if (own)
            own();
        else
            ide.Packages().ExecuteWizard(window->WizardIdOf(item));
    } catch (...) {
        const auto error = std::current_exception();
        errors << Format(QStringLiteral("The command \"%s\" failed: %s"),
                         {text, TApplication::ExceptionMessage(error)})
               << Qt::endl;
        Application->HandleException(error);
        code = 1;
    }
    if (grabber) {
        if (grabber->Failed()) code = 1;
        if (!grabber->Grabbed()) {
            errors << Format(QStringLiteral("The command \"%s\" opened no window to grab"), {text})
                   << Qt::endl;
            code = 1;
        }
    }
    return code;
}
