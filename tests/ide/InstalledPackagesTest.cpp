// The installed packages: kept in hostide's own settings across restarts, seeded from the
// package folders on the first start, changed in the Packages window (Add..., Remove, a check
// box per design-time package) with the palette following at once.

#include "InstalledPackages.hpp"
#include "ComponentPalette.hpp"
#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "MessageText.hpp"
#include "PackagesWindow.hpp"
#include "support/IdeTest.hpp"
#include "support/ModalPlayer.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

class InstalledPackagesTest : public IdeTest {
protected:
    void SetUp() override
    {
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250"});
        Other.Copy(u"TraceDcl250"_s);
    }

    // The IDE on its installed packages, kept in this test's settings file.
    void StartInstalled()
    {
        Ide = std::make_unique<THostIDE>(
            THostIDEOptions{{}, false, SettingsFile(), {Folder.Path(), u"/nonexistent"_s}});
        Ide->Start();
        Messages = std::make_unique<TMessageBoxRecorder>(*Application);
    }
    void Restart()
    {
        Stop();
        StartInstalled();
    }
    QString SettingsFile() const { return Settings.filePath(u"hostide.ini"_s); }

    // Each package the IDE knows besides its own, with its state and reason.
    QStringList Rows()
    {
        QStringList rows;
        for (const TPackageRow &row : PackageRows(Ide->Packages()))
            if (!TPackageManager::OwnPackageNames().contains(row.Package))
                rows.append(Format(u"%s %s%s: %s"_s,
                                   {row.Package, row.State,
                                    row.Switchable && !row.SwitchedOn ? u" (off)"_s : QString(),
                                    row.Reason}));
        return rows;
    }
    // The pages the palette's page list offers.
    QStringList PalettePages()
    {
        QStringList pages;
        for (int i = 0; i < Ide->MainWindow()->Palette()->PageList()->count(); ++i)
            pages.append(Ide->MainWindow()->Palette()->PageList()->itemText(i));
        return pages;
    }

    // The rows of the Packages window that show the package.
    static QModelIndexList Find(TPackagesWindow &window, const QString &package)
    {
        const QAbstractItemModel *model = window.List()->model();
        return model->match(model->index(0, 0), Qt::DisplayRole, package, -1, Qt::MatchExactly);
    }
    static void Select(TPackagesWindow &window, const QString &package)
    {
        const QModelIndexList rows = Find(window, package);
        ASSERT_EQ(rows.size(), 1) << package.toStdString();
        window.List()->setCurrentIndex(rows.constFirst());
    }
    static QString Current(TPackagesWindow &window, int column)
    {
        return window.List()->currentIndex().siblingAtColumn(column).data().toString();
    }

    TPackageFolder Other;
    QTemporaryDir Settings;
};

const QString RunTime = u"run-time package, loaded when a package that requires it loads"_s;

TEST_F(InstalledPackagesTest, TheListIsSeededOnceAndSurvivesRestartsWithItsChanges)
{
    StartInstalled();
    const QStringList seeded{u"CwbChartRtl250 Not loaded: "_s + RunTime,
                             u"CwbDataDcl250 Loaded: "_s, u"CwbDataRtl250 Loaded: "_s};
    EXPECT_EQ(Rows(), seeded);
    EXPECT_TRUE(Messages->Texts().isEmpty());
    EXPECT_EQ(Ide->StartupReport(), QString());

    // A package file that appears later in a seed folder is not installed by itself.
    Folder.Copy(u"FailInitDcl250"_s);
    const int data = Index(u"CwbDataDcl250"_s);
    Ide->SetPackageSwitchedOn(data, false);
    EXPECT_TRUE(Ide->Packages().Package(data).Loaded) << "switching off waits for the next start";
    Ide->InstallPackage(Other.FilePath(u"TraceDcl250.bpl"_s));
    Ide->RemovePackage(Index(u"CwbChartRtl250"_s));

    Restart();
    const QStringList changed{u"CwbDataDcl250 Not loaded (off): switched off: not loaded when "
                              u"the IDE starts"_s,
                              u"CwbDataRtl250 Not loaded: "_s + RunTime, u"TraceDcl250 Loaded: "_s};
    EXPECT_EQ(Rows(), changed);

    // Switched on again, it loads at the start after.
    Ide->SetPackageSwitchedOn(Index(u"CwbDataDcl250"_s), true);
    Restart();
    EXPECT_TRUE(Ide->Packages().Package(Index(u"CwbDataDcl250"_s)).Loaded);
    EXPECT_EQ(Rows().size(), 3);
}

TEST_F(InstalledPackagesTest, AVanishedFileIsListedWithItsReasonNotDropped)
{
    StartInstalled();
    Ide->InstallPackage(Other.FilePath(u"TraceDcl250.bpl"_s));
    Stop();
    ASSERT_TRUE(QFile::remove(Other.FilePath(u"TraceDcl250.bpl"_s)));

    StartInstalled();
    const QString reason = u"the package was installed from this file, which no longer exists"_s;
    EXPECT_TRUE(Rows().contains(u"TraceDcl250 Failed: "_s + reason))
        << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(Ide->StartupReport().contains(
        Format(u"TraceDcl250 (%s): %s"_s, {Other.FilePath(u"TraceDcl250.bpl"_s), reason})))
        << Ide->StartupReport().toStdString();
    // Removing it is how the user lets it go.
    Ide->RemovePackage(Index(u"TraceDcl250"_s));
    Restart();
    EXPECT_EQ(Ide->Packages().IndexOf(u"TraceDcl250"_s), -1);
    EXPECT_EQ(Ide->StartupReport(), QString());
}

TEST_F(InstalledPackagesTest, ADamagedSettingsFileIsCopiedAsideAndWhatItHeldIsKept)
{
    const QByteArray damaged =
        "[" +
        TInstalledPackages(SettingsFile(), QCoreApplication::applicationDirPath())
            .Group()
            .toUtf8() +
        "]\nthis line is no setting\nPackages\\1\\File=" +
        Folder.FilePath(u"CwbDataDcl250.bpl"_s).toUtf8() +
        "\nPackages\\1\\Enabled=false\nPackages\\size=1\n";
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    StartInstalled();
    EXPECT_EQ(Rows(), (QStringList{u"CwbDataDcl250 Not loaded (off): switched off: not loaded "
                                   u"when the IDE starts"_s}));
    const QString report = Ide->StartupReport();
    EXPECT_TRUE(report.contains(u"did not read cleanly"_s)) << report.toStdString();
    const QStringList copies = QDir(Settings.path()).entryList({u"hostide.ini.*.damaged"_s});
    ASSERT_EQ(copies.size(), 1) << report.toStdString();
    QFile copy(Settings.filePath(copies[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    // Written again cleanly, it reads without a word the next time.
    Restart();
    EXPECT_EQ(Ide->StartupReport(), QString());
    EXPECT_EQ(Rows().size(), 1);
}

TEST_F(InstalledPackagesTest, EachInstallationKeepsAListOfItsOwn)
{
    TPackageFolder otherSeed;
    otherSeed.Copy(u"CwbChartRtl250"_s);
    TInstalledPackages other(SettingsFile(), u"/opt/another/hostide"_s);
    other.Load({otherSeed.Path()});
    ASSERT_EQ(other.FileNames(), QStringList{otherSeed.FilePath(u"CwbChartRtl250.bpl"_s)});

    // This hostide seeds its own list from its own folders, beside the other one.
    StartInstalled();
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_NE(Ide->Installed().Group(), other.Group());
    TInstalledPackages again(SettingsFile(), u"/opt/another/hostide"_s);
    again.Load({});
    EXPECT_EQ(again.FileNames(), other.FileNames());
}

// A package that failed at start is asked about once: Yes keeps it (and the next start asks
// again), No switches it off in the installed list, and the starts after ask nothing, until it
// is switched on again. Several share one box and one answer.
TEST_F(InstalledPackagesTest, APackageThatFailedAtStartIsAskedAboutOnce)
{
    CopyIntoFolder({u"FailRegisterDcl250", u"MissingRequireDcl250"});
    StartInstalled();
    const auto failedNames = [this] {
        QStringList names;
        for (const int i : Ide->FailedAtStart())
            names.append(Ide->Packages().Package(i).Name());
        return names;
    };
    ASSERT_EQ(failedNames(), (QStringList{u"FailRegisterDcl250"_s, u"MissingRequireDcl250"_s}));

    Messages->Answer = mrYes;
    Ide->ShowStartupReport();
    ASSERT_EQ(Messages->Requests().size(), 1);
    const TMessageBoxRequest asked = Messages->Requests()[0];
    EXPECT_TRUE(asked.Text.startsWith(u"2 packages could not be loaded:\n\nFailRegisterDcl250 ("_s))
        << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.contains(u"MissingRequireDcl250 ("_s)) << asked.Text.toStdString();
    EXPECT_TRUE(asked.Text.endsWith(u"\n\nLoad them again at the next start?"_s));
    EXPECT_EQ(asked.Buttons, (TMsgDlgButtons{mbYes, mbNo}));

    // Yes: kept, and asked again at the next start, where it fails again.
    Restart();
    EXPECT_EQ(failedNames().size(), 2);

    // No for one of them alone: the box names it and says "it".
    Ide->SetPackageSwitchedOn(Index(u"MissingRequireDcl250"_s), false);
    Restart();
    ASSERT_EQ(failedNames(), QStringList{u"FailRegisterDcl250"_s});
    Messages->Answer = mrNo;
    Ide->ShowStartupReport();
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_TRUE(Messages->Requests()[0].Text.startsWith(
        u"The package FailRegisterDcl250 could not be loaded:\n\nFailRegisterDcl250 ("_s))
        << Messages->Requests()[0].Text.toStdString();
    EXPECT_TRUE(Messages->Requests()[0].Text.endsWith(u"\n\nLoad it again at the next start?"_s));
    EXPECT_TRUE(Ide->Packages().Package(Index(u"FailRegisterDcl250"_s)).SwitchedOff);
    // The centre shows it switched off at once.
    EXPECT_TRUE(Rows().contains(u"FailRegisterDcl250 Failed (off): the registration of its unit "
                                u"FailRegister.Reg failed: The licence of the Fail components "
                                u"has expired"_s))
        << Rows().join(u'\n').toStdString();

    // The next start tries neither and asks nothing.
    Restart();
    EXPECT_TRUE(failedNames().isEmpty());
    EXPECT_TRUE(Ide->Packages().Problems().empty()) << Ide->StartupReport().toStdString();
    Ide->ShowStartupReport();
    EXPECT_TRUE(Messages->Requests().isEmpty());
    EXPECT_TRUE(Rows().contains(u"FailRegisterDcl250 Not loaded (off): switched off: not loaded "
                                u"when the IDE starts"_s))
        << Rows().join(u'\n').toStdString();

    // Switched on again in the installed list, it is tried and asked about again.
    Ide->SetPackageSwitchedOn(Index(u"FailRegisterDcl250"_s), true);
    Restart();
    EXPECT_EQ(failedNames(), QStringList{u"FailRegisterDcl250"_s});
}

TEST_F(InstalledPackagesTest, PackageDirReplacesTheListAndKeepsNothing)
{
    // A copy of one of the IDE's own modules is skipped, and kept no more than the others.
    Folder.Copy(u"rtl250"_s);
    Start({Folder.Path()});
    EXPECT_FALSE(QFile::exists(SettingsFile()));
    QStringList skipped;
    for (const TPackageRow &row : PackageRows(Ide->Packages()))
        if (row.State == u"Skipped"_s) skipped.append(row.FileName);
    EXPECT_EQ(skipped, QStringList{PathOf(u"rtl250"_s)});
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_FALSE(Ide->Installed().Kept());
    // Nothing to switch off for the next start: a failure is reported, not asked about.
    CopyIntoFolder({u"FailRegisterDcl250"});
    Stop();
    Start({Folder.Path()});
    EXPECT_TRUE(Ide->FailedAtStart().empty());
    Ide->ShowStartupReport();
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(Messages->Requests()[0].Text, Ide->StartupReport(MessageListMost));
}

TEST_F(InstalledPackagesTest, ThePackagesWindowAddsRemovesAndSwitchesWithThePaletteFollowing)
{
    StartInstalled();
    Other.Copy(u"CwbDataDcl250"_s); // a second file of a known name: refused
    ASSERT_EQ(PalettePages(), QStringList{u"Cwb Data"_s});
    InPackagesWindow([&](TPackagesWindow &window) {
        // Add..., through the file dialog as a user picks a file.
        const auto pick = [&](const QString &file) {
            const auto cancelPick = WhenReady(
                [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); },
                [&](QWidget *dialog) {
                    auto *files = static_cast<QFileDialog *>(dialog);
                    files->selectFile(file);
                    static_cast<QDialog *>(files)->accept(); // as the Open button does
                });
            window.AddButton()->click();
            *cancelPick = true;
        };
        pick(Other.FilePath(u"TraceDcl250.bpl"_s));
        EXPECT_EQ(PalettePages(), (QStringList{u"Cwb Data"_s, u"Trace"_s}));
        EXPECT_EQ(Current(window, 0), u"TraceDcl250"_s);
        EXPECT_EQ(Current(window, 1), u"Loaded"_s);
        EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'\n').toStdString();
        pick(Other.FilePath(u"CwbDataDcl250.bpl"_s));
        ASSERT_EQ(Messages->Texts().size(), 1);
        EXPECT_TRUE(Messages->Texts()[0].contains(u"already knows a package named CwbDataDcl250"_s))
            << Messages->Texts()[0].toStdString();

        // Remove: refused while a loaded package requires it, then done, and the palette
        // follows at once.
        Select(window, u"CwbDataRtl250"_s);
        window.RemoveButton()->click();
        ASSERT_EQ(Messages->Texts().size(), 2);
        EXPECT_TRUE(Messages->Texts()[1].contains(u"CwbDataDcl250"_s));
        Select(window, u"CwbDataDcl250"_s);
        window.RemoveButton()->click();
        EXPECT_EQ(PalettePages(), QStringList{u"Trace"_s});
        EXPECT_TRUE(Find(window, u"CwbDataDcl250"_s).isEmpty());
        // The IDE's own packages stay.
        Select(window, u"rtl250"_s);
        EXPECT_FALSE(window.RemoveButton()->isEnabled());

        // The check box: off for the next start, the package stays loaded now.
        const QModelIndexList trace = Find(window, u"TraceDcl250"_s);
        ASSERT_EQ(trace.size(), 1);
        EXPECT_EQ(trace[0].data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_TRUE(trace[0].flags() & Qt::ItemIsUserCheckable);
        window.List()->model()->setData(trace[0], Qt::Unchecked, Qt::CheckStateRole);
        EXPECT_TRUE(Ide->Packages().Package(Index(u"TraceDcl250"_s)).Loaded);
        // A run-time package has no box: it is loaded when a package needs it.
        const QModelIndexList rtl = Find(window, u"CwbDataRtl250"_s);
        ASSERT_EQ(rtl.size(), 1);
        EXPECT_FALSE(rtl[0].flags() & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(rtl[0].data(Qt::CheckStateRole).isValid());
    });
    Restart();
    EXPECT_EQ(Rows(),
              (QStringList{u"CwbChartRtl250 Not loaded: "_s + RunTime,
                           u"CwbDataRtl250 Not loaded: "_s + RunTime,
                           u"TraceDcl250 Not loaded (off): switched off: not loaded when the IDE "
                           u"starts"_s}));
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.beginGroup(Ide->Installed().Group());
    EXPECT_EQ(settings.value(u"Folder"_s).toString(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(settings.value(u"Packages/size"_s).toInt(), 3);
}

} // namespace
