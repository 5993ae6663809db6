// vu_scale: hostide at the scale of a real installation, measured from outside as whole
// processes, against its own floor in the same run: a bare program that dlopens and dlcloses
// the same modules (vu_scale_floor). Each run of hostide opens the viewer, unloads and loads
// one package from it, closes it and exits; hostide's --marks tells when each step was
// reached. See bench/README.md.

#include "ScaleSummary.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

// RunProcess copies this environment for its children, so what main sets with qputenv reaches them
// too.
extern char **environ;

namespace {

// Nanoseconds on the monotonic clock, which processes of one machine share. TRun::Ms subtracts
// these readings and the children's stamps from each other, so the stamps must use the same clock
// and unit.
long long Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct TPrograms {
    QString Hostide;
    QString Floor;
    QString Product; // the expert's module, whose viewer is opened
};

// One generated set, with what the floor loads and the package the viewer unloads and loads.
struct TScaleSet {
    QString Shape; // how bplgen drew it: "random", "real"
    // Serves as the key in Sets, as the benchmark's argument and in the names of the run's files,
    // so each set needs a count of its own.
    int Packages = 0;
    QString Folder;
    QString FloorList; // module paths in hostide's load order
    int FloorModules = 0;
    // A package's base name, not a path; LoadOrder chooses it.
    QString Toggle;
};

TPrograms Programs;
std::map<std::pair<QString, int>, TScaleSet> Sets; // by shape and count
QTemporaryDir *Scratch = nullptr; // settings, time marks, lists and logs of the runs
QString ProductFolder;

// Names, compared without regard to case, that a package may require although no folder holds
// them.
bool IsOwnPackage(const QString &name)
{
    for (const char16_t *own : {u"rtl250", u"vcl250", u"designide250"})
        if (CompareText(name, QString::fromUtf16(own)) == 0) return true;
    return false;
}

struct TInfo {
    QString Path;
    TPackageInfoRecord Record;
};

// What hostide loads from the folders, in its order: the design packages by name, each after
// the packages it requires, depth first in the order they are listed.
QStringList LoadOrder(const QStringList &folders, QString *toggle, QString *error)
{
    std::vector<std::pair<QString, TInfo>> packages;
    for (const QString &folder : folders)
        for (const QFileInfo &file :
             QDir(folder).entryInfoList({QStringLiteral("*.bpl")}, QDir::Files, QDir::Name)) {
            // Reading the file, finding its package info and parsing it can each fail; all three
            // end as an empty info, and the first such file ends the whole search.
            QString reason;
            const auto resources = ReadModuleResources(file.absoluteFilePath(), &reason);
            const TModuleResource *record =
                resources ? FindResource(*resources, TResourceType::PackageInfo, 1u) : nullptr;
            const auto info = record ? ParsePackageInfo(record->Data, &reason) : std::nullopt;
            if (!info) {
                *error = Format(QStringLiteral("%s: %s"), {file.absoluteFilePath(), reason});
                return {};
            }
            // The complete base name drops the last suffix only, so "A.B.bpl" is listed as "A.B".
            packages.push_back({file.completeBaseName(), {file.absoluteFilePath(), *info}});
        }
    // Orders by name without regard to case, then by exact text, so names differing only in case
    // have a fixed order. Equal names keep the order of their folders.
    std::stable_sort(packages.begin(), packages.end(), [](const auto &a, const auto &b) {
        const int byText = CompareText(a.first, b.first);
        return byText != 0 ? byText < 0 : a.first < b.first;
    });
    // Holds pointers into packages, which must not grow or be sorted from here on. Keys are in
    // upper case to match requirements in any case. Where two folders hold the same name, the
    // later file replaces the earlier.
    QHash<QString, const TInfo *> byName;
    for (const auto &[name, info] : packages)
        byName.insert(name.toUpper(), &info);

    QStringList order;
    QHash<const TInfo *, bool> placed;
    // Calls itself for every requirement before adding the package: if A requires B and B requires
    // C, the order becomes C, B, A.
    std::function<void(const TInfo &)> place = [&](const TInfo &info) {
        if (placed.contains(&info)) return;
        // Marked before the requirements are followed, not after, so packages that require each
        // other end the recursion instead of repeating it forever.
        placed.insert(&info, true);
        for (const QString &required : info.Record.Requires)
            if (const TInfo *r = byName.value(required.toUpper()))
                place(*r);
            else if (!IsOwnPackage(required))
                *error = Format(QStringLiteral("%s requires %s, which is in no folder"),
                                {info.Path, required});
        // Added last, once everything it requires is in the list.
        order.append(info.Path);
    };
    QStringList designs;
    // Design packages alone start a walk. A runtime package enters the order when one of them
    // needs it, directly or through others, and is left out otherwise.
    for (const auto &[name, info] : packages)
        if (info.Record.DesignTime) {
            place(info);
            // Kept in sorted order, so the middle is stable between runs: of five names, index 2
            // is taken.
            designs.append(name);
        }
    // A design package from the middle of the list: loaded at start, required by nobody.
    if (!designs.isEmpty()) *toggle = designs[designs.size() / 2];
    // A missing requirement does not stop the walk, but it empties the result: a caller gets a
    // complete order or none.
    return error->isEmpty() ? order : QStringList();
}

struct TRun {
    long long Started = 0;
    long long Ended = 0;
    std::map<std::string, long long> Marks;
    QString Error;

    double Ms(const std::string &from, const std::string &to) const
    {
        const long long a = from == "spawn" ? Started : Marks.at(from);
        const long long b = to == "end" ? Ended : Marks.at(to);
        return double(b - a) / 1e6;
    }
};

// Runs the program to its end with its output in a log, and reads the time marks it wrote.
TRun RunProcess(const QString &program, const QStringList &arguments, const QString &name,
                const std::vector<std::string> &expected, const QString &configHome = {})
{
    const QString marks = Scratch->filePath(name + QStringLiteral(".marks"));
    const QString log = Scratch->filePath(name + QStringLiteral(".log"));
    QFile::remove(marks);
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        args.push_back(QString(argument).replace(QStringLiteral("{marks}"), marks).toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A settings folder of its own: a first start, with nothing remembered.
    std::vector<QByteArray> variables;
    for (char **v = environ; *v; ++v)
        if (configHome.isEmpty() || !QByteArray(*v).startsWith("XDG_CONFIG_HOME="))
            variables.emplace_back(*v);
    if (!configHome.isEmpty())
        variables.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(configHome));
    std::vector<char *> envp;
    for (QByteArray &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    TRun run;
    pid_t pid = 0;
    run.Started = Now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    run.Ended = Now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.Error = Format(QStringLiteral("cannot start %s"), {program});
        return run;
    }
    QFile file(marks);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2) run.Marks[parts[0].toStdString()] = parts[1].toLongLong();
        }
    QString missing;
    for (const std::string &mark : expected)
        if (!run.Marks.count(mark)) missing += QString::fromStdString(" " + mark);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !missing.isEmpty()) {
        QFile output(log);
        output.open(QIODevice::ReadOnly);
        run.Error =
            Format(QStringLiteral("%s ended with status %d, time marks missing:%s; it said: %s"),
                   {QFileInfo(program).fileName(), int(status), missing,
                    QString::fromLocal8Bit(output.readAll().right(400))});
    }
    return run;
}

TRun RunFloor(const TScaleSet &set)
{
    return RunProcess(Programs.Floor, {set.FloorList, QStringLiteral("{marks}")},
                      Format(QStringLiteral("floor-%s-%d"), {set.Shape, set.Packages}),
                      {"loaded", "closing"});
}

TRun RunHostide(const TScaleSet &set, const QString &configHome = {})
{
    return RunProcess(
        Programs.Hostide,
        {QStringLiteral("--package-dir"), set.Folder, QStringLiteral("--package-dir"),
         ProductFolder, QStringLiteral("--run-menu"), QStringLiteral("Vorizev Uzuvid"),
         QStringLiteral("--toggle"), set.Toggle, QStringLiteral("--timeout"), QStringLiteral("300"),
         QStringLiteral("--marks"), QStringLiteral("{marks}")},
        Format(QStringLiteral("hostide-%s-%d"), {set.Shape, set.Packages}),
        {"ready", "command", "painted", "unload", "unloaded", "load", "loaded", "exit"},
        configHome);
}

// A counter of a run: its name, and the two steps it spans.
struct TSpan {
    const char *Counter;
    const char *From;
    const char *To;
};

// Runs one process per iteration, timed from its spawn to the step `until`, with the spans as
// counters; a run that did not reach its steps ends the benchmark with its reason.
template <class F>
void Measure(benchmark::State &state, F &&run, const char *until,
             std::initializer_list<TSpan> spans)
{
    for (auto _ : state) {
        const TRun done = run();
        if (!done.Error.isEmpty()) {
            state.SkipWithError(done.Error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(done.Ms("spawn", until) / 1e3);
        for (const TSpan &span : spans)
            state.counters[span.Counter] = done.Ms(span.From, span.To);
    }
}

void Floor(benchmark::State &state, const TScaleSet &set)
{
    Measure(state, [&] { return RunFloor(set); }, "loaded", {{"exit_ms", "closing", "end"}});
    state.counters["modules"] = set.FloorModules;
}

void Hostide(benchmark::State &state, const TScaleSet &set)
{
    Measure(state, [&] { return RunHostide(set); }, "ready",
            {{"viewer_ms", "command", "painted"},
             {"unload_ms", "unload", "unloaded"},
             {"load_ms", "load", "loaded"},
             {"exit_ms", "exit", "end"}});
}

// A first start: no package file has been checked before.
void HostideFirst(benchmark::State &state, const TScaleSet &set)
{
    Measure(state,
            [&] {
                QTemporaryDir config(Scratch->filePath(QStringLiteral("first-XXXXXX")));
                return RunHostide(set, config.path());
            },
            "ready", {});
}

// "--name=value" from the arguments Google Benchmark left; removed once read.
QString TakeOption(int &argc, char **argv, const char *name, const QString &fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    // Searching backwards from position 0 can match nowhere but at the start, so this tests for
    // the prefix. The first match wins.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefix, 0) == 0) {
            const QString value = QString::fromLocal8Bit(argv[i] + prefix.size());
            // Closes the gap up to and including the null pointer at argv[argc], so the array
            // stays terminated.
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    Programs.Hostide = TakeOption(argc, argv, "hostide", bin + QStringLiteral("/hostide"));
    Programs.Floor = TakeOption(argc, argv, "floor", bin + QStringLiteral("/vu_scale_floor"));
    Programs.Product =
        TakeOption(argc, argv, "product", bin + QStringLiteral("/QVRVorizevUzuvidXE102.bpl"));
    const QString sets = TakeOption(argc, argv, "sets", QStringLiteral(VU_SCALE_SETS));
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    QTemporaryDir scratch;
    Scratch = &scratch;
    // The runs keep their settings and the loader's scratch apart from the user's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir().mkpath(scratch.filePath(QStringLiteral("run")));
    QFile::setPermissions(scratch.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", scratch.filePath(QStringLiteral("run")).toLocal8Bit());

    // The expert alone in a folder of its own, beside the set.
    ProductFolder = scratch.filePath(QStringLiteral("product"));
    QDir().mkpath(ProductFolder);
    if (!QFile::link(QFileInfo(Programs.Product).absoluteFilePath(),
                     ProductFolder + u'/' + QFileInfo(Programs.Product).fileName())) {
        std::cerr << "Cannot link the expert's module " << Programs.Product.toStdString() << '\n';
        return 1;
    }

    if (sets.isEmpty()) {
        std::cerr << "No package sets: configure with -DVU_SCALE_SETS=ON and build vu_scale_all, "
                     "or give --sets=<count>=<folder>,...\n";
        return 1;
    }
    for (const QString &entry : sets.split(u',')) {
        // "<shape>/<count>=<folder>", or "<count>=<folder>" for a random set.
        const qsizetype equals = entry.indexOf(u'=');
        const QString key = entry.left(equals);
        const qsizetype slash = key.indexOf(u'/');
        TScaleSet set;
        set.Shape = slash < 0 ? QStringLiteral("random") : key.left(slash);
        bool number = false;
        set.Packages = key.mid(slash + 1).toInt(&number);
        set.Folder = entry.mid(equals + 1);
        if (equals < 0 || !number || set.Packages <= 0 || set.Shape.isEmpty()) {
            std::cerr << "--sets takes <shape>/<count>=<folder>,..., not " << entry.toStdString()
                      << '\n';
            return 1;
        }
        QString error;
        const QStringList modules = LoadOrder({set.Folder, ProductFolder}, &set.Toggle, &error);
        if (modules.isEmpty() || !error.isEmpty()) {
            std::cerr << "The set " << set.Folder.toStdString() << " cannot be measured: "
                      << (error.isEmpty() ? "no modules; build vu_scale_all first"
                                          : error.toStdString())
                      << '\n';
            return 1;
        }
        set.FloorModules = int(modules.size());
        set.FloorList =
            scratch.filePath(Format(QStringLiteral("floor-%s-%d.list"), {set.Shape, set.Packages}));
        QFile list(set.FloorList);
        if (!list.open(QIODevice::WriteOnly)) return 1;
        list.write(QFile::encodeName(modules.join(u'\n')) + '\n');
        Sets[{set.Shape, set.Packages}] = set;
    }

    // The files come from the page cache in every measured run.
    for (const auto &[key, set] : Sets) {
        for (const TRun &run : {RunFloor(set), RunHostide(set)})
            if (!run.Error.isEmpty()) {
                std::cerr << "A first run at " << set.Packages << " " << set.Shape.toStdString()
                          << " packages failed: " << run.Error.toStdString() << '\n';
                return 1;
            }
    }

    std::vector<TScaleShape> shapes;
    for (const auto &[key, set] : Sets) {
        const std::string family = "Scale/" + set.Shape.toStdString() + '/';
        const int count = set.Packages;
        if (shapes.empty() || shapes.back().Name != set.Shape.toStdString())
            shapes.push_back({set.Shape.toStdString(), {}});
        shapes.back().Counts.push_back(count);
        // One whole process per iteration, timed by its own marks.
        const auto add = [&](const char *name, void (*run)(benchmark::State &, const TScaleSet &),
                             int repetitions) {
            benchmark::RegisterBenchmark((family + name).c_str(), run, set)
                ->Arg(count)
                ->Iterations(1)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        add("Floor", Floor, 5);
        add("HostideFirst", HostideFirst, 3);
        add("Hostide", Hostide, 5);
    }
    TScaleResults reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintScaleSummary(std::cout, reporter, shapes);
    benchmark::Shutdown();
    return 0;
}
