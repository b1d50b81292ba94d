#include "main/core_intake.h"

#include "app/window_messages.h"
#include "uikit/chat_rich_edit.h"

#include <optional>

namespace {

// Events handled closer together than this belong to one run.
constexpr qint64 kRunGapNs = 1000000;

} // namespace

CCoreIntake::CCoreIntake(Handler handler) : m_handler(std::move(handler)) {
    m_drain.setSingleShot(true);
    m_drain.setInterval(0);
    QObject::connect(&m_drain, &QTimer::timeout, [this] { Drain(); });
    m_clock.start();
}

void CCoreIntake::Take(CAppEvent* event) {
    const qint64 now = m_clock.nsecsElapsed();
    if (m_lastEndNs < 0 || now - m_lastEndNs > kRunGapNs) m_runStartNs = now;
    const bool overSlice = now - m_runStartNs >= qint64(kSliceMs) * 1000000;
    if (!m_kept.empty() || (overSlice && PendingAppEvents() > kBurstEvents)) {
        // The posted event goes with this call; its copy keeps the payload.
        m_kept.push_back(std::make_unique<CAppEvent>(event->Id(), event->WParam(), event->LParam(),
                                                     event->TakePayload()));
        if (!m_drain.isActive()) m_drain.start();
        return;
    }
    Handle(event);
    m_lastEndNs = m_clock.nsecsElapsed();
}

void CCoreIntake::Handle(CAppEvent* event) {
    if (event->Id() != WM_IM_MESSAGE) {
        m_handler(event);
        return;
    }
    uikit::CAppendBatch batch;
    m_handler(event);
}

void CCoreIntake::Drain() {
    const qint64 start = m_clock.nsecsElapsed();
    const qint64 end = start + qint64(kSliceMs) * 1000000;
    // A run of messages is shown in one batch; any other event (which may
    // open a dialog of its own) is handled outside it.
    std::optional<uikit::CAppendBatch> batch;
    while (!m_kept.empty() && m_clock.nsecsElapsed() < end) {
        // Taken off first: a handler's own event loop may drain further.
        std::unique_ptr<CAppEvent> event = std::move(m_kept.front());
        m_kept.pop_front();
        if (event->Id() == WM_IM_MESSAGE) {
            if (!batch) batch.emplace();
        } else {
            batch.reset();
        }
        m_handler(event.get());
    }
    batch.reset();
    m_runStartNs = start;
    m_lastEndNs = m_clock.nsecsElapsed();
    if (!m_kept.empty() && !m_drain.isActive()) m_drain.start();
}
