#include "HostIDE.hpp"

#include "BorlandIDEServices.hpp"
#include "MainWindow.hpp"
#include "PackageServices.hpp"
#include "SplashScreen.hpp"

#include <host/IDEHost.hpp>
#include <vcl/Forms.hpp>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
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
    Shutdown();
}

void THostIDE::Start()
{
    if (FApplication || InstalledIDERegistrar())
        throw EInvalidOperation(QStringLiteral("Cannot start the IDE: an IDE is already "
                                               "running in this process"));
    FApplication = TApplication::Create();
    Application->SetTitle(Title());

    FAboutBox = TAboutBoxServices::Create();
    FSplashScreen = TSplashScreenServices::Create();
    FPackageServices = TPackageServices::Create(FPackages);
    BorlandIDEServices = TBorlandIDEServices::Create(FPackageServices, FAboutBox);
    SplashScreenServices = InterfacePtr<IInterface>(FSplashScreen);
    InstallIDERegistrar(&FPackages);

    QStringList folders = FOptions.PackageFolders;
    if (folders.isEmpty()) folders.append(QCoreApplication::applicationDirPath());
    FPackages.Scan(folders);

    // Packages find the main window as their windows' owner while they register.
    FMainWindow = std::make_unique<TMainWindow>(FPackages, *FAboutBox);
    Application->SetMainForm(FMainWindow.get());
    FPackages.OnChange = [this] { FMainWindow->PackagesChanged(); };

    if (FOptions.ShowSplash) {
        FSplashWindow = std::make_unique<TSplashScreen>(Title());
        FSplashScreen->OnAdd = [this](const TSplashScreenEntry &entry) {
            FSplashWindow->AddEntry(entry);
        };
        FSplashWindow->show();
        FSplashShown.start();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    FPackages.LoadInstalledPackages();

    FSplashScreen->OnAdd = nullptr;
    FMainWindow->RefreshHelpMenu();
    FMainWindow->RefreshSummary();
    FMainWindow->show();
    CloseSplashWindow();
}

void THostIDE::CloseSplashWindow()
{
    if (!FSplashWindow) return;
    const qint64 left = SplashMinimumMs - FSplashShown.elapsed();
    if (left <= 0) {
        FSplashWindow.reset();
        return;
    }
    FSplashWindow->raise();
    QTimer::singleShot(int(left), FSplashWindow.get(), [this] { FSplashWindow.reset(); });
}

void THostIDE::Shutdown() noexcept
{
    if (!FApplication) return;
    FSplashWindow.reset();
    FPackages.OnChange = nullptr;
    FPackages.ReleaseWizards();
    Application->SetMainForm(nullptr);
    FMainWindow.reset();
    FPackages.Shutdown();
    BorlandIDEServices.reset();
    SplashScreenServices.reset();
    if (InstalledIDERegistrar() == &FPackages) InstallIDERegistrar(nullptr);
    FPackageServices.reset();
    FSplashScreen.reset();
    FAboutBox.reset();
    FApplication.reset();
}

QString THostIDE::StartupReport() const
{
    const auto &problems = FPackages.Problems();
    if (problems.empty()) return {};
    QStringList lines;
    for (const TPackageProblem &problem : problems)
        lines.append(problem.Text());
    return Format(QStringLiteral("Some packages could not be loaded:\n\n%s"),
                  {lines.join(QStringLiteral("\n\n"))});
}

void THostIDE::ShowStartupReport()
{
    const QString report = StartupReport();
    if (report.isEmpty() || !Application) return;
    Application->MessageBox({Title(), report, mtWarning, TMsgDlgButtons{mbOK}});
}
