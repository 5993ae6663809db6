/*
 * Plays the IDE for tests: it answers the package, About-box, splash-screen and start-up
 * interfaces from tables a test can fill and read back. Install makes a host and sets the two
 * global service pointers, from which code under test reaches the other interfaces through
 * QueryInterface. Service methods go through Call first, which counts the operation and can be
 * told to throw, and only then check an index or touch a table, so an injected failure by itself
 * leaves the tables unchanged. Package info and start-up profile objects keep no table data but
 * read the host's at each call.
 */
#include "FakeHost.hpp"

#include <rtl/SysUtils.hpp>

#include <new>

namespace {

// Keeps an index, not a pointer to the package, so it stays usable when Packages reallocates and
// sees later changes to the entry; the index must still be in range, or at() throws.
class FakePackageInfo final : public TInterfacedImpl<IOTAPackageInfo> {
public:
    FakePackageInfo(FakeHost *host, int index) : FHost(host), FIndex(index) {}

    QString GetFileName() override { return FHost->Answer(Get(u"GetFileName").FileName); }
    QString GetName() override { return FHost->Answer(Get(u"GetName").Name); }
    QString GetDescription() override { return FHost->Answer(Get(u"GetDescription").Description); }
    QString GetSymbolFileName() override
    {
        return FHost->Answer(Get(u"GetSymbolFileName").SymbolFileName);
    }
    bool GetRuntimeOnly() override { return Get(u"GetRuntimeOnly").RuntimeOnly; }
    bool GetDesigntimeOnly() override { return Get(u"GetDesigntimeOnly").DesigntimeOnly; }
    bool GetIDEPackage() override { return Get(u"GetIDEPackage").IDEPackage; }
    bool GetLoaded() override { return Get(u"GetLoaded").Loaded; }
    void SetLoaded(bool value) override { Get(u"SetLoaded").Loaded = value; }
    TOTAPackageProducer GetProducer() override
    {
        return TOTAPackageProducer(Get(u"GetProducer").Producer);
    }
    TOTAPackageConsumer GetConsumer() override
    {
        return TOTAPackageConsumer(Get(u"GetConsumer").Consumer);
    }
    void GetContainsList(TStrings *list) override
    {
        list->Assign(FHost->Answer(Get(u"GetContainsList").Contains));
    }
    void GetRequiresList(TStrings *list) override
    {
        list->Assign(FHost->Answer(Get(u"GetRequiresList").Requires));
    }
    void GetImplicitList(TStrings *list) override
    {
        list->Assign(FHost->Answer(Get(u"GetImplicitList").Implicit));
    }
    void GetRequiredByList(TStrings *list) override
    {
        list->Assign(FHost->Answer(Get(u"GetRequiredByList").RequiredBy));
    }

private:
    FakePackage &Get(QStringView operation)
    {
        // Call has to come before the lookup, so that an injected failure in SetLoaded leaves
        // Loaded unchanged.
        FHost->Call(operation);
        return FHost->Packages.at(std::size_t(FIndex));
    }

    InterfacePtr<FakeHost> FHost;
    int FIndex;
};

// The start-up profile, over the host's table; one per query, so the host holds none.
class FakeStartupProfile final : public TInterfacedImpl<IHearthStartupProfile> {
public:
    explicit FakeStartupProfile(FakeHost *host) : FHost(host) {}

    bool GetMeasured(int index) override { return Get(u"GetMeasured", index).Measured; }
    double GetPhaseMs(int index, THearthStartupPhase phase) override
    {
        const FakeStartup &start = Get(u"GetPhaseMs", index);
        // The phase is used as an array index next, so a value outside the known phases has to
        // stop here.
        if (phase < spCheck || phase > spRegistration)
            throw EArgumentOutOfRangeException(QStringLiteral("No such start-up phase"));
        return start.PhaseMs[phase];
    }
    double GetExclusiveMs(int index) override
    {
        const FakeStartup &start = Get(u"GetExclusiveMs", index);
        return start.PhaseMs[0] + start.PhaseMs[1] + start.PhaseMs[2] + start.PhaseMs[3];
    }
    double GetInclusiveMs(int index) override { return Get(u"GetInclusiveMs", index).InclusiveMs; }
    QString GetLoadReason(int index) override
    {
        return FHost->Answer(Get(u"GetLoadReason", index).Reason);
    }
    bool GetLoadedAtStart(int index) override { return Get(u"GetLoadedAtStart", index).AtStart; }
    double GetReadyMs() override
    {
        FHost->Call(u"GetReadyMs");
        return FHost->ReadyMs;
    }

private:
    ~FakeStartupProfile() override = default;

    const FakeStartup &Get(QStringView operation, int index)
    {
        FHost->Call(operation);
        // Static, because a reference to it is returned. It serves packages beyond the end of a
        // shorter table: with three packages and one start-up row, index 2 gets these defaults and
        // index 3 throws.
        static const FakeStartup none;
        if (index < 0 || std::size_t(index) >= FHost->Packages.size())
            throw EArgumentOutOfRangeException(
                QStringLiteral("Package index %1 out of range").arg(QString::number(index)));
        const auto &table = *FHost->Startup;
        return std::size_t(index) < table.size() ? table[std::size_t(index)] : none;
    }

    InterfacePtr<FakeHost> FHost;
};

} // namespace

InterfacePtr<FakeHost> FakeHost::Install(std::vector<FakePackage> packages)
{
    InterfacePtr<FakeHost> host(new FakeHost);
    host->Packages = std::move(packages);
    host->Reinstall();
    return host;
}

void FakeHost::Reinstall()
{
    BorlandIDEServices = InterfacePtr<IBorlandIDEServices>(this);
    // The cast settles which base the pointer goes through, as the host reaches IInterface by
    // several of them.
    SplashScreenServices = InterfacePtr<IInterface>(static_cast<IOTASplashScreenServices *>(this));
}

void FakeHost::Uninstall()
{
    BorlandIDEServices.reset();
    SplashScreenServices.reset();
}

HRESULT FakeHost::QueryInterface(const TGUID &iid, void **object)
{
    // The interfaces are different bases of the host, so each branch casts to the one asked for;
    // the untyped pointer would otherwise lead to the wrong part of the object. The two Hearth
    // interfaces are refused while OffersPackageStates is false or Startup is not set, which lets
    // a test play a host without them.
    if (iid == IInterface::IID || iid == IBorlandIDEServices::IID)
        *object = static_cast<IBorlandIDEServices *>(this);
    else if (iid == IOTAPackageServices::IID)
        *object = static_cast<IOTAPackageServices *>(this);
    else if (iid == IOTAAboutBoxServices::IID)
        *object = static_cast<IOTAAboutBoxServices *>(this);
    else if (iid == IOTASplashScreenServices::IID)
        *object = static_cast<IOTASplashScreenServices *>(this);
    else if (iid == IHearthPackageStates::IID && OffersPackageStates)
        *object = static_cast<IHearthPackageStates *>(this);
    else if (iid == IHearthStartupProfile::IID && Startup) {
        auto *profile = new FakeStartupProfile(this);
        // The caller's reference is to the profile and is taken by its own QueryInterface, so this
        // returns before the host's DoAddRef below.
        return profile->QueryInterface(iid, object);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    DoAddRef();
    return S_OK;
}

void FakeHost::Call(QStringView operation)
{
    ++FCalls;
    if (FRecording) FLog.append(operation.toString());
    if (OnCall) OnCall(operation.toString());
    // FCalls was raised above, so FFailAt counts from 1: with 3, the third call matches and the
    // fourth does not. FFailingOperation instead matches by name, on every such call. The count,
    // log and OnCall come first, so a failing call is recorded like the others.
    const bool fail = FCalls == FFailAt || operation == FFailingOperation;
    if (!fail) return;
    switch (FFailure) {
    case FakeFailure::BadAlloc: throw std::bad_alloc();
    case FakeFailure::Foreign: throw ForeignError{FCalls};
    case FakeFailure::Exception: break;
    }
    throw EInvalidOperation(
        QStringLiteral("Host failure at call %1 (%2)").arg(QString::number(FCalls), operation));
}

QString FakeHost::Answer(const QString &text) const
{
    // Copying a QString shares its characters; building one from pointer and length allocates new
    // ones, so with FFresh the caller's text shares no memory with the table.
    return FFresh ? QString(text.constData(), text.size()) : text;
}

QStringList FakeHost::Answer(const QStringList &list) const
{
    // A copied list would also share its strings, so a fresh answer is rebuilt string by string.
    if (!FFresh) return list;
    QStringList copy;
    copy.reserve(list.size());
    for (const QString &text : list)
        copy.append(Answer(text));
    return copy;
}

FakePackage &FakeHost::PackageAt(int index)
{
    if (index < 0 || std::size_t(index) >= Packages.size())
        throw EArgumentOutOfRangeException(
            QStringLiteral("Package index %1 out of range").arg(QString::number(index)));
    return Packages[std::size_t(index)];
}

int FakeHost::GetPackageCount()
{
    Call(u"GetPackageCount");
    return int(Packages.size());
}

QString FakeHost::GetPackageName(int index)
{
    Call(u"GetPackageName");
    return Answer(PackageAt(index).Name);
}

int FakeHost::GetComponentCount(int packageIndex)
{
    Call(u"GetComponentCount");
    const FakePackage &p = PackageAt(packageIndex);
    // An unloaded package counts no components, whatever its list holds, though GetComponentName
    // still answers from that list: dbxDcl250 in SamplePackages gives 0 here and TSQLConnection at
    // index 0.
    return p.Loaded ? int(p.Components.size()) : 0;
}

QString FakeHost::GetComponentName(int packageIndex, int componentIndex)
{
    Call(u"GetComponentName");
    const QStringList &components = PackageAt(packageIndex).Components;
    if (componentIndex < 0 || componentIndex >= components.size())
        throw EArgumentOutOfRangeException(
            QStringLiteral("Component index %1 out of range (package %2 has %3 components)")
                .arg(QString::number(componentIndex), QString::number(packageIndex),
                     QString::number(components.size())));
    return Answer(components[componentIndex]);
}

InterfacePtr<IOTAPackageInfo> FakeHost::GetPackage(int index)
{
    Call(u"GetPackage");
    // Called for its range check alone, so a bad index throws here and not at the first use of the
    // info object.
    PackageAt(index);
    return InterfacePtr<IOTAPackageInfo>(new FakePackageInfo(this, index));
}

int FakeHost::AddPluginInfo(const QString &title, const QString &description, HBITMAP image,
                            bool isUnRegistered, const QString &licenseStatus,
                            const QString &skuName, int reserved)
{
    Call(u"AddPluginInfo");
    AboutEntries.push_back(
        {title, description, licenseStatus, skuName, image, isUnRegistered, reserved});
    // Runs parallel to AboutEntries. Entries are marked dead instead of erased, so indexes handed
    // out stay valid: after adding entry 0 and removing it, the next one is 1.
    AboutEntryLive.push_back(true);
    return int(AboutEntries.size()) - 1;
}

void FakeHost::RemovePluginInfo(int index)
{
    Call(u"RemovePluginInfo");
    // A dead entry is refused like an unknown one, so removing the same index twice throws.
    if (index < 0 || std::size_t(index) >= AboutEntryLive.size() || !AboutEntryLive[index])
        throw EArgumentOutOfRangeException(
            QStringLiteral("No About-box entry %1").arg(QString::number(index)));
    AboutEntryLive[std::size_t(index)] = false;
}

void FakeHost::AddPluginBitmap(const QString &caption, HBITMAP bitmap, bool isUnRegistered,
                               const QString &licenseStatus, const QString &skuName)
{
    Call(u"AddPluginBitmap");
    SplashEntries.push_back({caption, licenseStatus, skuName, bitmap, isUnRegistered});
}

bool FakeHost::GetSwitchedOff(int index)
{
    Call(QStringLiteral("GetSwitchedOff"));
    return PackageAt(index).SwitchedOff;
}

QString FakeHost::GetLoadError(int index)
{
    Call(QStringLiteral("GetLoadError"));
    return PackageAt(index).LoadError;
}

std::vector<FakePackage> SamplePackages()
{
    std::vector<FakePackage> p(3);
    p[0].Name = QStringLiteral("zlibDcl250");
    p[0].FileName = QStringLiteral("/opt/ide/bin/zlibDcl250.bpl");
    p[0].Description = QStringLiteral("Compression components");
    p[0].SymbolFileName = QStringLiteral("/opt/ide/lib/zlibDcl250.bpi");
    p[0].DesigntimeOnly = true;
    p[0].Components = {QStringLiteral("TZDecompressor"), QStringLiteral("TZCompressor")};
    p[0].Contains = {QStringLiteral("zlibReg"), QStringLiteral("ZLib.Streams")};
    p[0].Requires = {QStringLiteral("rtl250"), QStringLiteral("vcl250")};
    p[0].Producer = ppOTADelphi;
    p[0].Consumer = pcOTABoth;

    p[1].Name = QStringLiteral("rtl250");
    p[1].FileName = QStringLiteral("/opt/ide/bin/rtl250.bpl");
    p[1].Description = QStringLiteral("Run-time library");
    p[1].RuntimeOnly = true;
    p[1].IDEPackage = true;
    p[1].Contains = {QStringLiteral("System"), QStringLiteral("SysUtils")};
    // Written by hand to mirror the Requires lists of the other two packages; the host derives
    // neither from the other, so change them together.
    p[1].RequiredBy = {QStringLiteral("zlibDcl250"), QStringLiteral("dbxDcl250")};
    p[1].Producer = ppOTAUnknown;
    p[1].Consumer = pcOTAUnknown;

    p[2].Name = QStringLiteral("dbxDcl250");
    p[2].FileName = QStringLiteral("/opt/ide/bin/dbxDcl250.bpl");
    p[2].Description = QString();
    p[2].DesigntimeOnly = true;
    p[2].Loaded = false;
    p[2].Components = {QStringLiteral("TSQLConnection")};
    p[2].Contains = {QStringLiteral("dbxReg")};
    p[2].Requires = {QStringLiteral("rtl250")};
    return p;
}
