#pragma once

#include <vcl/VclExport.hpp>

#include <QCollator>
#include <QLocale>
#include <QStringView>

#include <array>
#include <cstdint>

// The order of the tree's texts: locale-aware, the collation of the user's locale (QCollator,
// ICU on Linux) as the platform's tree control sorts by the user's locale. Without a user
// locale (the C or POSIX locale) the root collation, never the order of code units. Comparing
// through ICU costs too much for a million nodes, so for locales whose collation of printable
// ASCII and the accented Latin-1 letters is one weight per character and level (English and
// the root), the weights are read once from the collator itself and texts made only of those
// characters are compared here, with the collator's answer; every other text goes to the
// collator.
class VCL_EXPORT TTextCollation {
public:
    // The collation of the default locale (its LC_COLLATE part, as QLocale tells it).
    TTextCollation();
    explicit TTextCollation(const QLocale &locale);

    // The locale whose collation sorts for locale: the root collation for C, else locale.
    static QLocale CollationLocale(const QLocale &locale);
    QLocale Locale() const { return FCollator.locale(); }

    int Compare(QStringView a, QStringView b) const;

    // The first characters' primary weights, for sorting many texts: when two texts' keys
    // differ, the key order is the collation order; equal keys (or a text the fast path does
    // not cover) must be decided by Compare.
    static constexpr int KeyWords = 3;
    struct TSortKey {
        std::uint64_t Words[KeyWords] = {};
        bool Valid = false; // the whole text is covered by the character table
    };
    TSortKey SortKey(QStringView text) const noexcept;
    // Key order: < 0 or > 0 where the keys decide, 0 where the texts must be compared.
    static int CompareKeys(const TSortKey &a, const TSortKey &b) noexcept
    {
        if (!a.Valid || !b.Valid) return 0;
        for (int i = 0; i < KeyWords; ++i)
            if (a.Words[i] != b.Words[i]) return a.Words[i] < b.Words[i] ? -1 : 1;
        return 0;
    }
    // Compare for two texts whose keys are valid (covered by the table), without checking.
    int CompareCovered(QStringView a, QStringView b) const noexcept;

private:
    // The table covers the characters below U+0100.
    static constexpr std::size_t TableSize = 256;

    // The steps that build the table; each returns false when the collator's order cannot be
    // modelled by it, which leaves the fast path off.
    bool RankPrintableAscii(const QCollator &caseless);
    void AddAccentedLetters();
    bool RankAccentsAndCases(const QCollator &caseless);
    bool Covered(QStringView text) const noexcept;

    QCollator FCollator;
    int FPrimaryCount = 0; // distinct primary weights in the table
    bool FFast = false;
    // Per character below U+0100: primary weight (1..; 0 = not covered), then the rank of its
    // accent among characters of that weight, then the rank of its case among those.
    std::array<std::uint8_t, TableSize> FPrimary{};
    std::array<std::uint8_t, TableSize> FSecondary{};
    std::array<std::uint8_t, TableSize> FTertiary{};
};
