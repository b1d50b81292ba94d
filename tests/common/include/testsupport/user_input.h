#pragma once
// Driving the program's windows as a user does (with the wait of wait.h):
// a mouse click that goes to whatever the screen shows at a control's centre,
// and a popup menu opened by its control and its item picked with the mouse.
// Header only: the tests that include it link Qt Widgets and Qt Test.

#include "testsupport/wait.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace testsupport {

// The child of the control's top-level window that a click at the control's
// centre lands on (the top-level itself when no child is there).
inline QWidget* WidgetAtCentre(const QWidget* control) {
    QWidget* top = control->window();
    const QPoint at = control->mapTo(top, control->rect().center());
    QWidget* hit = top->childAt(at);
    return hit ? hit : top;
}

// A click at a point of a widget, delivered through its window as the window
// system delivers it: whatever the window shows there gets the click.
inline void ClickAt(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* top = widget->window();
    const QPoint inTop = widget->mapTo(top, at);
    if (QWindow* window = top->windowHandle()) {
        QTest::mouseClick(window, button, {}, inTop);
        return;
    }
    QWidget* hit = top->childAt(inTop);
    if (!hit) hit = top;
    QTest::mouseClick(hit, button, {}, hit->mapFrom(top, inTop));
}

// A click at the control's centre, as the screen delivers it.
inline void ClickAtCentre(QWidget* control, Qt::MouseButton button = Qt::LeftButton) {
    ClickAt(control, control->rect().center(), button);
}

// What a popup menu offered and whether its item was picked.
struct MenuPick {
    bool shown = false;
    QStringList items; // the texts, separators left out
    bool picked = false;
};

// Runs `open` (a click on the control that opens the menu, or its key); once
// a popup menu shows, its item of the text gets a mouse click at its centre,
// or the menu is closed with Escape when it has no such item. Waits up to ms
// for a menu that `open` only asked for, until the menu has closed; its
// command has not been handled yet when this returns.
inline MenuPick PickMenuItem(const QString& item, const std::function<void()>& open,
                             int ms = 3000) {
    MenuPick pick;
    QPointer<QMenu> shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (pick.shown || !menu || !menu->isVisible()) return;
        pick.shown = true;
        shown = menu;
        QAction* hit = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            pick.items << a->text();
            if (a->text() == item && !hit) hit = a;
        }
        if (!hit) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        pick.picked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hit).center());
    });
    poll.start();
    open();
    WaitUntil([&] { return pick.shown && (!shown || !shown->isVisible()); }, ms);
    return pick;
}

} // namespace testsupport
