#pragma once

// The palettes the windows are checked in: the light one Qt's Fusion style brings, and a dark
// one as a dark desktop gives (Fusion's dark colours of later Qt versions).

#include <vcl/ComCtrls.hpp>

#include <QColor>
#include <QPalette>

QPalette LightPalette();
QPalette DarkPalette();

// The WCAG contrast ratio of two colours, worked out here apart from the widget layer's own.
double WcagContrast(const QColor &a, const QColor &b);

// A tree row's item as painted: its background (the colour most of it has) and, of its text,
// the pixel that differs most from that (antialiased glyphs reach their colour in their stems).
struct TPaintedRow {
    QColor Text, Background;
};
TPaintedRow PaintedRow(TTreeView *tree, TTreeNode *node);
