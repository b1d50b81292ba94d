// Events from other threads reach the target on the UI thread with their
// payload, and an event that is never delivered frees its payload.
#include "app/app_event.h"
#include "app/window_messages.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts payloads that are built and not yet destroyed. It is atomic because one is built on the
// poster thread, and each test expects it back at 0, the value the other test starts from.
std::atomic<int> g_livePayloads{0};

struct CountedPayload : EventPayload {
    explicit CountedPayload(int v) : value(v) { ++g_livePayloads; }
    ~CountedPayload() override { --g_livePayloads; }
    int value;
};

class Recorder : public QObject {
  public:
    struct Seen {
        int id;
        intptr_t w, l;
        int payload;
    };
    std::vector<Seen> seen;

  protected:
    // The event keeps its payload, so only the value is copied out here. A value of -1 marks an
    // event without such a payload.
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType())
            return QObject::event(e);
        auto* ev = static_cast<CAppEvent*>(e);
        auto* p = ev->PayloadAs<CountedPayload>();
        seen.push_back({ev->Id(), ev->WParam(), ev->LParam(), p ? p->value : -1});
        return true;
    }
};

} // namespace

TEST(AppEvent, PostedFromAnotherThreadArrivesInOrderWithPayload) {
    Recorder target;
    SetEventTarget(&target);
    std::thread poster([] {
        PostAppEvent(WM_IM_BUDDYLIST);
        PostAppEvent(WM_IM_PRESENCE, 3, 0, std::make_unique<CountedPayload>(42));
    });
    // Joining first means both events are queued before delivery starts; the next call then
    // delivers them on this thread, in the order they were posted.
    poster.join();
    QCoreApplication::sendPostedEvents(&target);
    SetEventTarget(nullptr);

    ASSERT_EQ(target.seen.size(), 2u);
    EXPECT_EQ(target.seen[0].id, WM_IM_BUDDYLIST);
    EXPECT_EQ(target.seen[0].payload, -1);
    EXPECT_EQ(target.seen[1].id, WM_IM_PRESENCE);
    EXPECT_EQ(target.seen[1].w, 3);
    EXPECT_EQ(target.seen[1].payload, 42);
    // Qt deletes a posted event once it is delivered, and the payload must go with it.
    EXPECT_EQ(g_livePayloads.load(), 0);
}

TEST(AppEvent, UndeliveredEventsFreeTheirPayloads) {
    SetEventTarget(nullptr);
    // Ownership has moved into the call, so a refused post still has to free the payload.
    EXPECT_FALSE(PostAppEvent(WM_IM_MESSAGE, 0, 0, std::make_unique<CountedPayload>(1)));
    EXPECT_EQ(g_livePayloads.load(), 0);

    // A target that goes away with events still queued for it.
    auto target = std::make_unique<Recorder>();
    SetEventTarget(target.get());
    EXPECT_TRUE(PostAppEvent(WM_IM_MESSAGE, 0, 0, std::make_unique<CountedPayload>(2)));
    // The target is unregistered before it is destroyed, so that no later post can reach a dead
    // object. Destroying it discards its queued event.
    SetEventTarget(nullptr);
    target.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g_livePayloads.load(), 0);
}
