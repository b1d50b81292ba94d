#pragma once
// An event target that records every CAppEvent it receives, in place of the
// main window; it can give the application core its share of each event first,
// as the main window does.

#include "app/app_event.h"
#include "app/client_app.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <vector>

namespace apptest {

struct SeenEvent {
    int id;
    intptr_t w, l;
    std::unique_ptr<EventPayload> payload;
    template <class T> T* As() const { return dynamic_cast<T*>(payload.get()); }
};

class EventRecorder : public QObject {
  public:
    explicit EventRecorder(bool coreFirst = false) : m_coreFirst(coreFirst) {}

    std::vector<SeenEvent> seen;

    // What was posted to this target since the last call.
    std::vector<SeenEvent> Take() {
        QCoreApplication::sendPostedEvents(this);
        return std::move(seen);
    }
    int Count(int id) const {
        int n = 0;
        for (const SeenEvent& s : seen)
            n += s.id == id ? 1 : 0;
        return n;
    }
    const SeenEvent* Last(int id) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        auto* ev = static_cast<CAppEvent*>(e);
        if (m_coreFirst) theApp().OnCoreEvent(ev);
        seen.push_back({ev->Id(), ev->WParam(), ev->LParam(), ev->TakePayload()});
        return true;
    }

  private:
    bool m_coreFirst;
};

} // namespace apptest
