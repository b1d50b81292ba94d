// The core's events on the UI thread: in the order they were posted, each
// payload with its event, and in a burst the event loop gets its turn
// between slices.
#include "main/core_intake.h"

#include "app/window_messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Number : EventPayload {
    explicit Number(int v) : value(v) {}
    int value;
};

// The target as the main window is one: every core event goes to the intake.
class Target : public QObject {
  public:
    explicit Target(CCoreIntake::Handler handler) : intake(std::move(handler)) {}
    CCoreIntake intake;

  protected:
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        intake.Take(static_cast<CAppEvent*>(e));
        return true;
    }
};

struct Seen {
    int id;
    intptr_t lParam;
    int payload;
};

// Posts the events and runs the loop until every one was handled; a timer of
// the loop notes how many were handled whenever it fires.
std::vector<Seen> Deliver(int count, int costUs, std::vector<size_t>* ticks) {
    std::vector<Seen> seen;
    Target target([&](CAppEvent* e) {
        const auto* n = e->PayloadAs<Number>();
        seen.push_back({e->Id(), e->LParam(), n ? n->value : -1});
        QElapsedTimer cost;
        cost.start();
        while (cost.nsecsElapsed() < qint64(costUs) * 1000) {
        }
    });
    SetEventTarget(&target);
    for (int i = 0; i < count; ++i)
        PostAppEvent(i % 3 ? WM_IM_MESSAGE : WM_IM_PRESENCE, 0, i, std::make_unique<Number>(i));
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks->push_back(seen.size()); });
    tick.start(0);
    QElapsedTimer limit;
    limit.start();
    while (seen.size() < size_t(count) && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    SetEventTarget(nullptr);
    return seen;
}

TEST(CoreIntake, EventsComeInOrderWithTheirPayloadsAndABurstLetsTheLoopRun) {
    struct Case {
        const char* name;
        int count;
        int costUs;
        bool loopBetween;
    } cases[] = {
        // A few events are handled as they come, in one pass.
        {"a few", CCoreIntake::kBurstEvents, 2000, false},
        // A burst that takes far longer than a slice is handled in several.
        {"a burst", 600, 200, true},
    };
    for (const Case& c : cases) {
        std::vector<size_t> ticks;
        const std::vector<Seen> seen = Deliver(c.count, c.costUs, &ticks);
        ASSERT_EQ(seen.size(), size_t(c.count)) << c.name;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(seen[size_t(i)].lParam, i) << c.name;
            EXPECT_EQ(seen[size_t(i)].payload, i) << c.name;
            EXPECT_EQ(seen[size_t(i)].id, i % 3 ? WM_IM_MESSAGE : WM_IM_PRESENCE) << c.name;
        }
        bool between = false;
        for (size_t handled : ticks)
            between = between || (handled > 0 && handled < size_t(c.count));
        EXPECT_EQ(between, c.loopBetween) << c.name;
        EXPECT_EQ(PendingAppEvents(), 0) << c.name;
    }
}

} // namespace
