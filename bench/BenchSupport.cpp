/*
 * Registers the benchmarks at their package counts and keeps the costly fixtures, namely fake
 * hosts, filled viewers and peer trees, in maps that last the whole run. Each fixture is built on
 * first request and found again later. The functions that open or share a tree first go through
 * InstallHost, so the services in force match the package count asked for. ReleaseShared has to
 * run before the application object is destroyed, because the maps hold widgets.
 */
#include "BenchSupport.hpp"

#include "TreeWidgetPeer.hpp"

#include <QRegularExpression>
#include <QTreeView>
#include <QTreeWidget>

#include <malloc.h>

#include <map>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Hosts are keyed by generator and count, since two generators can share a count. The other maps
// need only the count, as their trees are always requested over SyntheticPackages.
struct TShared {
    std::map<std::pair<std::vector<FakePackage> (*)(int), int>, InterfacePtr<FakeHost>> Hosts;
    std::map<int, TFormPtr<TfrmQVRVorizevUzuvid>> Viewers;
    std::map<int, std::unique_ptr<QTreeWidget>> TreeWidgets;
};

TShared &Shared()
{
    static TShared shared;
    return shared;
}

} // namespace

benchmark::internal::Benchmark *RegisterAt(const char *name, void (*body)(benchmark::State &),
                                           int iPackages)
{
    return benchmark::RegisterBenchmark(name, body)
        ->Arg(iPackages)
        ->Repetitions(Repetitions)
        ->DisplayAggregatesOnly(true);
}

int FillIterations(int iPackages)
{
    // With the registered counts this gives 10 iterations at 200 packages, 3 at 2,000 and 1 at
    // 10,000, so the large fills do not dominate the run.
    return iPackages <= 200 ? 10 : iPackages <= 2'000 ? 3 : 1;
}

void RegisterFills(const char *name, void (*body)(benchmark::State &))
{
    for (int iPackages : PackageCounts)
        RegisterAt(name, body, iPackages)
            ->Iterations(FillIterations(iPackages))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

void RegisterEach(const char *name, void (*body)(benchmark::State &), double minTime,
                  benchmark::TimeUnit unit, bool manualTime)
{
    for (int iPackages : PackageCounts) {
        benchmark::internal::Benchmark *b = RegisterAt(name, body, iPackages)->MinTime(minTime);
        if (manualTime) b->UseManualTime();
        b->Unit(unit);
    }
}

std::size_t HeapInUse() noexcept
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

FakeHost &InstallHost(std::vector<FakePackage> (*make)(int), int iPackages)
{
    // The lookup inserts an empty pointer for a new key. If make throws, the slot stays empty and
    // the next call tries again.
    InterfacePtr<FakeHost> &host = Shared().Hosts[{make, iPackages}];
    if (host) {
        // Another host may have been installed since this one was last used.
        host->Reinstall();
        return *host;
    }
    host = FakeHost::Install(make(iPackages));
    host->SetRecording(false);
    return *host;
}

FakeHost &InstallHost(int iPackages)
{
    return InstallHost(SyntheticPackages, iPackages);
}

TFormPtr<TfrmQVRVorizevUzuvid> OpenViewer(int iPackages)
{
    InstallHost(iPackages);
    auto viewer = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
    viewer->IteratePackages();
    return viewer;
}

TfrmQVRVorizevUzuvid &SharedViewer(int iPackages)
{
    // Needed even when the viewer already exists, because a benchmark at another count may have
    // switched the host.
    InstallHost(iPackages);
    TFormPtr<TfrmQVRVorizevUzuvid> &viewer = Shared().Viewers[iPackages];
    if (!viewer) viewer = OpenViewer(iPackages);
    return *viewer;
}

QTreeWidget &SharedTreeWidget(int iPackages)
{
    InstallHost(iPackages);
    std::unique_ptr<QTreeWidget> &tree = Shared().TreeWidgets[iPackages];
    if (!tree) tree = BuildTreeWidget();
    return *tree;
}

void ReleaseShared()
{
    // The order matters: trees and viewers go while a host is still installed, and the host is
    // uninstalled before the references here are dropped.
    Shared().TreeWidgets.clear();
    Shared().Viewers.clear();
    FakeHost::Uninstall();
    Shared().Hosts.clear();
}

std::vector<QString> PreOrderTexts(TTreeView *tree)
{
    std::vector<QString> texts;
    texts.reserve(std::size_t(tree->Items()->Count()));
    for (TTreeNode *n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
        texts.push_back(n->Text().toString());
    return texts;
}

TTreeNode *LastNode(TTreeView *tree)
{
    TTreeNode *last = nullptr;
    for (TTreeNode *n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
        last = n;
    return last;
}

int VisibleRows(QTreeView *view)
{
    int iRows = 0;
    // A row counts if its top edge lies inside the viewport, so a partly cut last row is included:
    // rows 18 pixels high from 0 in a viewport of 100 give 6. Past the last row indexBelow returns
    // an invalid index, which ends the loop.
    for (QModelIndex i = view->indexAt(QPoint(1, 1));
         i.isValid() && view->visualRect(i).top() < view->viewport()->height();
         i = view->indexBelow(i))
        ++iRows;
    return iRows;
}

std::string ComparePeerTrees(int iPackages)
{
    const std::vector<QString> product = PreOrderTexts(SharedViewer(iPackages).Packages());
    const QStringList peer = PreOrderTexts(SharedTreeWidget(iPackages));
    const std::size_t n = std::min(product.size(), std::size_t(peer.size()));
    std::size_t i = 0;
    // Stops at the first difference or at the end of the shorter list. With 5 and 7 texts whose
    // first five agree, i ends at 5 and the sizes decide the message.
    while (i < n && product[i] == peer[qsizetype(i)])
        ++i;
    const std::string where = " at " + std::to_string(iPackages) + " packages";
    if (i == n && product.size() == std::size_t(peer.size()))
        return "The product's tree and the QTreeWidget peer hold the same " + std::to_string(n) +
               " texts in the same order" + where + ".";
    if (i == n)
        return "WARNING: the product's tree has " + std::to_string(product.size()) +
               " nodes, the QTreeWidget peer " + std::to_string(peer.size()) + where + ".";
    return "WARNING: the product's tree and the QTreeWidget peer differ at node " +
           std::to_string(i) + where + ": \"" + product[i].toStdString() + "\" against \"" +
           peer[qsizetype(i)].toStdString() + "\".";
}

QString NoMatchPattern()
{
    return u"TNoSuch\\w*Component"_s;
}

QString ExactPattern(QStringView text)
{
    // Escaping keeps a dot in a name literal: A.B becomes ^A\.B$.
    return u'^' + QRegularExpression::escape(text) + u'$';
}
