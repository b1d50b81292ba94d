#pragma once
// The one event type that crosses from the receive threads, the voice threads
// and the transfer workers to the UI thread. It is posted only to the main
// window (the event target), which forwards. The event owns its payload: an
// event that is never delivered (no target, target gone, queue dropped) frees
// it with itself.

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <memory>

// Base of every payload; each payload is a copy, never a pointer into the
// library's records.
struct EventPayload {
    virtual ~EventPayload() = default;
};

// Posts one event to the target from any thread; never waits for the UI
// thread. False (and the payload freed) when there is no target.
bool PostAppEvent(int id, intptr_t wParam = 0, intptr_t lParam = 0,
                  std::unique_ptr<EventPayload> payload = nullptr);

class CAppEvent : public QEvent {
  public:
    // The registered QEvent type of every CAppEvent.
    static QEvent::Type EventType();

    CAppEvent(int id, intptr_t wParam, intptr_t lParam, std::unique_ptr<EventPayload> payload);
    ~CAppEvent() override;

    int Id() const { return m_id; }
    intptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }
    EventPayload* Payload() const { return m_payload.get(); }
    // The payload as its concrete type, or null when it is another.
    template <class T> T* PayloadAs() const { return dynamic_cast<T*>(m_payload.get()); }
    // Hands the payload to the handler that keeps it.
    std::unique_ptr<EventPayload> TakePayload() { return std::move(m_payload); }

  private:
    friend bool PostAppEvent(int, intptr_t, intptr_t, std::unique_ptr<EventPayload>);
    bool m_counted = false; // one of the posted events not yet handled
    int m_id;
    intptr_t m_wParam;
    intptr_t m_lParam;
    std::unique_ptr<EventPayload> m_payload;
};

// The window that receives every posted event (the main window); null clears
// it. Thread-safe: a target cleared here is never posted to again, so the
// main window clears it before it goes.
void SetEventTarget(QObject* target);
QObject* EventTarget();

// How many posted events wait for the target or are being handled.
int PendingAppEvents();
