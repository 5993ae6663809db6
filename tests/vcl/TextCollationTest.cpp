#include "TextCollation.hpp"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>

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

TEST(TextCollationTest, UsesTheCharacterTableForEnglish)
{
    EXPECT_TRUE(TTextCollation().FastPathEnabled());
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
