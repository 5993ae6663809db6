/*
 * Checks how About box and splash screen entries are added, listed and removed, first on service
 * objects created alone, then in an IDE started with two sample packages. The standalone tests
 * pass null images and look at indices, stored fields and announcements. The fixture's tests
 * unload and reload the design package through Ide->Packages() and watch both lists: the About box
 * entry follows the package's loading, while the splash entry stays. Image ownership is followed
 * through GetBitmapBits, which must give nothing for a handle once its image is released.
 */
#include "AboutBoxServices.hpp"

#include "HostIDE.hpp"
#include "SplashScreenServices.hpp"
#include "support/IdeTest.hpp"

#include <rtl/SysUtils.hpp>
#include <rtl/Windows.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AboutBoxServices, AddReturnsAnIndexThatRemoveTakes)
{
    const auto services = TAboutBoxServices::Create();
    const int first =
        services->AddPluginInfo(QStringLiteral("First"), QStringLiteral("One"), nullptr, false,
                                QStringLiteral("Freeware"), QStringLiteral("SKU 1"), 0);
    const int second =
        services->AddPluginInfo(QStringLiteral("Second"), QStringLiteral("Two"), nullptr, true,
                                QStringLiteral("Trial"), QString(), 0);
    EXPECT_NE(first, second);
    // ASSERT rather than EXPECT, because the next lines index the list and must not run if it is
    // too short.
    ASSERT_EQ(services->Entries().size(), 2u);
    EXPECT_EQ(services->Entries()[1].Title, QStringLiteral("Second"));
    EXPECT_TRUE(services->Entries()[1].IsUnRegistered);
    EXPECT_EQ(services->Entries()[0].SkuName, QStringLiteral("SKU 1"));

    // Takes the index AddPluginInfo returned, not a position in Entries(): after this call
    // "Second" moves from position 1 to 0, yet it is still removed by its own index further down.
    services->RemovePluginInfo(first);
    ASSERT_EQ(services->Entries().size(), 1u);
    EXPECT_EQ(services->Entries()[0].Title, QStringLiteral("Second"));

    // Indices are never reused: the remaining entry keeps its own.
    const int third = services->AddPluginInfo(QStringLiteral("Third"), QString(), nullptr, false,
                                              QString(), QString(), 0);
    EXPECT_NE(third, first);
    // Leaves "Third" behind, which also shows that the new entry did not get the index "Second"
    // still held.
    services->RemovePluginInfo(second);
    ASSERT_EQ(services->Entries().size(), 1u);
    EXPECT_EQ(services->Entries()[0].Title, QStringLiteral("Third"));
}

TEST(AboutBoxServices, UnknownOrRemovedIndexRaisesAndChangesNothing)
{
    const auto services = TAboutBoxServices::Create();
    const int index = services->AddPluginInfo(QStringLiteral("Only"), QString(), nullptr, false,
                                              QString(), QString(), 0);
    const int removed = services->AddPluginInfo(QStringLiteral("Gone"), QString(), nullptr, false,
                                                QString(), QString(), 0);
    services->RemovePluginInfo(removed);
    // Three kinds of bad index: a negative one, one that was valid until its entry was removed,
    // and one far above those handed out here.
    for (int bad : {-1, removed, index + 100}) {
        try {
            services->RemovePluginInfo(bad);
            // Reached when the call returns without raising. It records the failure and lets the
            // loop go on to the remaining indices.
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const EArgumentOutOfRangeException &e) {
            EXPECT_EQ(e.Message(),
                      Format(QStringLiteral("There is no About box entry with index %d"), {bad}));
        }
    }
    ASSERT_EQ(services->Entries().size(), 1u);
    EXPECT_EQ(services->Entries()[0].Title, QStringLiteral("Only"));
}

// The IDE on the sample data packages: the design package announces itself in the About box
// and on the splash screen.
class AboutBoxServicesOfIde : public IdeTest {
protected:
    void SetUp() override
    {
        // Must come before Start(): the tests expect the package's entries right after SetUp,
        // without loading anything themselves.
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250"});
        Start();
    }
};

TEST_F(AboutBoxServicesOfIde, APackagesEntryComesWithItsLogoAndGoesWhenItUnloads)
{

    ASSERT_EQ(Ide->AboutBox().Entries().size(), 1u);
    // A copy, since the title is compared again after the unload has emptied the list; a reference
    // into Entries() would dangle by then.
    const TAboutBoxEntry entry = Ide->AboutBox().Entries()[0];
    EXPECT_EQ(entry.Title, QStringLiteral("Cobbleworth Data Access Components 2.4"));
    EXPECT_EQ(entry.LicenseStatus, QStringLiteral("Registered"));
    EXPECT_EQ(entry.SkuName, QStringLiteral("Professional"));
    EXPECT_NE(entry.Image, nullptr);
    // "BM" opens a Windows bitmap file, so the bits carry the file header and not bare pixels.
    EXPECT_TRUE(entry.ImageBits.startsWith("BM"));

    ASSERT_EQ(Ide->SplashScreen().Entries().size(), 1u);
    EXPECT_EQ(Ide->SplashScreen().Entries()[0].Caption, entry.Title);
    EXPECT_TRUE(Ide->SplashScreen().Entries()[0].BitmapBits.startsWith("BM"));

    // The test makes no RemovePluginInfo call, so the entry has to go as a result of the unload
    // itself.
    Ide->Packages().SetLoaded(Ide->Packages().IndexOf(QStringLiteral("CwbDataDcl250")), false);
    EXPECT_TRUE(Ide->AboutBox().Entries().empty());
    // The splash entry is never taken back, and its text outlives the package's module.
    ASSERT_EQ(Ide->SplashScreen().Entries().size(), 1u);
    EXPECT_EQ(Ide->SplashScreen().Entries()[0].Caption, entry.Title);
}

// Loading and unloading a package again and again leaves what it announced once: one splash
// entry, its About box entry only while loaded, and no image handed over and left behind.
TEST_F(AboutBoxServicesOfIde, APackageLoadedAgainAndAgainLeavesNothingBehind)
{
    // Looked up once and used in each cycle, which relies on the package keeping its place in the
    // list while unloaded.
    const int dcl = Ide->Packages().IndexOf(QStringLiteral("CwbDataDcl250"));
    const TSplashScreenEntry splash = Ide->SplashScreen().Entries().at(0);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(Ide->AboutBox().Entries().size(), 1u);
        // The handle is saved before the unload, because the entry holding it disappears. Checking
        // that it has bits now gives the empty result after the unload its meaning.
        const HBITMAP image = Ide->AboutBox().Entries()[0].Image;
        ASSERT_FALSE(GetBitmapBits(image).isEmpty());
        Ide->Packages().SetLoaded(dcl, false);
        EXPECT_TRUE(Ide->AboutBox().Entries().empty());
        EXPECT_TRUE(GetBitmapBits(image).isEmpty()) << "the About box image was released";
        Ide->Packages().SetLoaded(dcl, true);
        ASSERT_EQ(Ide->SplashScreen().Entries().size(), 1u);
        // The same handle as before the first cycle: loading again neither adds a splash entry nor
        // swaps the image of the existing one.
        EXPECT_EQ(Ide->SplashScreen().Entries()[0].Bitmap, splash.Bitmap);
        EXPECT_EQ(Ide->SplashScreen().Entries()[0].BitmapBits, splash.BitmapBits);
    }
    // Each image was handed over once: only the first splash image is still held.
    EXPECT_FALSE(GetBitmapBits(splash.Bitmap).isEmpty());
}

TEST(SplashScreenServices, KeepsEachEntryAndAnnouncesIt)
{
    const auto services = TSplashScreenServices::Create();
    std::vector<QString> announced;
    // Set before the first add, so both captions are recorded, in the order the entries were
    // added.
    services->OnAdd = [&](const TSplashScreenEntry &e) { announced.push_back(e.Caption); };
    services->AddPluginBitmap(QStringLiteral("One"), nullptr, false, QStringLiteral("Freeware"),
                              QString());
    services->AddPluginBitmap(QStringLiteral("Two"), nullptr, true, QString(),
                              QStringLiteral("SKU"));
    EXPECT_EQ(announced, (std::vector<QString>{QStringLiteral("One"), QStringLiteral("Two")}));
    ASSERT_EQ(services->Entries().size(), 2u);
    EXPECT_EQ(services->Entries()[0].LicenseStatus, QStringLiteral("Freeware"));
    EXPECT_TRUE(services->Entries()[1].IsUnRegistered);
    EXPECT_EQ(services->Entries()[1].SkuName, QStringLiteral("SKU"));
    // A null bitmap is accepted and leaves the entry with empty bits.
    EXPECT_TRUE(services->Entries()[0].BitmapBits.isEmpty());
}

} // namespace
