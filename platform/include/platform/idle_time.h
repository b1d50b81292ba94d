#pragma once
// How long the user has left the keyboard and the mouse alone, from the X
// server's screen-saver extension. The program polls it (and the cursor
// position) once a second for its auto-away.

#include <optional>

class CIdleTime {
  public:
    CIdleTime();
    ~CIdleTime();
    CIdleTime(const CIdleTime&) = delete;
    CIdleTime& operator=(const CIdleTime&) = delete;

    // Milliseconds since the last keyboard or pointer input on the display,
    // or nothing without an X server or without the extension (only the
    // cursor position then tells of input).
    std::optional<unsigned long> IdleMilliseconds();
    bool Available() const { return m_display && m_extension; }

  private:
    void* m_display = nullptr; // Display
    void* m_info = nullptr;    // XScreenSaverInfo
    bool m_extension = false;
};
