#pragma once

#include <vcl/VclExport.hpp>

#include <QColor>
#include <QPalette>
#include <QStyle>

// Contrast of a text against its background as WCAG 2.1 measures it: the ratio of the two
// colours' relative luminances (sRGB), from 1 (the same) to 21 (black on white).
VCL_EXPORT double RelativeLuminance(const QColor &color) noexcept;
VCL_EXPORT double ContrastRatio(const QColor &a, const QColor &b) noexcept;

// What a normal text needs against its background (level AA).
inline constexpr double TextContrast = 4.5;

// color when it reaches ratio against background; otherwise the colour nearest to it that
// does, on the way from color to black or white: first on its own side of the background
// (a grey text on white only darkens), on the other side when its own side has no room.
VCL_EXPORT QColor WithContrast(const QColor &color, const QColor &background,
                               double ratio = TextContrast);

// The text of an item view's item made readable, in the palette it is drawn with, for its
// state: the text against the base, or the highlighted text against the highlight when it is
// drawn selected. The item with the focus may carry the style's tint of the highlight (Fusion
// lays one over it): its text is made readable as seen under a share of the highlight laid
// over text and background.
VCL_EXPORT void MakeItemTextReadable(QPalette &palette, QStyle::State state);
