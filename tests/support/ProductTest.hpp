#pragma once

// The product's tests: the fake host installed around each test, the viewer window filled from
// it without the modal loop, or run modally with the test playing the user.

#include "FakeHost.hpp"
#include "MessageBoxRecorder.hpp"
#include "QtPrinters.hpp"
#include "TreeDump.hpp"

#include <QVRVorizevUzuvidForm.h>

#include <vcl/Dialogs.hpp>
#include <vcl/Forms.hpp>

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

// The viewer's stored settings, read as the window reads them.
QSettings StoredSettings();

// The viewer window that is open, if any.
TfrmQVRVorizevUzuvid *OpenViewerWindow();

// Plays the user once the modal viewer is shown and filled: act(window) runs from inside the
// modal loop. (The progress bar lets the window system in while filling, and with it what was
// posted before; waiting for the progress window to go keeps the test from acting mid-fill.)
// Returns a flag that, once set, stops the wait (for a viewer that never comes).
std::shared_ptr<bool> WhenViewerShown(std::function<void(TfrmQVRVorizevUzuvid *)> act);

// Runs Execute as the expert does; inside the modal loop, act(window) plays the user.
void ExecuteAndThen(std::function<void(TfrmQVRVorizevUzuvid *)> act);

// The name of a failure kind, for parameterised tests.
std::string FailureName(const ::testing::TestParamInfo<FakeFailure> &info);

class ProductTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window created as Execute would, shown (which fills it) but not run modally.
    TfrmQVRVorizevUzuvid *OpenViewer();
    void CloseViewer();

    InterfacePtr<FakeHost> Host;
    TFormPtr<TfrmQVRVorizevUzuvid> Viewer;
    std::unique_ptr<TMessageBoxRecorder> Messages;
};
