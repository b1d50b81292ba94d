#pragma once
// Auto-away: five minutes without input while online send away; the next
// input sends online again. Input is what the once-a-second watch sees: the
// display's idle time falling back (keyboard or pointer) or the cursor moving.

#include <QPoint>

#include <optional>

// The state behind the auto-away timer (81) and the reaction to input.
class CAutoAway {
  public:
    static constexpr int kIdleMs = 300000;

    enum class Action {
        RestartTimer, // online: the five minutes start again
        GoOnline,     // the program had gone away: online is sent, the timer restarts
        StopTimer,    // the user chose away, busy or invisible: nothing automatic
    };
    // Input seen; ownOnline: the agent's own state is online.
    Action OnInput(bool ownOnline);
    // Timer 81 expired: away is to be sent (again every five minutes while
    // nothing happens).
    void OnTimer() { m_autoAway = true; }
    bool IsAutoAway() const { return m_autoAway; }

  private:
    bool m_autoAway = false;
};

// One sample a second of the idle time (when the display reports one) and the
// cursor position; says whether there was input since the last sample.
class CInputWatch {
  public:
    bool Sample(std::optional<unsigned long> idleMs, QPoint cursor);

  private:
    bool m_started = false;
    QPoint m_cursor;
    std::optional<unsigned long> m_idle;
};
