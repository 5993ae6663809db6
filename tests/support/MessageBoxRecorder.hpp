#pragma once

// Answers every message box of an application in place of a person and keeps what each said.

#include <vcl/Forms.hpp>

#include <QList>
#include <QStringList>

class TMessageBoxRecorder {
public:
    explicit TMessageBoxRecorder(TApplication &application = *Application);
    ~TMessageBoxRecorder();
    TMessageBoxRecorder(const TMessageBoxRecorder &) = delete;
    TMessageBoxRecorder &operator=(const TMessageBoxRecorder &) = delete;

    const QList<TMessageBoxRequest> &Requests() const { return FRequests; }
    QStringList Texts() const;
    void Clear() { FRequests.clear(); }

    int Answer = mrOk; // what every box answers

private:
    TApplication &FApplication;
    QList<TMessageBoxRequest> FRequests;
};
