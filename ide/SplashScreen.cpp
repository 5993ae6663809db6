#include "SplashScreen.hpp"

#include "AboutBox.hpp"

#include "ui_SplashScreen.h"

#include <rtl/SysUtils.hpp>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidgetItem>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int SplashWidth = 560;
// A splash screen takes at most this share of the screen's height, whatever loads.
constexpr double MostOfScreenHeight = 0.6;
constexpr int LeastVisibleRows = 4;
// How long ShowNow waits for the window system to show the window.
constexpr int ExposeWaitMs = 500;

QSize AvailableSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

} // namespace

TSplashScreen::TSplashScreen(const QString &title)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FUi(std::make_unique<Ui::TSplashScreen>())
{
    FUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    FUi->splashTitle->setText(title);
    // Frameless, it shows no title; a screen reader reads the name it shows instead.
    setAccessibleName(title);
    QFont large = FUi->splashTitle->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 2);
    FUi->splashTitle->setFont(large);
    FUi->splashEntries->setAutoFillBackground(false);
    FUi->splashEntries->viewport()->setAutoFillBackground(false);

    // Rows of one height, so the list can be sized to the entries and grow with them.
    FRowHeight = std::max(FUi->splashEntries->iconSize().height(),
                          FUi->splashEntries->fontMetrics().height()) +
                 4;
    const int header = layout()->sizeHint().height() - FUi->splashEntries->sizeHint().height();
    FVisibleRows = std::max(
        LeastVisibleRows, int(AvailableSize().height() * MostOfScreenHeight - header) / FRowHeight);
    FitEntries();
}

TSplashScreen::~TSplashScreen() = default;

void TSplashScreen::ShowNow()
{
    show();
    QElapsedTimer waited;
    waited.start();
    // Mapping a window is a round trip to the window system; painting before it is lost.
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < ExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers |
                                            QEventLoop::X11ExcludeTimers,
                                        10);
    Present();
}

void TSplashScreen::AddEntry(const TSplashScreenEntry &entry)
{
    QString text = entry.LicenseStatus.isEmpty() ? entry.Caption
                                                 : Format(QStringLiteral("%s \u2014 %s"),
                                                          {entry.Caption, entry.LicenseStatus});
    if (entry.IsUnRegistered) text = Format(QStringLiteral("%s (unregistered)"), {text});
    auto *item = new QListWidgetItem(QIcon(PixmapFromBitmapBits(entry.BitmapBits)), text);
    item->setToolTip(text);
    item->setSizeHint(QSize(0, FRowHeight));
    FUi->splashEntries->addItem(item);
    FitEntries();
    FUi->splashEntries->scrollToItem(item);
    Present();
}

void TSplashScreen::ShowLoading(const QString &package, int done, int total)
{
    FUi->splashStatus->setText(
        Format(QStringLiteral("Loading %s (%d of %d)..."), {package, done + 1, total}));
    FUi->splashProgress->setMaximum(std::max(total, 1));
    FUi->splashProgress->setValue(done);
    Present();
}

void TSplashScreen::ShowLoaded(int loaded)
{
    FUi->splashStatus->setText(Format(loaded == 1 ? QStringLiteral("%d package loaded")
                                                  : QStringLiteral("%d packages loaded"),
                                      {loaded}));
    FUi->splashProgress->setMaximum(1);
    FUi->splashProgress->setValue(1);
    update();
}

int TSplashScreen::EntryCount() const
{
    return FUi->splashEntries->count();
}

QStringList TSplashScreen::EntryTexts() const
{
    QStringList texts;
    for (int i = 0; i < FUi->splashEntries->count(); ++i)
        texts.append(FUi->splashEntries->item(i)->text());
    return texts;
}

QString TSplashScreen::StatusText() const
{
    return FUi->splashStatus->text();
}

// The list as tall as its entries, up to VisibleRows; the window as tall as what it holds.
void TSplashScreen::FitEntries()
{
    const int rows = std::min(EntryCount(), FVisibleRows);
    FUi->splashEntries->setVisible(rows > 0);
    FUi->splashEntries->setFixedHeight(rows * FRowHeight);
    const int height = layout()->sizeHint().height();
    if (height == this->height() && width() == SplashWidth) return;
    // Size and place in one step: a resize and a move apart reach the window system as two
    // requests, and a paint between them is clipped.
    QRect frame(0, 0, SplashWidth, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    setFixedWidth(SplashWidth);
    setMinimumHeight(height);
    setMaximumHeight(height);
    setGeometry(frame);
}

void TSplashScreen::Present()
{
    if (!isVisible()) return;
    if (FSincePaint.isValid() && FSincePaint.elapsed() < PaintInterval) {
        update();
        return;
    }
    // The IDE keeps the GUI thread busy: lay out and paint now, then let the window system
    // take the new size and the picture, with no user input, timers or sockets handled.
    layout()->activate();
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    FSincePaint.start();
}
