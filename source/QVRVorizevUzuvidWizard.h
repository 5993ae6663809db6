#pragma once

#include <host/ToolsAPI.hpp>
#include <host/ViewerCommands.hpp>
#include <rtl/Windows.hpp>

struct TVersionInfo {
    int iMajor = 0;
    int iMinor = 0;
    int iBugfix = 0;
    int iBuild = 0;
};

// The title of the About-box and splash entries: strFormat (the title resource) with the
// version, its revision letter and the IDE's title.
QString BuildTitle(const QString &strFormat, const TVersionInfo &VersionInfo,
                   const QString &strIDETitle);

// Fills VersionInfo from the version resource of the module that holds this code; leaves it
// untouched when the module has none.
void BuildNumber(TVersionInfo &VersionInfo);

// The expert: a menu command that opens the package viewer, plus an About-box and a
// splash-screen entry; it offers the viewer's commands to the IDE (IHearthViewerCommands). The
// IDE holds the only reference; it dies when that is released.
class TQVRVorizevUzuvidWizard final : public TInterfacedImpl<IOTAMenuWizard>,
                                      public IHearthViewerCommands {
public:
    TQVRVorizevUzuvidWizard();

    // IInterface, for both of its interfaces.
    HRESULT QueryInterface(const TGUID &iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IOTANotifier
    void AfterSave() override;
    void BeforeSave() override;
    void Destroyed() override;
    void Modified() override;
    // IOTAWizard
    QString GetIDString() override;
    QString GetName() override;
    TWizardState GetState() override;
    void Execute() override;
    // IOTAMenuWizard
    QString GetMenuText() override;
    // IHearthViewerCommands
    void ExportTree(const QString &strFileName) override;
    bool SelectPackage(const QString &strPackageName) override;
    void ToggleSelectedPackage() override;

    int AboutPluginIndex() const { return FAboutPluginIndex; }
    const TVersionInfo &VersionInfo() const { return FVersionInfo; }

    QString TitleText() const;
    QString LicenseStatusText() const;
    QString SkuText() const;

private:
    ~TQVRVorizevUzuvidWizard() override;
    void AddBrandingEntries();
    void RemoveAboutBoxEntry();

    TVersionInfo FVersionInfo;
    HBITMAP FSplashScreen48 = nullptr; // owned by the process's bitmap table, handed to the IDE
    HBITMAP FSplashScreen24 = nullptr; // likewise
    int FAboutPluginIndex = -1;
};

namespace QVRVorizevUzuvidWizard {
// The package's registration procedure: hands one expert to the IDE and keeps no reference.
void Register();
} // namespace QVRVorizevUzuvidWizard
