#include "Contrast.hpp"

#include <array>
#include <cmath>

namespace {

// The linear light of each 8-bit sRGB channel value.
const std::array<double, 256> &LinearChannel()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double c = double(i) / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

QColor Blend(const QColor &from, const QColor &to, int step, int steps)
{
    const auto mix = [&](int a, int b) {
        return (a * (steps - step) + b * step + steps / 2) / steps;
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

// A colour as it is seen under a tint: share/256 of tint laid over it (no tint: as it is).
struct TTint {
    QColor Color;
    int Share = 0;
    QColor Over(const QColor &c) const { return Share ? Blend(c, Color, Share, 256) : c; }
};

// The first step from color towards target whose colour, seen under the tint, lies on
// target's side of the background and reaches ratio against it; -1 when even target does not.
// Both tests only grow along the way, so the first such step is found by halving.
int FirstReadableStep(const QColor &color, const QColor &target, const QColor &background,
                      double ratio, const TTint &tint, int steps)
{
    const QColor behind = tint.Over(background);
    const double lb = RelativeLuminance(behind);
    const bool lighter = RelativeLuminance(tint.Over(target)) > lb;
    const auto ok = [&](int step) {
        const QColor c = tint.Over(Blend(color, target, step, steps));
        const double l = RelativeLuminance(c);
        return (lighter ? l > lb : l < lb) && ContrastRatio(c, behind) >= ratio;
    };
    if (!ok(steps)) return -1;
    int low = -1;
    int high = steps;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (ok(mid) ? high : low) = mid;
    }
    return high;
}

QColor WithContrastUnder(const QColor &color, const QColor &background, double ratio,
                         const TTint &tint)
{
    if (!color.isValid() || !background.isValid()) return color;
    const QColor rgb = color.toRgb();
    const QColor behind = tint.Over(background.toRgb());
    if (ContrastRatio(tint.Over(rgb), behind) >= ratio) return color;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const bool darker = RelativeLuminance(tint.Over(rgb)) <= RelativeLuminance(behind);
    constexpr int steps = 256;
    for (const QColor &target : {darker ? black : white, darker ? white : black}) {
        const int step = FirstReadableStep(rgb, target, background.toRgb(), ratio, tint, steps);
        if (step >= 0) return Blend(rgb, target, step, steps);
    }
    // No colour reaches the ratio (it is above 21, or the background is mid-grey and the ratio
    // high): the extreme that comes closest.
    return ContrastRatio(tint.Over(black), behind) >= ContrastRatio(tint.Over(white), behind)
               ? black
               : white;
}

} // namespace

double RelativeLuminance(const QColor &color) noexcept
{
    const QColor c = color.toRgb();
    const auto &linear = LinearChannel();
    return 0.2126 * linear[std::size_t(c.red())] + 0.7152 * linear[std::size_t(c.green())] +
           0.0722 * linear[std::size_t(c.blue())];
}

double ContrastRatio(const QColor &a, const QColor &b) noexcept
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor WithContrast(const QColor &color, const QColor &background, double ratio)
{
    return WithContrastUnder(color, background, ratio, {});
}

void MakeItemTextReadable(QPalette &palette, bool hasFocus)
{
    // More than the share of Fusion's focus tint (30 of 255), of a colour near the highlight.
    constexpr int tintShare = 40;
    const auto readable = [&](QPalette::ColorGroup group, QPalette::ColorRole text,
                              QPalette::ColorRole background) {
        const QColor now = palette.color(group, text);
        const TTint tint{palette.color(group, QPalette::Highlight).toRgb(),
                         hasFocus ? tintShare : 0};
        const QColor shown =
            WithContrastUnder(now, palette.color(group, background), TextContrast, tint);
        // Only a change is written: a palette copies its data on the first write.
        if (shown != now) palette.setColor(group, text, shown);
    };
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        readable(group, QPalette::Text, QPalette::Base);
        readable(group, QPalette::HighlightedText, QPalette::Highlight);
    }
}
