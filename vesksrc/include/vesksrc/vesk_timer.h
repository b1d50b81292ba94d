#pragma once
// One-shot seconds timer, driven by the caller's tick. Once due it fires at
// every tick until it is stopped or touched.

#include <cstdint>
#include <ctime>

typedef void (*vesk_timer_fn)(void* arg);
// Seconds of the clock the timer reads; null means the system clock.
typedef time_t (*vesk_timer_clock)(void);

struct vesk_timer {
    int32_t start;
    uint16_t active;
    int16_t interval;
    vesk_timer_fn callback;
    void* arg;
    vesk_timer_clock clock;
};

void vesk_timer_start(vesk_timer* timer, int seconds, vesk_timer_fn callback, void* arg);
void vesk_timer_tick(vesk_timer* timer);
void vesk_timer_touch(vesk_timer* timer);
void vesk_timer_stop(vesk_timer* timer);
