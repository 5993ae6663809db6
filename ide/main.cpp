// hostide: the stand-in IDE.

#include "Automation.hpp"
#include "CommandLine.hpp"
#include "HostIDE.hpp"

#include <vcl/Forms.hpp>

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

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
    if (!parsed.Options) {
        out << parsed.Output;
        errors << parsed.ErrorText;
        if (!parsed.ErrorText.isEmpty()) errors << Qt::endl;
        return parsed.ExitCode;
    }
    const TCommandLine &options = *parsed.Options;
    if (!HasDisplay()) {
        errors << NoDisplayMessage();
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(THostIDE::Title());
    const bool automated = options.QuitAfterStart || !options.RunMenu.isEmpty();
    THostIDE ide({options.PackageFolders, !options.NoSplash && !automated});
    try {
        ide.Start();
    } catch (...) {
        errors << Format(QStringLiteral("hostide could not start: %s"),
                         {TApplication::ExceptionMessage(std::current_exception())})
               << Qt::endl;
        return 1;
    }
    if (const QString report = ide.StartupReport(); !report.isEmpty()) errors << report << Qt::endl;

    if (options.QuitAfterStart) return 0;
    if (!options.RunMenu.isEmpty())
        return RunMenuCommand(ide, options.RunMenu, options.Screenshot, errors);

    QTimer::singleShot(0, &app, [&ide] { ide.ShowStartupReport(); });
    return app.exec();
}
