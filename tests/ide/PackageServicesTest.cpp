/*
 * Runs a started IDE against sample package modules copied into a test folder and checks what the
 * package services and the package states report about them. Each fixture fills the folder first
 * and then starts the IDE, which also brings its own packages into the list. The tests reach the
 * interfaces through BorlandIDEServices and turn a package name into the index that the calls
 * take. The expected counts, lists and messages follow from the set of modules copied, so a change
 * to that set or to a sample module changes them too.
 */
#include "PackageServices.hpp"

#include "HostIDE.hpp"
#include "support/IdeTest.hpp"

#include <gtest/gtest.h>

#include <rtl/Classes.hpp>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The package services as a plug-in reaches them: through the BorlandIDEServices global.
class PackageServicesOfIde : public IdeTest {
protected:
    void SetUp() override
    {
        // The files have to be in place before Start, because the tests expect the IDE to know
        // them as soon as it runs. CwbDataDcl250 requires CwbDataRtl250, so both end up loaded;
        // nothing here requires CwbChartRtl250, which therefore stays unloaded.
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"CwbChartRtl250"});
        Start();
    }

    InterfacePtr<IOTAPackageServices> Services()
    {
        // A cast to an interface the global does not have raises EIntfCastError instead of giving
        // an empty reference, so callers use the result unchecked.
        return interface_cast<IOTAPackageServices>(BorlandIDEServices);
    }
    // Searches by name, because the position of a package depends on which others are there. A
    // missing name records a failure but does not stop the test: the caller goes on with -1, which
    // is no valid index.
    int Index(const QString &name)
    {
        const auto services = Services();
        for (int i = 0; i < services->GetPackageCount(); ++i)
            if (services->GetPackageName(i) == name) return i;
        ADD_FAILURE() << "no package " << name.toStdString();
        return -1;
    }
    InterfacePtr<IOTAPackageInfo> Info(const QString &name)
    {
        return Services()->GetPackage(Index(name));
    }
};

TEST_F(PackageServicesOfIde, ListsEveryPackageByNameInAStableOrder)
{
    // The fixture copies the folder's packages in another order (CwbDataRtl250 first), yet the
    // names must come back sorted, with the IDE's own three merged among them.
    const auto services = Services();
    QStringList names;
    for (int i = 0; i < services->GetPackageCount(); ++i)
        names.append(services->GetPackageName(i));
    EXPECT_EQ(names, (QStringList{QStringLiteral("CwbChartRtl250"), QStringLiteral("CwbDataDcl250"),
                                  QStringLiteral("CwbDataRtl250"), QStringLiteral("designide250"),
                                  QStringLiteral("rtl250"), QStringLiteral("vcl250")}));
}

TEST_F(PackageServicesOfIde, AnswersEachPackagesPropertiesFromItsFileAndState)
{
    struct {
        const char16_t *Name;
        bool RuntimeOnly, DesigntimeOnly, IDEPackage, Loaded;
        const char16_t *Description;
    } const cases[] = {
        {u"CwbDataRtl250", true, false, false, true,
         u"Cobbleworth Data Access Components: run-time library"},
        {u"CwbDataDcl250", false, true, false, true,
         u"Cobbleworth Data Access Components: design-time support"},
        {u"CwbChartRtl250", true, false, false, false,
         u"Cobbleworth Chart Components: run-time library"},
        {u"designide250", false, true, true, true, nullptr},
        {u"rtl250", false, false, true, true, nullptr},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.Name);
        // Adds the package's name to every failure reported in this pass of the loop, as the
        // checks below do not name it themselves.
        SCOPED_TRACE(name.toStdString());
        const auto info = Info(name);
        EXPECT_EQ(info->GetName(), name);
        EXPECT_EQ(info->GetIDEPackage(), c.IDEPackage);
        EXPECT_EQ(info->GetLoaded(), c.Loaded);
        EXPECT_EQ(info->GetProducer(), ppOTABCB);
        EXPECT_EQ(info->GetConsumer(), pcOTABCB);
        // The IDE's own packages do not come from the test folder, so their path is compared with
        // the package manager's record and only its ending is fixed. The continue skips the flags,
        // the description and the symbol file, which is why a null Description in the table is
        // never converted.
        if (c.IDEPackage) {
            EXPECT_EQ(info->GetFileName(), Ide->Packages().Package(Index(name)).File.FileName);
            EXPECT_TRUE(info->GetFileName().endsWith(name + QStringLiteral(".bpl")));
            continue;
        }
        EXPECT_EQ(info->GetFileName(), Folder.FilePath(name + QStringLiteral(".bpl")));
        EXPECT_EQ(info->GetRuntimeOnly(), c.RuntimeOnly);
        EXPECT_EQ(info->GetDesigntimeOnly(), c.DesigntimeOnly);
        EXPECT_EQ(info->GetDescription(), QString::fromUtf16(c.Description));
        // Two answers pass: the module's own file, or no symbol file at all. Any other path fails.
        EXPECT_TRUE(info->GetSymbolFileName() == info->GetFileName() ||
                    info->GetSymbolFileName().isEmpty());
    }
}

TEST_F(PackageServicesOfIde, EachListCallLeavesExactlyItsNamesInTheCallersList)
{
    const auto info = Info(QStringLiteral("CwbDataRtl250"));
    TStringList list;
    // One list goes through all the calls below and is never cleared here. A call that merely
    // appended would keep this entry, or the answer of the call before, and fail the comparison.
    list.Add(QStringLiteral("left over"));
    info->GetContainsList(&list);
    EXPECT_EQ(list.Items(),
              (QStringList{QStringLiteral("CwbDataRtl250"), QStringLiteral("CwbData.Drivers"),
                           QStringLiteral("CwbData.Components")}));
    info->GetRequiresList(&list);
    EXPECT_EQ(list.Items(), QStringList{QStringLiteral("rtl250")});
    // Only two entries are checked, not the whole list: a plain shared library belongs to it,
    // while rtl250, already named by GetRequiresList, does not.
    info->GetImplicitList(&list);
    EXPECT_TRUE(list.Items().contains(QStringLiteral("libQt6Core.so.6")))
        << list.Items().join(u' ').toStdString();
    EXPECT_FALSE(list.Items().contains(QStringLiteral("rtl250.bpl")));
    // The opposite direction of GetRequiresList: CwbDataDcl250 requires this package.
    info->GetRequiredByList(&list);
    EXPECT_EQ(list.Items(), QStringList{QStringLiteral("CwbDataDcl250")});
    // An empty answer empties the list too.
    Info(QStringLiteral("CwbDataDcl250"))->GetRequiredByList(&list);
    EXPECT_EQ(list.Count(), 0);

    EXPECT_THROW(info->GetContainsList(nullptr), EArgumentException);
}

TEST_F(PackageServicesOfIde, ComponentsFollowTheLoadedState)
{
    // The index is taken once and used across the unload and the reload, which relies on an
    // unloaded package keeping its place in the list.
    const int dcl = Index(QStringLiteral("CwbDataDcl250"));
    const auto services = Services();
    // Another count ends the test here, so that the loop from 0 to 3 does not run into the
    // exception GetComponentName raises past the last component.
    ASSERT_EQ(services->GetComponentCount(dcl), 4);
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names.append(services->GetComponentName(dcl, i));
    EXPECT_EQ(names, (QStringList{QStringLiteral("TCwbConnection"), QStringLiteral("TCwbQuery"),
                                  QStringLiteral("TCwbTable"), QStringLiteral("TCwbDataSource")}));
    EXPECT_EQ(services->GetComponentCount(Index(QStringLiteral("CwbDataRtl250"))), 0);

    const auto info = services->GetPackage(dcl);
    // The info was fetched while the package was loaded and must go on answering through both
    // changes. The component count follows at once, from 4 to 0 and back to 4.
    info->SetLoaded(false);
    EXPECT_FALSE(info->GetLoaded());
    EXPECT_EQ(services->GetComponentCount(dcl), 0);
    info->SetLoaded(true);
    EXPECT_TRUE(info->GetLoaded());
    EXPECT_EQ(services->GetComponentCount(dcl), 4);
    EXPECT_EQ(services->GetComponentName(dcl, 3), QStringLiteral("TCwbDataSource"));
}

TEST_F(PackageServicesOfIde, IndicesOutOfRangeRaise)
{
    const auto services = Services();
    // The count doubles as the first index past the end. With three packages copied and three of
    // the IDE's own it is 6, so the message reads "Package index 6 is out of range: the IDE knows
    // 6 packages".
    const int count = services->GetPackageCount();
    const int dcl = Index(QStringLiteral("CwbDataDcl250"));
    const struct {
        const char *Label;
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {"GetPackageName(-1)", [&] { services->GetPackageName(-1); },
         Format(QStringLiteral("Package index -1 is out of range: the IDE knows %d packages"),
                {count})},
        {"GetPackage(count)", [&] { services->GetPackage(count); },
         Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                {count, count})},
        {"GetComponentCount(count)", [&] { services->GetComponentCount(count); },
         Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                {count, count})},
        {"GetComponentName(dcl, 4)", [&] { services->GetComponentName(dcl, 4); },
         QStringLiteral("Component index 4 is out of range: the package CwbDataDcl250 has 4 "
                        "components")},
        {"GetComponentName(dcl, -1)", [&] { services->GetComponentName(dcl, -1); },
         QStringLiteral("Component index -1 is out of range: the package CwbDataDcl250 has 4 "
                        "components")},
    };
    for (const auto &c : cases) {
        // A try block instead of EXPECT_THROW, because the message is compared as well. An
        // exception of a type other than EArgumentOutOfRangeException is not caught here and fails
        // the whole test.
        try {
            c.Call();
            ADD_FAILURE() << "no exception: " << c.Label;
        } catch (const EArgumentOutOfRangeException &e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Label;
        }
    }
}

TEST_F(PackageServicesOfIde, GlobalsAnswerTheServicesTheyAreCastTo)
{
    EXPECT_TRUE(interface_cast<IOTAAboutBoxServices>(BorlandIDEServices));
    EXPECT_TRUE(interface_cast<IBorlandIDEServices>(BorlandIDEServices));
    EXPECT_TRUE(interface_cast<IOTASplashScreenServices>(SplashScreenServices));
    // Neither global stands in for the other: each refuses a service that the other one answers.
    EXPECT_THROW(interface_cast<IOTAPackageServices>(SplashScreenServices), EIntfCastError);
    EXPECT_THROW(interface_cast<IOTASplashScreenServices>(BorlandIDEServices), EIntfCastError);
}

TEST_F(PackageServicesOfIde, ReferencesTakenForOneUseLeaveNothingBehind)
{
    // Compared with the count at this point, not with zero, since the running IDE may hold objects
    // of its own. The inner block releases services and the last info before the second count is
    // taken.
    const int before = TInterfacedObject::LiveInstances();
    {
        const auto services = Services();
        TStringList list;
        for (int i = 0; i < services->GetPackageCount(); ++i) {
            const auto info = services->GetPackage(i);
            info->GetContainsList(&list);
            info->GetRequiredByList(&list);
        }
    }
    EXPECT_EQ(TInterfacedObject::LiveInstances(), before);
}

// The IDE's own IHearthPackageStates, as an expert asks for it: Supports on the global.
class PackageStatesOfIde : public IdeTest {
protected:
    void SetUp() override
    {
        // FailRegisterDcl250 is a package whose registration fails, which gives the test a load
        // error to read beside a package that loaded well.
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"FailRegisterDcl250"});
        Start();
    }
};

TEST_F(PackageStatesOfIde, TellWhatIsSwitchedOffAndWhyAPackageFailed)
{
    const int before = TInterfacedObject::LiveInstances();
    {
        // Supports may give an empty reference where interface_cast would raise, hence the
        // assertion before the first use.
        const auto states = Supports<IHearthPackageStates>(BorlandIDEServices);
        ASSERT_TRUE(states);
        const TPackageManager &packages = Ide->Packages();
        // The states take the package manager's indices, so IndexOf supplies the arguments for the
        // calls below.
        const int failed = packages.IndexOf(u"FailRegisterDcl250"_s);
        const int data = packages.IndexOf(u"CwbDataDcl250"_s);
        EXPECT_EQ(states->GetLoadError(failed),
                  u"the registration of its unit FailRegister.Reg failed: The licence of the "
                  u"Fail components has expired"_s);
        // Failing and being switched off are separate: a package that failed to load still counts
        // as switched on, and one without a failure answers with an empty error.
        EXPECT_FALSE(states->GetSwitchedOff(failed));
        EXPECT_EQ(states->GetLoadError(data), QString());
        EXPECT_FALSE(states->GetSwitchedOff(data));
        // Off for the next start, loaded still; and each answer is read afresh.
        Ide->SetPackageSwitchedOn(data, false);
        EXPECT_TRUE(states->GetSwitchedOff(data));
        EXPECT_TRUE(packages.Package(data).Loaded);
        // Count() is the first index past the end and -1 the one before the start; both raise
        // instead of giving an empty answer.
        EXPECT_THROW(states->GetSwitchedOff(packages.Count()), EArgumentOutOfRangeException);
        EXPECT_THROW(states->GetLoadError(-1), EArgumentOutOfRangeException);
        // The package services hand out the same, as the global does.
        EXPECT_TRUE(Supports<IHearthPackageStates>(
            interface_cast<IOTAPackageServices>(BorlandIDEServices)));
    }
    EXPECT_EQ(TInterfacedObject::LiveInstances(), before);
}

} // namespace
