/*
 * Packs a set of enumerators into one 64-bit word, each enumerator's value being the position of
 * its bit. Tests, changes and the set operators are then plain bit operations that also work in
 * constant expressions.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

// A set of enumerators, as the platform's published properties use them (`[akLeft, akTop]`).
// Enumerators must lie in 0..63.
template <class E> class TSet {
public:
    constexpr TSet() noexcept = default;
    constexpr TSet(std::initializer_list<E> items) noexcept
    {
        for (E e : items)
            FBits |= Bit(e);
    }

    constexpr bool Contains(E e) const noexcept { return (FBits & Bit(e)) != 0; }
    constexpr bool Empty() const noexcept { return FBits == 0; }
    constexpr TSet &Include(E e) noexcept
    {
        FBits |= Bit(e);
        return *this;
    }
    constexpr TSet &Exclude(E e) noexcept
    {
        FBits &= ~Bit(e);
        return *this;
    }
    constexpr std::uint64_t Bits() const noexcept { return FBits; }

    friend constexpr TSet operator+(TSet a, TSet b) noexcept { return FromBits(a.FBits | b.FBits); }
    // Bits of b that a lacks have no effect: {0, 2} minus {2, 3} is 0101 & ~1100 = 0001, which
    // leaves {0}.
    friend constexpr TSet operator-(TSet a, TSet b) noexcept
    {
        return FromBits(a.FBits & ~b.FBits);
    }
    friend constexpr TSet operator*(TSet a, TSet b) noexcept { return FromBits(a.FBits & b.FBits); }
    friend constexpr bool operator==(TSet, TSet) noexcept = default;

private:
    // The 1 is widened before the shift, because shifting a 32-bit int by 32 or more is undefined.
    static constexpr std::uint64_t Bit(E e) noexcept { return std::uint64_t(1) << unsigned(e); }
    static constexpr TSet FromBits(std::uint64_t bits) noexcept
    {
        TSet s;
        s.FBits = bits;
        return s;
    }

    std::uint64_t FBits = 0;
};
