/*
 * Asks the X server for the idle time over a private connection, opened once and kept for the
 * object's life.
 */
#include "platform/idle_time.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

CIdleTime::CIdleTime() {
    // A connection of its own: the application's may not be Xlib-based, and
    // an offscreen program has none.
    if (!std::getenv("DISPLAY")) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    m_display = display;
    int event = 0;
    int error = 0;
    m_extension = XScreenSaverQueryExtension(display, &event, &error) != 0;
    if (m_extension) m_info = XScreenSaverAllocInfo();
    // Available() therefore implies that m_info was allocated, which IdleMilliseconds relies on.
    // The display stays open without the extension and is closed by the destructor.
    if (!m_info) m_extension = false;
}

CIdleTime::~CIdleTime() {
    if (m_info) XFree(m_info);
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

std::optional<unsigned long> CIdleTime::IdleMilliseconds() {
    if (!Available()) return std::nullopt;
    auto* display = static_cast<Display*>(m_display);
    auto* info = static_cast<XScreenSaverInfo*>(m_info);
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) return std::nullopt;
    return info->idle;
}
