#pragma once
// The core's events on the UI thread, in the order they came. When they come
// faster than they are handled (a burst of messages), the UI thread takes
// them in slices of a few milliseconds and returns to its event loop between
// slices, so timers, input and painting go on; the messages of one slice are
// shown in one pass of the displays.

#include "app/app_event.h"

#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class CCoreIntake {
  public:
    using Handler = std::function<void(CAppEvent*)>;

    explicit CCoreIntake(Handler handler);

    // Handles the event now, or keeps it after those kept before it.
    void Take(CAppEvent* event);
    size_t Kept() const { return m_kept.size(); }

    // A slice of the UI thread's time, and the queue of posted events past
    // which handling waits for the event loop.
    static constexpr int kSliceMs = 8;
    static constexpr int kBurstEvents = 16;

  private:
    void Handle(CAppEvent* event);
    void Drain();

    Handler m_handler;
    std::deque<std::unique_ptr<CAppEvent>> m_kept;
    QTimer m_drain;
    QElapsedTimer m_clock;
    qint64 m_runStartNs = 0;
    qint64 m_lastEndNs = -1;
};
