// The generated package sets: the suite the build makes from its manifest, loaded by the IDE,
// and the generator's random mode and manifest errors.

#include "PackageManager.hpp"

#include "HostIDE.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

using namespace Qt::StringLiterals;

namespace {

QString SuiteDir()
{
    return BinDir() + u"/packages"_s;
}

struct TGeneratorRun {
    int ExitCode = -1;
    QString Err;
};

TGeneratorRun RunGenerator(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(BPLGEN_EXECUTABLE), arguments);
    TGeneratorRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.Err = u"bplgen did not finish"_s;
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Every file of a folder with its bytes, by name.
std::map<QString, QByteArray> Contents(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
        files[entry.fileName()] = file.readAll();
    }
    return files;
}

TEST(GeneratedSuite, LoadsLikeAnInstallationWithOneMissingRequirement)
{
    THostIDE host({{SuiteDir()}, false});
    host.Start();
    TPackageManager &packages = host.Packages();
    ASSERT_GE(packages.Count(), 60);

    // The one package whose requirement is missing is the only problem, with its reason.
    ASSERT_EQ(packages.Problems().size(), 1u);
    EXPECT_EQ(packages.Problems()[0].Package, u"CwbPdfDcl250"_s);
    EXPECT_TRUE(packages.Problems()[0].Reason.contains(u"CwbPdfEngineRtl250"_s))
        << packages.Problems()[0].Reason.toStdString();

    int designTime = 0;
    int runTimeOnly = 0;
    int ide = 0;
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        if (package.OwnPackage) continue;
        const auto &info = package.File.Info;
        EXPECT_TRUE(package.InfoError.isEmpty()) << package.Name().toStdString();
        EXPECT_FALSE(info.Description.isEmpty()) << package.Name().toStdString();
        EXPECT_GE(info.Contains.size(), 6) << package.Name().toStdString();
        EXPECT_LE(info.Contains.size(), 41) << package.Name().toStdString();
        if (info.IDEPackage) ++ide;
        if (!info.DesignTime) {
            ++runTimeOnly;
            continue;
        }
        ++designTime;
        // Its Packages.ini switches CwbLegacyDcl250 off.
        EXPECT_EQ(package.SwitchedOff, package.Name() == u"CwbLegacyDcl250"_s)
            << package.Name().toStdString();
        EXPECT_EQ(package.Loaded,
                  package.Name() != u"CwbPdfDcl250"_s && package.Name() != u"CwbLegacyDcl250"_s)
            << package.Name().toStdString();
    }
    EXPECT_GE(designTime, 20);
    EXPECT_GE(runTimeOnly, 25);
    EXPECT_GE(ide, 3);

    // Components are registered by the design package, under the classes' own names.
    const TPackage &ctrls = packages.Package(packages.IndexOf(u"CwbCtrlsDcl250"_s));
    EXPECT_TRUE(ctrls.Components.contains(u"TCwbButton"_s))
        << ctrls.Components.join(u' ').toStdString();
    EXPECT_EQ(ctrls.Components.size(), 16);
    // The hub is loaded because most packages require it; a run-time package nothing loaded
    // requires stays unloaded.
    EXPECT_TRUE(packages.Package(packages.IndexOf(u"CwbCoreRtl250"_s)).Loaded);
    EXPECT_GE(packages.RequiredBy(packages.IndexOf(u"CwbCoreRtl250"_s)).size(), 25);
    EXPECT_FALSE(packages.Package(packages.IndexOf(u"CwbZipRtl250"_s)).Loaded);

    // With nobody to ask (the IDE asks first: UnloadPromptTest), unloading the hub is refused
    // while packages that need it are loaded; unloading one leaf and loading it again runs its
    // units' shut-down and start-up in order.
    const int core = packages.IndexOf(u"CwbCoreRtl250"_s);
    packages.OnConfirmUnload = nullptr;
    EXPECT_ANY_THROW(packages.SetLoaded(core, false));
    const int gauge = packages.IndexOf(u"CwbGaugeDcl250"_s);
    packages.SetLoaded(gauge, false);
    EXPECT_TRUE(packages.Package(gauge).Components.isEmpty());
    packages.SetLoaded(gauge, true);
    EXPECT_EQ(packages.Package(gauge).Components.size(), 6);
}

TEST(GeneratedSuite, SwitchedOffPackagesAreNamedBesideTheModules)
{
    QFile defaults(SuiteDir() + u"/Packages.ini"_s);
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(defaults.readAll()).split(u'\n').filter(u"=1"_s),
              QStringList{u"CwbLegacyDcl250=1"_s});
}

TEST(Generator, RandomSetsDependOnlyOnSeedAndCount)
{
    QTemporaryDir first, second, other;
    ASSERT_EQ(RunGenerator({u"random"_s, u"42"_s, u"25"_s, first.path()}).ExitCode, 0);
    ASSERT_EQ(RunGenerator({u"random"_s, u"42"_s, u"25"_s, second.path()}).ExitCode, 0);
    ASSERT_EQ(RunGenerator({u"random"_s, u"43"_s, u"25"_s, other.path()}).ExitCode, 0);
    const auto a = Contents(first.path());
    EXPECT_EQ(a, Contents(second.path()));
    EXPECT_NE(a, Contents(other.path()));
    // A source per package and the build file naming each.
    QStringList sources;
    for (const auto &[name, bytes] : a)
        if (name.endsWith(u".cpp"_s)) sources.append(name);
    EXPECT_EQ(sources.size(), 25);
    const QString build = QString::fromUtf8(a.at(u"CMakeLists.txt"_s));
    EXPECT_EQ(build.count(u"bplgen_package("_s), 25);

    // Fewer packages the next time: the files of the dropped ones go.
    ASSERT_EQ(RunGenerator({u"random"_s, u"42"_s, u"5"_s, first.path()}).ExitCode, 0);
    int left = 0;
    for (const auto &[name, bytes] : Contents(first.path()))
        if (name.endsWith(u".cpp"_s)) ++left;
    EXPECT_EQ(left, 5);
}

// What the sources of a generated set say about each package: its units, requirements, the
// classes it defines, and the classes it registers on each page.
struct TGeneratedPackage {
    QStringList Units;
    QStringList Requires;
    QStringList Defines;
    std::map<QString, QStringList> Registers; // by page
};

std::map<QString, TGeneratedPackage> ReadGeneratedSet(const QString &folder)
{
    const auto files = Contents(folder);
    std::map<QString, TGeneratedPackage> packages;
    const QRegularExpression list(uR"re("(Contains|Requires)=([^\\]*)\\n")re"_s);
    const QRegularExpression defined(uR"(^class (?:\w+_EXPORT )?(\w+) final)"_s,
                                     QRegularExpression::MultilineOption);
    const QRegularExpression registered(
        uR"re(RegisterComponents\(QStringLiteral\("([^"]*)"\), \{([^}]*)\}\))re"_s);
    for (const auto &[name, bytes] : files) {
        if (!name.endsWith(u".cpp"_s)) continue;
        TGeneratedPackage &p = packages[name.chopped(4)];
        QString text = QString::fromUtf8(bytes);
        if (const auto header = files.find(name.chopped(4) + u".hpp"_s); header != files.end())
            text += QString::fromUtf8(header->second);
        for (const auto &m : list.globalMatch(text))
            (m.captured(1) == u"Contains"_s ? p.Units : p.Requires) = m.captured(2).split(u',');
        for (const auto &m : defined.globalMatch(text))
            p.Defines.append(m.captured(1));
        for (const auto &m : registered.globalMatch(text))
            for (QString c : m.captured(2).split(u", "_s))
                p.Registers[m.captured(1)].append(c.remove(u"::ClassName()"_s));
    }
    return packages;
}

TEST(Generator, OptionsShapeARandomSet)
{
    QTemporaryDir dir;
    ASSERT_EQ(RunGenerator({u"random"_s, u"42"_s, u"30"_s, dir.path(), u"--units=3"_s,
                            u"--components=4"_s, u"--pages=2"_s})
                  .ExitCode,
              0);
    QStringList pages;
    int design = 0;
    for (const auto &[name, p] : ReadGeneratedSet(dir.path())) {
        // Its own unit and three more (a design package's registration unit among them).
        const bool isDesign = name.endsWith(u"Dcl250"_s);
        EXPECT_EQ(p.Units.size(), 4) << name.toStdString();
        int components = 0;
        for (const auto &[page, classes] : p.Registers) {
            pages.append(page);
            components += int(classes.size());
        }
        if (isDesign) {
            ++design;
            EXPECT_EQ(components, 4) << name.toStdString();
        }
    }
    ASSERT_GT(design, 0);
    pages.removeDuplicates();
    pages.sort();
    EXPECT_EQ(pages, (QStringList{u"Cwb Additional"_s, u"Cwb Standard"_s}));
}

// Packages in products: the design package of each registers the components of the product's
// run-time packages and its own, all on a page no other product uses; a smaller count gives
// the first packages of a larger one (with as many hubs: one per 40 packages, at most five).
TEST(Generator, ProductsPutTheirComponentsOnAPageOfTheirOwn)
{
    QTemporaryDir dir, fewer;
    const QStringList shape{u"--units=2"_s, u"--components=2"_s, u"--pages=product"_s,
                            u"--product=3"_s};
    ASSERT_EQ(RunGenerator(QStringList{u"random"_s, u"42"_s, u"60"_s, dir.path()} + shape).ExitCode,
              0);
    ASSERT_EQ(
        RunGenerator(QStringList{u"random"_s, u"42"_s, u"45"_s, fewer.path()} + shape).ExitCode, 0);
    const auto packages = ReadGeneratedSet(dir.path());
    ASSERT_EQ(packages.size(), 60u);

    std::map<QString, QString> pageOwner;
    int products = 0;
    for (const auto &[name, p] : packages) {
        if (!name.endsWith(u"Dcl250"_s)) {
            EXPECT_TRUE(p.Registers.empty()) << name.toStdString();
            continue;
        }
        ++products;
        // The product's stem, e.g. CwbGalmar17 of CwbGalmar17Dcl250.
        const QString stem = name.chopped(6);
        ASSERT_EQ(p.Registers.size(), 1u) << name.toStdString();
        const QString page = p.Registers.begin()->first;
        EXPECT_EQ(page, u"Cwb "_s + stem.mid(3));
        EXPECT_TRUE(pageOwner.emplace(page, name).second) << page.toStdString();
        QStringList expected = p.Defines;
        for (const auto &[other, q] : packages)
            if (other != name && other.startsWith(stem) &&
                !other.mid(stem.size()).front().isDigit()) {
                EXPECT_TRUE(p.Requires.contains(other)) << name.toStdString();
                expected += q.Defines;
            }
        QStringList registered = p.Registers.begin()->second;
        expected.sort();
        registered.sort();
        // Two run-time packages and the design package, two components each.
        EXPECT_EQ(registered.size(), 6) << name.toStdString();
        EXPECT_EQ(registered, expected) << name.toStdString();
    }
    // The hubs and one product in ten or so are libraries; 60 packages hold about 17 products.
    EXPECT_GE(products, 12);

    for (const auto &[name, bytes] : Contents(fewer.path()))
        if (name.endsWith(u".cpp"_s)) {
            QFile larger(dir.filePath(name));
            ASSERT_TRUE(larger.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(larger.readAll(), bytes) << name.toStdString();
        }
}

TEST(Generator, BadShapesAreRefused)
{
    const struct {
        const char *Option;
        const char *Error;
    } cases[] = {
        {"--units=9-3", "--units is LOW-HIGH or one number, from 0 to 200, not \"9-3\""},
        {"--components=x", "--components is LOW-HIGH or one number"},
        {"--pages=0", "--pages is a number of pages from 1 to 10000 or \"product\""},
        {"--pages=3-4", "--pages is a number of pages"},
        {"--product=2", "--product goes with --pages=product"},
        {"--colour=red", "unknown option \"--colour=red\""},
        {"units=3", "\"units=3\" is not an option"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const TGeneratorRun run = RunGenerator(
            {u"random"_s, u"1"_s, u"5"_s, dir.filePath(u"out"_s), QString::fromUtf8(c.Option)});
        EXPECT_EQ(run.ExitCode, 1) << c.Option;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Error)))
            << c.Option << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(u"out"_s))) << c.Option;
    }
}

TEST(Generator, BadManifestsAreRefusedWithTheirLine)
{
    struct TCase {
        const char *Text;
        const char *Error;
    };
    const TCase cases[] = {
        {"[A]\nKind = plugin\n", "manifest.ini:2: Kind is runtime, designtime or ide"},
        {"Kind = runtime\n", "manifest.ini:1: a value before the first [package]"},
        {"[A]\n[a]\n", "manifest.ini:2: the package a is listed twice"},
        {"[A]\nVersion = 1.2.3\n", "manifest.ini:2: Version is four numbers"},
        {"[A]\nDescription = say \"hi\"\n", "manifest.ini:2: the value of Description has quotes"},
        {"[A]\nKind = runtime\nRequires = B\n[B]\nKind = runtime\nRequires = A\n",
         "the packages require each other"},
        {"[A]\nKind = designtime\n[B]\nRequires = A\n", "only run-time packages can be required"},
        {"[A]\nComponents = P: TX\n[B]\nComponents = Q: TX\n",
         "the class TX is defined by both A and B"},
        {"[A]\nKind = designtime\nRegisters = B\n[B]\nComponents = P: TX\n",
         "registers the components of B, which it must require"},
    };
    for (const TCase &c : cases) {
        QTemporaryDir dir;
        QFile manifest(dir.filePath(u"manifest.ini"_s));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(c.Text);
        manifest.close();
        const TGeneratorRun run =
            RunGenerator({u"manifest"_s, manifest.fileName(), dir.filePath(u"out"_s)});
        EXPECT_EQ(run.ExitCode, 1) << c.Text;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Error)))
            << c.Text << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(u"out/CMakeLists.txt"_s))) << c.Text;
    }
}

} // namespace
