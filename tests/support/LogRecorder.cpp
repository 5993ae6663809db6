/*
 * Captures Qt's log through a process-wide handler, a plain function that finds its recorder
 * through a shared pointer. Recorders must be destroyed in reverse order of creation, as each puts
 * back what it found.
 */
#include "LogRecorder.hpp"

namespace {

TLogRecorder *current = nullptr; // not owned; the innermost recorder alive

} // namespace

TLogRecorder::TLogRecorder() : FPrevious(qInstallMessageHandler(&Handler)), FOuter(current)
{
    current = this;
}

TLogRecorder::~TLogRecorder()
{
    current = FOuter;
    qInstallMessageHandler(FPrevious);
}

void TLogRecorder::Handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        if (current && current->FPrevious) current->FPrevious(type, context, text);
        return;
    }
    if (current) current->FMessages.append(text);
}
