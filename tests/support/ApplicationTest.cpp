#include "ApplicationTest.hpp"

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
