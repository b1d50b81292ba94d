/*
 * Supplies the process-wide clock: a steady tick for measuring intervals, a sleep, and wall-clock
 * time that can jump when the system time is set.
 */
#include "voice/audio_device.h"

#include <chrono>
#include <thread>

namespace voice {

namespace {

class CSystemClock : public IClock {
  public:
    uint32_t TickMs() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // The cut to 32 bits wraps after about 49.7 days; unsigned subtraction of two ticks stays
        // right across one wrap.
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void SleepMs(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    int64_t EpochMs() override {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    }
};

} // namespace

IClock& SystemClock() {
    static CSystemClock clock;
    return clock;
}

} // namespace voice
