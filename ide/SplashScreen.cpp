#include "SplashScreen.hpp"

#include "AboutBox.hpp"

#include <rtl/SysUtils.hpp>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TSplashScreen::TSplashScreen(const QString &title)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("splashScreen"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(560);
    setMinimumHeight(260);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(title);
    name->setObjectName(QStringLiteral("splashTitle"));
    QFont large = name->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 2);
    name->setFont(large);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto *loading = new QLabel(QStringLiteral("Loading packages..."));
    loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(loading);
    FEntries = new QVBoxLayout;
    layout->addLayout(FEntries);
    layout->addStretch(1);
    Centre();
}

void TSplashScreen::Centre()
{
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TSplashScreen::AddEntry(const TSplashScreenEntry &entry)
{
    auto *row = new QHBoxLayout;
    auto *image = new QLabel;
    image->setFixedSize(28, 28);
    image->setPixmap(PixmapFromBitmapBits(entry.BitmapBits));
    row->addWidget(image);
    QString text = entry.LicenseStatus.isEmpty() ? entry.Caption
                                                 : Format(QStringLiteral("%s \u2014 %s"),
                                                          {entry.Caption, entry.LicenseStatus});
    if (entry.IsUnRegistered) text = Format(QStringLiteral("%s (unregistered)"), {text});
    auto *caption = new QLabel(text);
    caption->setObjectName(QStringLiteral("splashEntry"));
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    row->addWidget(caption, 1);
    FEntries->addLayout(row);
    ++FEntryCount;
    if (isVisible()) {
        layout()->activate();
        Centre();
        repaint();
    }
}
