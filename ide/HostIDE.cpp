/*
 * Takes the IDE from start-up to shutdown and keeps two records of its packages: FPackages holds
 * what is listed and loaded in this session, FInstalled what the next start should load. Start
 * creates the application object and the services, lists the packages, builds the main window,
 * loads the packages and then shows the window. Shutdown takes this down in an order that keeps
 * package code loaded while something may still call it. Installing, removing and switching go to
 * FPackages first and to FInstalled second, so a refusal by the first leaves the installed list as
 * it was.
 */
#include "HostIDE.hpp"

#include "BorlandIDEServices.hpp"
#include "CheckedFiles.hpp"
#include "IDEFolder.hpp"
#include "MainWindow.hpp"
#include "MessageText.hpp"
#include "PackageError.hpp"
#include "PackageServices.hpp"
#include "PackagesWindow.hpp"
#include "SplashScreen.hpp"
#include "StartupProfileServices.hpp"

#include <host/IDEHost.hpp>
#include <vcl/Forms.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <future>
#include <system_error>

namespace {
// Asks whether to unload the loaded packages that require package along with it.
bool ConfirmUnload(const TPackage &package, const std::vector<const TPackage *> &dependents)
{
    QStringList lines;
    for (const TPackage *other : dependents) {
        const int components = int(other->Components.size());
        lines.append(
            Format(QStringLiteral("%s (%s)"),
                   {other->Name(), components == 1
                                       ? QStringLiteral("1 component")
                                       : Format(QStringLiteral("%d components"), {components})}));
    }
    // With two dependents the text says "is required by 2 loaded packages", lists both in the
    // order given and asks to unload "them first, in this order"; a single dependent gets the
    // singular wording.
    const bool one = dependents.size() == 1;
    const QString text =
        Format(QStringLiteral("The package %s is required by %s:\n\n%s\n\nUnload %s, then %s?"),
               {package.Name(),
                one ? QStringLiteral("a loaded package")
                    : Format(QStringLiteral("%d loaded packages"), {int(dependents.size())}),
                MessageList(lines, QStringLiteral("\n")),
                one ? QStringLiteral("it first") : QStringLiteral("them first, in this order"),
                package.Name()});
    // Only mrOk confirms; whatever else the box returns counts as a refusal.
    return Application->MessageBox(
               {THostIDE::Title(), text, mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}}) == mrOk;
}

// Long enough to read the splash screen, short enough not to hold anybody up.
constexpr int SplashMinimumMs = 1000;
} // namespace

QString THostIDE::Title()
{
    return QStringLiteral("Hearth IDE");
}

THostIDE::THostIDE(THostIDEOptions options) : FOptions(std::move(options)) {}

THostIDE::~THostIDE()
{
    // Does nothing when Shutdown was already called or Start never got as far as creating the
    // application object.
    Shutdown();
}

void THostIDE::Start()
{
    // The first test catches a second Start of this object, the second another object whose
    // registrar is installed. Both come before anything is created, so the running IDE keeps its
    // globals.
    if (FApplication || InstalledIDERegistrar())
        throw EInvalidOperation(QStringLiteral("Cannot start the IDE: an IDE is already "
                                               "running in this process"));
    FApplication = TApplication::Create();
    Application->SetTitle(Title());

    FAboutBox = TAboutBoxServices::Create();
    FSplashScreen = TSplashScreenServices::Create();
    FPackageServices = TPackageServices::Create(FPackages);
    FProfileServices = TStartupProfileServices::Create(FPackages);
    // Takes the three services created above, so they have to exist by now. Packages reach them
    // through this global while they load.
    BorlandIDEServices = TBorlandIDEServices::Create(FPackageServices, FAboutBox, FProfileServices);
    SplashScreenServices = InterfacePtr<IInterface>(FSplashScreen);
    InstallIDERegistrar(&FPackages);

    // What passed its check before is read while the folders are scanned.
    std::future<QHash<QString, QString>> checked;
    // The settings name is worked out on this thread and the reader gets its own copy. If the scan
    // raises, the future's destructor waits for the reader to finish.
    try {
        checked = std::async(std::launch::async, ReadCheckedFiles, CheckedFilesSettings());
    } catch (const std::system_error &) {
        // No thread to spare: read after the scan.
    }
    if (!FOptions.PackageFolders.isEmpty()) {
        // A list without a settings file: Kept() is false, and later changes to it last for this
        // session only.
        FInstalled = TInstalledPackages();
        FPackages.Scan(FOptions.PackageFolders);
        QStringList off;
        for (const QString &folder : FOptions.PackageFolders)
            off.append(TInstalledPackages::SwitchedOffIn(folder));
        // The names come from all the folders together, so the Packages.ini of one folder also
        // switches off a package of that name found in another. Case does not matter.
        for (int i = 0; i < FPackages.Count(); ++i)
            if (off.contains(FPackages.Package(i).Name(), Qt::CaseInsensitive))
                FPackages.SetSwitchedOff(i, true);
    } else {
        QStringList defaults = FOptions.DefaultFolders;
        if (defaults.isEmpty()) {
            const QString own = IDEFolder();
            defaults = {own, QDir(own).filePath(QStringLiteral("packages"))};
        }
        // The application's folder selects the section of the settings, so that each installation
        // reads its own list. Load has to come before FileNames and Enabled, which answer from
        // what it read.
        FInstalled = TInstalledPackages(FOptions.SettingsFile.isEmpty()
                                            ? TInstalledPackages::DefaultSettingsFile()
                                            : FOptions.SettingsFile,
                                        QCoreApplication::applicationDirPath());
        FInstalled.Load(defaults);
        FPackages.ScanFiles(FInstalled.FileNames());
        for (int i = 0; i < FPackages.Count(); ++i) {
            const TPackage &package = FPackages.Package(i);
            // The IDE's own packages stay on whatever the list says; SetPackageSwitchedOn refuses
            // to change them as well.
            if (!package.OwnPackage && !FInstalled.Enabled(package.File.FileName))
                FPackages.SetSwitchedOff(i, true);
        }
    }

    if (OnScanned) OnScanned();
    // The future is invalid only when no thread could be started. Otherwise get() waits for the
    // reader and passes on an exception it ended with. FCheckedFiles keeps the result for
    // SaveCheckedFiles to compare with.
    FCheckedFiles = checked.valid() ? checked.get() : ReadCheckedFiles(CheckedFilesSettings());
    FPackages.SetCheckedFiles(FCheckedFiles);
    // The modules are mapped while the windows are built.
    FPackages.BeginLoadingInstalledPackages();

    // Packages find the main window as their windows' owner while they register.
    FMainWindow = std::make_unique<TMainWindow>(FPackages, *FAboutBox);
    Application->SetMainForm(FMainWindow.get());
    FMainWindow->OnShowPackages = [this](const QString &currentFile) {
        TPackagesWindow::Execute(*this, FMainWindow.get(), currentFile);
    };
    FPackages.OnChange = [this] { FMainWindow->PackagesChanged(); };
    FPackages.OnConfirmUnload = [](const TPackage &package,
                                   const std::vector<const TPackage *> &dependents) {
        return ConfirmUnload(package, dependents);
    };

    if (FOptions.ShowSplash) {
        FSplashWindow = std::make_unique<TSplashScreen>(Title());
        FSplashScreen->OnAdd = [this](const TSplashScreenEntry &entry) {
            FSplashWindow->AddEntry(entry);
        };
        FPackages.OnLoading = [this](const TPackage &package, int done, int total) {
            FSplashWindow->ShowLoading(package.Name(), done, total);
        };
        FSplashWindow->ShowNow();
        FSplashShown.start();
    }

    FPackages.LoadInstalledPackages();
    // Saved now and not just in Shutdown, so the checks made during this start are kept even if
    // the process ends without a shutdown.
    SaveCheckedFiles();

    // Both hooks use FSplashWindow without testing it, so they are cleared before
    // CloseSplashWindow can destroy it.
    FPackages.OnLoading = nullptr;
    FSplashScreen->OnAdd = nullptr;
    if (FSplashWindow) {
        int loaded = 0;
        for (int i = 0; i < FPackages.Count(); ++i)
            if (FPackages.Package(i).Loaded) ++loaded;
        FSplashWindow->ShowLoaded(loaded);
    }
    // The experts' items are made here, after loading, because PackagesChanged removes items but
    // does not add any.
    FMainWindow->RefreshHelpMenu();
    FMainWindow->RefreshPackages();
    FMainWindow->show();
    // Has to come before ShowStartupTime, which displays the ready time from the start-up profile.
    FPackages.MarkReady();
    FMainWindow->ShowStartupTime();
    CloseSplashWindow();
}

void THostIDE::CloseSplashWindow()
{
    if (!FSplashWindow) return;
    // If the splash screen has been up for 400 ms, 600 ms are left and a timer closes it; after
    // 1000 ms or more it closes at once.
    const qint64 left = SplashMinimumMs - FSplashShown.elapsed();
    if (left <= 0) {
        FSplashWindow.reset();
        return;
    }
    FSplashWindow->raise();
    // The splash window is the timer's context object: when Shutdown destroys it first, the
    // callback is dropped and does not touch an IDE that is gone.
    QTimer::singleShot(int(left), FSplashWindow.get(), [this] { FSplashWindow.reset(); });
}

QString THostIDE::CheckedFilesSettings() const
{
    // Does not ask FInstalled for the name, because its settings file is empty when package
    // folders were given.
    return FOptions.SettingsFile.isEmpty() ? TInstalledPackages::DefaultSettingsFile()
                                           : FOptions.SettingsFile;
}

void THostIDE::SaveCheckedFiles() noexcept
{
    // Only the files the IDE lists now are worth remembering; an unchanged list is not
    // written again, so an unchanged installation starts without writing anything.
    QHash<QString, QString> files;
    for (int i = 0; i < FPackages.Count(); ++i) {
        const QString &file = FPackages.Package(i).File.FileName;
        // A file without an entry among the checked ones is left out, and entries of files no
        // longer listed are dropped with it.
        if (const auto it = FPackages.CheckedFiles().constFind(file);
            it != FPackages.CheckedFiles().cend())
            files.insert(file, *it);
    }
    if (files == FCheckedFiles) return;
    // An exception leaving this noexcept method would end the process. FCheckedFiles changes only
    // after a successful write, so after a failure the next call finds a difference and tries
    // again.
    try {
        WriteCheckedFiles(CheckedFilesSettings(), files);
        FCheckedFiles = std::move(files);
    } catch (...) {
        qWarning("The checked package files could not be remembered");
    }
}

void THostIDE::Shutdown() noexcept
{
    // FApplication marks a started IDE. A second call ends here, and so does an object whose Start
    // was refused, which must not clear the globals of the IDE that is running.
    if (!FApplication) return;
    SaveCheckedFiles();
    FSplashWindow.reset();
    // Unloading below may report changes, and OnChange would call into a main window that no
    // longer exists.
    FPackages.OnChange = nullptr;
    FPackages.OnConfirmUnload = nullptr;
    FPackages.OnLoading = nullptr;
    // Experts are package code, so they are let go while their modules are still loaded. The
    // application then forgets the main window before it is destroyed.
    FPackages.ReleaseWizards();
    Application->SetMainForm(nullptr);
    FMainWindow.reset();
    // Comes after the main window, which owns windows made by packages, and before the services
    // are dropped, so that packages can still use them while being unloaded.
    FPackages.Shutdown();
    BorlandIDEServices.reset();
    SplashScreenServices.reset();
    if (InstalledIDERegistrar() == &FPackages) InstallIDERegistrar(nullptr);
    FPackageServices.reset();
    FProfileServices.reset();
    FSplashScreen.reset();
    FAboutBox.reset();
    // Last, because the steps above still use Application, and because a null pointer here is what
    // marks the shutdown as done.
    FApplication.reset();
}

QString THostIDE::StartupReport(qsizetype most) const
{
    const auto &problems = FPackages.Problems();
    QStringList lines;
    for (const TPackageProblem &problem : problems)
        lines.append(problem.Text());
    QString report = lines.isEmpty()
                         ? QString()
                         : Format(QStringLiteral("Some packages could not be loaded:\n\n%s"),
                                  {most > 0 ? MessageList(lines, QStringLiteral("\n\n"), most)
                                            : lines.join(QStringLiteral("\n\n"))});
    // With most at 3, four problems get this hint and three do not, since three are shown in full.
    if (most > 0 && lines.size() > most)
        report =
            Format(QStringLiteral("%s (all of them in Component > Install Packages...)"), {report});
    if (!FInstalled.Notice().isEmpty())
        report = report.isEmpty()
                     ? FInstalled.Notice()
                     : Format(QStringLiteral("%s\n\n%s"), {FInstalled.Notice(), report});
    return report;
}

void THostIDE::InstallPackage(const QString &fileName)
{
    const int index = FPackages.AddPackageFile(fileName);
    const TPackage &package = FPackages.Package(index);
    // Added before loading, so a package that fails to load stays installed. A file refused by
    // AddPackageFile does not get this far.
    FInstalled.Add(package.File.FileName);
    if (package.File.Info.DesignTime) FPackages.SetLoaded(index, true, TLoadReason::PackagesWindow);
}

void THostIDE::RemovePackage(int index)
{
    // A copy, not a reference: the entry it comes from is gone once the package is removed.
    const QString fileName = FPackages.Package(index).File.FileName;
    FPackages.RemovePackage(index);
    FInstalled.Remove(fileName);
}

void THostIDE::SetPackageSwitchedOn(int index, bool on)
{
    const TPackage &package = FPackages.Package(index);
    if (package.OwnPackage)
        throw EPackageError(Format(QStringLiteral("The package %s is one of the IDE's own: it is "
                                                  "always loaded"),
                                   {package.Name()}));
    // Takes effect in memory first. If the settings cannot be written, SetEnabled raises and the
    // choice still holds for this session.
    FPackages.SetSwitchedOff(index, !on);
    // Kept for packages given on the command line too: the window shows what was chosen.
    FInstalled.SetEnabled(package.File.FileName, on);
}

std::vector<int> THostIDE::FailedAtStart() const
{
    std::vector<int> failed;
    if (!FInstalled.Kept()) return failed;
    QSet<QString> reported;
    for (const TPackageProblem &problem : FPackages.Problems())
        reported.insert(problem.Package);
    for (int i = 0; i < FPackages.Count(); ++i) {
        const TPackage &package = FPackages.Package(i);
        // A problem alone is not enough: a package that loaded in spite of one is left out, and so
        // is one switched off since, for instance by answering No in ShowStartupReport.
        if (package.Switchable() && !package.SwitchedOff && !package.Loaded &&
            reported.contains(package.Name()))
            failed.push_back(i);
    }
    return failed;
}

void THostIDE::ShowStartupReport()
{
    // Application is null before Start and after Shutdown, when there is no way to show a box.
    if (!Application) return;
    const std::vector<int> failed = FailedAtStart();
    if (failed.empty()) {
        const QString report = StartupReport(MessageListMost);
        if (!report.isEmpty())
            Application->MessageBox({Title(), report, mtWarning, TMsgDlgButtons{mbOK}});
        return;
    }
    // The packages asked about last, right above the question; what cannot be answered (a
    // folder that is missing, a file that is no package) before them.
    QStringList asked, others;
    for (const TPackageProblem &problem : FPackages.Problems()) {
        // Matched by package name, as in FailedAtStart; problems that belong to none of the failed
        // packages go to others.
        const bool isAsked = std::any_of(failed.begin(), failed.end(), [&](int i) {
            return FPackages.Package(i).Name() == problem.Package;
        });
        (isAsked ? asked : others).append(problem.Text());
    }
    const QString separator = QStringLiteral("\n\n");
    QString text =
        failed.size() == 1
            ? Format(QStringLiteral("The package %s could not be loaded:\n\n%s\n\nLoad it again at "
                                    "the next start?"),
                     {FPackages.Package(failed.front()).Name(), MessageList(asked, separator)})
            : Format(QStringLiteral("%d packages could not be loaded:\n\n%s\n\nLoad them again at "
                                    "the next start?"),
                     {int(failed.size()), MessageList(asked, separator)});
    // Each step puts its text in front, so the box shows the notice, then the other problems, then
    // the failed packages with the question.
    if (!others.isEmpty())
        text = Format(QStringLiteral("Other problems found while starting:\n\n%s\n\n%s"),
                      {MessageList(others, separator), text});
    if (!FInstalled.Notice().isEmpty())
        text = Format(QStringLiteral("%s\n\n%s"), {FInstalled.Notice(), text});
    // Only an explicit No switches packages off; any other result leaves them on for the next
    // start.
    if (Application->MessageBox({Title(), text, mtWarning, TMsgDlgButtons{mbYes, mbNo}}) != mrNo)
        return;
    try {
        // Each call saves the list. The first one that raises ends the loop and is reported, and
        // the packages after it stay switched on.
        for (const int i : failed)
            SetPackageSwitchedOn(i, false);
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    if (FMainWindow) FMainWindow->RefreshPackages();
}
