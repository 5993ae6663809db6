#include <vcl/Contrast.hpp>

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

void MakeItemTextReadable(QPalette &palette, QStyle::State state)
{
    // As the style picks the item's colours: its group and whether it is drawn selected.
    if (!(state & QStyle::State_Enabled)) return; // a disabled item need not stand out
    const QPalette::ColorGroup group =
        state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const bool selected = state & QStyle::State_Selected;
    const QPalette::ColorRole text = selected ? QPalette::HighlightedText : QPalette::Text;
    const QPalette::ColorRole background = selected ? QPalette::Highlight : QPalette::Base;
    // More than the share of Fusion's focus tint (30 of 255), of a colour near the highlight.
    constexpr int tintShare = 40;
    const QRgb now = palette.color(group, text).rgb();
    const QRgb behind = palette.color(group, background).rgb();
    const QRgb tint = palette.color(group, QPalette::Highlight).rgb();
    const int share = state & QStyle::State_HasFocus ? tintShare : 0;

    // A screenful asks for the same few pairs again and again.
    struct TMemo {
        QRgb Text, Behind, Tint;
        int Share;
        QRgb Shown;
    };
    static std::array<TMemo, 8> memo{};
    static std::size_t next = 0;
    static std::size_t used = 0;
    QRgb shown = 0;
    bool known = false;
    for (std::size_t k = 0; k < used && !known; ++k) {
        const TMemo &m = memo[k];
        if (m.Text == now && m.Behind == behind && m.Tint == tint && m.Share == share) {
            shown = m.Shown;
            known = true;
        }
    }
    if (!known) {
        shown = WithContrastUnder(QColor(now), QColor(behind), TextContrast, {QColor(tint), share})
                    .rgb();
        memo[next] = {now, behind, tint, share, shown};
        next = (next + 1) % memo.size();
        used = std::max(used, next == 0 ? memo.size() : next);
    }
    // Only a change is written: a palette copies its data on the first write.
    if (shown != now) palette.setColor(group, text, QColor(shown));
}
