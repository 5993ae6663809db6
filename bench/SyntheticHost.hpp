#pragma once

// A large IDE for the benchmarks: answers the package services for P generated packages of the
// shape a big installation has (about 15 components, the ten property values, about 60
// contained units, 5 required packages, 3 implicit units and 5 packages that require it).
// Texts are deterministic and built once, before any measurement: every answer is an
// implicitly shared copy of package data the host already holds, as a real IDE answers from its
// loaded packages, so the measured work is the caller's. No call is logged or checked.

#include <host/ToolsAPI.hpp>

#include <QString>
#include <QStringList>

#include <vector>

class TSyntheticHost final : public TInterfacedObject,
                             public IBorlandIDEServices,
                             public IOTAPackageServices {
public:
    static InterfacePtr<TSyntheticHost> Create(int iPackages);

    // Makes this host the running IDE's services (BorlandIDEServices); Uninstall clears them.
    void Install();
    static void Uninstall();

    HRESULT QueryInterface(const TGUID &iid, void **object) override;
    ULONG AddRef() override { return DoAddRef(); }
    ULONG Release() override { return DoRelease(); }

    int GetPackageCount() override { return int(FPackages.size()); }
    QString GetPackageName(int index) override;
    int GetComponentCount(int packageIndex) override;
    QString GetComponentName(int packageIndex, int componentIndex) override;
    InterfacePtr<IOTAPackageInfo> GetPackage(int index) override;

    // With fresh answers, every text and list handed out is a copy of its own, as from a host
    // that builds its answers per call: a tree that keeps the texts it is given then pays for
    // them in memory, so heap growth compares the trees with their texts.
    void SetFreshAnswers(bool fresh) noexcept { FFresh = fresh; }
    QString Answer(const QString &text) const;
    QStringList Answer(const QStringList &list) const;
    class TFreshAnswers {
    public:
        explicit TFreshAnswers(TSyntheticHost &host) : FHost(host) { host.SetFreshAnswers(true); }
        ~TFreshAnswers() { FHost.SetFreshAnswers(false); }
        TFreshAnswers(const TFreshAnswers &) = delete;
        TFreshAnswers &operator=(const TFreshAnswers &) = delete;

    private:
        TSyntheticHost &FHost;
    };

    // Nodes the viewer's tree gets from these packages.
    int TreeNodeCount() const noexcept { return FTreeNodes; }

    struct TPackage {
        QString Name, FileName, Description, SymbolFileName;
        bool RuntimeOnly, DesigntimeOnly, IDEPackage, Loaded;
        TOTAPackageProducer Producer;
        TOTAPackageConsumer Consumer;
        QStringList Components, Contains, Requires, Implicit, RequiredBy;
        // The package's IOTAPackageInfo, made once: GetPackage hands out references to it.
        InterfacePtr<IOTAPackageInfo> Info;
    };

    const TPackage &Package(int index) const;
    void SetLoaded(int index, bool loaded);

private:
    TSyntheticHost() = default;
    ~TSyntheticHost() override = default;

    void Generate(int iPackages);
    InterfacePtr<IOTAPackageInfo> MakePackageInfo(int index);

    std::vector<TPackage> FPackages;
    int FTreeNodes = 0;
    bool FFresh = false;
};
