#pragma once

// Counts the paint events a widget receives while the counter lives.

#include <QEvent>
#include <QObject>
#include <QWidget>

class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};
