// The viewer's commands the expert offers the IDE (IHearthViewerCommands): what a script asks
// for, done as the viewer's own controls do it.

#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidWizard.h>

#include <host/ViewerCommands.hpp>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Drives the viewer through the command interface that the expert implements, and checks each
// result against the viewer window and the fake host. SetUp creates the expert and asks it for the
// interface, so both pointers refer to one object. ExportTree works with no window open, while
// selecting and toggling need the viewer to be open and otherwise throw EInvalidOperation. The
// tests of an open viewer therefore run inside ExecuteAndThen, which hands them the window during
// its modal life.
class ViewerCommandsTest : public ProductTest {
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        Expert = InterfacePtr<IOTAWizard>(new TQVRVorizevUzuvidWizard);
        Commands = Supports<IHearthViewerCommands>(Expert);
        ASSERT_TRUE(Commands) << "the expert offers no viewer commands";
    }
    void TearDown() override
    {
        // Both references are given up before the base fixture is taken down, in the reverse order
        // of SetUp, so the expert does not outlive what ProductTest set up for it.
        Commands.reset();
        Expert.reset();
        ProductTest::TearDown();
    }

    // A file that cannot be opened reads as empty, so callers have to rule out emptiness before
    // they compare two files.
    static QByteArray Contents(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    InterfacePtr<IOTAWizard> Expert;
    InterfacePtr<IHearthViewerCommands> Commands;
};

TEST_F(ViewerCommandsTest, TheCommandsAreTheExpertItself)
{
    // One object, one count: the commands keep the expert alive, and ask back for it.
    const int references = Expert->AddRef() - 1;
    Expert->Release();
    // One reference is held by Expert and one by Commands. A separate command object with a count
    // of its own would leave this at 1.
    EXPECT_EQ(references, 2);
    EXPECT_EQ(Supports<IOTAWizard>(Commands).get(), Expert.get());
}

TEST_F(ViewerCommandsTest, ExportTreeWritesWhatTheViewersExportWritesWithoutShowingIt)
{
    QTemporaryDir dir;
    for (const QString &name : {u"tree.txt"_s, u"tree.json"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString fromCommand = dir.filePath(u"command-"_s + name);
        Commands->ExportTree(fromCommand);
        // The command must not leave a viewer window behind, or the OpenViewer that follows would
        // not be the only one.
        EXPECT_EQ(OpenViewerWindow(), nullptr);

        OpenViewer();
        const QString fromViewer = dir.filePath(u"viewer-"_s + name);
        Viewer->ExportTree(fromViewer);
        CloseViewer();
        // Without this check two exports that both failed to write would compare as equal.
        EXPECT_FALSE(Contents(fromViewer).isEmpty());
        EXPECT_EQ(Contents(fromCommand), Contents(fromViewer));
    }
    EXPECT_THROW(Commands->ExportTree(dir.filePath(u"missing/tree.txt"_s)), EFCreateError);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing/tree.txt"_s)));
}

TEST_F(ViewerCommandsTest, WithoutAnOpenViewerSelectingAndTogglingAreRefused)
{
    EXPECT_THROW(Commands->SelectPackage(u"rtl250"_s), EInvalidOperation);
    EXPECT_THROW(Commands->ToggleSelectedPackage(), EInvalidOperation);
    EXPECT_TRUE(Host->Packages[1].Loaded);
}

TEST_F(ViewerCommandsTest, InTheOpenViewerAPackageIsSelectedAndToggledAsItsButtonDoes)
{
    bool played = false;
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *viewer) {
        played = true;
        // The destructor closes the viewer on every way out of the lambda. A failed ASSERT returns
        // early, and without the close the modal loop would go on waiting for the window.
        const struct TClose {
            TfrmQVRVorizevUzuvid *Viewer;
            ~TClose() { Viewer->close(); }
        } close{viewer}; // also after a failed assertion
        EXPECT_THROW(Commands->ToggleSelectedPackage(), EInvalidOperation); // nothing selected
        EXPECT_FALSE(Commands->SelectPackage(u"noSuchPackage"_s));
        EXPECT_EQ(viewer->Packages()->Selected(), nullptr);
        // Selecting must also bring the button up to date: dbxDcl250 is not loaded, so it offers
        // Load. The two toggles below turn the state and the caption over and back again.
        ASSERT_TRUE(Commands->SelectPackage(u"dbxDcl250"_s));
        ASSERT_NE(viewer->Packages()->Selected(), nullptr);
        EXPECT_EQ(viewer->Packages()->Selected()->Text(), u"dbxDcl250");
        EXPECT_EQ(viewer->LoadButton()->Caption(), u"&Load"_s);

        Commands->ToggleSelectedPackage();
        EXPECT_TRUE(Host->Packages[2].Loaded);
        EXPECT_EQ(viewer->LoadButton()->Caption(), u"&Unload"_s);
        Commands->ToggleSelectedPackage();
        EXPECT_FALSE(Host->Packages[2].Loaded);
        EXPECT_EQ(viewer->LoadButton()->Caption(), u"&Load"_s);

        // A failure of the IDE's reaches the caller, and nothing changed.
        Host->FailOperation(u"SetLoaded"_s);
        EXPECT_ANY_THROW(Commands->ToggleSelectedPackage());
        EXPECT_FALSE(Host->Packages[2].Loaded);
    });
    // Shows that the lambda ran at all. Its expectations would otherwise be skipped without a
    // failure.
    EXPECT_TRUE(played);
    EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
    // Closed, the viewer takes no command.
    EXPECT_THROW(Commands->SelectPackage(u"rtl250"_s), EInvalidOperation);
}

} // namespace
