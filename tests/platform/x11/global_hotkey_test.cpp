// The global hot key: grabbed with Lock and Num Lock too, refused when another
// client holds it, and recognised in the key presses the server sends.
#include "platform/global_hotkey.h"
#include "platform/idle_time.h"
#include "testsupport/wait.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <cstdlib>

#include <sys/uio.h>

using namespace platform;

namespace {

constexpr uint16_t kNumLock = 0x10; // Mod2, where servers usually put it
// Not the program's Alt+Z, so a main window tested at the same time on the
// same server keeps its grab.
constexpr uint32_t kKeyZ = 'q';

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t* AppConnection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

uint8_t KeycodeOf(xcb_connection_t* c, uint32_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// A real key event through the server's XTEST extension (FakeInput), sent by
// hand since the test has no XTEST client library: type 2 key press, 3 release.
bool FakeKey(xcb_connection_t* c, uint8_t type, uint8_t keycode) {
    static xcb_extension_t xtest = {"XTEST", 0};
    struct Request {
        uint8_t major, minor;
        uint16_t length;
        uint8_t type, detail;
        uint16_t pad0;
        uint32_t time, root;
        uint32_t pad1[2];
        int16_t rootX, rootY;
        uint8_t pad2[7];
        uint8_t device;
    } req{};
    static_assert(sizeof(Request) == 36);
    req.type = type;
    req.detail = keycode;
    iovec parts[1] = {{&req, sizeof req}};
    xcb_protocol_request_t proto = {1, &xtest, 2, 1};
    xcb_send_request(c, 0, parts, &proto);
    return xcb_flush(c) > 0;
}

// Waits until the server has handled everything sent so far.
void SyncWith(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool HasXTest(xcb_connection_t* c) {
    xcb_query_extension_reply_t* r =
        xcb_query_extension_reply(c, xcb_query_extension(c, 5, "XTEST"), nullptr);
    const bool present = r && r->present;
    std::free(r);
    return present;
}

} // namespace

TEST(HotKeyRules, GrabbedAlsoWithLockAndNumLock) {
    EXPECT_EQ(GrabStates(kModAlt, kNumLock),
              (std::vector<uint16_t>{kModAlt, kModAlt | kModLock, kModAlt | kNumLock,
                                     kModAlt | kNumLock | kModLock}));
    EXPECT_EQ(GrabStates(kModAlt, 0), (std::vector<uint16_t>{kModAlt, kModAlt | kModLock}));
}

TEST(HotKeyRules, PressMatching) {
    const std::vector<uint8_t> codes{52};
    struct Case {
        uint8_t keycode;
        uint16_t state;
        bool match;
    } cases[] = {
        {52, kModAlt, true},
        {52, kModAlt | kModLock, true},
        {52, kModAlt | kNumLock | kModLock, true},
        {52, kModAlt | 0x100, true}, // a pointer button held does not count
        {52, kModAlt | kModControl, false},
        {52, kModAlt | kModShift, false},
        {52, 0, false},
        {53, kModAlt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHotKeyPress(c.keycode, c.state, codes, kModAlt, kNumLock), c.match)
            << int(c.keycode) << " " << c.state;
}

// One test for everything that grabs on the server, so the steps do not run
// at the same time as each other.
TEST(GlobalHotKey, SeenOnTheRootWindowTypedAnywhereAndRefusedWhenTaken) {
    if (!OnX11()) GTEST_SKIP() << "no X server";
    {
        CGlobalHotKey key;
        ASSERT_TRUE(key.Register(8, kModAlt, kKeyZ));
        QSignalSpy spy(&key, &CGlobalHotKey::Activated);

        xcb_connection_t* c = AppConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_key_press_event_t press{};
        press.response_type = XCB_KEY_PRESS;
        press.detail = KeycodeOf(c, kKeyZ);
        press.root = root;
        press.event = root;
        for (uint16_t state :
             {uint16_t(kModAlt), uint16_t(kModAlt | kModLock), uint16_t(kModControl)}) {
            press.state = state;
            key.nativeEventFilter("xcb_generic_event_t", &press, nullptr);
        }
        ASSERT_EQ(spy.count(), 2);
        EXPECT_EQ(spy.at(0).at(0).toInt(), 8);
        key.Unregister();
        press.state = kModAlt;
        key.nativeEventFilter("xcb_generic_event_t", &press, nullptr);
        EXPECT_EQ(spy.count(), 2);
    }
    {
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        const uint8_t code = KeycodeOf(other, kKeyZ);
        xcb_void_cookie_t cookie = xcb_grab_key_checked(other, 1, root, kModAlt | kModLock, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        ASSERT_EQ(xcb_request_check(other, cookie), nullptr);

        CGlobalHotKey key;
        EXPECT_FALSE(key.Register(8, kModAlt, kKeyZ));
        EXPECT_FALSE(key.IsRegistered());
        xcb_disconnect(other); // the other client's grabs go with it
        EXPECT_TRUE(key.Register(8, kModAlt, kKeyZ));
    }
    {
        xcb_connection_t* typist = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(typist));
        if (!HasXTest(typist)) {
            xcb_disconnect(typist);
            return;
        }
        CGlobalHotKey key;
        ASSERT_TRUE(key.Register(8, kModAlt, kKeyZ));
        QSignalSpy spy(&key, &CGlobalHotKey::Activated);
        const uint8_t alt = KeycodeOf(typist, 0xffe9); // Alt_L
        const uint8_t z = KeycodeOf(typist, kKeyZ);
        const uint8_t caps = KeycodeOf(typist, 0xffe5); // Caps_Lock
        // Alt+Z, then with Caps Lock on, then Z alone (no event).
        for (bool withCaps : {false, true}) {
            if (withCaps) {
                FakeKey(typist, 2, caps);
                FakeKey(typist, 3, caps);
            }
            FakeKey(typist, 2, alt);
            FakeKey(typist, 2, z);
            FakeKey(typist, 3, z);
            FakeKey(typist, 3, alt);
        }
        FakeKey(typist, 2, caps);
        FakeKey(typist, 3, caps);
        FakeKey(typist, 2, z);
        FakeKey(typist, 3, z);
        // One more Alt+Z marks the end: the server delivers in order, so when
        // its event is in, anything Z alone caused came before it.
        FakeKey(typist, 2, alt);
        FakeKey(typist, 2, z);
        FakeKey(typist, 3, z);
        FakeKey(typist, 3, alt);
        SyncWith(typist);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return spy.count() >= 3; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 3);
        xcb_disconnect(typist);
    }
}

TEST(IdleTime, InputResetsTheIdleTime) {
    CIdleTime idle;
    if (!OnX11()) {
        EXPECT_FALSE(idle.IdleMilliseconds().has_value());
        return;
    }
    if (!idle.Available()) GTEST_SKIP() << "the X server has no screen-saver extension";
    xcb_connection_t* typist = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(typist));
    if (!HasXTest(typist)) {
        xcb_disconnect(typist);
        GTEST_SKIP() << "the X server has no XTEST extension";
    }
    const uint8_t shift = KeycodeOf(typist, 0xffe1); // Shift_L
    FakeKey(typist, 2, shift);
    FakeKey(typist, 3, shift);
    SyncWith(typist);
    // No input since: the idle time grows past 300 ms.
    std::optional<unsigned long> before;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        before = idle.IdleMilliseconds();
        return before && *before >= 300ul;
    }));
    ASSERT_TRUE(before.has_value());
    FakeKey(typist, 2, shift);
    FakeKey(typist, 3, shift);
    SyncWith(typist);
    const auto after = idle.IdleMilliseconds();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, *before);
    xcb_disconnect(typist);
}
