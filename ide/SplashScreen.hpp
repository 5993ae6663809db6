#pragma once

// The window shown while the IDE starts: its name, which package is loading, and each entry
// packages add as they load, newest last.

#include "SplashScreenServices.hpp"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class TSplashScreen;
}

class TSplashScreen final : public QWidget {
    Q_OBJECT

public:
    // The least time between two paints made while the IDE is busy loading, in ms.
    static constexpr int PaintInterval = 30;

    explicit TSplashScreen(const QString &title);
    ~TSplashScreen() override;

    // Shows the window and waits (briefly) until the window system has it on screen, so that
    // what is added while the IDE is busy can be painted.
    void ShowNow();
    // Shows the entry as its package adds it. The IDE is busy until loading ends, so the window
    // paints itself here, at most once per PaintInterval; later entries are painted with the
    // next one, or once the IDE is idle again.
    void AddEntry(const TSplashScreenEntry &entry);
    // The package loading now, as the done-th of total (0-based).
    void ShowLoading(const QString &package, int done, int total);
    // Loading is over: loaded packages are loaded now.
    void ShowLoaded(int loaded);

    int EntryCount() const;
    QStringList EntryTexts() const;
    QString StatusText() const;
    // Entries the window holds before it scrolls (the newest stay in view).
    int VisibleRows() const { return FVisibleRows; }

private:
    void FitEntries();
    void Present();

    std::unique_ptr<Ui::TSplashScreen> FUi;
    int FVisibleRows = 0;
    int FRowHeight = 0;
    QElapsedTimer FSincePaint;
};
