/*
 * Checks where the free registration functions send experts and components, with and without a
 * registrar installed. The installed registrar is process-wide state, so both tests start from
 * none, and the one that installs its own takes it out again. A recording registrar stands in for
 * the IDE and keeps what reaches it for the checks.
 */
#include <host/IDEHost.hpp>
#include <host/ToolsAPI.hpp>

#include "support/TestMenuWizard.hpp"

#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

namespace {

class TRecordingRegistrar final : public TIDERegistrar {
public:
    // Holding the interface pointer adds a reference, which the count checked later relies on.
    std::vector<InterfacePtr<IOTAWizard>> Wizards;
    QStringList Components;

    void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard) override
    {
        Wizards.push_back(wizard);
    }
    void RegisterComponents(const QString &page, const QStringList &names) override
    {
        // Page "Data" with the name TA is stored as "Data/TA".
        for (const QString &name : names)
            Components.append(page + u'/' + name);
    }
};

TEST(ToolsAPI, RegisteringWithNoIDERunningRaisesAndSaysWhat)
{
    ASSERT_EQ(InstalledIDERegistrar(), nullptr);
    const auto wizard = TTestMenuWizard::Create(QStringLiteral("Orphan"));
    try {
        RegisterPackageWizard(InterfacePtr<IOTAWizard>(wizard));
        FAIL() << "no exception";
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot register the expert \"Test.Orphan\": no IDE "
                                              "is running to take it"));
    }
    // The temporary interface pointer is gone after the throw, so only the local reference may
    // remain.
    EXPECT_EQ(wizard->RefCount(), 1);
    try {
        RegisterComponents(QStringLiteral("Data"), {QStringLiteral("TA"), QStringLiteral("TB")});
        FAIL() << "no exception";
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot register the components TA, TB on page "
                                              "\"Data\": no IDE is running to take it"));
    }
    // A null expert must be reported as a bad argument even though no IDE is running either.
    EXPECT_THROW(RegisterPackageWizard({}), EArgumentException);
}

TEST(ToolsAPI, RegistrationsGoToTheInstalledIDE)
{
    TRecordingRegistrar registrar;
    EXPECT_EQ(InstallIDERegistrar(&registrar), nullptr);
    const auto wizard = TTestMenuWizard::Create(QStringLiteral("Kept"));
    RegisterPackageWizard(InterfacePtr<IOTAWizard>(wizard));
    RegisterComponents(QStringLiteral("Data"), {QStringLiteral("TA")});
    // Uninstalls before the local registrar is destroyed, so no dangling pointer stays installed.
    EXPECT_EQ(InstallIDERegistrar(nullptr), &registrar);

    ASSERT_EQ(registrar.Wizards.size(), 1u);
    EXPECT_EQ(registrar.Wizards[0].get(), static_cast<IOTAWizard *>(wizard.get()));
    EXPECT_EQ(wizard->RefCount(), 2); // the IDE keeps its own reference
    EXPECT_EQ(registrar.Components, QStringList{QStringLiteral("Data/TA")});
    EXPECT_EQ(InstalledIDERegistrar(), nullptr);
}

} // namespace
