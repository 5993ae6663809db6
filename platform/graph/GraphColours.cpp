#include <graph/GraphColours.hpp>

#include <vcl/Graphics.hpp>

QColor TGraphColours::Of(TGraphNodeKind kind) const
{
    switch (kind) {
    case TGraphNodeKind::Loaded: return Loaded;
    case TGraphNodeKind::NotLoaded: return NotLoaded;
    case TGraphNodeKind::Unknown: break;
    }
    return Unknown;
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
    colours.FocusFill = colours.Focus;
    colours.FocusFill.setAlphaF(0.25);
    colours.Note = colours.Loaded;
    return colours;
}
