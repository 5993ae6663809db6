/*
 * Passes a button's clicks on to OnClick and shows a glyph, given directly or read from an image
 * file, as its icon.
 */
#include <vcl/Buttons.hpp>

#include <vcl/Graphics.hpp>

#include <QBitmap>
#include <QImage>
#include <QImageReader>

using namespace Qt::StringLiterals;

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] { RaiseNotify(OnClick, this); });
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetGlyph(const QPixmap &glyph)
{
    // Keeps the glyph as given; the masking below changes only the copy used for the icon.
    FGlyph = glyph;
    if (glyph.isNull()) {
        setIcon({});
        return;
    }
    QPixmap shown = glyph;
    if (!glyph.hasAlphaChannel()) {
        const QImage image = glyph.toImage();
        // The bottom-left pixel, (0, 15) in a 16x16 image, picks the colour made transparent
        // throughout the glyph.
        const QColor transparent = image.pixelColor(0, image.height() - 1);
        shown.setMask(QBitmap::fromImage(image.createMaskFromColor(transparent.rgb())));
    }
    setIcon(QIcon(shown));
    setIconSize(glyph.size());
}

void TBitBtn::LoadGlyphFromFile(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    // Throwing before SetGlyph leaves the previous glyph in place.
    if (image.isNull())
        throw EInvalidGraphic(
            Format(u"Cannot load the button glyph \"%s\": %s"_s, {path, reader.errorString()}));
    SetGlyph(QPixmap::fromImage(image));
}
