/*
 * Sets up and takes down the global application, its message box recorder and, for tree tests, a
 * window, in an order where nothing outlives what it depends on.
 */
#include "ApplicationTest.hpp"

#include <QTest>
#include <QVBoxLayout>

void ApplicationTest::SetUp()
{
    FApplication = TApplication::Create();
    FApplication->SetTitle(QStringLiteral("Test Application"));
    Messages = std::make_unique<TMessageBoxRecorder>(*FApplication);
}

// The recorder goes first: it answers for the application object.
void ApplicationTest::TearDown()
{
    Messages.reset();
    FApplication.reset();
}

void TreeWindowTest::TearDown()
{
    // The widgets go before the application they run under. Tree and Other dangle from here on.
    Window.reset();
    ApplicationTest::TearDown();
}

void TreeWindowTest::MakeWindow(int width, int height)
{
    // Calling it again replaces the window and deletes the previous Tree and Other with it.
    Window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(Window.get());
    Tree = new TTreeView(Window.get());
    Other = new QLineEdit(Window.get());
    layout->addWidget(Tree);
    layout->addWidget(Other);
    Window->resize(width, height);
}

::testing::AssertionResult TreeWindowTest::ShowWindow()
{
    Window->show();
    if (QTest::qWaitForWindowExposed(Window.get())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tree's window was not exposed";
}

void TreeWindowTest::UseAliasedFont()
{
    // Works on a copy of the font, so family and size stay as they were.
    QFont f = Tree->font();
    f.setStyleStrategy(QFont::NoAntialias);
    Tree->setFont(f);
}
