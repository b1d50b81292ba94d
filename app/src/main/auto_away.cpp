#include "main/auto_away.h"

CAutoAway::Action CAutoAway::OnInput(bool ownOnline) {
    if (ownOnline) return Action::RestartTimer;
    if (m_autoAway) {
        m_autoAway = false;
        return Action::GoOnline;
    }
    return Action::StopTimer;
}

bool CInputWatch::Sample(std::optional<unsigned long> idleMs, QPoint cursor) {
    if (!m_started) {
        m_started = true;
        m_cursor = cursor;
        m_idle = idleMs;
        return false;
    }
    bool input = cursor != m_cursor;
    // The idle time only grows while nothing happens; any smaller value means
    // a key or the pointer was used since the last sample.
    if (idleMs && m_idle && *idleMs < *m_idle) input = true;
    m_cursor = cursor;
    m_idle = idleMs;
    return input;
}
