#pragma once

// The window shown while the IDE starts: its name, then each entry packages add as they load.

#include "SplashScreenServices.hpp"

#include <QWidget>

class QVBoxLayout;

class TSplashScreen final : public QWidget {
    Q_OBJECT

public:
    explicit TSplashScreen(const QString &title);

    // Shows the entry at once, painted before control returns to the loading package.
    void AddEntry(const TSplashScreenEntry &entry);
    int EntryCount() const { return FEntryCount; }

private:
    void Centre();

    QVBoxLayout *FEntries; // Not owned: a child layout.
    int FEntryCount = 0;
};
