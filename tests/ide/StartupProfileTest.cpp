// What each package's start cost, as the IDE measures, shows and exports it: over real fixture
// modules, one of which takes 300 ms to start its unit and one that requires it.

#include "MainWindow.hpp"
#include "support/IdeTest.hpp"

#include <gtest/gtest.h>

#include <host/ToolsAPI.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

constexpr double SlowMs = 300;

double Ms(std::int64_t ns)
{
    return double(ns) / 1e6;
}

class StartupProfile : public IdeTest {
protected:
    // Started once, so that its files are checked and remembered, and again: a start then
    // waits for no check in a child process, whose time depends on how busy the machine is.
    void WarmStart()
    {
        Start();
        Stop();
        Start();
    }

    const TPackageStart &Latest(const QString &name)
    {
        const TPackageStart *start = Packages().StartupProfile().Latest(name);
        EXPECT_TRUE(start) << name.toStdString();
        static const TPackageStart none;
        return start ? *start : none;
    }
};

TEST(StartupTimes, ReadAsMillisecondsUnderASecondAndSecondsFromThereOn)
{
    const struct {
        std::int64_t Ns;
        const char16_t *Ready;
        const char16_t *Duration;
    } cases[] = {
        {48'400'000, u"Ready in 48 ms", u"48.4 ms"},
        {999'499'999, u"Ready in 999 ms", u"999.5 ms"},
        {999'500'000, u"Ready in 1.0 s", u"999.5 ms"},
        {1'234'000'000, u"Ready in 1.2 s", u"1.23 s"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReadyText(c.Ns), QString::fromUtf16(c.Ready)) << c.Ns;
        EXPECT_EQ(DurationText(c.Ns), QString::fromUtf16(c.Duration)) << c.Ns;
    }
}

TEST_F(StartupProfile, TheSlowPackageRanksFirstAndThePackageRequiringItCountsItOnlyInclusively)
{
    CopyIntoFolder({u"SlowInitRtl250", u"NeedsSlowDcl250", u"CwbDataRtl250", u"CwbDataDcl250"});
    WarmStart();

    const std::vector<const TPackageStart *> ranked = Packages().StartupProfile().Ranked();
    ASSERT_EQ(ranked.size(), 4u);
    const TPackageStart &slow = *ranked.front();
    EXPECT_EQ(slow.Package, u"SlowInitRtl250"_s);
    EXPECT_GE(Ms(slow.ExclusiveNs()), SlowMs);
    EXPECT_GE(Ms(slow.Phase(TStartPhase::Initialization).Ns()), SlowMs);
    EXPECT_EQ(slow.ReasonText(), u"required by NeedsSlowDcl250"_s);
    EXPECT_TRUE(slow.AtStart);

    const TPackageStart &needs = Latest(u"NeedsSlowDcl250"_s);
    EXPECT_LT(Ms(needs.ExclusiveNs()), 20.0);
    EXPECT_GT(Ms(needs.InclusiveNs), SlowMs);
    EXPECT_EQ(needs.InclusiveNs, needs.ExclusiveNs() + slow.ExclusiveNs());
    EXPECT_EQ(needs.ReasonText(), u"installed design package"_s);
    EXPECT_EQ(needs.Components, 1);
    // Each phase ran, in order, and the loader's was measured when its module was mapped,
    // before any unit started.
    for (const TPackageStart *start : ranked) {
        for (const TPhaseTime &phase : start->Phases)
            EXPECT_LE(phase.Begin, phase.End) << start->Package.toStdString();
        EXPECT_LE(start->Phase(TStartPhase::Loader).End,
                  slow.Phase(TStartPhase::Initialization).Begin)
            << start->Package.toStdString();
    }
    EXPECT_EQ(Latest(u"CwbDataRtl250"_s).ReasonText(), u"required by CwbDataDcl250"_s);
    EXPECT_EQ(Latest(u"CwbDataDcl250"_s).Components, 4);
    // The IDE's own are not started by it.
    EXPECT_EQ(Packages().StartupProfile().Latest(u"rtl250"_s), nullptr);

    // Ready after every start ended; the status bar says so, naming the slowest.
    const TStartupProfile &profile = Packages().StartupProfile();
    EXPECT_GE(profile.ReadyAt(), needs.Phase(TStartPhase::Registration).End);
    EXPECT_GE(Ms(profile.ReadyNs()), SlowMs);
    const QString status = Ide->MainWindow()->ReadyTime()->text();
    EXPECT_TRUE(status.startsWith(ReadyText(profile.ReadyNs()))) << status.toStdString();
    EXPECT_TRUE(status.contains(u"slowest package: SlowInitRtl250 ("_s)) << status.toStdString();

    // The main window's centre shows the same times, read-only.
    const TPackageListModel *centre = Ide->MainWindow()->PackageModel();
    const int row = centre->RowOfFile(Package(u"SlowInitRtl250"_s).File.FileName);
    ASSERT_GE(row, 0);
    EXPECT_EQ(centre->index(row, TPackageListModel::colOwnTime).data().toString(),
              DurationText(slow.ExclusiveNs()));
    EXPECT_EQ(centre->index(row, TPackageListModel::colInclusiveTime).data().toString(),
              DurationText(slow.InclusiveNs));
    EXPECT_FALSE(centre->flags(centre->index(Index(u"NeedsSlowDcl250"_s), 0)) &
                 Qt::ItemIsUserCheckable);
}

TEST_F(StartupProfile, TheExpertsInterfaceAnswersWhatTheIDEMeasured)
{
    CopyIntoFolder({u"SlowInitRtl250", u"NeedsSlowDcl250", u"CwbChartRtl250"});
    WarmStart();
    const auto profile = Supports<IHearthStartupProfile>(BorlandIDEServices);
    ASSERT_TRUE(profile);
    const int slow = Index(u"SlowInitRtl250"_s);
    const int needs = Index(u"NeedsSlowDcl250"_s);
    EXPECT_TRUE(profile->GetMeasured(slow));
    EXPECT_GE(profile->GetPhaseMs(slow, spInitialization), SlowMs);
    EXPECT_GE(profile->GetExclusiveMs(slow), SlowMs);
    EXPECT_LT(profile->GetExclusiveMs(needs), 20.0);
    EXPECT_GT(profile->GetInclusiveMs(needs), SlowMs);
    double phases = 0;
    for (const auto phase : {spCheck, spLoader, spInitialization, spRegistration})
        phases += profile->GetPhaseMs(needs, phase);
    EXPECT_DOUBLE_EQ(phases, profile->GetExclusiveMs(needs));
    EXPECT_EQ(profile->GetLoadReason(slow), u"required by NeedsSlowDcl250"_s);
    EXPECT_TRUE(profile->GetLoadedAtStart(needs));
    EXPECT_GE(profile->GetReadyMs(), SlowMs);
    // A package the IDE did not load, and one of its own, were not measured.
    for (const QString &name : {u"CwbChartRtl250"_s, u"rtl250"_s}) {
        EXPECT_FALSE(profile->GetMeasured(Index(name))) << name.toStdString();
        EXPECT_EQ(profile->GetExclusiveMs(Index(name)), 0) << name.toStdString();
        EXPECT_TRUE(profile->GetLoadReason(Index(name)).isEmpty()) << name.toStdString();
    }
    EXPECT_THROW(profile->GetMeasured(Packages().Count()), EArgumentOutOfRangeException);
    EXPECT_THROW(profile->GetMeasured(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(profile->GetPhaseMs(slow, THearthStartupPhase(4)), EArgumentOutOfRangeException);
}

// Loaded later, on request: with the reason of whoever asked, outside the start's ranking, each
// phase measured in the start itself (nothing was mapped ahead).
TEST_F(StartupProfile, ALaterLoadSaysWhoAskedAndStaysOutOfTheStartsRanking)
{
    CopyIntoFolder({u"SlowInitRtl250", u"CwbChartRtl250"});
    TPackageFolder other;
    other.Copy(u"NeedsSlowDcl250"_s);
    Start();
    EXPECT_TRUE(Packages().StartupProfile().Ranked().empty());

    Packages().SetLoaded(Index(u"CwbChartRtl250"_s), true);
    EXPECT_EQ(Latest(u"CwbChartRtl250"_s).ReasonText(), u"loaded from the viewer"_s);
    Ide->InstallPackage(other.FilePath(u"NeedsSlowDcl250.bpl"_s));
    const TPackageStart &needs = Latest(u"NeedsSlowDcl250"_s);
    EXPECT_EQ(needs.ReasonText(), u"loaded from the Packages window"_s);
    EXPECT_FALSE(needs.AtStart);
    EXPECT_GT(Ms(needs.InclusiveNs), SlowMs);
    const TPackageStart &slow = Latest(u"SlowInitRtl250"_s);
    EXPECT_GE(slow.Phase(TStartPhase::Initialization).Begin, slow.Phase(TStartPhase::Loader).End);
    EXPECT_GT(slow.Phase(TStartPhase::Loader).Ns(), 0);
    // Its file was checked in a child process then: its own time, not its requirement's.
    EXPECT_GT(needs.Phase(TStartPhase::Check).Ns(), 0);
    EXPECT_EQ(needs.InclusiveNs, needs.ExclusiveNs() + slow.ExclusiveNs());
    EXPECT_TRUE(Packages().StartupProfile().Ranked().empty());
}

// The list sorts through a proxy: what the window does to a row it does to the package that row
// shows, whatever the order.
TEST_F(StartupProfile, PackagesWindowSortsByEitherTimeAndActsOnThePackageOfTheRowShown)
{
    CopyIntoFolder({u"SlowInitRtl250", u"NeedsSlowDcl250", u"CwbDataRtl250", u"CwbDataDcl250"});
    Start();
    const auto rowText = [&](const QString &name) {
        for (const TPackageRow &row : PackageRows(Packages()))
            if (row.Package == name) return row.Text();
        ADD_FAILURE() << name.toStdString();
        return QString();
    };
    const QString expectedCopy =
        rowText(u"NeedsSlowDcl250"_s) + u'\n' + rowText(u"SlowInitRtl250"_s) + u'\n';
    TPackageFolder out;
    QString copied;
    InPackagesWindow([&](TPackagesWindow &window) {
        QTreeView *list = window.List();
        QAbstractItemModel *shown = list->model();
        const auto columnOf = [&](const QString &title) {
            for (int c = 0; c < shown->columnCount(); ++c)
                if (shown->headerData(c, Qt::Horizontal).toString() == title) return c;
            ADD_FAILURE() << title.toStdString();
            return 0;
        };
        const auto name = [&](int row) { return shown->index(row, 0).data().toString(); };
        const auto rowOf = [&](const QString &package) {
            const QModelIndexList found =
                shown->match(shown->index(0, 0), Qt::DisplayRole, package, 1, Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1) << package.toStdString();
            return found.value(0);
        };
        const int own = columnOf(u"Start-up"_s);
        const int inclusive = columnOf(u"With required"_s);
        // Shown next to the state, in the IDE's order until a column is chosen.
        EXPECT_EQ(list->header()->visualIndex(own), 2);
        EXPECT_EQ(list->header()->visualIndex(inclusive), 3);
        for (int r = 0; r < Packages().Count(); ++r)
            EXPECT_EQ(name(r), Packages().Package(r).Name()) << r;

        list->sortByColumn(own, Qt::DescendingOrder);
        EXPECT_EQ(name(0), u"SlowInitRtl250"_s);
        EXPECT_EQ(shown->index(0, own).data().toString(),
                  DurationText(Latest(u"SlowInitRtl250"_s).ExclusiveNs()));
        EXPECT_TRUE(
            shown->index(0, own).data(Qt::ToolTipRole).toString().contains(u"initialization"_s));
        list->sortByColumn(inclusive, Qt::DescendingOrder);
        EXPECT_EQ(name(0), u"NeedsSlowDcl250"_s);
        EXPECT_EQ(name(1), u"SlowInitRtl250"_s);
        // Copied in the order shown.
        list->clearSelection();
        for (const int row : {0, 1})
            list->selectionModel()->select(shown->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        copied = window.SelectedText();
        // The IDE's own packages have no time; ascending, they come first.
        list->sortByColumn(own, Qt::AscendingOrder);
        EXPECT_TRUE(shown->index(0, own).data().isNull() ||
                    shown->index(0, own).data().toString().isEmpty());

        // Sorted, the current row is still its own package's.
        list->setCurrentIndex(shown->index(shown->rowCount() - 1, 0));
        EXPECT_TRUE(window.Details()->text().startsWith(u"SlowInitRtl250 (Loaded)"_s))
            << window.Details()->text().toStdString();
        EXPECT_TRUE(window.Details()->text().contains(u"required by NeedsSlowDcl250"_s));

        // Its check box switches off the package of that row, not the one at that place in
        // the IDE's order.
        const QModelIndex data = rowOf(u"CwbDataDcl250"_s);
        ASSERT_NE(window.RowOf(data), data.row()) << "the sort left the row in place";
        EXPECT_TRUE(shown->setData(data, Qt::Unchecked, Qt::CheckStateRole));
        QCoreApplication::processEvents();
        EXPECT_TRUE(Package(u"CwbDataDcl250"_s).SwitchedOff);
        EXPECT_FALSE(Package(u"NeedsSlowDcl250"_s).SwitchedOff);
        EXPECT_EQ(list->header()->sortIndicatorSection(), own) << "filled again, still sorted";

        // Remove takes out the current row's package.
        list->sortByColumn(inclusive, Qt::DescendingOrder);
        list->setCurrentIndex(rowOf(u"NeedsSlowDcl250"_s));
        ASSERT_NE(window.RowOf(list->currentIndex()), list->currentIndex().row());
        window.RemoveCurrent();
        QStringList names;
        for (int i = 0; i < Packages().Count(); ++i)
            names.append(Packages().Package(i).Name());
        EXPECT_FALSE(names.contains(u"NeedsSlowDcl250"_s)) << names.join(u' ').toStdString();
        for (const QString &kept : {u"SlowInitRtl250"_s, u"CwbDataDcl250"_s, u"CwbDataRtl250"_s})
            EXPECT_TRUE(names.contains(kept)) << kept.toStdString();

        // The export button is named by its text and reached by Tab after Copy.
        EXPECT_EQ(window.ExportProfileButton()->text(), u"E&xport Start-up Profile..."_s);
        QWidget *next = window.CopyButton()->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, window.ExportProfileButton());
        window.ExportProfileFile(out.FilePath(u"profile.json"_s));
    });
    EXPECT_EQ(copied, expectedCopy);
    QFile file(out.FilePath(u"profile.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Packages().StartupProfile().TraceJson());
}

struct TEvent {
    QString Name;
    double Begin, End;
};

// The trace as Perfetto reads it: complete events with times, each package's phases inside it
// and the packages it required inside it too.
TEST_F(StartupProfile, TraceNestsEachPackagesPhasesAndRequirementsInsideIt)
{
    CopyIntoFolder({u"SlowInitRtl250", u"NeedsSlowDcl250", u"CwbDataRtl250", u"CwbDataDcl250"});
    WarmStart();
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(Packages().StartupProfile().TraceJson(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray events = document.object().value(u"traceEvents"_s).toArray();
    std::map<QString, TEvent> packages;
    std::map<QString, QJsonObject> args;
    int phasesAfter = 0;
    TEvent current{};
    QStringList phaseNames;
    for (const auto &value : events) {
        const QJsonObject e = value.toObject();
        const QString category = e.value(u"cat"_s).toString();
        if (category != u"package"_s && category != u"phase"_s) continue;
        EXPECT_EQ(e.value(u"ph"_s).toString(), u"X"_s);
        for (const char16_t *key : {u"ts", u"dur", u"pid", u"tid"})
            EXPECT_TRUE(e.value(QString::fromUtf16(key)).isDouble())
                << QString::fromUtf16(key).toStdString();
        const double ts = e.value(u"ts"_s).toDouble();
        const TEvent event{e.value(u"name"_s).toString(), ts, ts + e.value(u"dur"_s).toDouble()};
        if (category == u"package"_s) {
            EXPECT_EQ(phasesAfter, 0) << "phases missing before " << event.Name.toStdString();
            packages[event.Name] = event;
            args[event.Name] = e.value(u"args"_s).toObject();
            current = event;
            phasesAfter = 4;
            phaseNames.clear();
            continue;
        }
        ASSERT_GT(phasesAfter, 0) << "a phase outside any package";
        --phasesAfter;
        phaseNames.append(event.Name);
        EXPECT_GE(event.Begin, current.Begin) << current.Name.toStdString();
        EXPECT_LE(event.End, current.End + 0.001) << current.Name.toStdString();
        if (phasesAfter == 0) {
            EXPECT_EQ(phaseNames,
                      (QStringList{u"check"_s, u"loader"_s, u"initialization"_s, u"register"_s}));
        }
    }
    ASSERT_EQ(packages.size(), 4u);
    const QJsonObject slow = args[u"SlowInitRtl250"_s];
    EXPECT_GE(slow.value(u"exclusive_ms"_s).toDouble(), SlowMs);
    EXPECT_GE(slow.value(u"phases"_s).toObject().value(u"initialization"_s).toDouble(), SlowMs);
    EXPECT_EQ(slow.value(u"reason"_s).toString(), u"required by NeedsSlowDcl250"_s);
    const QJsonObject needs = args[u"NeedsSlowDcl250"_s];
    EXPECT_LT(needs.value(u"exclusive_ms"_s).toDouble(), 20.0);
    EXPECT_GT(needs.value(u"inclusive_ms"_s).toDouble(), SlowMs);
    EXPECT_EQ(needs.value(u"phases"_s).toObject().keys(),
              (QStringList{u"check"_s, u"initialization"_s, u"loader"_s, u"register"_s}));
    // Its span is its inclusive time, and holds the package it required.
    const TEvent &n = packages[u"NeedsSlowDcl250"_s];
    EXPECT_NEAR(n.End - n.Begin, needs.value(u"inclusive_ms"_s).toDouble() * 1000, 1.0);
    const TEvent &s = packages[u"SlowInitRtl250"_s];
    EXPECT_GE(s.Begin, n.Begin);
    EXPECT_LE(s.End, n.End + 0.001);
    // Packages that required none of each other do not overlap.
    const TEvent &data = packages[u"CwbDataDcl250"_s];
    EXPECT_TRUE(data.End <= n.Begin + 0.001 || data.Begin >= n.End - 0.001);
}

} // namespace
