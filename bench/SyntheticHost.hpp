#pragma once

// A large IDE for the benchmarks: answers the package services for P generated packages of the
// shape a big installation has (about 15 components, the ten property values, about 60
// contained units, 5 required packages, 3 implicit units and 5 packages that require it).
// Texts are deterministic and every answer is a fresh string, as an IDE builds one for each
// caller, so a tree that keeps a text pays for it. No call is logged or checked.

#include <host/ToolsAPI.hpp>

#include <QString>

#include <cstdint>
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

    // Nodes the viewer's tree gets from these packages.
    int TreeNodeCount() const noexcept { return FTreeNodes; }

    struct TTextRef {
        std::uint32_t Offset;
        std::uint32_t Length;
    };
    struct TRange {
        std::uint32_t First; // into the host's list of text references
        std::uint32_t Count;
    };
    struct TPackage {
        TTextRef Name, FileName, Description, SymbolFileName;
        bool RuntimeOnly, DesigntimeOnly, IDEPackage, Loaded;
        TOTAPackageProducer Producer;
        TOTAPackageConsumer Consumer;
        TRange Components, Contains, Requires, Implicit, RequiredBy;
    };

    const TPackage &Package(int index) const;
    QString Text(TTextRef ref) const;
    QString ListText(TRange range, int index) const;
    void FillList(TRange range, TStrings *list) const;
    void SetLoaded(int index, bool loaded);

private:
    TSyntheticHost() = default;
    ~TSyntheticHost() override = default;

    TTextRef Store(const QString &text);
    TRange StoreList(const std::vector<TTextRef> &refs);
    void Generate(int iPackages);

    std::vector<char16_t> FPool;     // every text, packed
    std::vector<TTextRef> FListRefs; // the lists' entries, each list a range
    std::vector<TPackage> FPackages;
    int FTreeNodes = 0;
};
