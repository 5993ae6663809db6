#pragma once

// One package as the IDE knows it: its file, whether it is loaded, what it registered; and a
// problem met while scanning or starting up. The package manager owns the packages.

#include "LoadedModule.hpp"
#include "PackageCheck.hpp"
#include "PackageFile.hpp"
#include "StartupProfile.hpp"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A unit whose start-up ran, and how it is finalised (nullptr: it has no finalization).
struct TStartedUnit {
    QString Unit;
    TBplEntryPoint Finalization = nullptr;
};

struct TPackage {
    TPackageFile File;
    bool OwnPackage = false; // one of the IDE's own: always loaded, never unloadable
    QString InfoError;       // why the file could not be read as a package; empty when it could
    bool Loaded = false;
    bool SwitchedOff = false;   // not loaded when the IDE starts
    QString LoadError;          // why the last attempt to load it failed; empty once loaded
    QStringList Components;     // registered while loaded
    QStringList ComponentPages; // the palette page of each of Components, in the same order

    bool IDEPackage() const { return OwnPackage || File.Info.IDEPackage; }
    // A design package of a package folder: one the installed list switches on and off.
    bool Switchable() const { return !OwnPackage && InfoError.isEmpty() && File.Info.DesignTime; }
    const QString &Name() const { return File.Name; }

private:
    friend class TPackageManager;
    friend class TPackageChecks;
    friend class TPackageScan;
    friend class TModulesAhead;
    std::unique_ptr<TLoadedModule> Module;
    // The phases of the start under way: the check and the loader may run ahead of the rest.
    std::array<TPhaseTime, StartPhaseCount> StartTimes{};
    std::vector<TStartedUnit> StartedUnits; // in start-up order; finalised in reverse
    TFileIdentity Identity;   // of the file as it was read
    // Why the file failed its check in a child process, for that version of the file.
    QString CheckFailure;
    std::optional<TFileIdentity> CheckFailed;
};

// One failure found while scanning or starting up, with its reason.
struct TPackageProblem {
    QString Package; // empty for a problem of a folder
    QString FileName;
    QString Reason;

    QString Text() const;
};

// The package of a name, as the package manager's index finds it; nullptr for a name the IDE
// does not know.
using TFindPackage = std::function<const TPackage *(const QString &name)>;
