/*
 * Gives the product tests a faked IDE to run in: one application object for the whole run, and for
 * each test a host with sample packages and a recorder that takes message boxes instead of showing
 * them. Tests open the viewer directly, without a modal loop, or through Execute, where an action
 * posted beforehand polls until the window is ready. The tree helpers turn nodes into text or find
 * one by its path of captions.
 */
#include "ProductTestSupport.h"

#include <QVRVorizevUzuvidProgressForm.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace {

// The application object every product test runs under, as the IDE provides it.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FApplication = TApplication::Create(); }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<TApplication> FApplication;
};

// gtest takes ownership of the environment. Registering it from a static initializer puts it in
// place before the tests run.
[[maybe_unused]] ::testing::Environment *const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

void DumpInto(TTreeNode *node, int level, QString &out)
{
    out += QString(2 * level, u' ');
    out += node->Text();
    // Tests for presence, not value, so index 0 is still written, as " *0".
    if (node->Data()) out += u" *"_s + QString::number(*node->Data());
    out += u'\n';
    for (TTreeNode *child = node->getFirstChild(); child; child = child->getNextSibling())
        DumpInto(child, level + 1, out);
}

} // namespace

QString DumpTree(TTreeView *tree)
{
    QString out;
    for (TTreeNode *node = tree->Items()->GetFirstNode(); node; node = node->getNextSibling())
        DumpInto(node, 0, out);
    return out;
}

QString DumpBranch(TTreeNode *node)
{
    QString out;
    DumpInto(node, 0, out);
    return out;
}

TTreeNode *FindNode(TTreeView *tree, const QString &path)
{
    TTreeNode *level = tree->Items()->GetFirstNode();
    TTreeNode *found = nullptr;
    for (const QString &part : path.split(u'/')) {
        found = nullptr;
        // Takes the first sibling with exactly this text and does not go back to try a later one
        // with the same caption.
        for (TTreeNode *n = level; n; n = n->getNextSibling())
            if (n->Text() == part) {
                found = n;
                break;
            }
        if (!found) return nullptr;
        level = found->getFirstChild();
    }
    return found;
}

QSettings StoredSettings()
{
    // QSettings cannot be copied; returning it works because the object is built directly in the
    // caller.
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

namespace {

void PostWhenViewerShown(std::function<void(TfrmQVRVorizevUzuvid *)> act,
                         std::shared_ptr<bool> cancelled)
{
    QTimer::singleShot(0, [act, cancelled] {
        if (*cancelled) return;
        TfrmQVRVorizevUzuvid *v = OpenViewerWindow();
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool filling = std::any_of(windows.cbegin(), windows.cend(), [](QWidget *w) {
            return dynamic_cast<TfrmQVRVorizevUzuvidProgress *>(w) != nullptr;
        });
        // A progress form, or a viewer that is not yet modal, means that Execute is still
        // preparing, so the check is posted again.
        if (!v || filling || !v->Modal())
            PostWhenViewerShown(act, cancelled);
        else
            act(v);
    });
}

} // namespace

std::shared_ptr<bool> WhenViewerShown(std::function<void(TfrmQVRVorizevUzuvid *)> act)
{
    auto cancelled = std::make_shared<bool>(false);
    PostWhenViewerShown(std::move(act), cancelled);
    return cancelled;
}

void ExecuteAndThen(std::function<void(TfrmQVRVorizevUzuvid *)> act)
{
    // The action is posted first because Execute does not return until the viewer closes, so the
    // action has to close it.
    const std::shared_ptr<bool> cancelled = WhenViewerShown(std::move(act));
    // Sets the flag when Execute returns or throws, so a check still waiting in the event queue
    // does not act on a later test's viewer.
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
    return "Unknown";
}

MessageBoxRecorder::MessageBoxRecorder()
{
    Application->SetMessageBoxHook([this](const TMessageBoxRequest &request) {
        Texts.append(request.Text);
        return 0;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    Application->SetMessageBoxHook({});
}

void ProductTest::SetUp()
{
    Host = FakeHost::Install(SamplePackages());
    Messages = std::make_unique<MessageBoxRecorder>();
}

void ProductTest::TearDown()
{
    // The viewer goes first, because closing it can still reach the host and the message hook.
    CloseViewer();
    Messages.reset();
    Host.reset();
    FakeHost::Uninstall();
}

TfrmQVRVorizevUzuvid *ProductTest::OpenViewer()
{
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
    Viewer->IteratePackages();
    return Viewer.get();
}

void ProductTest::CloseViewer()
{
    Viewer.reset();
}
