#pragma once

// An in-process IDE for the product's tests and benchmarks: answers the package, About-box and
// splash-screen services from a table of packages, records every call, and can fail on the k-th
// call or on every call of one operation.

#include <host/ToolsAPI.hpp>

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

struct FakePackage {
    QString Name;
    QStringList Components; // registered while loaded
    QString FileName;
    QString Description;
    QString SymbolFileName;
    bool RuntimeOnly = false;
    bool DesigntimeOnly = false;
    bool IDEPackage = false;
    bool Loaded = true;
    int Producer = ppOTABCB;
    int Consumer = pcOTABCB;
    QStringList Contains;
    QStringList Requires;
    QStringList Implicit;
    QStringList RequiredBy;
    // Told through the IDE's own IHearthPackageStates, when the fake offers it.
    bool SwitchedOff = false;
    QString LoadError;
};

// What the fake's start-up profile answers for one package (see IHearthStartupProfile).
struct FakeStartup {
    bool Measured = false;
    double PhaseMs[4] = {}; // check, loader, initialization, registration
    double InclusiveMs = 0;
    QString Reason;
    bool AtStart = true;
};

struct FakeAboutEntry {
    QString Title, Description, LicenseStatus, SkuName;
    HBITMAP Image = nullptr;
    bool IsUnRegistered = false;
    int Reserved = 0;
};

struct FakeSplashEntry {
    QString Caption, LicenseStatus, SkuName;
    HBITMAP Bitmap = nullptr;
    bool IsUnRegistered = false;
};

enum class FakeFailure { Exception, BadAlloc, Foreign };

// What the fake throws for a type that is neither ours nor the standard library's.
struct ForeignError {
    int Code;
};

class FakeHost final : public TInterfacedObject,
                       public IBorlandIDEServices,
                       public IOTAPackageServices,
                       public IOTAAboutBoxServices,
                       public IOTASplashScreenServices,
                       public IHearthPackageStates {
public:
    // Creates the host and installs it as BorlandIDEServices and SplashScreenServices.
    static InterfacePtr<FakeHost> Install(std::vector<FakePackage> packages);
    // Installs this host again, in place of whichever is installed.
    void Reinstall();
    // Clears both globals.
    static void Uninstall();

    HRESULT QueryInterface(const TGUID &iid, void **object) override;
    ULONG AddRef() override { return DoAddRef(); }
    ULONG Release() override { return DoRelease(); }

    int GetPackageCount() override;
    QString GetPackageName(int index) override;
    int GetComponentCount(int packageIndex) override;
    QString GetComponentName(int packageIndex, int componentIndex) override;
    InterfacePtr<IOTAPackageInfo> GetPackage(int index) override;

    int AddPluginInfo(const QString &title, const QString &description, HBITMAP image,
                      bool isUnRegistered, const QString &licenseStatus, const QString &skuName,
                      int reserved) override;
    void RemovePluginInfo(int index) override;

    void AddPluginBitmap(const QString &caption, HBITMAP bitmap, bool isUnRegistered,
                         const QString &licenseStatus, const QString &skuName) override;

    bool GetSwitchedOff(int index) override;
    QString GetLoadError(int index) override;
    // Whether it answers IHearthPackageStates, as hostide does; an IDE of the design does not.
    bool OffersPackageStates = false;

    // Every call counts; the call numbered FailAt (1-based) throws instead of answering.
    void FailAtCall(int k, FakeFailure kind = FakeFailure::Exception)
    {
        FFailAt = k;
        FFailure = kind;
    }
    // Fails every call of the given operation name (e.g. "SetLoaded") from now on.
    void FailOperation(const QString &name) { FFailingOperation = name; }
    int CallCount() const { return FCalls; }
    const QStringList &Calls() const { return FLog; }
    void ClearCalls() { FLog.clear(); }
    // Without recording, calls still count but none is kept in Calls (a benchmark's host
    // answers millions).
    void SetRecording(bool recording) { FRecording = recording; }

    // With fresh answers every text and list handed out is a copy of its own, as from an IDE
    // that builds its answers per call; otherwise a shared copy of the table's, as from one
    // that answers from the packages it holds.
    void SetFreshAnswers(bool fresh) { FFresh = fresh; }
    QString Answer(const QString &text) const;
    QStringList Answer(const QStringList &list) const;

    std::vector<FakePackage> Packages;
    std::vector<FakeAboutEntry> AboutEntries; // index = entry index; a removed one stays here
    std::vector<bool> AboutEntryLive;         // false for an entry removed since
    std::vector<FakeSplashEntry> SplashEntries;
    // With a value the fake answers IHearthStartupProfile, from these (by package index; a
    // package past the end is not measured); without, it does not, as an IDE without one.
    std::optional<std::vector<FakeStartup>> Startup;
    double ReadyMs = 0;

    // Called at every call, before it is answered (lets a test look at the product mid-way).
    std::function<void(const QString &operation)> OnCall;

    // Checked at every call the fake receives through a package-info object too.
    void Call(QStringView operation);

private:
    FakeHost() = default;
    ~FakeHost() override = default;
    FakePackage &PackageAt(int index);

    int FCalls = 0;
    int FFailAt = 0;
    FakeFailure FFailure = FakeFailure::Exception;
    QString FFailingOperation;
    QStringList FLog;
    bool FRecording = true;
    bool FFresh = false;
};

// A few packages with every kind of node: components, an empty list, an empty description.
std::vector<FakePackage> SamplePackages();
