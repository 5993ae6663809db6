#include <graph/GraphColours.hpp>

#include <vcl/Contrast.hpp>
#include <vcl/Graphics.hpp>

namespace {

// share/256 of over laid on under.
QColor Mix(const QColor &under, const QColor &over, int share)
{
    const auto mix = [&](int a, int b) { return (a * (256 - share) + b * share + 128) / 256; };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

} // namespace

QColor TGraphColours::Of(TGraphNodeKind kind) const
{
    switch (kind) {
    case TGraphNodeKind::Loaded: return Loaded;
    case TGraphNodeKind::NotLoaded: return NotLoaded;
    case TGraphNodeKind::Unknown: break;
    }
    return Unknown;
}

QColor TGraphColours::Label(TGraphNodeKind kind, bool focus) const
{
    // The palette's grey and the red are often too faint on the fill (the disabled grey on the
    // focus's tint of blue read at about 2:1).
    return WithContrast(Of(kind), focus ? FocusFill : Fill);
}

TGraphColours GraphColours(const QPalette &palette)
{
    TGraphColours colours;
    colours.Loaded = ColorToQColor(clWindowText, palette);
    colours.NotLoaded = ColorToQColor(clGrayText, palette);
    colours.Unknown = QColor(0xd0, 0x30, 0x30);
    // Lighter than the names, so that many lines do not hide them.
    colours.Edge = colours.Loaded;
    colours.Edge.setAlphaF(0.6);
    colours.Fill = palette.color(QPalette::Base);
    colours.Focus = palette.color(QPalette::Highlight);
    colours.FocusFill = Mix(colours.Fill, colours.Focus, 64);
    colours.Note = colours.Loaded;
    return colours;
}
