#include "TextCollation.hpp"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

constexpr int KeyBits = 7;       // weights of printable ASCII fit in 7 bits
constexpr int CharsPerWord = 9;  // 9 * 7 = 63 bits

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TTextCollation::TTextCollation() : FCollator(QLocale())
{
    // Only locales known to have no contractions or shifted punctuation among ASCII
    // characters may be modelled as one weight per character.
    const QLocale::Language language = FCollator.locale().language();
    if (language != QLocale::English && language != QLocale::C) return;

    QCollator caseless(FCollator.locale());
    caseless.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<char16_t> chars;
    for (char16_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
    auto text = [](char16_t c) { return QString(QChar(c)); };
    std::stable_sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) {
        return FCollator.compare(text(a), text(b)) < 0;
    });
    int primary = 0;
    int tertiary = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i > 0 && FCollator.compare(text(chars[i - 1]), text(chars[i])) == 0)
            return; // two characters the collator cannot tell apart: not one weight each
        if (i == 0 || caseless.compare(text(chars[i - 1]), text(chars[i])) != 0) {
            ++primary;
            tertiary = 0;
        } else {
            ++tertiary;
        }
        FPrimary[chars[i]] = std::uint8_t(primary);
        FTertiary[chars[i]] = std::uint8_t(tertiary);
    }
    FFast = primary < (1 << KeyBits);
}

bool TTextCollation::Covered(QStringView text) const noexcept
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 128 || FPrimary[u] == 0) return false;
    }
    return true;
}

int TTextCollation::CompareCovered(QStringView a, QStringView b) const noexcept
{
    // Primary weights decide first, a prefix before the longer text; then the first case
    // difference, lower case first.
    const qsizetype n = std::min(a.size(), b.size());
    int caseOrder = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (FPrimary[x] != FPrimary[y]) return FPrimary[x] < FPrimary[y] ? -1 : 1;
        if (caseOrder == 0 && FTertiary[x] != FTertiary[y])
            caseOrder = FTertiary[x] < FTertiary[y] ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return caseOrder;
}

int TTextCollation::Compare(QStringView a, QStringView b) const
{
    if (FFast && Covered(a) && Covered(b)) return CompareCovered(a, b);
    return Sign(FCollator.compare(a, b));
}

TTextCollation::TSortKey TTextCollation::SortKey(QStringView text) const noexcept
{
    TSortKey key;
    if (!FFast || !Covered(text)) return key;
    // Missing characters weigh 0, below every character: a prefix sorts first.
    auto word = [&](qsizetype from) {
        std::uint64_t w = 0;
        for (qsizetype i = from; i < from + CharsPerWord; ++i)
            w = w << KeyBits | (i < text.size() ? FPrimary[text[i].unicode()] : 0u);
        return w;
    };
    key.High = word(0);
    key.Low = word(CharsPerWord);
    key.Valid = true;
    return key;
}
