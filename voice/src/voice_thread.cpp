#include "voice_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace voice {

namespace {

int NiceFor(int priority) {
    if (priority >= kPriorityTimeCritical) return -15;
    if (priority > 0) return -5 * priority / kPriorityHighest;
    if (priority < 0) return 5;
    return 0;
}

} // namespace

void ThreadPriority::Apply() {
    const int wanted = m_wanted.load();
    if (wanted == m_applied) return;
    m_applied = wanted;
    // Raising needs privileges; without them the thread simply keeps its niceness.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, tid, NiceFor(wanted));
}

} // namespace voice
