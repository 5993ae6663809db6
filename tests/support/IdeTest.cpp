/*
 * Runs the IDE inside the test process and works its Packages window from within the modal loop.
 * Start has to come before whatever uses Ide; Stop may run twice, since resetting an empty pointer
 * does nothing.
 */
#include "IdeTest.hpp"

#include "ModalPlayer.hpp"

#include <MainWindow.hpp>
#include <PackageManager.hpp>

#include <QAction>

void IdeTest::Start(QStringList folders)
{
    if (folders.isEmpty()) folders.append(Folder.Path());
    Ide = std::make_unique<THostIDE>(THostIDEOptions{folders, false});
    Ide->Start();
    // Hooked in after the IDE has started, so Requests() holds nothing from the start itself.
    Messages = std::make_unique<TMessageBoxRecorder>(*Application);
}

void IdeTest::Stop()
{
    Messages.reset();
    Ide.reset();
}

void IdeTest::CopyIntoFolder(std::initializer_list<const char16_t *> names)
{
    for (const char16_t *name : names)
        Folder.Copy(QString::fromUtf16(name));
}

int IdeTest::Index(const QString &name)
{
    const int index = Ide->Packages().IndexOf(name);
    EXPECT_GE(index, 0) << name.toStdString();
    return index;
}

void IdeTest::InPackagesWindow(const std::function<void(TPackagesWindow &)> &act)
{
    bool shown = false;
    const auto cancel = WhenModalShown([&](QWidget *window) {
        auto *packages = qobject_cast<TPackagesWindow *>(window);
        // A failed ASSERT leaves only this lambda; shown then stays false and the check at the end
        // fails as well.
        ASSERT_NE(packages, nullptr) << window->metaObject()->className();
        shown = true;
        act(*packages);
    });
    // The flag set afterwards ends a wait still pending, which would otherwise act on a later
    // window through references to dead locals.
    Ide->MainWindow()->PackagesItem()->trigger();
    *cancel = true;
    EXPECT_TRUE(shown) << "the Packages window did not open";
}

QStringList IdeTest::ProblemsOf(const QString &name)
{
    QStringList reasons;
    for (const TPackageProblem &problem : Packages().Problems())
        if (problem.Package == name) reasons.append(problem.Reason);
    return reasons;
}
