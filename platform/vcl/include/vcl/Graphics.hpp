#pragma once

#include "Sets.hpp"
#include "VclExport.hpp"

#include <rtl/SysUtils.hpp>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;

// A colour as the platform stores it: 0x00BBGGRR for plain RGB, or a negative "system colour"
// (0xFF000000 | index) that is looked up in the widget's palette when used, so that a dark
// palette stays readable.
enum TColor : std::int32_t {
    clScrollBar = std::int32_t(0xFF000000u),
    clBackground = std::int32_t(0xFF000001u),
    clActiveCaption = std::int32_t(0xFF000002u),
    clInactiveCaption = std::int32_t(0xFF000003u),
    clMenu = std::int32_t(0xFF000004u),
    clWindow = std::int32_t(0xFF000005u),
    clWindowFrame = std::int32_t(0xFF000006u),
    clMenuText = std::int32_t(0xFF000007u),
    clWindowText = std::int32_t(0xFF000008u),
    clCaptionText = std::int32_t(0xFF000009u),
    clActiveBorder = std::int32_t(0xFF00000Au),
    clInactiveBorder = std::int32_t(0xFF00000Bu),
    clAppWorkSpace = std::int32_t(0xFF00000Cu),
    clHighlight = std::int32_t(0xFF00000Du),
    clHighlightText = std::int32_t(0xFF00000Eu),
    clBtnFace = std::int32_t(0xFF00000Fu),
    clBtnShadow = std::int32_t(0xFF000010u),
    clGrayText = std::int32_t(0xFF000011u),
    clBtnText = std::int32_t(0xFF000012u),
    clInactiveCaptionText = std::int32_t(0xFF000013u),
    clBtnHighlight = std::int32_t(0xFF000014u),
    cl3DDkShadow = std::int32_t(0xFF000015u),
    cl3DLight = std::int32_t(0xFF000016u),
    clInfoText = std::int32_t(0xFF000017u),
    clInfoBk = std::int32_t(0xFF000018u),

    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,

    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,
};

constexpr bool IsSystemColor(TColor c) noexcept
{
    return c < 0;
}
constexpr TColor RGBToColor(int r, int g, int b) noexcept
{
    return TColor((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Resolves c; system colours come from palette (clGrayText is the palette's disabled text).
// clNone and clDefault give an invalid QColor.
VCL_EXPORT QColor ColorToQColor(TColor c, const QPalette &palette);
// The plain RGB value of q (alpha dropped).
VCL_EXPORT TColor QColorToColor(const QColor &q) noexcept;
// The palette colour group and role a system colour stands for; false for other colours.
VCL_EXPORT bool SystemColorRole(TColor c, QPalette::ColorGroup *group,
                                QPalette::ColorRole *role) noexcept;

// A picture that cannot be read or used.
class VCL_EXPORT EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
    ~EInvalidGraphic() override;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// A font description. Height < 0 is the character height in pixels (the platform's -13 is
// 13 px); Height > 0 is the cell height, which Qt has no notion of and is treated the same.
class VCL_EXPORT TFont {
public:
    TFont();

    TColor Color() const noexcept { return FColor; }
    void SetColor(TColor c);
    const QString &Name() const noexcept { return FName; }
    void SetName(const QString &name);
    int Height() const noexcept { return FHeight; }
    void SetHeight(int height);
    // Points at 96 pixels per inch, derived from Height.
    int Size() const noexcept;
    void SetSize(int points);
    TFontStyles Style() const noexcept { return FStyle; }
    void SetStyle(TFontStyles style);

    // The Qt font, its family falling back to the platform's sans family when Name is not
    // installed.
    QFont ToQFont() const;
    // Takes family, pixel size and style from f.
    void Assign(const QFont &f);

    // Raised after any property changed (not for a SetColor that keeps the colour).
    std::function<void()> OnChange;

private:
    void Changed();

    TColor FColor = clWindowText;
    QString FName;
    int FHeight = -11;
    TFontStyles FStyle;
};

// A drawing surface. Outside a paint only its font is meaningful; during custom draw Painter()
// is the painter of the item being drawn.
class VCL_EXPORT TCanvas {
public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    TFont *Font() noexcept { return &FFont; }
    const TFont *Font() const noexcept { return &FFont; }
    QPainter *Painter() const noexcept { return FPainter; }
    void SetPainter(QPainter *painter) noexcept { FPainter = painter; }

private:
    TFont FFont;
    QPainter *FPainter = nullptr; // not owned; set only while painting
};
