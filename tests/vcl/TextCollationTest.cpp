#include "TextCollation.hpp"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Texts drawn from alphabet, often near one another (one change, an extra character), where a
// wrong weight or a wrong level would show.
std::pair<QString, QString> RandomPair(QRandomGenerator &random, QStringView alphabet)
{
    auto pick = [&] { return alphabet[random.bounded(int(alphabet.size()))]; };
    QString a;
    for (int i = random.bounded(8); i > 0; --i)
        a += pick();
    QString b;
    if (random.bounded(2)) {
        b = a;
        if (!b.isEmpty()) b[random.bounded(int(b.size()))] = pick();
        if (random.bounded(2)) b += pick();
    } else {
        for (int i = random.bounded(8); i > 0; --i)
            b += pick();
    }
    return {a, b};
}

// Plain names get sort keys that decide their order by themselves, in the user's locale and
// in the root collation; the order is fixed here by hand.
TEST(TextCollationTest, KeysOrderPlainNamesInEnglishAndTheRoot)
{
    const QString sorted[] = {u"_private"_s,
                              u"-dash"_s,
                              u"1st"_s,
                              u"cwbChart"_s,
                              u"CwbData"_s,
                              u"designide250"_s,
                              u"QVRVorizevUzuvidXE102"_s,
                              u"rtl250"_s,
                              u"vcl250"_s};
    for (const QLocale &locale : {QLocale(), QLocale::c()}) {
        const TTextCollation collation(locale);
        for (std::size_t i = 1; i < std::size(sorted); ++i) {
            const auto a = collation.SortKey(sorted[i - 1]);
            const auto b = collation.SortKey(sorted[i]);
            EXPECT_LT(TTextCollation::CompareKeys(a, b), 0)
                << locale.name().toStdString() << ": " << sorted[i - 1].toStdString() << " < "
                << sorted[i].toStdString();
        }
    }
}

// Whatever path a pair takes, the answer is the collator's.
TEST(TextCollationTest, AgreesWithTheLocaleCollator)
{
    const TTextCollation collation;
    const QCollator collator{QLocale()};
    QRandomGenerator random(20240611);
    const QString alphabets[] = {
        u" aAbB01-_."_s,
        u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~"_s,
        u"aA"_s,
        u"aAe\u00e9\u00c9\u00e4\u00c4\u00e2 "_s, // accents at the second level
        u"oO\u00f6\u00d6\u00f8\u00d8\u00f3nN\u00f1"_s,
        u"<=>\u0338a"_s,      // a combining mark changes the character before it
        u"Ab\u00df\u00e6s"_s, // expansions
    };
    for (const QString &alphabet : alphabets) {
        for (int i = 0; i < 20000; ++i) {
            const auto [a, b] = RandomPair(random, alphabet);
            ASSERT_EQ(collation.Compare(a, b), Sign(collator.compare(a, b)))
                << "\"" << a.toStdString() << "\" vs \"" << b.toStdString() << "\"";
        }
    }
}

// Keys that differ order their texts as the collator does; equal keys decide nothing.
TEST(TextCollationTest, DifferingSortKeysOrderAsTheCollator)
{
    const TTextCollation collation;
    const QCollator collator{QLocale()};
    QRandomGenerator random(7);
    const QString alphabet = u" -_.0129aAbBzZ"_s;
    int decided = 0;
    for (int i = 0; i < 50000; ++i) {
        auto [a, b] = RandomPair(random, alphabet);
        if (random.bounded(4) == 0) { // long common prefixes reach the second key word
            const QString prefix = u"Package.Component.Editors."_s;
            a.prepend(prefix);
            b.prepend(prefix);
        }
        const auto ka = collation.SortKey(a);
        const auto kb = collation.SortKey(b);
        ASSERT_TRUE(ka.Valid && kb.Valid);
        const int byKey = TTextCollation::CompareKeys(ka, kb);
        if (byKey == 0) {
            // Equal keys: the texts decide, by the table.
            ASSERT_EQ(collation.CompareCovered(a, b), Sign(collator.compare(a, b)));
            continue;
        }
        ++decided;
        ASSERT_EQ(byKey < 0, collator.compare(a, b) < 0)
            << "\"" << a.toStdString() << "\" vs \"" << b.toStdString() << "\"";
    }
    EXPECT_GT(decided, 30000); // the test compared keys, not only ties
}

struct LocaleOrderCase {
    const char *Name;
    QLocale Locale;
    QStringList Sorted;
};

class LocaleOrderTest : public ::testing::TestWithParam<LocaleOrderCase> {};

// Each locale orders these texts its own way; every order is made from the reversed one.
TEST_P(LocaleOrderTest, SortsAsTheLocaleDoes)
{
    const TTextCollation collation(GetParam().Locale);
    QStringList texts = GetParam().Sorted;
    std::reverse(texts.begin(), texts.end());
    std::stable_sort(texts.begin(), texts.end(), [&](const QString &a, const QString &b) {
        return collation.Compare(a, b) < 0;
    });
    EXPECT_EQ(texts.join(u", ").toStdString(), GetParam().Sorted.join(u", ").toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleOrderTest,
    ::testing::Values(
        // No user locale: the root collation, not code units (which put every capital first).
        LocaleOrderCase{"C",
                        QLocale::c(),
                        {u"designide250"_s, u"QVRVorizevUzuvidXE102"_s, u"rtl250"_s, u"vcl250"_s}},
        LocaleOrderCase{"English",
                        QLocale(QLocale::English, QLocale::UnitedStates),
                        {u"Ost"_s, u"\u00d6st"_s, u"Zeta"_s}},
        // Swedish puts \u00d6 after Z, as a letter of its own.
        LocaleOrderCase{"Swedish",
                        QLocale(QLocale::Swedish, QLocale::Sweden),
                        {u"Ost"_s, u"Zeta"_s, u"\u00c5s"_s, u"\u00c4pple"_s, u"\u00d6st"_s}},
        // German sorts an umlaut with its base letter.
        LocaleOrderCase{"German",
                        QLocale(QLocale::German, QLocale::Germany),
                        {u"Apfel"_s, u"\u00c4pfel"_s, u"Ost"_s, u"\u00d6st"_s, u"Zeta"_s}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Without a user locale the collation is the root's (the fast table too); a user locale is kept.
TEST(TextCollationTest, TheCLocaleCollatesAsTheRoot)
{
    const TTextCollation c(QLocale::c());
    EXPECT_NE(c.Locale().language(), QLocale::C);
    const QCollator root(QLocale(QLocale::English));
    QRandomGenerator random(15);
    for (int i = 0; i < 20000; ++i) {
        const auto [a, b] = RandomPair(random, u" aAbBqQzZ019-_.\u00e9\u00c9"_s);
        ASSERT_EQ(c.Compare(a, b), Sign(root.compare(a, b)))
            << "\"" << a.toStdString() << "\" vs \"" << b.toStdString() << "\"";
    }
    EXPECT_EQ(TTextCollation(QLocale(QLocale::Swedish, QLocale::Sweden)).Locale().language(),
              QLocale::Swedish);
}

// Where a locale gives a letter a place of its own (Swedish \u00d6 after Z, Danish \u00c5 last)
// or sorts it with its base letter (German), no key decides against the locale's order, and
// keys that tie leave it to the texts.
TEST(TextCollationTest, KeysNeverContradictTheLocale)
{
    const QLocale locales[] = {QLocale(QLocale::Swedish, QLocale::Sweden),
                               QLocale(QLocale::Danish, QLocale::Denmark),
                               QLocale(QLocale::German, QLocale::Germany), QLocale::c()};
    QRandomGenerator random(26);
    for (const QLocale &locale : locales) {
        const TTextCollation collation(locale);
        const QCollator collator(TTextCollation::CollationLocale(locale));
        for (int i = 0; i < 20000; ++i) {
            const auto [a, b] =
                RandomPair(random, u"aAoOzZ \u00e5\u00c5\u00e4\u00c4\u00f6\u00d6\u00fc"_s);
            const int byKey =
                TTextCollation::CompareKeys(collation.SortKey(a), collation.SortKey(b));
            if (byKey != 0) {
                ASSERT_EQ(byKey, Sign(collator.compare(a, b)))
                    << locale.name().toStdString() << ": \"" << a.toStdString() << "\" vs \""
                    << b.toStdString() << "\"";
            }
            ASSERT_EQ(collation.Compare(a, b), Sign(collator.compare(a, b)))
                << locale.name().toStdString() << ": \"" << a.toStdString() << "\" vs \""
                << b.toStdString() << "\"";
        }
    }
}

TEST(TextCollationTest, TextsOutsideTheTableHaveNoKey)
{
    const TTextCollation collation;
    EXPECT_TRUE(collation.SortKey(u"\u00c4pfel").Valid);
    EXPECT_FALSE(collation.SortKey(u"Stra\u00dfe").Valid); // sharp s weighs as two letters
    EXPECT_FALSE(collation.SortKey(u"A\u0308pfel").Valid); // a combining mark
    EXPECT_FALSE(collation.SortKey(u"\u0416").Valid);
    EXPECT_FALSE(collation.SortKey(u"tab\there").Valid);
    EXPECT_TRUE(collation.SortKey(u"").Valid);
    EXPECT_TRUE(collation.SortKey(u"Name: rtl250").Valid);
}

} // namespace
