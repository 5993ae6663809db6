#pragma once

// Help > About...: the IDE's own line, then every entry experts placed in the About box.

#include "AboutBoxServices.hpp"

#include <QDialog>

#include <vector>

class TAboutBox final : public QDialog {
    Q_OBJECT

public:
    TAboutBox(const std::vector<TAboutBoxEntry> &entries, QWidget *parent);

    // Shows the About box modally over parent and frees it when it closes.
    static void Execute(const std::vector<TAboutBoxEntry> &entries, QWidget *parent);
};

// A bitmap in BMP file form as a pixmap; a null pixmap when there is none or it is damaged.
QPixmap PixmapFromBitmapBits(const QByteArray &bits);
