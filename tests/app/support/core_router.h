#pragma once
// Stands where the main window will in end-to-end runs of the core with some
// windows on top: every event goes to the core first, a roster change
// rebuilds the UI roster, and the rest goes where the test routes it.

#include "app/app_event.h"
#include "app/client_app.h"
#include "app/window_messages.h"
#include "main/roster_rebuild.h"

#include <QObject>

namespace apptest {

class CoreRouter : public QObject {
  public:
    int buddyLists = 0; // roster rebuilds so far

  protected:
    // An event past the core and the roster.
    virtual void Route(CAppEvent& event) = 0;

    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        auto* ev = static_cast<CAppEvent*>(e);
        CClientApp& app = theApp();
        app.OnCoreEvent(ev);
        if (ev->Id() == WM_IM_BUDDYLIST) {
            app.Session().Call([&](vesk_agent* agent) { RebuildRoster(agent, app.m_roster); });
            ++buddyLists;
            return true;
        }
        Route(*ev);
        return true;
    }
};

} // namespace apptest
