/*
 * Turns the program's arguments into options, or into a text to print, and tells from the
 * environment whether there is a display. ParseCommandLine declares the options, parses once and
 * returns at the first thing that settles the run: a parse error, --help, --version, a stray
 * argument or a combination that makes no sense. Options is assigned only after every check has
 * passed. Nothing is printed and the program is not ended here; both are left to the caller.
 */
#include "CommandLine.hpp"

#include <rtl/SysUtils.hpp>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

TCommandLineResult ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Hearth IDE: loads its installed design packages (Component > Install "
                       "Packages...), with their experts in the Help menu. A package that fails "
                       "at start is reported once, with the question whether to load it again "
                       "at the next start."));
    // The parser acts on these two by itself only in process(). As parse() is used below, they are
    // kept here and tested by hand.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption packageDir(
        QStringLiteral("package-dir"),
        QStringLiteral("Loads the packages of <dir> instead of the installed packages, for this "
                       "session: the installed list is neither read nor changed (repeatable; a "
                       "Packages.ini in <dir> may switch packages off)."),
        QStringLiteral("dir"));
    const QCommandLineOption noSplash(QStringLiteral("no-splash"),
                                      QStringLiteral("Starts without the splash screen."));
    const QCommandLineOption runMenu(
        QStringLiteral("run-menu"),
        QStringLiteral("After start-up, chooses the menu item <text> (an expert's item of the Help "
                       "menu, Install Packages... or About...), then exits once it returns. The "
                       "start-up report goes to standard error; nothing is asked."),
        QStringLiteral("text"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("With --run-menu: saves the window the command opens to the PNG <file>, "
                       "then closes it."),
        QStringLiteral("file"));
    const QCommandLineOption dark(QStringLiteral("dark"),
                                  QStringLiteral("Uses the Fusion style with a dark palette."));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("With --run-menu: closes the windows the command opened after <seconds> "
                       "and fails (exit status 3) if it was still running."),
        QStringLiteral("seconds"));
    const QCommandLineOption exportGraph(
        QStringLiteral("export-graph"),
        QStringLiteral("Writes the graph of every package to <file> (DOT, or SVG for a name "
                       "ending in .svg) without showing a window, then exits; the start-up "
                       "report goes to standard error."),
        QStringLiteral("file"));
    const QCommandLineOption exportTree(
        QStringLiteral("export-tree"),
        QStringLiteral("Writes the viewer's tree to <file> as its Export Tree... command does "
                       "(JSON for a name ending in .json, indented text otherwise) without "
                       "showing a window, then exits. With --run-menu, the expert item whose "
                       "window to export."),
        QStringLiteral("file"));
    const QCommandLineOption exportStartup(
        QStringLiteral("export-startup"),
        QStringLiteral("Starts as usual, writes what each package's start cost to <file> (Trace "
                       "Event Format JSON, for Perfetto or chrome://tracing) without showing a "
                       "window, then exits."),
        QStringLiteral("file"));
    const QCommandLineOption quit(
        QStringLiteral("quit-after-start"),
        QStringLiteral("Starts, loads the packages and exits; the start-up report goes to standard "
                       "error and nothing is asked."));
    const QCommandLineOption toggle(
        QStringLiteral("toggle"),
        QStringLiteral("With --run-menu: in the window the command opens, selects the package "
                       "<name> in its tree and presses its Load/Unload button twice, then closes "
                       "the window (for benchmarks)."),
        QStringLiteral("name"));
    // --stamps is the name scripts have used.
    const QCommandLineOption marks(
        {QStringLiteral("marks"), QStringLiteral("stamps")},
        QStringLiteral("Writes to <file> when the run reaches each step, on the monotonic clock "
                       "(for benchmarks)."),
        QStringLiteral("file"));
    // An option declared above but left out of this list would be refused by parse as unknown.
    parser.addOptions({packageDir, noSplash, dark, runMenu, screenshot, timeout, quit, exportGraph,
                       exportTree, exportStartup, toggle, marks});

    TCommandLineResult result;
    // Fails on an unknown option or a missing value. This comes before --help, so "--help --bogus"
    // reports the unknown option and prints no help.
    if (!parser.parse(arguments)) {
        result.ExitCode = 1;
        result.ErrorText = Format(QStringLiteral("%s\nTry --help."), {parser.errorText()});
        return result;
    }
    // Help and version are answered before the checks that follow, so they work even beside
    // options that exclude each other.
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        result.Output = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                  QFileInfo(arguments.value(0)).fileName());
        return result;
    }
    if (parser.isSet(version)) {
        // Name and version are static properties of QCoreApplication, so they have to be set
        // before this function is called.
        result.Output = Format(QStringLiteral("%s %s\n"), {QCoreApplication::applicationName(),
                                                           QCoreApplication::applicationVersion()});
        return result;
    }
    // The program's own name in arguments is not counted as positional. A menu text without quotes
    // ends up here: in --run-menu Vorizev Uzuvid the option takes "Vorizev", and "Uzuvid" is
    // reported. Only the first stray argument is named.
    if (!parser.positionalArguments().isEmpty()) {
        result.ExitCode = 1;
        result.ErrorText = Format(QStringLiteral("Unexpected argument \"%s\".\nTry --help."),
                                  {parser.positionalArguments().constFirst()});
        return result;
    }
    if (parser.isSet(screenshot) && !parser.isSet(runMenu)) {
        result.ExitCode = 1;
        result.ErrorText = QStringLiteral("--screenshot needs --run-menu.\nTry --help.");
        return result;
    }
    if (parser.isSet(toggle) && !parser.isSet(runMenu)) {
        result.ExitCode = 1;
        result.ErrorText = QStringLiteral("--toggle needs --run-menu.\nTry --help.");
        return result;
    }
    // The three exports may be combined with one another; each of them already exits by itself
    // after the start.
    if ((parser.isSet(exportGraph) || parser.isSet(exportTree) || parser.isSet(exportStartup)) &&
        (parser.isSet(quit) || parser.isSet(screenshot))) {
        result.ExitCode = 1;
        result.ErrorText =
            QStringLiteral("--export-graph, --export-tree and --export-startup exclude "
                           "--quit-after-start and --screenshot.\nTry --help.");
        return result;
    }
    // Beside --export-graph or --export-startup, --run-menu is accepted only when --export-tree is
    // given too, as it then names the expert. So --export-graph g.svg --run-menu X is refused, and
    // adding --export-tree t.json makes it pass. The message names the first offending option.
    for (const QCommandLineOption *option : {&exportGraph, &exportStartup})
        if (parser.isSet(*option) && parser.isSet(runMenu) && !parser.isSet(exportTree)) {
            result.ExitCode = 1;
            result.ErrorText = Format(QStringLiteral("With --%s, --run-menu only names the expert "
                                                     "for --export-tree.\nTry --help."),
                                      {option->names().constFirst()});
            return result;
        }
    if (parser.isSet(runMenu) && parser.isSet(quit)) {
        result.ExitCode = 1;
        result.ErrorText =
            QStringLiteral("--run-menu and --quit-after-start exclude each other.\nTry --help.");
        return result;
    }

    // 0 stands for no limit. It cannot be mistaken for a given value, since the option accepts
    // nothing below 1.
    int seconds = 0;
    if (parser.isSet(timeout)) {
        bool ok = false;
        seconds = parser.value(timeout).toInt(&ok);
        // ok is false for text that is not a whole int, such as "10s", "1.5" or a number too large
        // for the type. "0" and "90000" convert but fall outside the range, whose upper end is one
        // day.
        if (!ok || seconds < 1 || seconds > 86400) {
            result.ExitCode = 1;
            result.ErrorText = Format(QStringLiteral("--timeout takes a number of seconds from 1 "
                                                     "to 86400, not \"%s\".\nTry --help."),
                                      {parser.value(timeout)});
            return result;
        }
        // Tested after the value, so a bad number is reported first even when --run-menu is
        // missing as well.
        if (!parser.isSet(runMenu)) {
            result.ExitCode = 1;
            result.ErrorText = QStringLiteral("--timeout needs --run-menu.\nTry --help.");
            return result;
        }
    }

    // From here on nothing can fail; the checked values are only copied over.
    TCommandLine options;
    // values() keeps every --package-dir in the order given. The value() calls below return the
    // last one when an option is repeated, and an empty string when it is absent.
    options.PackageFolders = parser.values(packageDir);
    options.NoSplash = parser.isSet(noSplash);
    options.Dark = parser.isSet(dark);
    options.QuitAfterStart = parser.isSet(quit);
    options.RunMenu = parser.value(runMenu);
    // Taken now, from the folder the caller is in, whatever changes it later.
    if (parser.isSet(screenshot))
        options.Screenshot = QFileInfo(parser.value(screenshot)).absoluteFilePath();
    options.TimeoutSeconds = seconds;
    // The three export names are handed on as typed, unlike the screenshot and marks files, which
    // are made absolute here.
    options.ExportGraph = parser.value(exportGraph);
    options.ExportTree = parser.value(exportTree);
    options.ExportStartup = parser.value(exportStartup);
    options.Toggle = parser.value(toggle);
    // Made absolute for the same reason as the screenshot; the field keeps its default when the
    // option is absent.
    if (parser.isSet(marks)) options.TimeMarks = QFileInfo(parser.value(marks)).absoluteFilePath();
    result.Options = options;
    return result;
}

// One variable that is not empty is enough; a variable set to an empty string counts as missing.
// QT_QPA_PLATFORM is included because a platform chosen by hand, such as offscreen, needs no
// display server. Only the environment is read: no connection is tried, so true does not promise
// that a window can be opened.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// program goes into the sample command in place of %s, so it should be what the user would type to
// start the IDE. The text ends with its own line break.
QString NoDisplayMessage(const QString &program)
{
    return Format(
        QStringLiteral(
            "hostide: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
            "To run it without one, use Qt's offscreen platform and take a screenshot, e.g.\n"
            "  QT_QPA_PLATFORM=offscreen %s --run-menu \"Vorizev Uzuvid\" --screenshot out.png\n"),
        {program});
}
