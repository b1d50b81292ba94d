#pragma once
// A key combination that reaches the program wherever the focus is: a passive
// key grab on the X server's root window, seen through a native event filter
// of the application. The combination also works while Caps Lock or Num Lock
// is on, so it is grabbed with those modifiers added as well.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <vector>

namespace platform {

// Modifier bits of the X protocol.
constexpr uint16_t kModShift = 0x0001;
constexpr uint16_t kModLock = 0x0002;
constexpr uint16_t kModControl = 0x0004;
constexpr uint16_t kModAlt = 0x0008; // Mod1

// The modifier states one combination is grabbed with: as given, with Lock,
// with Num Lock and with both (without Num Lock when the server has none).
std::vector<uint16_t> GrabStates(uint16_t modifiers, uint16_t numLockMask);

// A key press (keycode and modifier state) is the combination when its
// keycode is one of the key's and its state, less Lock and Num Lock, equals
// the modifiers.
bool IsHotKeyPress(uint8_t keycode, uint16_t state, const std::vector<uint8_t>& keycodes,
                   uint16_t modifiers, uint16_t numLockMask);

} // namespace platform

class CGlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    CGlobalHotKey();
    ~CGlobalHotKey() override;
    CGlobalHotKey(const CGlobalHotKey&) = delete;
    CGlobalHotKey& operator=(const CGlobalHotKey&) = delete;

    // Grabs the key (an X keysym such as 'z') with the modifiers on the root
    // window of the application's X connection. False without an X server or
    // when another client holds the combination; a failure is one debug line.
    bool Register(int id, uint16_t modifiers, uint32_t keysym);
    void Unregister();
    bool IsRegistered() const { return !m_keycodes.empty(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  signals:
    void Activated(int id);

  private:
    int m_id = 0;
    uint16_t m_modifiers = 0;
    uint16_t m_numLockMask = 0;
    std::vector<uint8_t> m_keycodes;
    void* m_connection = nullptr; // xcb_connection_t of the application
    uint32_t m_root = 0;
    bool m_filtering = false;
};
