#pragma once
// Pictures of the screen for the tests that show windows on an X server. The
// server draws what a window flushed in its own time: a grab waits until the
// screen shows each window as the window last painted itself. Header only:
// the tests that include it link Qt Widgets and Qt Test.

#include "testsupport/wait.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <initializer_list>
#include <vector>

namespace testsupport {

// The window's shape on the screen.
inline QRegion ScreenShape(const QWidget* window) {
    const QRegion shape = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
    return shape.translated(window->geometry().topLeft());
}

// Whether the picture of the screen (its top-left corner at origin) shows
// the window as it paints itself, inside its shape and outside what covers it.
inline bool ScreenShowsWindow(const QImage& screen, QPoint origin, QWidget* window,
                              const QRegion& covered = {}) {
    if (!window->isVisible()) return false;
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screen.convertToFormat(QImage::Format_RGB32);
    const QPoint at = window->geometry().topLeft();
    const QRegion seen = ScreenShape(window).subtracted(covered);
    for (const QRect& part : seen) {
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QPoint s = QPoint(x, y) - origin;
                const QPoint p = QPoint(x, y) - at;
                if (!shown.rect().contains(s) || !painted.rect().contains(p)) continue;
                if (shown.pixel(s) != painted.pixel(p)) return false;
            }
    }
    return true;
}

// The screen's rectangle once it shows every one of the windows as painted
// (a later one lies over the earlier ones); as it is after ms milliseconds
// otherwise (*shown tells which).
inline QImage GrabScreenShowing(const QRect& area, std::initializer_list<QWidget*> windows,
                                bool* shown = nullptr, int ms = 5000) {
    const std::vector<QWidget*> all(windows);
    QImage shot;
    const bool ok = WaitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                       .toImage();
            QRegion covered;
            for (auto w = all.rbegin(); w != all.rend(); ++w) {
                if (!ScreenShowsWindow(shot, area.topLeft(), *w, covered)) return false;
                covered += ScreenShape(*w);
            }
            return true;
        },
        ms);
    if (shown) *shown = ok;
    return shot;
}

// The window's frame as the screen shows it, once it shows what the window
// painted.
inline QImage GrabWindowShown(QWidget& window, bool* shown = nullptr) {
    return GrabScreenShowing(window.frameGeometry(), {&window}, shown);
}

} // namespace testsupport
