#pragma once

// hostide's command line.

#include <QString>
#include <QStringList>

#include <optional>

struct TCommandLine {
    QStringList PackageFolders;
    bool NoSplash = false;
    bool Dark = false; // the Fusion style with a dark palette
    bool QuitAfterStart = false;
    QString RunMenu;
    QString Screenshot;     // absolute: a relative one is taken from the working folder
    int TimeoutSeconds = 0; // with RunMenu; 0: no limit
    QString ExportGraph;    // headless: the package graph to this DOT or SVG file
    QString ExportTree;     // headless: the viewer's tree to this text or JSON file
    QString ExportStartup;  // headless: the start-up profile to this JSON file
    QString Toggle;         // with RunMenu: the package to unload and load in its window
    QString TimeMarks;      // the file for benchmarks' time marks (TimeMarks.hpp); or empty
};

struct TCommandLineResult {
    std::optional<TCommandLine> Options; // empty: exit with ExitCode after printing Output
    int ExitCode = 0;
    QString Output;    // for standard output (help, version)
    QString ErrorText; // for standard error
};

// Parses arguments (program name first) without needing an application object.
TCommandLineResult ParseCommandLine(const QStringList &arguments);

// True when Qt has a platform to show windows on: QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY.
bool HasDisplay();
// What hostide says when started without a display; program is how it was started.
QString NoDisplayMessage(const QString &program);
