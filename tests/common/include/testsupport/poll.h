#pragma once
// The wait for a condition in tests that run no event loop (the voice engine's
// threads, programs started as their own processes): the thread sleeps between
// looks. Tests with an application use WaitUntil of wait.h instead.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Looks every everyMs milliseconds until the condition holds or ms
// milliseconds passed; whether it holds.
inline bool PollUntil(const std::function<bool()>& done, int ms = 5000, int everyMs = 1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    return true;
}

} // namespace testsupport
