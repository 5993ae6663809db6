#pragma once

// The IDE's tests in-process: hostide's logic started on a package folder of copies of real
// modules (the test fills Folder before Start), its message boxes answered by Messages.

#include "MessageBoxRecorder.hpp"
#include "PackageFolder.hpp"

#include <HostIDE.hpp>
#include <PackageManager.hpp>
#include <PackagesWindow.hpp>

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>

class IdeTest : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    // Starts the IDE on folders, by default on Folder alone, without the splash screen.
    void Start(QStringList folders = {});
    // The recorder goes first: it answers for the IDE's application object.
    void Stop();

    // Copies "<name>.bpl" of the build or the fixtures into Folder, for each name.
    void CopyIntoFolder(std::initializer_list<const char16_t *> names);
    QString PathOf(const QString &name) const
    {
        return Folder.FilePath(name + QStringLiteral(".bpl"));
    }
    // The package's index in the IDE's package list; a failure when it has none.
    int Index(const QString &name);
    TPackageManager &Packages() { return Ide->Packages(); }
    const TPackage &Package(const QString &name) { return Packages().Package(Index(name)); }
    // The reasons of the problems reported for the package.
    QStringList ProblemsOf(const QString &name);
    // Chooses Component > Install Packages... and runs act inside the window.
    void InPackagesWindow(const std::function<void(TPackagesWindow &)> &act);

    TPackageFolder Folder;
    std::unique_ptr<THostIDE> Ide;
    std::unique_ptr<TMessageBoxRecorder> Messages;
};
