/*
 * Hooks an application's message boxes, storing each request and returning the value Answer has at
 * that moment.
 */
#include "MessageBoxRecorder.hpp"

TMessageBoxRecorder::TMessageBoxRecorder(TApplication &application) : FApplication(application)
{
    FApplication.SetMessageBoxHook([this](const TMessageBoxRequest &request) {
        FRequests.append(request);
        return Answer;
    });
}

TMessageBoxRecorder::~TMessageBoxRecorder()
{
    // The hook captures this, so it must not outlive the recorder.
    FApplication.SetMessageBoxHook(nullptr);
}

QStringList TMessageBoxRecorder::Texts() const
{
    QStringList texts;
    for (const TMessageBoxRequest &request : FRequests)
        texts.append(request.Text);
    return texts;
}
