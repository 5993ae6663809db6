#pragma once

#include "Controls.hpp"
#include "VclExport.hpp"

#include <QPixmap>
#include <QPushButton>
#include <QString>

// A push button with an optional glyph. A glyph without an alpha channel is drawn with its
// bottom-left pixel's colour transparent, the platform's convention for button bitmaps.
class VCL_EXPORT TBitBtn : public QPushButton {
    Q_OBJECT

public:
    explicit TBitBtn(QWidget *parent = nullptr);
    ~TBitBtn() override;

    // With '&' before the mnemonic letter.
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }

    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap &glyph);
    // Raises EInvalidGraphic naming path when it cannot be read.
    void LoadGlyphFromFile(const QString &path);

    TNotifyEvent OnClick;

private:
    QPixmap FGlyph;
};
