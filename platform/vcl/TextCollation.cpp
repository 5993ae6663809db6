#include "TextCollation.hpp"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

// A primary weight takes KeyBits bits of a sort key: printable ASCII has fewer than 2^7
// primary weights (95 characters, a letter's two cases sharing one).
constexpr int KeyBits = 7;
constexpr int CharsPerWord = 9; // 9 * 7 = 63 bits of each 64-bit key word
// Printable ASCII, space to tilde.
constexpr char16_t FirstPrintable = 0x20;
constexpr char16_t LastPrintable = 0x7E;
// The Latin-1 letters: À (U+00C0) to ÿ (U+00FF), with × and ÷ among them (no letters,
// left out by the test for a base letter and one accent).
constexpr char16_t FirstLatin1Letter = 0xC0;
constexpr char16_t LastLatin1Letter = 0xFF;

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

QString Text(char16_t c)
{
    return QString(QChar(c));
}

} // namespace

QLocale TTextCollation::CollationLocale(const QLocale &locale)
{
    // Qt's collator compares code units for the C locale. English has no tailoring of the
    // root collation (CLDR), so its collator is the root collation.
    if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

TTextCollation::TTextCollation() : TTextCollation(QLocale().collation()) {}

TTextCollation::TTextCollation(const QLocale &locale) : FCollator(CollationLocale(locale))
{
    // Only locales known to have no contractions or shifted punctuation among these
    // characters may be modelled as one weight per character and level.
    if (FCollator.locale().language() != QLocale::English) return;
    QCollator caseless(FCollator.locale());
    caseless.setCaseSensitivity(Qt::CaseInsensitive);
    if (!RankPrintableAscii(caseless)) return;
    AddAccentedLetters();
    FFast = RankAccentsAndCases(caseless);
}

// Primary weights in the collator's order, a letter's two cases sharing one.
bool TTextCollation::RankPrintableAscii(const QCollator &caseless)
{
    std::vector<char16_t> ascii;
    for (char16_t c = FirstPrintable; c <= LastPrintable; ++c)
        ascii.push_back(c);
    std::stable_sort(ascii.begin(), ascii.end(), [this](char16_t a, char16_t b) {
        return FCollator.compare(Text(a), Text(b)) < 0;
    });
    int primary = 0;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (i == 0 || caseless.compare(Text(ascii[i - 1]), Text(ascii[i])) != 0) ++primary;
        FPrimary[ascii[i]] = std::uint8_t(primary);
    }
    FPrimaryCount = primary;
    return primary < (1 << KeyBits);
}

// Latin-1 letters that are an ASCII letter with one accent weigh as that letter at the first
// level. The collator confirms it: a later primary difference must decide.
void TTextCollation::AddAccentedLetters()
{
    for (char16_t c = FirstLatin1Letter; c <= LastLatin1Letter; ++c) {
        const QString d = Text(c).normalized(QString::NormalizationForm_D);
        if (d.size() != 2 || d[0].unicode() >= 0x80 || !d[0].isLetter() ||
            d[1].category() != QChar::Mark_NonSpacing)
            continue;
        const QString base = d.left(1);
        if (FCollator.compare(Text(c) + u'b', base + u'a') > 0 &&
            FCollator.compare(Text(c) + u'a', base + u'b') < 0)
            FPrimary[c] = FPrimary[d[0].unicode()];
    }
}

// Within one primary weight: the accent (second level), then the case (third level).
bool TTextCollation::RankAccentsAndCases(const QCollator &caseless)
{
    for (int p = 1; p <= FPrimaryCount; ++p) {
        std::vector<char16_t> group;
        for (std::size_t c = 0; c < TableSize; ++c)
            if (FPrimary[c] == p) group.push_back(char16_t(c));
        std::stable_sort(group.begin(), group.end(), [this](char16_t a, char16_t b) {
            return FCollator.compare(Text(a), Text(b)) < 0;
        });
        int secondary = 0;
        int tertiary = 0;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i > 0) {
                if (FCollator.compare(Text(group[i - 1]), Text(group[i])) == 0)
                    return false; // two characters the collator cannot tell apart
                if (caseless.compare(Text(group[i - 1]), Text(group[i])) != 0) {
                    ++secondary;
                    tertiary = 0;
                } else {
                    ++tertiary;
                }
            }
            FSecondary[group[i]] = std::uint8_t(secondary);
            FTertiary[group[i]] = std::uint8_t(tertiary);
        }
    }
    return true;
}

bool TTextCollation::Covered(QStringView text) const noexcept
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= TableSize || FPrimary[u] == 0) return false;
    }
    return true;
}

int TTextCollation::CompareCovered(QStringView a, QStringView b) const noexcept
{
    // Primary weights decide first, a prefix before the longer text; then the first accent
    // difference; then the first case difference, lower case first.
    const qsizetype n = std::min(a.size(), b.size());
    int accentOrder = 0;
    int caseOrder = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (FPrimary[x] != FPrimary[y]) return FPrimary[x] < FPrimary[y] ? -1 : 1;
        if (accentOrder == 0 && FSecondary[x] != FSecondary[y])
            accentOrder = FSecondary[x] < FSecondary[y] ? -1 : 1;
        if (caseOrder == 0 && FTertiary[x] != FTertiary[y])
            caseOrder = FTertiary[x] < FTertiary[y] ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return accentOrder != 0 ? accentOrder : caseOrder;
}

int TTextCollation::Compare(QStringView a, QStringView b) const
{
    if (FFast && Covered(a) && Covered(b)) return CompareCovered(a, b);
    return Sign(FCollator.compare(a, b));
}

TTextCollation::TSortKey TTextCollation::SortKey(QStringView text) const noexcept
{
    TSortKey key;
    if (!FFast) return key;
    // One pass: the first characters' primary weights into the words, every character checked
    // against the table. Missing characters weigh 0, below every character: a prefix sorts first.
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (int w = 0; w < KeyWords; ++w) {
        std::uint64_t word = 0;
        for (int j = 0; j < CharsPerWord; ++j, ++i) {
            std::uint64_t weight = 0;
            if (i < n) {
                const char16_t u = text[i].unicode();
                if (u >= TableSize || FPrimary[u] == 0) return {};
                weight = FPrimary[u];
            }
            word = word << KeyBits | weight;
        }
        key.Words[w] = word;
    }
    if (i < n && !Covered(text.mid(i))) return {};
    key.Valid = true;
    return key;
}
