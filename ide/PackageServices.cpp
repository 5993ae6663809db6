/*
 * Offers the package manager to callers as reference-counted interfaces. TPackageServices answers
 * counts and names itself; GetPackage hands out a TPackageInfo bound to one index, and
 * QueryInterface a TPackageStates for what that interface lacks. These objects keep no package
 * data but look it up in the manager when called, so the manager has to outlive them and a held
 * reference sees later changes.
 */
#include "PackageServices.hpp"

#include "PackageManager.hpp"

#include <rtl/SysUtils.hpp>

namespace {

// One package of the IDE; every answer is read live from the manager.
class TPackageInfo final : public TInterfacedImpl<IOTAPackageInfo> {
public:
    TPackageInfo(TPackageManager &manager, int index) : FManager(manager), FIndex(index) {}

    QString GetFileName() override { return Package().File.FileName; }
    QString GetName() override { return Package().Name(); }
    QString GetDescription() override { return Package().File.Info.Description; }
    QString GetSymbolFileName() override { return Package().File.SymbolFileName; }
    // A package flagged for both run time and design time, or for neither, gives false here and in
    // GetDesigntimeOnly, so one being false doesn't make the other true.
    bool GetRuntimeOnly() override
    {
        const auto &info = Package().File.Info;
        return info.RunTime && !info.DesignTime;
    }
    bool GetDesigntimeOnly() override
    {
        const auto &info = Package().File.Info;
        return info.DesignTime && !info.RunTime;
    }
    bool GetIDEPackage() override { return Package().IDEPackage(); }
    bool GetLoaded() override { return Package().Loaded; }
    void SetLoaded(bool value) override { FManager.SetLoaded(FIndex, value, TLoadReason::Viewer); }
    // The IDE's packages are C++ modules built for C++ code.
    TOTAPackageProducer GetProducer() override { return ppOTABCB; }
    TOTAPackageConsumer GetConsumer() override { return pcOTABCB; }
    void GetContainsList(TStrings *list) override { Fill(list, Package().File.Info.Contains); }
    void GetRequiresList(TStrings *list) override { Fill(list, Package().File.Info.Requires); }
    void GetImplicitList(TStrings *list) override { Fill(list, Package().File.Implicit); }
    void GetRequiredByList(TStrings *list) override { Fill(list, FManager.RequiredBy(FIndex)); }

private:
    // Private, so that code using the object can't delete it or make one on the stack; its life is
    // left to the reference counting.
    ~TPackageInfo() override = default;

    const TPackage &Package() const { return FManager.Package(FIndex); }

    // The list is the caller's and its former contents are dropped, so one list reused for several
    // packages doesn't gather all their names.
    void Fill(TStrings *list, const QStringList &names)
    {
        if (!list)
            throw EArgumentException(Format(
                QStringLiteral("No string list was given for the package %s"), {Package().Name()}));
        list->Clear();
        for (const QString &name : names)
            list->Add(name);
    }

    TPackageManager &FManager; // Not owned: outlives the IDE's service references.
    // A position, not a pointer: an answer is for the package that has this index in the manager
    // at the time of the call.
    int FIndex;
};

// What the package manager knows of a package's state beyond IOTAPackageInfo.
class TPackageStates final : public TInterfacedImpl<IHearthPackageStates> {
public:
    explicit TPackageStates(TPackageManager &manager) : FManager(manager) {}

    bool GetSwitchedOff(int index) override { return FManager.Package(index).SwitchedOff; }
    QString GetLoadError(int index) override
    {
        const TPackage &package = FManager.Package(index);
        // An information error is given for a loaded package too, a load error only while it isn't
        // loaded, so a package that has loaded since doesn't report an old failure.
        if (!package.InfoError.isEmpty()) return package.InfoError;
        return package.Loaded ? QString() : package.LoadError;
    }

private:
    ~TPackageStates() override = default;

    TPackageManager &FManager; // Not owned: outlives the IDE's service references.
};

} // namespace

InterfacePtr<TPackageServices> TPackageServices::Create(TPackageManager &manager)
{
    return InterfacePtr<TPackageServices>(new TPackageServices(manager));
}

HRESULT TPackageServices::QueryInterface(const TGUID &iid, void **object)
{
    if (iid == IHearthPackageStates::IID) {
        // A new object is made for each query. The cast to the interface has to come before the
        // store, because a void pointer can't be adjusted afterwards, and the reference added
        // belongs to the caller, who has to release it.
        auto *states = new TPackageStates(FManager);
        *object = static_cast<IHearthPackageStates *>(states);
        states->AddRef();
        return S_OK;
    }
    return TInterfacedImpl::QueryInterface(iid, object);
}

int TPackageServices::GetPackageCount()
{
    return FManager.Count();
}

QString TPackageServices::GetPackageName(int index)
{
    return FManager.Package(index).Name();
}

int TPackageServices::GetComponentCount(int packageIndex)
{
    return int(FManager.Package(packageIndex).Components.size());
}

QString TPackageServices::GetComponentName(int packageIndex, int componentIndex)
{
    const TPackage &package = FManager.Package(packageIndex);
    // With three components the valid indexes are 0 to 2; 3 already throws.
    if (componentIndex < 0 || componentIndex >= package.Components.size())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Component index %d is out of range: the package %s has %d "
                                  "components"),
                   {componentIndex, package.Name(), int(package.Components.size())}));
    return package.Components[componentIndex];
}

InterfacePtr<IOTAPackageInfo> TPackageServices::GetPackage(int index)
{
    FManager.Package(index); // an index out of range is an error now, not at first use
    return InterfacePtr<IOTAPackageInfo>(new TPackageInfo(FManager, index));
}
