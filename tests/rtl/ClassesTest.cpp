/*
 * Checks that TStringList keeps its order and duplicates, can be replaced and emptied, also
 * through its base class, and raises on a bad index.
 */
#include <rtl/Classes.hpp>
#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TStringListTest, KeepsStringsInTheOrderAdded)
{
    TStringList sl;
    EXPECT_EQ(sl.Count(), 0);
    EXPECT_EQ(sl.Add(u"rtl250"_s), 0);
    // Add returns the index of the new string, and a null string takes a place like any other.
    EXPECT_EQ(sl.Add(QString()), 1);
    EXPECT_EQ(sl.Add(u"rtl250"_s), 2); // duplicates are kept
    EXPECT_EQ(sl.Count(), 3);
    EXPECT_EQ(sl[0], u"rtl250"_s);
    EXPECT_EQ(sl.Get(1), QString());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(sl.ToStringList(), (QStringList{u"rtl250"_s, QString(), u"rtl250"_s}));
}

TEST(TStringListTest, AssignReplacesAndClearEmpties)
{
    TStringList sl;
    sl.Add(u"old"_s);
    sl.Assign({u"a"_s, u"b"_s});
    EXPECT_EQ(sl.Items(), (QStringList{u"a"_s, u"b"_s}));

    // Through the base class, as the host fills a caller's list.
    TStrings &strings = sl;
    strings.Assign({u"c"_s});
    EXPECT_EQ(strings.ToStringList(), QStringList{u"c"_s});
    strings.Clear();
    EXPECT_EQ(strings.Count(), 0);
}

TEST(TStringListTest, IndexOutsideTheListRaisesNamingTheIndex)
{
    TStringList sl;
    sl.Add(u"only"_s);
    // With one string only index 0 is valid: -1 lies below it, 1 is the first past the end and 5
    // lies further out.
    for (int index : {-1, 1, 5}) {
        try {
            sl.Get(index);
            // Reached only if Get returns normally. The message must hold the index in brackets,
            // such as (-1).
            FAIL() << "index " << index << " was accepted";
        } catch (const EStringListError &e) {
            EXPECT_TRUE(e.Message().contains(u'(' + QString::number(index) + u')')) << e.what();
        }
    }
}

} // namespace
