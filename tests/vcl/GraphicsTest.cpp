/*
 * Checks how TColor values become QColor and how TFont relates its height in pixels to its size in
 * points. System colours are looked up in the palette passed to the conversion, while plain ones
 * are unpacked from their bytes. TFont reports changes through OnChange and converts to and from
 * QFont.
 */
#include <vcl/Graphics.hpp>

#include <gtest/gtest.h>

#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace {

// A palette where every role of every group has its own colour.
QPalette DistinctPalette(int shade)
{
    // n runs on across the three groups and stays well below 256, so green alone already tells the
    // entries apart; shade fills red and separates one palette from another.
    QPalette p;
    int n = 0;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int r = 0; r < QPalette::NColorRoles; ++r, ++n)
            p.setColor(g, QPalette::ColorRole(r), QColor(shade, n % 256, (n * 7) % 256));
    return p;
}

TEST(GraphicsTest, SystemColoursComeFromThePalette)
{
    const struct {
        TColor Color;
        QPalette::ColorGroup Group;
        QPalette::ColorRole Role;
    } cases[] = {
        {clWindowText, QPalette::Active, QPalette::Text},
        {clWindow, QPalette::Active, QPalette::Base},
        {clBtnFace, QPalette::Active, QPalette::Button},
        {clBtnText, QPalette::Active, QPalette::ButtonText},
        {clHighlight, QPalette::Active, QPalette::Highlight},
        {clHighlightText, QPalette::Active, QPalette::HighlightedText},
        {clGrayText, QPalette::Disabled, QPalette::Text},
        {clInfoBk, QPalette::Active, QPalette::ToolTipBase},
    };
    // The same system colour follows a light and a dark palette.
    for (int shade : {250, 20}) {
        const QPalette p = DistinctPalette(shade);
        for (const auto &c : cases)
            EXPECT_EQ(ColorToQColor(c.Color, p), p.color(c.Group, c.Role)) << int(c.Color);
    }
    QPalette inactive = DistinctPalette(100);
    // The lookup uses the palette's current group, so the same system colour now comes from the
    // inactive entries.
    inactive.setCurrentColorGroup(QPalette::Inactive);
    EXPECT_EQ(ColorToQColor(clWindowText, inactive),
              inactive.color(QPalette::Inactive, QPalette::Text));
}

TEST(GraphicsTest, PlainColoursAreBlueGreenRed)
{
    const QPalette p;
    EXPECT_EQ(ColorToQColor(clRed, p), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clBlue, p), QColor(0, 0, 255));
    // Stored as 0x00BBGGRR: the low byte 0x99 is red, 0x66 green and 0x33 blue.
    EXPECT_EQ(ColorToQColor(TColor(0x00336699), p), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(RGBToColor(0x99, 0x66, 0x33), TColor(0x00336699));
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), RGBToColor(1, 2, 3));
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    EXPECT_FALSE(IsSystemColor(clWhite));
    EXPECT_FALSE(ColorToQColor(clNone, p).isValid());
    EXPECT_FALSE(ColorToQColor(TColor(std::int32_t(0xFF0000FFu)), p).isValid()); // no such index
}

TEST(GraphicsTest, FontHeightAndSize)
{
    TFont font;
    int changes = 0;
    font.OnChange = [&] { ++changes; };
    font.SetHeight(-13);
    EXPECT_EQ(font.Size(), 10);
    // 8 * 96 / 72 = 10.67, rounded to 11 and negated, since negative heights count character
    // pixels.
    font.SetSize(8);
    EXPECT_EQ(font.Height(), -11);
    font.SetColor(clGrayText);
    font.SetColor(clGrayText); // unchanged: no notification
    // One each for SetHeight, SetSize and the first SetColor.
    EXPECT_EQ(changes, 3);
    font.SetName(u"Tahoma"_s);
    font.SetStyle({fsBold});
    const QFont q = font.ToQFont();
    EXPECT_EQ(q.pixelSize(), 11);
    EXPECT_TRUE(q.bold());
    // Only a machine without Tahoma can show the fallback family.
    if (!QFontDatabase::hasFamily(u"Tahoma"_s)) {
        EXPECT_EQ(q.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
    TFont copy;
    copy.Assign(q);
    EXPECT_EQ(copy.Height(), -11);
    EXPECT_TRUE(copy.Style().Contains(fsBold));
}

} // namespace
