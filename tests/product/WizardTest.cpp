// The expert: its identity, registration, lifetime and branding entries.

#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidWizard.h>

#include <host/IDEHost.hpp>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

namespace {

// Only its last reference may end an expert: outside code cannot delete one or keep one on the
// stack.
static_assert(!std::is_destructible_v<TQVRVorizevUzuvidWizard>);

// Stands in for the IDE's side of RegisterPackageWizard.
class RecordingRegistrar final : public TIDERegistrar {
public:
    // Takes over registration while it lives. The destructor installs the registrar it displaced,
    // so no pointer to this object stays behind after a test.
    RecordingRegistrar() : FPrevious(InstallIDERegistrar(this)) {}
    ~RecordingRegistrar() override { InstallIDERegistrar(FPrevious); }

    void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard) override
    {
        Wizards.push_back(wizard);
    }
    void RegisterComponents(const QString &, const QStringList &) override {}

    // Counted references in the order of registration. An expert lives at least until its entry
    // here is cleared, which is how the tests play the unloading of a package.
    std::vector<InterfacePtr<IOTAWizard>> Wizards;

private:
    TIDERegistrar *FPrevious;
};

// Gives the tests a named host application, a registrar and a count of live objects relative to
// the start of the test.
class WizardTest : public ProductTest {
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        Application->SetTitle(u"Hearth IDE"_s);
        // Taken after the base SetUp, so that objects made there belong to the baseline and
        // NewInstances starts at 0.
        FLive = TInterfacedObject::LiveInstances();
    }
    void TearDown() override
    {
        // Registrar is a member of the fixture and outlives TearDown, so its references have to be
        // dropped here by hand and not by its destructor.
        Registrar.Wizards.clear(); // the IDE releases its experts before its services go
        ProductTest::TearDown();
    }
    // A difference rather than a total, because the host side may have counted objects of its own.
    int NewInstances() const { return TInterfacedObject::LiveInstances() - FLive; }

    // Constructed with the fixture and therefore installed before SetUp and the test body run.
    RecordingRegistrar Registrar;

private:
    int FLive = 0;
};

TEST_F(WizardTest, RegisterHandsTheIDETheOnlyReference)
{
    QVRVorizevUzuvidWizard::Register();
    ASSERT_EQ(Registrar.Wizards.size(), 1u);
    // A raw pointer adds no reference. With the registrar as the one holder the count is 1, so
    // AddRef must answer 2 and Release must answer 1 again.
    IOTAWizard *wizard = Registrar.Wizards[0].get();
    // The reference the IDE holds is the only one (a probe adds and drops one of its own).
    EXPECT_EQ(wizard->AddRef(), 2u);
    EXPECT_EQ(wizard->Release(), 1u);
    // At least one and not exactly one, so the expert may own further counted objects. The check
    // after the clear still wants all of them gone.
    EXPECT_GE(NewInstances(), 1);

    ASSERT_EQ(Host->AboutEntries.size(), 1u);
    EXPECT_TRUE(Host->AboutEntryLive[0]);
    ASSERT_EQ(Host->SplashEntries.size(), 1u);

    Registrar.Wizards.clear(); // the IDE unloads the package
    EXPECT_EQ(NewInstances(), 0);
    // The about entry stays in the list and is only marked as no longer live, so index 0 remains
    // valid after the removal.
    EXPECT_FALSE(Host->AboutEntryLive[0]);
    EXPECT_EQ(Host->SplashEntries.size(), 1u); // never taken back
}

TEST_F(WizardTest, AnswersItsThreeInterfacesWithOneObject)
{
    QVRVorizevUzuvidWizard::Register();
    IOTAWizard *wizard = Registrar.Wizards.at(0).get();
    void *answers[3] = {};
    const TGUID iids[3] = {IOTAMenuWizard::IID, IOTAWizard::IID, IOTANotifier::IID};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(wizard->QueryInterface(iids[i], &answers[i]), S_OK);
        // A successful QueryInterface hands out a reference of its own, which is given back at
        // once. The address stays usable for the comparison because the registrar still holds the
        // expert.
        static_cast<IInterface *>(answers[i])->Release();
    }
    // Equal addresses mean that the three interfaces share one pointer and not merely one object
    // behind different base subobjects.
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[1], answers[2]);
    // Starts as a non-null value, so that the null found afterwards proves that the failed query
    // cleared it.
    void *other = reinterpret_cast<void *>(1);
    EXPECT_EQ(wizard->QueryInterface(IOTAPackageServices::IID, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    auto menu = interface_cast<IOTAMenuWizard>(Registrar.Wizards[0]);
    EXPECT_EQ(menu->GetIDString(), u"QVRVorizevUzuvidWizard.Tamsvold");
    EXPECT_EQ(menu->GetName(), u"QVRVorizevUzuvid");
    EXPECT_EQ(menu->GetMenuText(), u"Vorizev Uzuvid");
    EXPECT_EQ(menu->GetState(), TWizardState{wsEnabled});
}

TEST_F(WizardTest, NotifierCallsChangeNothing)
{
    QVRVorizevUzuvidWizard::Register();
    auto menu = interface_cast<IOTAMenuWizard>(Registrar.Wizards.at(0));
    // Everything of the expert and around it that a notifier could change.
    const auto observe = [&] {
        // Flattens what can be seen into strings, so that two snapshots compare with one EXPECT_EQ
        // and a difference is printed in readable form.
        QStringList seen{menu->GetIDString(), menu->GetName(), menu->GetMenuText()};
        for (const TWizardStateFlag state : {wsEnabled, wsChecked})
            seen.append(QString::number(menu->GetState().Contains(state)));
        // Title and live flag are joined for each entry, so an entry that was removed shows up
        // although the list keeps its length.
        for (std::size_t i = 0; i < Host->AboutEntries.size(); ++i)
            seen.append(Host->AboutEntries[i].Title + QString::number(Host->AboutEntryLive[i]));
        seen.append(QString::number(Host->SplashEntries.size()));
        seen.append(QString::number(Registrar.Wizards.size()));
        seen.append(QString::number(NewInstances()));
        seen.append(QString::number(QApplication::topLevelWidgets().size()));
        return seen;
    };
    // The snapshot comes first and ClearCalls second, so host calls made during registration or
    // while observing are not blamed on the notifier.
    const QStringList before = observe();
    Host->ClearCalls();
    for (int round = 0; round < 3; ++round) {
        menu->AfterSave();
        menu->BeforeSave();
        menu->Destroyed();
        menu->Modified();
    }
    // Checked before observe runs again, so the log covers the notifier calls alone.
    EXPECT_TRUE(Host->Calls().isEmpty()) << Host->Calls().join(u' ').toStdString();
    EXPECT_EQ(observe(), before);
    EXPECT_EQ(Host->AboutEntries.size(), 1u);
}

TEST_F(WizardTest, BrandingCarriesTheModuleVersion)
{
    QVRVorizevUzuvidWizard::Register();
    ASSERT_EQ(Host->AboutEntries.size(), 1u);
    const FakeAboutEntry &about = Host->AboutEntries[0];
    EXPECT_EQ(about.Title, u"QVR Vorizev Uzuvid 1.0c for Hearth IDE");
    EXPECT_EQ(about.Description,
              u"An IDE Expert to allow you to browse the loaled packages in the IDE.");
    // Only the end is compared, which leaves the wording before the build number open.
    EXPECT_TRUE(about.LicenseStatus.endsWith(u"(Build 1.0.3.117)"))
        << about.LicenseStatus.toStdString();
    EXPECT_EQ(about.SkuName, u"SKU Build 1.0.3.117");
    EXPECT_FALSE(about.IsUnRegistered);
    EXPECT_EQ(about.Reserved, 0);
    ASSERT_NE(about.Image, nullptr);
    QPixmap logo48;
    // The bits must decode as a BMP. The size then tells the two logos apart: 48 by 48 for the
    // about box, 24 by 24 for the splash screen.
    EXPECT_TRUE(logo48.loadFromData(GetBitmapBits(about.Image), "BMP"));
    EXPECT_EQ(logo48.size(), QSize(48, 48));

    ASSERT_EQ(Host->SplashEntries.size(), 1u);
    const FakeSplashEntry &splash = Host->SplashEntries[0];
    EXPECT_EQ(splash.Caption, about.Title);
    EXPECT_EQ(splash.LicenseStatus, about.LicenseStatus);
    EXPECT_EQ(splash.SkuName, u"");
    EXPECT_FALSE(splash.IsUnRegistered);
    QPixmap logo24;
    EXPECT_TRUE(logo24.loadFromData(GetBitmapBits(splash.Bitmap), "BMP"));
    EXPECT_EQ(logo24.size(), QSize(24, 24));
}

// Uses plain TEST without the fixture, as BuildTitle works from its arguments alone. Bugfix 0
// gives a blank, 1 to 26 give a to z, and larger numbers give no letter at all, so 2.5 with 27
// reads "2.5 for T" with a single blank.
TEST(WizardTitleTest, RevisionLetterFollowsTheBugfixNumber)
{
    const QString format = u"QVR Vorizev Uzuvid %d.%d%s for %s"_s;
    struct Case {
        int iBugfix;
        const char16_t *Expected;
    };
    // Covers both ends of the letter range and the first value beyond each: 0, 1, 26 and 27, with
    // 65535 as a far outlier.
    const Case cases[] = {
        {0, u"QVR Vorizev Uzuvid 2.5  for T"}, {1, u"QVR Vorizev Uzuvid 2.5a for T"},
        {3, u"QVR Vorizev Uzuvid 2.5c for T"}, {26, u"QVR Vorizev Uzuvid 2.5z for T"},
        {27, u"QVR Vorizev Uzuvid 2.5 for T"}, {65535, u"QVR Vorizev Uzuvid 2.5 for T"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildTitle(format, TVersionInfo{2, 5, c.iBugfix, 9}, u"T"_s),
                  QString::fromUtf16(c.Expected))
            << c.iBugfix;
}

// One host operation to fail, and whether the about entry was already in place when it failed.
struct BrandingFailure {
    const char16_t *Operation;
    bool AboutEntryWasAdded;
};

// Joins the set-up of WizardTest with a parameter, so each failure runs as a test of its own with
// a fresh host and registrar.
class WizardFailureTest : public WizardTest,
                          public ::testing::WithParamInterface<BrandingFailure> {};

// Register adds the about entry before the splash entry and hands over the expert last. A failing
// AddPluginInfo therefore leaves nothing to undo, while a failing AddPluginBitmap requires the
// about entry to be taken back.
TEST_P(WizardFailureTest, FailureWhileAddingEntriesRegistersNothing)
{
    Host->FailOperation(QString::fromUtf16(GetParam().Operation));
    EXPECT_THROW(QVRVorizevUzuvidWizard::Register(), Exception);
    EXPECT_TRUE(Registrar.Wizards.empty());
    EXPECT_EQ(NewInstances(), 0);
    EXPECT_EQ(Host->AboutEntries.size(), GetParam().AboutEntryWasAdded ? 1u : 0u);
    // Guards the index: without an added entry the list is empty and has no element 0.
    if (GetParam().AboutEntryWasAdded) {
        EXPECT_FALSE(Host->AboutEntryLive[0]);
    }
    // Exactly one removal if there was an entry, and none otherwise, so an entry that was not
    // added is not removed either.
    EXPECT_EQ(Host->Calls().count(u"RemovePluginInfo"_s), GetParam().AboutEntryWasAdded ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, WizardFailureTest,
                         ::testing::Values(BrandingFailure{u"AddPluginInfo", false},
                                           BrandingFailure{u"AddPluginBitmap", true}),
                         [](const auto &info) {
                             // Names the cases after the failing operation. GoogleTest accepts
                             // letters, digits and underscores here, which these names satisfy.
                             return QString::fromUtf16(info.param.Operation).toStdString();
                         });

TEST_F(WizardTest, AnIDEWithoutAboutBoxRaisesTheCastError)
{
    // Package services alone: the about-box cast fails and names the interface.
    class PackagesOnly final : public TInterfacedImpl<IBorlandIDEServices> {};
    // Replaces the global services before Register asks them for the about box.
    BorlandIDEServices = InterfacePtr<IBorlandIDEServices>(new PackagesOnly);
    try {
        QVRVorizevUzuvidWizard::Register();
        ADD_FAILURE() << "no error";
    } catch (const EIntfCastError &e) {
        EXPECT_TRUE(e.Message().contains(u"IOTAAboutBoxServices"_s));
    }
    EXPECT_TRUE(Registrar.Wizards.empty());
    // Released before the count, so that the services object made by this test cannot add to it.
    BorlandIDEServices.reset();
    EXPECT_EQ(NewInstances(), 0);
}

TEST_F(WizardTest, ExecuteOpensTheViewerEachTime)
{
    QVRVorizevUzuvidWizard::Register();
    auto menu = interface_cast<IOTAMenuWizard>(Registrar.Wizards.at(0));
    for (int i = 0; i < 2; ++i) {
        // Starts at 0 in each round, so that 1 afterwards means one viewer for this call and not a
        // total.
        int shown = 0;
        // Set up anew before each Execute. The callback must have run by the time Execute returns,
        // as the count is checked straight after, and it captures a variable that lives for one
        // round only.
        WhenViewerShown([&](TfrmQVRVorizevUzuvid *v) {
            ++shown;
            EXPECT_EQ(v->Packages()->Items()->TopLevelCount(), 3);
            v->close();
        });
        menu->Execute();
        EXPECT_EQ(shown, 1);
    }
}

} // namespace
