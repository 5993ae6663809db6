#pragma once

// Keeps the warnings, criticals and fatal messages Qt's log receives while it lives, instead of
// printing them, so a test can assert what was (or was not) logged.

#include <QStringList>
#include <QtGlobal>

class TLogRecorder {
public:
    TLogRecorder();
    ~TLogRecorder();
    TLogRecorder(const TLogRecorder &) = delete;
    TLogRecorder &operator=(const TLogRecorder &) = delete;

    const QStringList &Messages() const { return FMessages; }

private:
    static void Handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler FPrevious;
    TLogRecorder *FOuter; // the recorder this one stands in for while it lives
    QStringList FMessages;
};
