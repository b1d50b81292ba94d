#pragma once
// Small thread helpers of the engine: an auto-reset event and thread
// priorities in the Windows scale, applied on a best-effort basis.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace voice {

constexpr int kPriorityNormal = 0;
constexpr int kPriorityHighest = 2;
constexpr int kPriorityTimeCritical = 15;

class CEvent {
  public:
    void Set() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_signalled = true;
        m_cond.notify_all();
    }
    // True when the event was signalled within ms; the signal is consumed.
    bool Wait(int ms) {
        std::unique_lock<std::mutex> hold(m_mutex);
        if (!m_cond.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_signalled; }))
            return false;
        m_signalled = false;
        return true;
    }
    void Reset() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_signalled = false;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};

// Any thread may ask for a priority; the thread itself applies it on its next
// pass (Linux sets scheduling niceness per thread, on the calling thread).
class ThreadPriority {
  public:
    void Request(int priority) { m_wanted.store(priority); }
    void Apply();

  private:
    std::atomic<int> m_wanted{kPriorityNormal};
    int m_applied = kPriorityNormal;
};

} // namespace voice
