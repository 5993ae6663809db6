/*
 * Translates colours and fonts between the VCL form and Qt's. ColorToQColor looks a system colour
 * up in the caller's palette through SystemColorRole and unpacks a plain value byte by byte. TFont
 * keeps a name, a pixel height, a style set and a colour; its setters store first and then notify
 * through Changed, so a handler sees the new value. ToQFont builds a new QFont from those fields
 * on every call.
 */
#include <vcl/Graphics.hpp>

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>

EInvalidGraphic::~EInvalidGraphic() = default;

bool SystemColorRole(TColor c, QPalette::ColorGroup *group, QPalette::ColorRole *role) noexcept
{
    QPalette::ColorGroup g = QPalette::Current;
    QPalette::ColorRole r;
    switch (c) {
    case clScrollBar: r = QPalette::Mid; break;
    case clBackground:
    case clAppWorkSpace: r = QPalette::Dark; break;
    case clActiveCaption:
    case clInactiveCaption:
    case clHighlight: r = QPalette::Highlight; break;
    case clCaptionText:
    case clInactiveCaptionText:
    case clHighlightText: r = QPalette::HighlightedText; break;
    case clMenu:
    case clBtnFace: r = QPalette::Button; break;
    case clWindow: r = QPalette::Base; break;
    case clWindowFrame:
    case clActiveBorder:
    case clInactiveBorder:
    case cl3DDkShadow: r = QPalette::Shadow; break;
    case clMenuText:
    case clWindowText: r = QPalette::Text; break;
    case clBtnShadow: r = QPalette::Dark; break;
    case clGrayText:
        // Grey text is the one colour here that names a group; the others keep QPalette::Current
        // and so follow the group the palette is set to.
        g = QPalette::Disabled;
        r = QPalette::Text;
        break;
    case clBtnText: r = QPalette::ButtonText; break;
    case clBtnHighlight: r = QPalette::Light; break;
    case cl3DLight: r = QPalette::Midlight; break;
    case clInfoText: r = QPalette::ToolTipText; break;
    case clInfoBk: r = QPalette::ToolTipBase; break;
    default: return false;
    }
    if (group) *group = g;
    if (role) *role = r;
    return true;
}

QColor ColorToQColor(TColor c, const QPalette &palette)
{
    if (c == clNone || c == clDefault) return {};
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    if (SystemColorRole(c, &group, &role))
        return group == QPalette::Current ? palette.color(role) : palette.color(group, role);
    // A system colour without a palette role gives an invalid QColor; its bits must not be read as
    // red, green and blue.
    if (IsSystemColor(c)) return {};
    // Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    const auto v = std::uint32_t(c);
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}

TColor QColorToColor(const QColor &q) noexcept
{
    return RGBToColor(q.red(), q.green(), q.blue());
}

TFont::TFont() = default;

void TFont::Changed()
{
    if (OnChange) OnChange();
}

void TFont::SetColor(TColor c)
{
    if (c == FColor) return;
    FColor = c;
    Changed();
}

void TFont::SetName(const QString &name)
{
    FName = name;
    Changed();
}

void TFont::SetHeight(int height)
{
    FHeight = height;
    Changed();
}

int TFont::Size() const noexcept
{
    // Height is in pixels at 96 pixels per inch; a point is 1/72 inch.
    return int(std::lround(std::abs(FHeight) * 72.0 / 96.0));
}

void TFont::SetSize(int points)
{
    // Stored negative and rounded to whole pixels: 10 points give 13.33, kept as -13, and Size()
    // turns 9.75 back into 10.
    FHeight = -int(std::lround(points * 96.0 / 72.0));
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    FStyle = style;
    Changed();
}

QFont TFont::ToQFont() const
{
    QFont f;
    if (!FName.isEmpty() && QFontDatabase::hasFamily(FName))
        f.setFamily(FName);
    else
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // QFont accepts only pixel sizes above zero, so height 0 keeps the default size.
    if (FHeight != 0) f.setPixelSize(std::abs(FHeight));
    f.setBold(FStyle.Contains(fsBold));
    f.setItalic(FStyle.Contains(fsItalic));
    f.setUnderline(FStyle.Contains(fsUnderline));
    f.setStrikeOut(FStyle.Contains(fsStrikeOut));
    return f;
}

void TFont::Assign(const QFont &f)
{
    FName = f.family();
    // pixelSize() is -1 for a font sized in points; QFontInfo then supplies the resolved pixels.
    const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    FHeight = -pixels;
    FStyle = {};
    if (f.bold()) FStyle.Include(fsBold);
    if (f.italic()) FStyle.Include(fsItalic);
    if (f.underline()) FStyle.Include(fsUnderline);
    if (f.strikeOut()) FStyle.Include(fsStrikeOut);
    // The fields are set directly, so one notification covers them all.
    Changed();
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;
