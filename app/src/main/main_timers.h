#pragma once
// The main window's timers.

enum class MainTimer {
    QuietPeriod = 1,   // 10 s, once: the quiet period after a buddy list ends
    ButtonBlink = 2,   // 500 ms: the new-message buttons blink (an hour at most)
    TrayBlink = 3,     // 500 ms: the tray icon blinks while records wait unseen
    HttpPoll = 4,      // 1 s: HTTP-proxy mode's keep-alive poll
    AgentTick = 5,     // 1 s: the agent's tick
    AddressWatch = 10, // 100 ms: the stream's local address is watched
    InputWatch = 80,   // 1 s: idle time and cursor
    AutoAway = 81,     // 300 s: auto-away
    InboxSave = 82,    // 60 s: the inbox is saved
};

// Every timer, in the order they are made.
inline constexpr MainTimer kMainTimers[] = {
    MainTimer::QuietPeriod, MainTimer::ButtonBlink, MainTimer::TrayBlink,
    MainTimer::HttpPoll,    MainTimer::AgentTick,   MainTimer::AddressWatch,
    MainTimer::InputWatch,  MainTimer::AutoAway,    MainTimer::InboxSave};
