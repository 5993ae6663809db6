#pragma once

// The IDE's open tools interfaces that experts and packages call.

#include "DesignIdeExport.hpp"

#include <rtl/Classes.hpp>
#include <rtl/System.hpp>
#include <rtl/Windows.hpp>

#include <QString>
#include <QStringList>

enum TOTAPackageProducer : int { ppOTAUnknown = 0, ppOTADelphi = 1, ppOTABCB = 2 };
enum TOTAPackageConsumer : int { pcOTAUnknown = 0, pcOTADelphi = 1, pcOTABCB = 2, pcOTABoth = 3 };

enum class TWizardStateFlag : unsigned { wsEnabled = 1u << 0, wsChecked = 1u << 1 };
using enum TWizardStateFlag;

// A set of TWizardStateFlag.
class TWizardState {
public:
    constexpr TWizardState() = default;
    constexpr TWizardState(std::initializer_list<TWizardStateFlag> flags)
    {
        for (auto f : flags)
            FBits |= unsigned(f);
    }
    constexpr bool Contains(TWizardStateFlag f) const { return FBits & unsigned(f); }
    constexpr unsigned Bits() const { return FBits; }
    friend constexpr bool operator==(TWizardState, TWizardState) = default;

private:
    unsigned FBits = 0;
};

struct IBorlandIDEServices : IInterface {
    RTL_INTERFACE(IBorlandIDEServices, IInterface, "{7FD1CE92-E053-11D1-AB0B-00C04FB16FB3}")
};

struct IOTANotifier : IInterface {
    RTL_INTERFACE(IOTANotifier, IInterface, "{F17A7BCF-E07D-11D1-AB0B-00C04FB16FB3}")
    virtual void AfterSave() = 0;
    virtual void BeforeSave() = 0;
    virtual void Destroyed() = 0;
    virtual void Modified() = 0;

protected:
    ~IOTANotifier() = default;
};

struct IOTAWizard : IOTANotifier {
    RTL_INTERFACE(IOTAWizard, IOTANotifier, "{B75C0CE0-EEA6-11D1-9504-00608CCBF153}")
    virtual QString GetIDString() = 0;
    virtual QString GetName() = 0;
    virtual TWizardState GetState() = 0;
    virtual void Execute() = 0;

protected:
    ~IOTAWizard() = default;
};

struct IOTAMenuWizard : IOTAWizard {
    RTL_INTERFACE(IOTAMenuWizard, IOTAWizard, "{B75C0CE2-EEA6-11D1-9504-00608CCBF153}")
    virtual QString GetMenuText() = 0;

protected:
    ~IOTAMenuWizard() = default;
};

struct IOTAPackageInfo : IInterface {
    RTL_INTERFACE(IOTAPackageInfo, IInterface, "{3B3B9A6C-7E2D-4C4B-9A3F-51C0D6B4E2A1}")
    virtual QString GetFileName() = 0;
    virtual QString GetName() = 0;
    virtual QString GetDescription() = 0;
    virtual QString GetSymbolFileName() = 0;
    virtual bool GetRuntimeOnly() = 0;
    virtual bool GetDesigntimeOnly() = 0;
    virtual bool GetIDEPackage() = 0;
    virtual bool GetLoaded() = 0;
    // Loads or unloads the package; afterwards GetLoaded and the component count follow.
    virtual void SetLoaded(bool value) = 0;
    virtual TOTAPackageProducer GetProducer() = 0;
    virtual TOTAPackageConsumer GetConsumer() = 0;
    // Each leaves exactly the requested names in list, replacing what it held.
    virtual void GetContainsList(TStrings *list) = 0;
    virtual void GetRequiresList(TStrings *list) = 0;
    virtual void GetImplicitList(TStrings *list) = 0;
    virtual void GetRequiredByList(TStrings *list) = 0;

protected:
    ~IOTAPackageInfo() = default;
};

struct IOTAPackageServices : IInterface {
    RTL_INTERFACE(IOTAPackageServices, IInterface, "{1E8AB2DA-CC56-4FA5-851A-9CDC957D1D65}")
    virtual int GetPackageCount() = 0;
    virtual QString GetPackageName(int index) = 0;
    // 0 or less: the package registers no components.
    virtual int GetComponentCount(int packageIndex) = 0;
    virtual QString GetComponentName(int packageIndex, int componentIndex) = 0;
    virtual InterfacePtr<IOTAPackageInfo> GetPackage(int index) = 0;

protected:
    ~IOTAPackageServices() = default;
};

struct IOTAAboutBoxServices : IInterface {
    RTL_INTERFACE(IOTAAboutBoxServices, IInterface, "{62A2F7FD-16F1-45B9-9417-A2D293D07A22}")
    // Returns the new entry's index.
    virtual int AddPluginInfo(const QString &title, const QString &description, HBITMAP image,
                              bool isUnRegistered, const QString &licenseStatus,
                              const QString &skuName, int reserved) = 0;
    virtual void RemovePluginInfo(int index) = 0;

protected:
    ~IOTAAboutBoxServices() = default;
};

struct IOTASplashScreenServices : IInterface {
    RTL_INTERFACE(IOTASplashScreenServices, IInterface, "{1A3CDFB0-EBF6-449D-88D4-3D2991F8974F}")
    virtual void AddPluginBitmap(const QString &caption, HBITMAP bitmap, bool isUnRegistered,
                                 const QString &licenseStatus, const QString &skuName) = 0;

protected:
    ~IOTASplashScreenServices() = default;
};

// The IDE's own, beside the open tools interfaces: what the package services do not tell of a
// package's state. An IDE that has it answers Supports<IHearthPackageStates>(BorlandIDEServices);
// with another an expert knows only what IOTAPackageInfo tells. Indices are the package
// services' own.
struct IHearthPackageStates : IInterface {
    RTL_INTERFACE(IHearthPackageStates, IInterface, "{5C0E8F4A-2B7D-4E19-A6C3-8D1F0B9E7A52}")
    // True when the package is switched off in the IDE's installed list: the IDE does not load
    // it when it starts.
    virtual bool GetSwitchedOff(int index) = 0;
    // Why the package could not be read or loaded when the IDE last tried; empty when it is
    // loaded or nothing failed.
    virtual QString GetLoadError(int index) = 0;

protected:
    ~IHearthPackageStates() = default;
};

// The phases of a package's start, in the order they run.
enum THearthStartupPhase : int {
    spCheck = 0,          // waiting for the check of its file
    spLoader = 1,         // the system loader: mapping, relocation, static constructors
    spInitialization = 2, // its units' initializations
    spRegistration = 3    // its units' registrations
};

// What each package's start cost, as the IDE measured it (Hearth's own; an IDE may not offer
// it). Packages are indexed as the package services index them; an index outside the package
// services' range raises EArgumentOutOfRangeException.
struct IHearthStartupProfile : IInterface {
    RTL_INTERFACE(IHearthStartupProfile, IInterface, "{BBB9F13C-C4B9-4CD1-A106-C292D077C01F}")
    // Whether the package's start was measured: it is loaded and the IDE loaded it.
    virtual bool GetMeasured(int packageIndex) = 0;
    // In milliseconds; 0 for a package that was not measured.
    virtual double GetPhaseMs(int packageIndex, THearthStartupPhase phase) = 0;
    // Its own time: the sum of its phases.
    virtual double GetExclusiveMs(int packageIndex) = 0;
    // With the packages loaded first because it required them.
    virtual double GetInclusiveMs(int packageIndex) = 0;
    // Why it was loaded, e.g. "installed design package" or "required by <package>"; empty
    // for a package that was not measured.
    virtual QString GetLoadReason(int packageIndex) = 0;
    // Whether it was loaded while the IDE started (rather than later).
    virtual bool GetLoadedAtStart(int packageIndex) = 0;
    // From the start of the IDE's process until it was ready, in milliseconds.
    virtual double GetReadyMs() = 0;

protected:
    ~IHearthStartupProfile() = default;
};

// Set by the IDE while it runs; present whenever a package of the IDE is loaded.
DESIGNIDE_EXPORT extern InterfacePtr<IBorlandIDEServices> BorlandIDEServices;
DESIGNIDE_EXPORT extern InterfacePtr<IInterface> SplashScreenServices;

// Hands an expert to the IDE, which keeps the reference until it unloads the package.
DESIGNIDE_EXPORT void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard);

// Registers component classes (by name) on a palette page during a package's registration.
DESIGNIDE_EXPORT void RegisterComponents(const QString &page, const QStringList &componentNames);
