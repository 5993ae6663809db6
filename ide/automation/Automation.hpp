#pragma once

// Running a menu command without a person: for scripted screenshots, benchmarks and tests.

#include <QString>
#include <QStringList>

class QTextStream;
class THostIDE;

struct TMenuCommandRun {
    QString Text;           // as the menu shows it ('&' marks may be given or left out)
    QString Screenshot;     // a PNG file for the first modal window the command opens; or empty
    int TimeoutSeconds = 0; // 0: no limit
    // A package to unload and load (or load and unload) in the first modal window an expert's
    // command opens, through the commands the expert offers (IHearthViewerCommands): its node
    // selected and the package toggled twice, each toggle marked (TimeMarks.hpp). Empty: none.
    QString Toggle;
};

// The texts RunMenuCommand accepts, as the menus show them: the experts' items of the Help
// menu, then the IDE's own Install Packages... and About....
QStringList MenuCommandTexts(THostIDE &ide);

// Chooses the Help item of an expert with that text, or one of the IDE's own commands, as a
// user would. With a screenshot file, the first modal window the command opens is grabbed to
// that PNG once it is shown, filled and its lists laid out and painted, then closed by a close
// event, as a user closes it;
// any later modal window is closed unseen. No window may hold the run: on the offscreen
// platform without a screenshot a modal window is closed at once and the run fails, and once
// a timeout has passed every modal window is closed.
// Returns 0 when the command ran and returned (and the screenshot was written), 3 when it
// ran into the timeout, 1 otherwise, with the reason written to errors.
int RunMenuCommand(THostIDE &ide, const TMenuCommandRun &run, QTextStream &errors);
