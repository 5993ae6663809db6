#pragma once

// Running a menu command without a person: for scripted screenshots and tests.

#include <QString>

class QTextStream;
class THostIDE;

// Chooses the Help item of an expert with that text, or the IDE's own Packages... or About...,
// as a user would. With a screenshot file, the first modal window the command opens is grabbed
// to that PNG once it is shown and filled, then closed by a close event, as a user closes it;
// any later modal window is closed unseen.
// Returns 0 when the command ran and returned (and the screenshot was written), 1 otherwise,
// with the reason written to errors.
int RunMenuCommand(THostIDE &ide, const QString &text, const QString &screenshotFile,
                   QTextStream &errors);
