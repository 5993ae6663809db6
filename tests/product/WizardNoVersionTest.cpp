// The expert in a module built without version information or logos.

#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidWizard.h>

#include <host/IDEHost.hpp>

namespace {

// Holds the wizard registered last. The constructor keeps what InstallIDERegistrar returns and the
// destructor installs that again, so the replacement ends with the scope of the test.
class Registrar final : public TIDERegistrar {
public:
    Registrar() : FPrevious(InstallIDERegistrar(this)) {}
    ~Registrar() override { InstallIDERegistrar(FPrevious); }
    void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard) override { Wizard = wizard; }
    void RegisterComponents(const QString &, const QStringList &) override {}
    InterfacePtr<IOTAWizard> Wizard;

private:
    TIDERegistrar *FPrevious;
};

class WizardNoVersionTest : public ProductTest {};

TEST_F(WizardNoVersionTest, ReadsZerosAndPassesEmptyBitmapsOn)
{
    // Sevens rather than zeros, so that a zero written by BuildNumber would show.
    TVersionInfo info{7, 7, 7, 7};
    BuildNumber(info);
    EXPECT_EQ(info.iMajor, 7) << "left untouched without version information";

    Application->SetTitle(u"T"_s);
    Registrar registrar;
    QVRVorizevUzuvidWizard::Register();
    ASSERT_TRUE(registrar.Wizard);
    ASSERT_EQ(Host->AboutEntries.size(), 1u);
    // A bugfix number of 0 gives a blank in place of the revision letter, hence two blanks before
    // "for".
    EXPECT_EQ(Host->AboutEntries[0].Title, u"QVR Vorizev Uzuvid 0.0  for T");
    EXPECT_TRUE(Host->AboutEntries[0].LicenseStatus.endsWith(u"(Build 0.0.0.0)"));
    EXPECT_EQ(Host->AboutEntries[0].SkuName, u"SKU Build 0.0.0.0");
    EXPECT_EQ(Host->AboutEntries[0].Image, nullptr);
    ASSERT_EQ(Host->SplashEntries.size(), 1u);
    EXPECT_EQ(Host->SplashEntries[0].Bitmap, nullptr);
    // Drops the reference by hand, because the registrar would otherwise hold it past the check
    // below.
    registrar.Wizard.reset();
    EXPECT_FALSE(Host->AboutEntryLive[0]);
}

} // namespace
