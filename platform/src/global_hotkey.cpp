/*
 * Claims a key combination from the X server and turns its presses into a Qt signal. Register
 * looks up the keycodes and the Num Lock bit, grabs each keycode once per lock state, and only
 * then stores what it grabbed and installs the event filter. The filter compares presses with
 * those stored values, and Unregister uses them to release the same set. A non-empty m_keycodes
 * marks a held combination.
 */
#include "platform/global_hotkey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtDebug>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

std::vector<uint16_t> GrabStates(uint16_t modifiers, uint16_t numLockMask) {
    std::vector<uint16_t> states{modifiers, uint16_t(modifiers | kModLock)};
    // With Alt (0x08) and Num Lock on 0x10 the states are 0x08, 0x0A, 0x18 and 0x1A. A mask of 0,
    // or one equal to Lock, would only repeat the first two.
    if (numLockMask && numLockMask != kModLock) {
        states.push_back(uint16_t(modifiers | numLockMask));
        states.push_back(uint16_t(modifiers | numLockMask | kModLock));
    }
    return states;
}

bool IsHotKeyPress(uint8_t keycode, uint16_t state, const std::vector<uint8_t>& keycodes,
                   uint16_t modifiers, uint16_t numLockMask) {
    if (std::find(keycodes.begin(), keycodes.end(), keycode) == keycodes.end()) return false;
    // The 0xFF drops the bits above the eight modifiers, such as pressed mouse buttons. With Num
    // Lock on 0x10, state 0x011A reduces to 0x08 and matches Alt. The modifiers asked for must not
    // hold Lock or the Num Lock bit themselves, as those are stripped here and could not match.
    const uint16_t relevant = uint16_t(state & ~(kModLock | numLockMask) & 0xFF);
    return relevant == modifiers;
}

} // namespace platform

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f; // XK_Num_Lock

// The connection belongs to Qt and must not be closed here. It is null before the GUI application
// exists or when Qt runs on a platform other than X11.
xcb_connection_t* AppConnection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The modifier bit the server maps Num Lock to, or 0.
uint16_t NumLockMask(xcb_connection_t* c, xcb_key_symbols_t* symbols) {
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, kNumLockKeysym);
    if (!numLock) return 0;
    uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t* map =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (map) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
        const int per = map->keycodes_per_modifier;
        // The table has eight rows of "per" keycodes, and the row number is the modifier's bit
        // number: with four per row, a match at index 16 is row 4, so the mask is 0x10. Unused
        // slots hold 0 and are skipped.
        for (int mod = 0; mod < 8 && !mask; ++mod)
            for (int k = 0; k < per; ++k) {
                const xcb_keycode_t code = codes[mod * per + k];
                for (const xcb_keycode_t* n = numLock; code && *n != XCB_NO_SYMBOL; ++n)
                    if (*n == code) mask = uint16_t(1u << mod);
            }
        std::free(map);
    }
    std::free(numLock);
    return mask;
}

} // namespace

CGlobalHotKey::CGlobalHotKey() = default;

CGlobalHotKey::~CGlobalHotKey() {
    Unregister();
}

bool CGlobalHotKey::Register(int id, uint16_t modifiers, uint32_t keysym) {
    // One object holds one combination. The old one is released first, so it is gone even when the
    // new one fails.
    Unregister();
    xcb_connection_t* c = AppConnection();
    if (!c) {
        qDebug("hot key: no X connection, not registered");
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) {
        qDebug("hot key: no screen, not registered");
        return false;
    }
    const xcb_window_t root = screens.data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return false;
    const uint16_t numLock = NumLockMask(c, symbols);
    std::vector<uint8_t> keycodes;
    // A keysym can sit on several keycodes, and each of them is grabbed. The list ends with
    // XCB_NO_SYMBOL and has to be freed.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (const xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k)
            keycodes.push_back(*k);
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    if (keycodes.empty()) {
        qDebug("hot key: the key has no keycode, not registered");
        return false;
    }

    bool failed = false;
    std::vector<std::pair<uint8_t, uint16_t>> grabbed;
    for (uint8_t code : keycodes)
        for (uint16_t state : platform::GrabStates(modifiers, numLock)) {
            // The checked form lets xcb_request_check wait for the server's verdict, so a refusal
            // shows up here and not later in the event queue. The asynchronous modes keep keyboard
            // and pointer events flowing during the grab.
            xcb_void_cookie_t cookie = xcb_grab_key_checked(
                c, 1, root, state, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                std::free(error);
                failed = true;
            } else {
                grabbed.emplace_back(code, state);
            }
        }
    if (failed) {
        // All or nothing: another client holds the combination.
        for (auto [code, state] : grabbed)
            xcb_ungrab_key(c, code, root, state);
        xcb_flush(c);
        qDebug("hot key: the combination is taken by another client, not registered");
        return false;
    }
    xcb_flush(c);
    m_id = id;
    m_modifiers = modifiers;
    m_numLockMask = numLock;
    m_keycodes = std::move(keycodes);
    m_connection = c;
    m_root = root;
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    return true;
}

void CGlobalHotKey::Unregister() {
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_filtering = false;
    if (m_keycodes.empty()) return;
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    // The stored pointer is used only while it is still the application's connection, as it may
    // have been closed since. The server drops a client's grabs when its connection ends.
    if (c && AppConnection() == c) {
        // The Num Lock mask saved at registration gives the same states again, even if the mapping
        // has changed meanwhile.
        for (uint8_t code : m_keycodes)
            for (uint16_t state : platform::GrabStates(m_modifiers, m_numLockMask))
                xcb_ungrab_key(c, code, m_root, state);
        xcb_flush(c);
    }
    m_keycodes.clear();
    m_connection = nullptr;
}

bool CGlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_keycodes.empty() || eventType != "xcb_generic_event_t" || !message) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of the type only marks events made by another client's SendEvent, so it is
    // masked off.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (press->root != m_root && press->event != m_root) return false;
    if (!platform::IsHotKeyPress(press->detail, press->state, m_keycodes, m_modifiers,
                                 m_numLockMask))
        return false;
    emit Activated(m_id);
    return false; // the window with the focus may still see Alt+Z itself
}
