// Auto-away and the input watch behind it.
#include "main/auto_away.h"

#include <gtest/gtest.h>

using Action = CAutoAway::Action;

TEST(AutoAway, InputWhileOnlineAwayByTheProgramAndAwayByTheUser) {
    CAutoAway a;
    EXPECT_EQ(a.OnInput(true), Action::RestartTimer);
    // Five minutes pass: the program goes away (and says so again every five
    // minutes while nothing happens).
    a.OnTimer();
    a.OnTimer();
    EXPECT_TRUE(a.IsAutoAway());
    EXPECT_EQ(a.OnInput(false), Action::GoOnline);
    EXPECT_FALSE(a.IsAutoAway());
    EXPECT_EQ(a.OnInput(true), Action::RestartTimer);
    // The user chose busy: input changes nothing automatically.
    EXPECT_EQ(a.OnInput(false), Action::StopTimer);
    EXPECT_EQ(a.OnInput(false), Action::StopTimer);
}

TEST(InputWatch, IdleFallingBackOrTheCursorMovingIsInput) {
    CInputWatch w;
    struct Step {
        std::optional<unsigned long> idle;
        QPoint cursor;
        bool input;
    } steps[] = {
        {100, {5, 5}, false},  // the first sample only sets the start
        {1100, {5, 5}, false}, // idle grows: nothing
        {2100, {5, 5}, false},
        {40, {5, 5}, true},   // a key: idle fell back
        {1040, {9, 5}, true}, // the cursor moved
        {2040, {9, 5}, false},
        {std::nullopt, {9, 5}, false}, // no extension: only the cursor counts
        {std::nullopt, {9, 6}, true},
        {3000, {9, 6}, false},
    };
    int i = 0;
    for (const Step& s : steps)
        EXPECT_EQ(w.Sample(s.idle, s.cursor), s.input) << "step " << i++;
}
