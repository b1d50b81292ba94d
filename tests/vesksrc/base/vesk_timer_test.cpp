/*
 * Steps a timer with a fake clock, so that its timeout, touching and stopping are checked without
 * waiting.
 */
#include "vesksrc/vesk_timer.h"

#include <gtest/gtest.h>

namespace {

time_t g_now = 1000;
time_t fakeClock() {
    return g_now;
}

TEST(Timer, TouchedTimerNeverFiresAndDueTimerFiresUntilStopped) {
    int fired = 0;
    vesk_timer t = {};
    t.clock = fakeClock;
    g_now = 1000;
    vesk_timer_start(
        &t, 10, [](void* a) { ++*static_cast<int*>(a); }, &fired);
    for (int i = 0; i < 30; ++i) {
        ++g_now;
        vesk_timer_touch(&t);
        vesk_timer_tick(&t);
    }
    EXPECT_EQ(fired, 0);

    // The last touch began the 10 seconds anew: nothing happens after 9, and the tenth fires.
    g_now += 9;
    vesk_timer_tick(&t);
    EXPECT_EQ(fired, 0);
    ++g_now;
    vesk_timer_tick(&t);
    EXPECT_EQ(fired, 1);
    // Firing doesn't restart the wait, so one second later the timer is still due and fires again.
    ++g_now;
    vesk_timer_tick(&t);
    EXPECT_EQ(fired, 2);
    vesk_timer_stop(&t);
    ++g_now;
    vesk_timer_tick(&t);
    // Neither a tick nor a touch revives a stopped timer.
    vesk_timer_touch(&t);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(t.callback, nullptr);
}

} // namespace
