/*
 * Runs the viewer window against a fake host, either filled directly by the fixture or inside its
 * modal loop with a callback playing the user. One application object serves the whole test run,
 * while the host and the message recorder are made anew for each test. On the modal route the wait
 * is armed before Execute starts, because the callback has to run while Execute is still busy.
 */
#include "ProductTest.hpp"

#include "ModalPlayer.hpp"

#include <QVRVorizevUzuvidProgressForm.h>

#include <QApplication>

#include <algorithm>

namespace {

// The application object every product test runs under, as the IDE provides it.
class ApplicationEnvironment : public ::testing::Environment {
public:
    // Made here and not in a constructor, because the environment object is built before main has
    // created the QApplication.
    void SetUp() override { FApplication = TApplication::Create(); }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<TApplication> FApplication;
};

// The initialiser registers the environment before main runs, and GoogleTest then owns and deletes
// it. The pointer itself is not read.
[[maybe_unused]] ::testing::Environment *const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

QSettings StoredSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Cobbleworth"_s,
                     u"Vorizev Uzuvid"_s);
}

TfrmQVRVorizevUzuvid *OpenViewerWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = dynamic_cast<TfrmQVRVorizevUzuvid *>(w))
            if (v->isVisible()) return v;
    return nullptr;
}

std::shared_ptr<bool> WhenViewerShown(std::function<void(TfrmQVRVorizevUzuvid *)> act)
{
    return WhenReady(
        []() -> QWidget * {
            TfrmQVRVorizevUzuvid *v = OpenViewerWindow();
            const QWidgetList windows = QApplication::topLevelWidgets();
            // The mere existence of a progress window counts as filling, whether or not it is
            // visible.
            const bool filling = std::any_of(windows.cbegin(), windows.cend(), [](QWidget *w) {
                return dynamic_cast<TfrmQVRVorizevUzuvidProgress *>(w) != nullptr;
            });
            return v && !filling && v->Modal() ? v : nullptr;
        },
        [act = std::move(act)](QWidget *v) { act(static_cast<TfrmQVRVorizevUzuvid *>(v)); });
}

void ExecuteAndThen(std::function<void(TfrmQVRVorizevUzuvid *)> act)
{
    const std::shared_ptr<bool> cancelled = WhenViewerShown(std::move(act));
    // The destructor sets the flag on every way out of Execute, an exception included, so no wait
    // is left over for a later test.
    struct Cancel {
        bool &Flag;
        ~Cancel() { Flag = true; }
    } cancel{*cancelled};
    TfrmQVRVorizevUzuvid::Execute();
}

std::string FailureName(const ::testing::TestParamInfo<FakeFailure> &info)
{
    switch (info.param) {
    case FakeFailure::Exception: return "Exception";
    case FakeFailure::BadAlloc: return "BadAlloc";
    case FakeFailure::Foreign: return "Foreign";
    }
    // Reached only by a value outside the enumeration. Without a default label the compiler can
    // warn when a new kind is not named.
    return "Unknown";
}

void ProductTest::SetUp()
{
    Host = FakeHost::Install(SamplePackages());
    Messages = std::make_unique<TMessageBoxRecorder>();
}

void ProductTest::TearDown()
{
    // The window goes first, while the host it was filled from and the recorder still exist.
    CloseViewer();
    Messages.reset();
    Host.reset();
    FakeHost::Uninstall();
}

TfrmQVRVorizevUzuvid *ProductTest::OpenViewer()
{
    // The fixture keeps ownership, so the returned pointer holds until CloseViewer or the next
    // OpenViewer.
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
    Viewer->IteratePackages();
    return Viewer.get();
}

void ProductTest::CloseViewer()
{
    Viewer.reset();
}
