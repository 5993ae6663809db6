// hostide's windows as a screen reader reads them: every control named by what the user sees,
// the About box's logos by their entries' titles, and each modal window a dialog transient for
// the main window.

#include "AboutBox.hpp"
#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "SplashScreen.hpp"
#include "support/AccessibleDump.hpp"
#include "support/Files.hpp"
#include "support/IdeTest.hpp"
#include "support/ModalPlayer.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

std::string S(const QString &s)
{
    return s.toStdString();
}

// The names of the images under the window, in order.
QStringList ImageNames(QWidget *window)
{
    QStringList names;
    // An image without a name still adds an empty string, so the list's length counts the images
    // and a missing name shows up in comparisons.
    ForEachAccessible(QAccessible::queryAccessibleInterface(window),
                      [&](QAccessibleInterface *i, int) {
                          if (i->role() == QAccessible::Graphic)
                              names.append(i->text(QAccessible::Name));
                      });
    return names;
}

// Starts the IDE on three copied packages with its main window on screen. Tests then either
// inspect that window directly or open a modal one through InModal and compare what was noted
// there.
class IdeAccessibility : public IdeTest {
protected:
    void SetUp() override
    {
        CopyIntoFolder({u"CwbDataRtl250", u"CwbDataDcl250", u"QVRVorizevUzuvidXE102"});
        Start();
        Ide->MainWindow()->show();
        // The tests compare transient parents with the main window's windowHandle(), which is null
        // until the native window exists. Two null pointers would compare equal and prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Ide->MainWindow()));
    }

    // What the modal window the action opens shows assistive technology, and its transient
    // parent.
    struct TModal {
        bool Shown = false;
        QAccessible::Role Role = QAccessible::NoRole;
        QString Name, Problems;
        QStringList Images;
        QWindow *TransientParent = nullptr;
    };
    // Triggers the action, which blocks in the window's modal loop while the callback notes what
    // it needs. The window is closed before trigger() returns, so everything is copied out as
    // values; TransientParent is kept only to be compared with the main window's handle.
    TModal InModal(QAction *action)
    {
        TModal seen;
        // The callback writes to the local seen by reference, so a wait still pending must be
        // cancelled through the flag before this method returns.
        const auto cancel = WhenModalShown([&](QWidget *window) {
            seen.Shown = true;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(window);
            seen.Role = iface->role();
            seen.Name = iface->text(QAccessible::Name);
            seen.Problems = AccessibilityProblems(window);
            seen.Images = ImageNames(window);
            seen.TransientParent = window->windowHandle()->transientParent();
        });
        action->trigger();
        *cancel = true;
        // An ASSERT cannot stand in a function that returns a value. If no window came, the
        // defaults are returned and NoRole makes the caller's role check fail too.
        EXPECT_TRUE(seen.Shown) << S(action->text());
        return seen;
    }
};

TEST_F(IdeAccessibility, TheMainWindowNamesEveryControl)
{
    // AccessibilityProblems describes what it finds as text, so comparing with the empty string
    // prints the problems when the test fails.
    EXPECT_EQ(S(AccessibilityProblems(Ide->MainWindow())), "");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(Ide->MainWindow());
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), Ide->MainWindow()->windowTitle());
}

TEST_F(IdeAccessibility, ModalWindowsAreDialogsOfTheMainWindowWithEveryControlNamed)
{
    const struct {
        const char *Label;
        QAction *Action;
        // Null where the window's name is not checked, as for the About box.
        const char *Name;
    } cases[] = {
        {"About box", Ide->MainWindow()->AboutItem(), nullptr},
        {"Packages window", Ide->MainWindow()->PackagesItem(), "Packages"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        const TModal seen = InModal(c.Action);
        EXPECT_EQ(seen.Role, QAccessible::Dialog);
        EXPECT_EQ(seen.TransientParent, Ide->MainWindow()->windowHandle());
        EXPECT_EQ(S(seen.Problems), "");
        if (c.Name) {
            EXPECT_EQ(S(seen.Name), c.Name);
        }
    }
}

TEST_F(IdeAccessibility, TheExpertsViewerIsADialogOfTheMainWindow)
{
    // Fills the Help menu without opening it, so that the expert's item can be found.
    Ide->MainWindow()->RefreshHelpMenu();
    QAction *item = Ide->MainWindow()->FindHelpItem(u"Vorizev Uzuvid"_s);
    // InModal dereferences the action, so a missing item has to end the test here.
    ASSERT_NE(item, nullptr);
    const TModal seen = InModal(item);
    EXPECT_EQ(seen.Role, QAccessible::Dialog);
    EXPECT_EQ(S(seen.Name), "Vorizev Uzuvid");
    EXPECT_EQ(seen.TransientParent, Ide->MainWindow()->windowHandle());
    EXPECT_EQ(S(seen.Problems), "");
}

TEST_F(IdeAccessibility, TheAboutBoxNamesEachLogoByItsEntrysTitle)
{
    const TModal seen = InModal(Ide->MainWindow()->AboutItem());
    // Two empty lists would also be equal below, so at least one logo is required first.
    ASSERT_FALSE(seen.Images.isEmpty());
    QStringList titles;
    for (const TAboutBoxEntry &entry : Ide->AboutBox().Entries())
        titles.append(entry.Title);
    // Compares count, order and names at once. Titles are taken from every entry, so an entry
    // without a logo would make the lists differ.
    EXPECT_EQ(seen.Images, titles);
    EXPECT_TRUE(seen.Images.contains(u"QVR Vorizev Uzuvid 1.0c for Hearth IDE"_s))
        << S(seen.Images.join(u", "_s));
}

TEST(SplashScreenAccessibility, ReadsAsItsTitleWithItsBarAndEntriesNamed)
{
    TSplashScreen splash(u"Hearth IDE"_s);
    splash.show();
    splash.AddEntry({u"Tool One"_s, nullptr, BitmapFile(24, Qt::red), false, u"Freeware"_s, {}});
    // Unlike the first entry, this one has no licence text, so its accessible name must be the
    // bare title with no dash after it.
    splash.AddEntry({u"Tool Two"_s, nullptr, BitmapFile(24, Qt::green), false, {}, {}});
    EXPECT_EQ(S(AccessibilityProblems(&splash)), "");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&splash);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Hearth IDE");
    QAccessibleInterface *entries = FindAccessible(&splash, QAccessible::List, u"Entries"_s);
    ASSERT_NE(entries, nullptr);
    QStringList names;
    for (int i = 0; i < entries->childCount(); ++i)
        names.append(entries->child(i)->text(QAccessible::Name));
    EXPECT_EQ(names, (QStringList{u"Tool One \u2014 Freeware"_s, u"Tool Two"_s}));
    EXPECT_NE(FindAccessible(&splash, QAccessible::ProgressBar, u"Loading packages"_s), nullptr);
}

TEST(AboutBoxAccessibility, AnEntryWithoutALogoHasNoImage)
{
    // Both entries start out with default values and only the first is given image bits, so the
    // second tests the case of no logo.
    std::vector<TAboutBoxEntry> entries(2);
    entries[0].Title = u"With Logo"_s;
    entries[0].ImageBits = BitmapFile(48, Qt::red);
    entries[1].Title = u"Without Logo"_s;
    TAboutBox box(entries, nullptr);
    box.show();
    EXPECT_EQ(S(AccessibilityProblems(&box)), "");
    // One name for two entries: the second has no image at all, rather than one with an empty
    // name.
    EXPECT_EQ(ImageNames(&box), QStringList{u"With Logo"_s});
}

} // namespace
