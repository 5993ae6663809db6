// Unloading a package that loaded packages require: the IDE asks, lists them with their
// component counts, and on OK unloads them first (each before what it requires), then the
// package; Cancel changes nothing. Run on the generated suite, through the package services
// as an expert calls them.

#include "support/IdeTest.hpp"

#include <MessageText.hpp>
#include <PackageManager.hpp>

#include <rtl/SysUtils.hpp>
#include <vcl/Forms.hpp>

#include <QDir>

namespace {

using namespace Qt::StringLiterals;

class UnloadPromptTest : public IdeTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { Start({QDir(BinDir()).filePath(u"packages"_s)}); }

    QStringList LoadedSet()
    {
        QStringList names;
        for (int i = 0; i < Ide->Packages().Count(); ++i)
            if (Ide->Packages().Package(i).Loaded) names.append(Ide->Packages().Package(i).Name());
        return names;
    }
    // As an expert unloads it: through the services behind BorlandIDEServices.
    void UnloadThroughServices(const QString &name)
    {
        interface_cast<IOTAPackageServices>(BorlandIDEServices)
            ->GetPackage(Index(name))
            ->SetLoaded(false);
    }
    // "name (n components)" line of the prompt, for a package as it is now.
    QString Line(const QString &name)
    {
        const int components = int(Ide->Packages().Package(Index(name)).Components.size());
        return Format(
            u"%s (%s)"_s,
            {name, components == 1 ? u"1 component"_s : Format(u"%d components"_s, {components})});
    }
};

TEST_P(UnloadPromptTest, AsksListingDependentsAndEndsWithTheExpectedLoadedSet)
{
    const QString target = u"CwbDbRtl250"_s;
    const QStringList before = LoadedSet();
    ASSERT_TRUE(before.contains(target));
    for (const QString &name : {u"CwbDbDcl250"_s, u"CwbDbCtrlsRtl250"_s, u"CwbDbCtrlsDcl250"_s})
        ASSERT_TRUE(before.contains(name)) << name.toStdString();
    const QString ctrlsDcl = Line(u"CwbDbCtrlsDcl250"_s), ctrlsRtl = Line(u"CwbDbCtrlsRtl250"_s),
                  dbDcl = Line(u"CwbDbDcl250"_s);

    Messages->Answer = GetParam();
    UnloadThroughServices(target);

    ASSERT_EQ(Messages->Requests().size(), 1u);
    const TMessageBoxRequest &prompt = Messages->Requests().front();
    EXPECT_EQ(prompt.Kind, mtConfirmation);
    EXPECT_EQ(prompt.Buttons, (TMsgDlgButtons{mbOK, mbCancel}));
    EXPECT_TRUE(prompt.Text.startsWith(u"The package CwbDbRtl250 is required by "_s))
        << prompt.Text.toStdString();
    EXPECT_TRUE(prompt.Text.endsWith(u"then CwbDbRtl250?"_s)) << prompt.Text.toStdString();
    // Every dependent is listed once, and one that requires another comes before it.
    const QStringList lines = prompt.Text.split(u'\n');
    for (const QString &line : {ctrlsDcl, ctrlsRtl, dbDcl})
        EXPECT_EQ(lines.count(line), 1) << line.toStdString() << "\n" << prompt.Text.toStdString();
    EXPECT_LT(lines.indexOf(ctrlsDcl), lines.indexOf(ctrlsRtl));

    QStringList expected = before;
    if (GetParam() == mrOk) {
        // Gone: the package and exactly the packages the prompt listed.
        expected.removeAll(target);
        for (const QString &line : lines) {
            const qsizetype paren = line.indexOf(u" ("_s);
            if (paren > 0 && (line.endsWith(u"components)"_s) || line.endsWith(u"component)"_s))) {
                EXPECT_EQ(expected.removeAll(line.left(paren)), 1) << line.toStdString();
            }
        }
    }
    EXPECT_EQ(LoadedSet(), expected);
    if (GetParam() == mrOk) {
        for (const QString &name : {u"CwbDbDcl250"_s, u"CwbDbCtrlsRtl250"_s, u"CwbDbCtrlsDcl250"_s})
            EXPECT_FALSE(expected.contains(name)) << name.toStdString();
        EXPECT_TRUE(expected.contains(u"CwbCoreRtl250"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UnloadPromptTest, ::testing::Values(mrOk, mrCancel),
                         [](const auto &info) {
                             return std::string(info.param == mrOk ? "Ok" : "Cancel");
                         });

TEST_F(UnloadPromptTest, APackageNobodyRequiresUnloadsWithoutAPrompt)
{
    const QStringList before = LoadedSet();
    ASSERT_TRUE(before.contains(u"CwbDbCtrlsDcl250"_s));
    UnloadThroughServices(u"CwbDbCtrlsDcl250"_s);
    EXPECT_TRUE(Messages->Requests().empty());
    QStringList expected = before;
    expected.removeAll(u"CwbDbCtrlsDcl250"_s);
    EXPECT_EQ(LoadedSet(), expected);
}

} // namespace

namespace {

// A hub most packages require: the prompt, and the refusal when nobody can be asked, name the
// first dependents and how many more there are, so that the message box fits the screen.
TEST_F(UnloadPromptTest, AListOfManyDependentsShowsTheFirstAndHowManyMore)
{
    const QString hub = u"CwbCoreRtl250"_s;
    const std::vector<const TPackage *> dependents = Ide->Packages().LoadedDependents(Index(hub));
    ASSERT_GT(dependents.size(), std::size_t(MessageListMost));
    const QString more = Format(u"and %d more"_s, {int(dependents.size()) - int(MessageListMost)});

    const QString first = Line(dependents.front()->Name());

    Messages->Answer = mrOk;
    UnloadThroughServices(hub);
    ASSERT_EQ(Messages->Requests().size(), 1u);
    const QStringList lines = Messages->Requests().front().Text.split(u'\n');
    EXPECT_EQ(lines.count(first), 1);
    EXPECT_TRUE(lines.contains(more)) << lines.join(u'\n').toStdString();
    EXPECT_LE(lines.size(), MessageListMost + 6) << lines.join(u'\n').toStdString();
    // Every dependent goes, listed or not.
    for (const TPackage *dependent : dependents)
        EXPECT_FALSE(dependent->Loaded) << dependent->Name().toStdString();
    EXPECT_FALSE(Ide->Packages().Package(Index(hub)).Loaded);
}

TEST_F(UnloadPromptTest, TheRefusalWithNobodyToAskNamesTheFirstDependentsAndHowManyMore)
{
    const QString hub = u"CwbCoreRtl250"_s;
    const std::size_t dependents = Ide->Packages().LoadedDependents(Index(hub)).size();
    ASSERT_GT(dependents, std::size_t(MessageListMost));
    Ide->Packages().OnConfirmUnload = nullptr;
    try {
        Ide->Packages().SetLoaded(Index(hub), false);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().endsWith(
            Format(u", and %d more require it"_s, {int(dependents - MessageListMost)})))
            << e.Message().toStdString();
        EXPECT_EQ(e.Message().count(u", "_s), MessageListMost) << e.Message().toStdString();
    }
    EXPECT_TRUE(Ide->Packages().Package(Index(hub)).Loaded);
}

} // namespace
