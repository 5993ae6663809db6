// hostide: the stand-in IDE.

#include "Automation.hpp"
#include "CommandLine.hpp"
#include "Exports.hpp"
#include "HostIDE.hpp"
#include "TimeMarks.hpp"

#include <vcl/Forms.hpp>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

// The handler that was in place before ours; main sets it, and MessageHandler passes on to it
// whatever it does not drop.
QtMessageHandler defaultMessageHandler = nullptr;

// The offscreen platform says so each time a window is shown or raised; it has no window
// manager to give the hints to, which is no news to the user. Everything else goes through.
void MessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The platform is checked as well as the text, so the same warning on a real display still
    // gets through. Before the application object exists the platform name is empty, and nothing
    // is dropped.
    if (type == QtWarningMsg && QGuiApplication::platformName() == QStringLiteral("offscreen") &&
        message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    defaultMessageHandler(type, context, message);
}

void UseDarkPalette()
{
    // Fusion paints from the palette; a native style may take its colours from the desktop theme
    // and ignore much of what follows.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 32), text(220, 220, 220);
    const QColor disabled(128, 128, 128), highlight(42, 130, 218);
    // Both groups get the same colours, so a window keeps its look when it loses the focus. The
    // disabled group is set apart below.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::PlaceholderText, disabled);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::BrightText, Qt::red);
        dark.setColor(group, QPalette::Link, highlight.lighter(130));
        dark.setColor(group, QPalette::Highlight, highlight);
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    dark.setColor(QPalette::Disabled, QPalette::Window, window);
    dark.setColor(QPalette::Disabled, QPalette::Base, base);
    dark.setColor(QPalette::Disabled, QPalette::Button, window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(dark);
}

// --export-startup, --export-graph, then --export-tree (of the viewer's expert unless
// --run-menu names another).
int RunExports(THostIDE &ide, const TCommandLine &options, QTextStream &errors)
{
    // The first export that fails ends the run with 1: later ones are not tried, and files already
    // written stay.
    if (!options.ExportStartup.isEmpty()) {
        try {
            ide.Packages().StartupProfile().SaveTrace(options.ExportStartup);
        } catch (...) {
            errors << TApplication::ExceptionMessage(std::current_exception()) << Qt::endl;
            return 1;
        }
    }
    if (!options.ExportGraph.isEmpty()) {
        try {
            ExportPackageGraph(interface_cast<IOTAPackageServices>(BorlandIDEServices),
                               options.ExportGraph);
        } catch (...) {
            errors << TApplication::ExceptionMessage(std::current_exception()) << Qt::endl;
            return 1;
        }
    }
    if (options.ExportTree.isEmpty()) return 0;
    // Here the --run-menu text only picks the expert whose tree is written; main does not run the
    // command itself when it exports.
    return ExportViewerTree(
        ide, options.RunMenu.isEmpty() ? QStringLiteral("Vorizev Uzuvid") : options.RunMenu,
        options.ExportTree, errors);
}

} // namespace

// Parses the command line, prepares the environment Qt reads, starts the IDE, then takes one of
// four ways: export, run one menu command, quit, or serve a user in the event loop. The order
// matters up to the QApplication, because the platform and the runtime folder are read from the
// environment when it is built.
int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("hostide"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HOSTIDE_VERSION));
    QTextStream out(stdout);
    QTextStream errors(stderr);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLineResult parsed = ParseCommandLine(arguments);
    // No options means the run ends here, with the parser's exit code. Its output goes to stdout
    // and its error text to stderr, so a script can tell them apart.
    if (!parsed.Options) {
        out << parsed.Output;
        errors << parsed.ErrorText;
        if (!parsed.ErrorText.isEmpty()) errors << Qt::endl;
        return parsed.ExitCode;
    }
    const TCommandLine &options = *parsed.Options;
    const bool exporting = !options.ExportGraph.isEmpty() || !options.ExportTree.isEmpty() ||
                           !options.ExportStartup.isEmpty();
    // An export needs no display and shows nothing on one: offscreen, unless asked otherwise.
    if (exporting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Asked after the offscreen default is set and before QApplication is built, since Qt aborts
    // the process when no platform plugin can start. Code 2 sets this apart from the failures that
    // return 1.
    if (!HasDisplay()) {
        errors << NoDisplayMessage(arguments.value(0));
        return 2;
    }

    // Qt wants a private runtime folder and warns on stderr when the session has none; one of
    // our own lasts as long as this process.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // The pointer is declared ahead of app and ide, so the folder is removed only after both
        // are destroyed.
        runtimeDir = std::make_unique<QTemporaryDir>(
            QDir::temp().filePath(QStringLiteral("hostide-runtime-XXXXXX")));
        // When the folder cannot be made the variable stays unset, and the run goes on with Qt's
        // own fallback.
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    // Installed before the application object, so that messages from its construction pass through
    // the filter too.
    defaultMessageHandler = qInstallMessageHandler(MessageHandler);

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(THostIDE::Title());
    // Its windows belong to its desktop entry (hostide.desktop), which names its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("hostide"));
    if (options.Dark) UseDarkPalette();
    // True for any run that ends without a user: it shows no splash screen, and its startup report
    // goes to stderr instead of a window.
    const bool automated = options.QuitAfterStart || !options.RunMenu.isEmpty() || exporting;
    if (!options.TimeMarks.isEmpty()) {
        try {
            // Opened before the IDE starts, or the "scanned" mark would be lost. An existing file
            // is emptied.
            OpenTimeMarks(options.TimeMarks);
        } catch (...) {
            errors << TApplication::ExceptionMessage(std::current_exception()) << Qt::endl;
            return 1;
        }
    }
    // Declared after app, so it is destroyed first, while the application object its windows need
    // still exists.
    THostIDE ide({options.PackageFolders, !options.NoSplash && !automated});
    // Set before Start, during which the scan is reported. No check for --marks is needed, as
    // TimeMark does nothing without an open file.
    ide.OnScanned = [] { TimeMark("scanned"); };
    try {
        ide.Start();
    } catch (...) {
        errors << Format(QStringLiteral("hostide could not start: %s"),
                         {TApplication::ExceptionMessage(std::current_exception())})
               << Qt::endl;
        return 1;
    }
    // A run without a person has no one to read a message box: the report goes to stderr.
    if (const QString report = ide.StartupReport(); automated && !report.isEmpty())
        errors << report << Qt::endl;

    TimeMark("ready");

    int code = 0;
    // Exports win over --run-menu when both are given. With only the quit option no branch is
    // taken and code stays 0.
    if (exporting) {
        code = RunExports(ide, options, errors);
    } else if (!options.RunMenu.isEmpty()) {
        // The result becomes the exit code unchanged, so a caller sees 3 for a timeout and 1 for
        // other failures.
        code = RunMenuCommand(
            ide, {options.RunMenu, options.Screenshot, options.TimeoutSeconds, options.Toggle},
            errors);
    } else if (!options.QuitAfterStart) {
        // A zero timer fires once the event loop runs, so the report appears from inside exec and
        // does not hold up its start.
        QTimer::singleShot(0, &app, [&ide] { ide.ShowStartupReport(); });
        code = app.exec();
    }
    // Marked before the return, because the destructors of ide and app run after it and would
    // otherwise count as part of the run.
    TimeMark("exit");
    return code;
}
