/*
 * Builds a light and a dark palette and measures how a tree row comes out when painted. PaintedRow
 * renders the viewport into an image, counts the colours inside the row, takes the commonest as
 * background and then looks for the colour with the highest contrast to it. That contrast is
 * computed from the luminance of the two colours.
 */
#include "Palettes.hpp"

#include <QHash>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <memory>

QPalette LightPalette()
{
    // The caller owns a style made by the factory. The palette is returned by value, so it
    // outlives the style freed here.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette DarkPalette()
{
    const QColor window(50, 50, 50);
    const QColor text(240, 240, 240);
    // A factor of 140 divides the brightness by 1.4, so the 50 of the window becomes about 35.
    const QColor base = window.darker(140);
    const QColor disabledText(130, 130, 130);
    QPalette p(text, window, window.lighter(150), window.darker(150), window.darker(130), text,
               text, base, window);
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Link, QColor(48, 140, 198));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // setColor without a group writes all groups, so the disabled colours have to be set after the
    // general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    return p;
}

namespace {

double Luminance(const QColor &c)
{
    const auto linear = [](int v) {
        const double x = v / 255.0;
        // Undoes the sRGB curve: channel value 0 gives 0 and 255 gives 1, so with weights that add
        // up to 1 the luminance lies between 0 and 1.
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

} // namespace

double WcagContrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The order of the arguments does not matter. Equal colours give 1, and black on white gives
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TPaintedRow PaintedRow(TTreeView *tree, TTreeNode *node)
{
    QImage image(tree->viewport()->size(), QImage::Format_RGB32);
    tree->viewport()->render(&image);
    // A row scrolled out of view leaves an empty rectangle, so nothing is counted and both colours
    // stay invalid.
    const QRect r = tree->visualRect(tree->IndexOf(node)) & image.rect();
    QHash<QRgb, int> counts;
    // QRect::bottom() is the last row of pixels itself, so these bounds leave out a one-pixel edge
    // on each side.
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 1; x < r.right(); ++x)
            ++counts[image.pixel(x, y)];
    TPaintedRow p;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            p.Background = QColor(it.key());
        }
    // Starts at the ratio of equal colours, so the background cannot be taken for text. A row of
    // one colour leaves Text invalid.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double ratio = WcagContrast(QColor(it.key()), p.Background); ratio > best) {
            best = ratio;
            p.Text = QColor(it.key());
        }
    return p;
}
