// Seconds timer of the voice receive path.
#include "vesksrc/vesk_timer.h"

#include "vesksrc/vesk_log.h"

namespace {

int32_t now(const vesk_timer* t) {
    return static_cast<int32_t>(t->clock ? t->clock() : time(nullptr));
}

} // namespace

void vesk_timer_start(vesk_timer* timer, int seconds, vesk_timer_fn callback, void* arg) {
    timer->interval = static_cast<int16_t>(seconds);
    timer->callback = callback;
    timer->arg = arg;
    timer->start = now(timer);
    timer->active = 1;
}

void vesk_timer_tick(vesk_timer* timer) {
    if (!timer->active) return;
    int32_t t = now(timer);
    if (t - timer->start < timer->interval) return;
    VESK_LOG("vesk_timer_tick to action! start %d now %d", timer->start, t);
    if (timer->callback) timer->callback(timer->arg);
}

void vesk_timer_touch(vesk_timer* timer) {
    if (timer->active) timer->start = now(timer);
}

void vesk_timer_stop(vesk_timer* timer) {
    timer->active = 0;
    timer->callback = nullptr;
    timer->arg = nullptr;
}
