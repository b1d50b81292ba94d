#pragma once
// Acting in a modal dialog while it runs, as a user would.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts once in the first visible window of type T that shows while `run`
// runs (a modal dialog's loop included); false when none showed.
template <typename T>
bool WhileShown(const std::function<void(T&)>& act, const std::function<void()>& run) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                acted = true;
                act(*t);
                return;
            }
        }
    });
    poll.start();
    run();
    return acted;
}

