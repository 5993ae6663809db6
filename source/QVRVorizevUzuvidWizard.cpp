/*
 * Registers the expert with the IDE, adds its entries to the splash screen and the About box, and
 * forwards menu and command calls to the viewer form. The constructor reads the version first,
 * since the title, licence and build texts are formatted from it, and then adds the entries. The
 * index kept for the About-box entry records what has to be taken back, by the destructor or by a
 * constructor that fails.
 */
#include "QVRVorizevUzuvidWizard.h"

#include "QVRVorizevUzuvidForm.h"

#include <rtl/SysUtils.hpp>
#include <vcl/Forms.hpp>

#include <vector>

namespace {

// The leading blank lets the bugfix number serve as the index itself.
const QString strRevision = QStringLiteral(" abcdefghijklmnopqrstuvwxyz");
// "loaled" as the expert has always said it: the IDE's About box shows the text as registered.
const QString strAboutDescription =
    QStringLiteral("An IDE Expert to allow you to browse the loaled packages in the IDE.");
const QString strSkuBuild = QStringLiteral("SKU Build %d.%d.%d.%d");
constexpr int iTitleResource = 65520;
constexpr int iLicenseResource = 65521;

// The letter of a bugfix number: blank for 0, a to z for 1 to 26, none past that.
QString RevisionLetter(int iBugfix)
{
    return iBugfix >= 0 && iBugfix < strRevision.size() ? strRevision.mid(iBugfix, 1) : QString();
}

} // namespace

// The format must take two numbers and two strings in this order: version 2.3.1 fills in 2, 3, "a"
// and the IDE's title.
QString BuildTitle(const QString &strFormat, const TVersionInfo &VersionInfo,
                   const QString &strIDETitle)
{
    return Format(strFormat, {VersionInfo.iMajor, VersionInfo.iMinor,
                              RevisionLetter(VersionInfo.iBugfix), strIDETitle});
}

// Leaves VersionInfo unchanged when a step fails. Each 32-bit half holds two 16-bit numbers:
// 0x00020003 in the upper half gives major 2 and minor 3.
void BuildNumber(TVersionInfo &VersionInfo)
{
    char16_t strBuffer[MAX_PATH + 1] = {};
    GetModuleFileNameW(HInstance, strBuffer, MAX_PATH + 1);
    DWORD iHandle = 0;
    const DWORD iSize = GetFileVersionInfoSizeW(strBuffer, &iHandle);
    if (iSize == 0) return;
    std::vector<unsigned char> buffer(iSize);
    if (!GetFileVersionInfoW(strBuffer, iHandle, iSize, buffer.data())) return;
    void *pData = nullptr;
    UINT iLength = 0;
    if (!VerQueryValueW(buffer.data(), u"\\", &pData, &iLength) || !pData ||
        iLength < sizeof(VS_FIXEDFILEINFO))
        return;
    // Points into buffer, which must therefore outlive it.
    const auto *info = static_cast<const VS_FIXEDFILEINFO *>(pData);
    VersionInfo.iMajor = int(info->dwFileVersionMS >> 16);
    VersionInfo.iMinor = int(info->dwFileVersionMS & 0xFFFF);
    VersionInfo.iBugfix = int(info->dwFileVersionLS >> 16);
    VersionInfo.iBuild = int(info->dwFileVersionLS & 0xFFFF);
}

TQVRVorizevUzuvidWizard::TQVRVorizevUzuvidWizard()
{
    // -1 means there is no entry. It must be set before anything can fail, because the handler
    // below relies on it; the destructor does not run for a constructor that throws.
    FAboutPluginIndex = -1;
    BuildNumber(FVersionInfo);
    try {
        AddBrandingEntries();
    } catch (...) {
        // The half-built expert goes at once: take back the About-box entry if it was added.
        try {
            RemoveAboutBoxEntry();
        } catch (...) {
            // The first failure is the one the IDE must hear about.
        }
        // Raises the first exception again, the inner one having been handled by now.
        throw;
    }
}

TQVRVorizevUzuvidWizard::~TQVRVorizevUzuvidWizard()
{
    // A destructor cannot pass an error on; the IDE's error display gets it instead.
    Guarded([this] { RemoveAboutBoxEntry(); });
}

void TQVRVorizevUzuvidWizard::AddBrandingEntries()
{
    FSplashScreen48 = LoadBitmapW(HInstance, u"SplashScreen48");
    // The index is stored before the splash-screen step, so that a failure there still finds the
    // entry to remove.
    FAboutPluginIndex = interface_cast<IOTAAboutBoxServices>(BorlandIDEServices)
                            ->AddPluginInfo(TitleText(), strAboutDescription, FSplashScreen48,
                                            false, LicenseStatusText(), SkuText(), 0);
    FSplashScreen24 = LoadBitmapW(HInstance, u"SplashScreen24");
    interface_cast<IOTASplashScreenServices>(SplashScreenServices)
        ->AddPluginBitmap(TitleText(), FSplashScreen24, false, LicenseStatusText(), QString());
}

void TQVRVorizevUzuvidWizard::RemoveAboutBoxEntry()
{
    if (FAboutPluginIndex > -1) {
        const int iIndex = FAboutPluginIndex;
        // Cleared before the call, so a removal that raises is not tried again with the same
        // index.
        FAboutPluginIndex = -1;
        interface_cast<IOTAAboutBoxServices>(BorlandIDEServices)->RemovePluginInfo(iIndex);
    }
}

QString TQVRVorizevUzuvidWizard::TitleText() const
{
    return BuildTitle(LoadStr(HInstance, iTitleResource), FVersionInfo, Application->Title());
}

QString TQVRVorizevUzuvidWizard::LicenseStatusText() const
{
    return Format(
        LoadStr(HInstance, iLicenseResource),
        {FVersionInfo.iMajor, FVersionInfo.iMinor, FVersionInfo.iBugfix, FVersionInfo.iBuild});
}

QString TQVRVorizevUzuvidWizard::SkuText() const
{
    return Format(strSkuBuild, {FVersionInfo.iMajor, FVersionInfo.iMinor, FVersionInfo.iBugfix,
                                FVersionInfo.iBuild});
}

HRESULT TQVRVorizevUzuvidWizard::QueryInterface(const TGUID &iid, void **object)
{
    // The cast picks the IHearthViewerCommands part of the object, whose address can differ from
    // this. The caller receives a counted reference and has to release it.
    if (iid == IHearthViewerCommands::IID) {
        *object = static_cast<IHearthViewerCommands *>(this);
        AddRef();
        return S_OK;
    }
    return TInterfacedImpl::QueryInterface(iid, object);
}

ULONG TQVRVorizevUzuvidWizard::AddRef()
{
    return TInterfacedImpl::AddRef();
}

ULONG TQVRVorizevUzuvidWizard::Release()
{
    return TInterfacedImpl::Release();
}

void TQVRVorizevUzuvidWizard::AfterSave() {}
void TQVRVorizevUzuvidWizard::BeforeSave() {}
void TQVRVorizevUzuvidWizard::Destroyed() {}
void TQVRVorizevUzuvidWizard::Modified() {}

QString TQVRVorizevUzuvidWizard::GetIDString()
{
    return QStringLiteral("QVRVorizevUzuvidWizard.Tamsvold");
}

QString TQVRVorizevUzuvidWizard::GetName()
{
    return QStringLiteral("QVRVorizevUzuvid");
}

TWizardState TQVRVorizevUzuvidWizard::GetState()
{
    // Without wsChecked the menu item can be chosen but shows no check mark.
    return {wsEnabled};
}

void TQVRVorizevUzuvidWizard::Execute()
{
    TfrmQVRVorizevUzuvid::Execute();
}

QString TQVRVorizevUzuvidWizard::GetMenuText()
{
    return QStringLiteral("Vorizev Uzuvid");
}

void TQVRVorizevUzuvidWizard::ExportTree(const QString &strFileName)
{
    TfrmQVRVorizevUzuvid::ExportPackageTree(strFileName);
}

bool TQVRVorizevUzuvidWizard::SelectPackage(const QString &strPackageName)
{
    return TfrmQVRVorizevUzuvid::Shown()->SelectPackageNode(strPackageName);
}

void TQVRVorizevUzuvidWizard::ToggleSelectedPackage()
{
    TfrmQVRVorizevUzuvid *frm = TfrmQVRVorizevUzuvid::Shown();
    TTreeNode *Node = frm->Packages()->Selected();
    // A node without Data counts as no package. Past this check the load button's own handler does
    // the work, so the command acts like a click on it.
    if (!Node || !Node->Data())
        throw EInvalidOperation(QStringLiteral("No package is selected in the package viewer"));
    frm->btnLoadClick(frm->LoadButton());
}

void QVRVorizevUzuvidWizard::Register()
{
    // If the constructor raises, RegisterPackageWizard is not reached and nothing is registered.
    RegisterPackageWizard(InterfacePtr<IOTAWizard>(new TQVRVorizevUzuvidWizard));
}
