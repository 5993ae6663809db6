// Package files are checked in child processes before the IDE loads them: a dynamic section
// that does not agree with the module is refused before the loader reads it, damaged modules
// that crash, abort or hang the system loader take only a child down, every other package
// loads, and an unchanged installation is not checked again.

#include "PackageCheck.hpp"

#include "PackageManager.hpp"
#include "support/DamagedModules.hpp"
#include "support/IdeTest.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <QFile>

#include <elf.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

QByteArray BuiltModule(const QString &name)
{
    QFile file(BinDir() + u'/' + name + QStringLiteral(".bpl"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a module of the build");
    return file.readAll();
}

struct TDamageCase {
    const char *Name;
    std::function<QByteArray()> Bytes;
    // How what the IDE says of it starts; empty: the loader's way of failing on it is its own
    // business, so any reason will do, so long as there is one.
    QString Reason;
};

const QString Segv = QStringLiteral("the system loader crashed (SIGSEGV) reading it");
const QString Damaged = QStringLiteral("its dynamic section is damaged: ");

std::vector<TDamageCase> DamageCases()
{
    const auto design = [] { return BuiltModule(QStringLiteral("CwbDataDcl250")); };
    return {
        {"NeededNameOutOfRange", [=] { return WithDynamic(design(), WildPointer(DT_NEEDED)); },
         Damaged + QStringLiteral("DT_NEEDED names the text at 1073741824, outside the string "
                                  "table of ")},
        {"DynamicZeroed",
         [=] {
             return WithDynamic(design(), [](Elf64_Dyn *entries, qsizetype count) {
                 std::memset(static_cast<void *>(entries), 0, std::size_t(count) * sizeof *entries);
             });
         },
         Damaged + QStringLiteral("DT_STRTAB is missing")},
        {"DynamicFlipped",
         [=] {
             return WithDynamic(design(), [](Elf64_Dyn *entries, qsizetype count) {
                 auto *bytes = reinterpret_cast<unsigned char *>(entries);
                 for (std::size_t i = 0; i < std::size_t(count) * sizeof *entries; i += 7)
                     bytes[i] ^= 0x5A;
             });
         },
         {}},
        // The dynamic section is intact and sends the loader to a constructor it relocates
        // far away: only running it shows the damage.
        {"ConstructorWild", [=] { return WithWildConstructor(design()); }, Segv},
        {"InitArrayWild", [=] { return WithDynamic(design(), WildPointer(DT_INIT_ARRAY)); },
         Damaged + QStringLiteral("DT_INIT_ARRAY is 0x40000000, but the module's start-up array "
                                  "(.init_array) is at ")},
        {"RelocationsWild", [=] { return WithDynamic(design(), WildPointer(DT_RELA)); },
         Damaged + Format(QStringLiteral("DT_RELA and DT_RELASZ name %d bytes of relocations at "
                                         "0x40000000, which are not the module's relocation "
                                         "sections there"),
                          {int(SectionOf(design(), ".rela.dyn").Size)})},
        {"StringTableWild", [=] { return WithDynamic(design(), WildPointer(DT_STRTAB)); },
         Damaged + QStringLiteral("DT_STRTAB is 0x40000000, but the module's string table "
                                  "(.dynstr) is at ")},
        // The loader opens it, and dladdr on it crashes.
        {"StringTableSizeUnknown", [=] { return WithoutStringTableSize(design()); },
         Damaged + QStringLiteral("DT_STRSZ is missing, so the loader does not know the size of "
                                  "the module's string table (.dynstr, ")},
        {"SymbolHashWild", [=] { return WithDynamic(design(), WildPointer(DT_GNU_HASH)); },
         Damaged + QStringLiteral("DT_GNU_HASH is 0x40000000, but the module's GNU symbol hash "
                                  "table (.gnu.hash) is at ")},
        // The resources read well; what the loader needs after them is zeros.
        {"HoleAfterResources",
         [=] {
             QByteArray bytes = design();
             const TSectionPlace resources = ResourceSectionOf(bytes);
             const qsizetype end = resources.Offset + resources.Size;
             const qsizetype hole = std::min<qsizetype>(64 * 1024, bytes.size() - end);
             return bytes.replace(end, hole, QByteArray(hole, '\0'));
         },
         {}},
    };
}

class PackageCheckTest : public IdeTest {
protected:
    QString ProblemOf(const QString &name) { return ProblemsOf(name).join(u'\n'); }
    // Starts the IDE with a checker of its own.
    void StartChecking(const TPackageChecker &checker)
    {
        Ide = std::make_unique<THostIDE>(THostIDEOptions{{Folder.Path()}, false});
        Ide->Packages().SetPackageChecker(checker);
        Ide->Start();
        Messages = std::make_unique<TMessageBoxRecorder>(*Application);
    }
    static TPackageChecker Checker(int children, int timeLimitMs = 10'000)
    {
        return TPackageChecker(BinDir() + QStringLiteral("/bplcheck"), children, timeLimitMs);
    }
};

// One child for all files: each crash is met by a new child at the next file, and the intact
// packages checked after the damaged ones still load.
TEST_F(PackageCheckTest, DamagedModulesAreRefusedWithAReasonAndEveryOtherPackageLoads)
{
    CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250", u"TraceDcl250",
                    u"CtorThrowsDcl250", u"CtorAbortsDcl250"});
    const std::vector<TDamageCase> cases = DamageCases();
    for (const TDamageCase &c : cases)
        Folder.Write(QStringLiteral("Damaged%1Dcl250.bpl").arg(QLatin1StringView(c.Name)),
                     c.Bytes());
    StartChecking(Checker(1));

    for (const TDamageCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QStringLiteral("Damaged%1Dcl250").arg(QLatin1StringView(c.Name));
        const TPackage &damaged = Package(name);
        const QString reason = ProblemOf(name);
        if (!c.Reason.isEmpty()) {
            EXPECT_TRUE(reason.startsWith(c.Reason)) << reason.toStdString();
        }
        EXPECT_FALSE(damaged.Loaded);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(IsMapped(PathOf(name)));
        EXPECT_TRUE(Ide->StartupReport().contains(reason));
    }
    EXPECT_EQ(ProblemOf(QStringLiteral("CtorThrowsDcl250")),
              QStringLiteral("its static constructors raised an exception while the system "
                             "loader ran them: static constructor threw"));
    EXPECT_EQ(ProblemOf(QStringLiteral("CtorAbortsDcl250")),
              QStringLiteral("the system loader crashed (SIGABRT) reading it"));
    for (const char16_t *name : {u"CwbDataRtl250", u"CwbDataDcl250", u"TraceDcl250"})
        EXPECT_TRUE(Package(QString::fromUtf16(name)).Loaded)
            << QString::fromUtf16(name).toStdString();
    EXPECT_FALSE(Package(QStringLiteral("CwbChartRtl250")).Loaded); // run-time only

    // Asked for again, a refused package is checked again and refused again, with the same
    // reason, and the IDE goes on.
    for (const char16_t *name : {u"CtorThrowsDcl250", u"DamagedInitArrayWildDcl250"}) {
        const QString package = QString::fromUtf16(name);
        try {
            Packages().SetLoaded(Index(package), true);
            ADD_FAILURE() << "loaded " << package.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("Cannot load the package %1: %2").arg(package, ProblemOf(package)));
        }
        EXPECT_FALSE(IsMapped(PathOf(package)));
    }
}

TEST_F(PackageCheckTest, AModuleThatHangsTheLoaderIsStoppedAtTheTimeLimit)
{
    CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"CtorHangsDcl250"});
    StartChecking(Checker(2, 1000));
    EXPECT_EQ(ProblemOf(QStringLiteral("CtorHangsDcl250")),
              QStringLiteral("the system loader did not finish reading it within 1 second"));
    EXPECT_FALSE(Package(QStringLiteral("CtorHangsDcl250")).Loaded);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
}

// The files that passed are remembered in hostide's settings: the next start checks nothing
// (a checker that cannot even start would fail every check), a changed file is checked again.
TEST_F(PackageCheckTest, AnUnchangedInstallationIsNotCheckedAgainAndAChangedFileIs)
{
    CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"TraceDcl250"});
    StartChecking(Checker(2));
    ASSERT_TRUE(Package(QStringLiteral("TraceDcl250")).Loaded);
    Stop();

    const TPackageChecker absent(QStringLiteral("/nonexistent/bplcheck"), 2, 10'000);
    StartChecking(absent);
    for (const char16_t *name : {u"CwbDataRtl250", u"CwbDataDcl250", u"TraceDcl250"})
        EXPECT_TRUE(Package(QString::fromUtf16(name)).Loaded)
            << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(Packages().Problems().empty()) << Ide->StartupReport().toStdString();
    Stop();

    // Same bytes, another modification time: another file as far as the IDE can tell.
    const QByteArray trace = QFile::encodeName(PathOf(QStringLiteral("TraceDcl250")));
    const timeval past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimes(trace.constData(), past), 0);
    StartChecking(absent);
    EXPECT_TRUE(Package(QStringLiteral("CwbDataDcl250")).Loaded);
    EXPECT_FALSE(Package(QStringLiteral("TraceDcl250")).Loaded);
    EXPECT_EQ(ProblemOf(QStringLiteral("TraceDcl250")),
              QStringLiteral("the package checker /nonexistent/bplcheck cannot be started: ") +
                  QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST(PackageCheckJobTest, TravelsToTheCheckerWhateverItsNamesHold)
{
    const TPackageCheckJob job{QStringLiteral("/a b/\tc\n%d.bpl"),
                               {QStringLiteral("/x y/r.bpl"), QStringLiteral("/z/ü.bpl")},
                               {QStringLiteral("Unit.A"), QStringLiteral("B b")}};
    const QByteArray line = EncodeCheckJob(job);
    EXPECT_FALSE(line.contains('\n'));
    const auto back = DecodeCheckJob(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FileName, job.FileName);
    EXPECT_EQ(back->Preload, job.Preload);
    EXPECT_EQ(back->Units, job.Units);
    EXPECT_FALSE(DecodeCheckJob("just one field"));
}

} // namespace
