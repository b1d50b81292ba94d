/*
 * Carries messages from any thread to one target object through Qt's event queue and counts those
 * not yet destroyed. PostAppEvent fails until SetEventTarget has named a target; Qt deletes each
 * posted event after delivery, and the destructor then lowers the count.
 */
#include "app/app_event.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_targetMutex;
QObject* g_target = nullptr;
std::atomic<int> g_pending{0};

} // namespace

QEvent::Type CAppEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CAppEvent::CAppEvent(int id, intptr_t wParam, intptr_t lParam,
                     std::unique_ptr<EventPayload> payload)
    : QEvent(EventType()), m_id(id), m_wParam(wParam), m_lParam(lParam),
      m_payload(std::move(payload)) {}

// Events built without PostAppEvent were never added, so they must not be subtracted.
CAppEvent::~CAppEvent() {
    if (m_counted) g_pending.fetch_sub(1, std::memory_order_relaxed);
}

int PendingAppEvents() {
    return g_pending.load(std::memory_order_relaxed);
}

void SetEventTarget(QObject* target) {
    std::lock_guard<std::mutex> lock(g_targetMutex);
    g_target = target;
}

QObject* EventTarget() {
    std::lock_guard<std::mutex> lock(g_targetMutex);
    return g_target;
}

bool PostAppEvent(int id, intptr_t wParam, intptr_t lParam, std::unique_ptr<EventPayload> payload) {
    // Holding the lock while posting keeps the target alive for the call:
    // SetEventTarget(nullptr) waits for a post in progress.
    std::lock_guard<std::mutex> lock(g_targetMutex);
    // The payload is destroyed with the parameter here, so a caller cannot post it again.
    if (!g_target) return false;
    auto* event = new CAppEvent(id, wParam, lParam, std::move(payload));
    // Flag and count come before the post, because the target's thread may handle and delete the
    // event before postEvent returns.
    event->m_counted = true;
    g_pending.fetch_add(1, std::memory_order_relaxed);
    QCoreApplication::postEvent(g_target, event);
    return true;
}
