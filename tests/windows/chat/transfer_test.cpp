/*
 * Starts transfers on worker threads that block until a test lets them go, then checks who hears
 * of the outcome. A gate shared by the test and the worker's run decides when that run ends and
 * with what. Results and progress come back as posted events: the fixture's target passes them to
 * the center, which calls the owner. A result that should arrive is therefore waited for, and one
 * that should not is looked for after the event queue has been drained. The last two tests drive
 * the session's own fetch, upload and portrait jobs without a center.
 */
#include "app/agent_session.h"
#include "app/bridge_payloads.h"
#include "app/transfer_job.h"
#include "app/window_messages.h"
#include "chat/transfer.h"
#include "chat_test_support.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace chat_test;

// A transfer that blocks until the test releases it or it is cancelled.
struct Gate {
    // Held by the worker and by the helpers below whenever they touch the flags, and used with the
    // condition variable, so a change made just before a wait begins is not lost.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool cancelled = false;
    // Set once the worker is inside Run. A test that must cancel a blocked run, not one that has
    // yet to begin, waits for this flag first.
    bool running = false;
    // Set after the wait is over, so it proves that the worker left its block and not merely that
    // it was told to.
    bool finished = false;
};

class BlockingRun : public ITransferRun {
  public:
    BlockingRun(std::shared_ptr<Gate> gate, QByteArray result)
        : m_gate(std::move(gate)), m_result(std::move(result)) {}
    // The flags stay set, so a release or cancel that comes before the wait makes it return at
    // once; tests may release a gate without waiting for the worker to start. When both flags are
    // set the cancel wins and the answer is empty.
    QByteArray Run() override {
        std::unique_lock<std::mutex> hold(m_gate->lock);
        m_gate->running = true;
        // Wakes WaitRunning. The lock is still held here, so the test goes on only after the wait
        // below has given it up, which means the run is then really blocked.
        m_gate->changed.notify_all();
        m_gate->changed.wait(hold, [this] { return m_gate->released || m_gate->cancelled; });
        m_gate->finished = true;
        return m_gate->cancelled ? QByteArray() : m_result;
    }
    void Cancel() override {
        std::lock_guard<std::mutex> hold(m_gate->lock);
        m_gate->cancelled = true;
        m_gate->changed.notify_all();
    }

  private:
    // Shared with the test, which goes on reading the flags after the center has destroyed the
    // run.
    std::shared_ptr<Gate> m_gate;
    QByteArray m_result;
};

void Release(Gate& g) {
    std::lock_guard<std::mutex> hold(g.lock);
    g.released = true;
    g.changed.notify_all();
}

void WaitRunning(Gate& g) {
    std::unique_lock<std::mutex> hold(g.lock);
    g.changed.wait(hold, [&] { return g.running; });
}

// Plain vectors without a lock: this works because the callbacks come through the event queue, on
// the thread that also reads the vectors.
struct Owner : ITransferOwner {
    std::vector<TransferResult> done;
    std::vector<std::pair<int64_t, int64_t>> progress;
    void OnTransferDone(const TransferResult& r) override { done.push_back(r); }
    void OnTransferProgress(int64_t d, int64_t t) override { progress.emplace_back(d, t); }
};

class Transfers : public ::testing::Test {
  protected:
    // Events posted by workers reach the center through this target, so it is set before a test
    // can start a job.
    void SetUp() override {
        target.center = &center;
        SetEventTarget(&target);
    }
    // The workers are joined first so that nothing more is posted, the queue is emptied while the
    // target still exists, and the target is unhooked last, before the fixture's members are
    // destroyed. Runs still blocked in a BlockingRun end here through their cancel.
    void TearDown() override {
        center.StopAll();
        QCoreApplication::sendPostedEvents();
        SetEventTarget(nullptr);
    }
    // Answers the job number, or 0 when the center refuses the job. The fixed target and tag let a
    // test check that both come back with the result.
    uint32_t Start(Owner& owner, TransferKind kind, std::shared_ptr<Gate> gate,
                   const char* result = "http://x/f") {
        return center.Start(&owner, kind, std::make_unique<BlockingRun>(gate, result),
                            QStringLiteral("target"), "tag");
    }
    // Plays the worker's part with a job number of the test's choosing. The event is delivered
    // before this returns, so the owner can be checked on the next line.
    void PostProgress(uint32_t job, int64_t done, int64_t total) {
        auto p = std::make_unique<TransferProgressPayload>();
        p->request = job;
        p->done = done;
        p->total = total;
        // The two casts may narrow a 64-bit count where intptr_t is smaller; the payload carries
        // the full numbers and the job they belong to.
        PostAppEvent(WM_TRANSFER_PROGRESS, static_cast<intptr_t>(done),
                     static_cast<intptr_t>(total), std::move(p));
        QCoreApplication::sendPostedEvents();
    }

    CTransferCenter center;
    ForwardTarget target;
};

TEST(TransferSlot, OneJobAtATime) {
    CTransferSlot slot;
    Owner a, b;
    EXPECT_FALSE(slot.Busy());
    EXPECT_EQ(slot.Begin(&a, 5), 5u);
    // A refusal answers 0 and leaves the first job and its owner in place.
    EXPECT_EQ(slot.Begin(&b, 6), 0u);
    EXPECT_EQ(slot.Owner(), &a);
    // End needs the number of the job that holds the slot, and Release needs its owner; 6 and b do
    // not match job 5 of a, so neither frees it.
    EXPECT_FALSE(slot.End(6));
    EXPECT_FALSE(slot.Release(&b));
    EXPECT_TRUE(slot.End(5));
    EXPECT_FALSE(slot.Busy());
    EXPECT_FALSE(slot.End(5));
    // Job number 0 is turned away even by a free slot, since 0 is the answer that means refused.
    EXPECT_EQ(slot.Begin(&b, 0), 0u);
    EXPECT_EQ(slot.Begin(&b, 7), 7u);
    EXPECT_TRUE(slot.Release(&b));
    EXPECT_FALSE(slot.Busy());
}

TEST_F(Transfers, AResultReachesItsOwnerOnceAndFreesTheSlot) {
    Owner owner;
    auto gate = std::make_shared<Gate>();
    const uint32_t job = Start(owner, TransferKind::Upload, gate);
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(center.Busy());
    EXPECT_EQ(center.Owner(), &owner);
    // The gate is still closed, so the job is surely running when its progress arrives.
    PostProgress(job, 50, 200);
    PostProgress(job + 99, 1, 2); // another job's progress
    EXPECT_EQ(owner.progress, (std::vector<std::pair<int64_t, int64_t>>{{50, 200}}));
    Release(*gate);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !owner.done.empty(); }));
    EXPECT_EQ(owner.done[0].job, job);
    EXPECT_EQ(owner.done[0].result, QByteArray("http://x/f"));
    EXPECT_EQ(owner.done[0].target, QStringLiteral("target"));
    EXPECT_EQ(owner.done[0].tag, QByteArray("tag"));
    // An upload ends with its own message; the downloads and voice fetches below end with
    // WM_TRANSFER_DONE.
    EXPECT_EQ(std::count(target.seen.begin(), target.seen.end(), WM_UPLOAD_DONE), 1);
    EXPECT_FALSE(center.Busy());
    EXPECT_EQ(center.WorkerCount(), 0u);
    // Progress after the end is dropped.
    PostProgress(job, 1, 2);
    EXPECT_EQ(owner.progress.size(), 1u);
}

TEST_F(Transfers, ASecondTransferIsRefusedWhileOneRuns) {
    Owner a, b;
    auto first = std::make_shared<Gate>();
    // The two refused jobs below get this gate too. Their runs never start, so the voice job is
    // the one that waits on it.
    auto second = std::make_shared<Gate>();
    ASSERT_NE(Start(a, TransferKind::DownloadReport, first), 0u);
    EXPECT_EQ(Start(b, TransferKind::Upload, second), 0u);
    // The refusal does not depend on who asks: the slot's own owner gets 0 as well.
    EXPECT_EQ(Start(a, TransferKind::DownloadTo, second), 0u);
    // Voice and portrait transfers run beside it.
    const uint32_t voice = Start(b, TransferKind::VoiceFetch, second);
    EXPECT_NE(voice, 0u);
    EXPECT_EQ(center.Owner(), &a);
    Release(*first);
    Release(*second);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return a.done.size() == 1 && b.done.size() == 1; }));
    EXPECT_EQ(b.done[0].job, voice);
    EXPECT_EQ(std::count(target.seen.begin(), target.seen.end(), WM_TRANSFER_DONE), 2);
}

TEST_F(Transfers, TheSlotIsBusyFromStartToResult) {
    Owner owner;
    Owner other;
    auto gate = std::make_shared<Gate>();
    EXPECT_FALSE(center.Busy());
    // No wait for the worker follows: the slot has to be taken by Start itself, not by the time
    // the run begins.
    const uint32_t job = Start(owner, TransferKind::DownloadOpen, gate);
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(center.Busy());
    // Another window's upload waits for it.
    EXPECT_EQ(Start(other, TransferKind::Upload, std::make_shared<Gate>()), 0u);
    Release(*gate);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return owner.done.size() == 1; }));
    EXPECT_FALSE(center.Busy());
}

TEST_F(Transfers, ACancelledJobReportsNothing) {
    Owner owner;
    auto gate = std::make_shared<Gate>();
    const uint32_t job = Start(owner, TransferKind::Upload, gate);
    WaitRunning(*gate);
    center.Cancel(&owner, job);
    // The slot is free as soon as Cancel returns, while the worker may still be on its way out;
    // its count is waited for separately below.
    EXPECT_FALSE(center.Busy());
    PostProgress(job, 5, 10);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return center.WorkerCount() == 0; }));
    EXPECT_TRUE(gate->cancelled);
    EXPECT_TRUE(owner.done.empty());
    EXPECT_TRUE(owner.progress.empty());
    // The slot is free for the next one.
    auto next = std::make_shared<Gate>();
    EXPECT_NE(Start(owner, TransferKind::DownloadOpen, next), 0u);
    Release(*next);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return owner.done.size() == 1; }));
}

TEST_F(Transfers, ACancelStopsOnlyItsJobAndTheOwnersOthersReport) {
    struct Case {
        const char* name;
        TransferKind cancelled;
    } cases[] = {
        {"the attachment's upload", TransferKind::Upload},
        {"a download", TransferKind::DownloadReport},
        {"a voice upload", TransferKind::VoiceUpload},
        {"a voice length's fetch", TransferKind::VoiceFetch},
    };
    for (const Case& c : cases) {
        Owner owner;
        std::map<uint32_t, std::shared_ptr<Gate>> gates;
        // Stays 0 if the cancelled kind was not started, as 0 is no job's number.
        uint32_t cancelled = 0;
        // One job in the slot (the cancelled one when it is of a slot kind) and
        // the two voice jobs beside it.
        const TransferKind slotKind =
            TakesTransferSlot(c.cancelled) ? c.cancelled : TransferKind::Upload;
        // For VoiceUpload the slot kind is Upload, so three jobs run and the middle one is
        // cancelled; for DownloadReport the first one is. Either way two jobs are left to report.
        for (TransferKind k : {slotKind, TransferKind::VoiceUpload, TransferKind::VoiceFetch}) {
            auto gate = std::make_shared<Gate>();
            const uint32_t job = Start(owner, k, gate);
            ASSERT_NE(job, 0u) << c.name;
            gates[job] = gate;
            if (k == c.cancelled) cancelled = job;
        }
        ASSERT_NE(cancelled, 0u) << c.name;
        for (auto& [job, gate] : gates)
            WaitRunning(*gate);
        center.Cancel(&owner, cancelled);
        EXPECT_TRUE(gates[cancelled]->cancelled) << c.name;
        // Cancelling a slot job frees the slot; cancelling a voice job leaves it to the upload
        // that still runs.
        EXPECT_EQ(center.Busy(), !TakesTransferSlot(c.cancelled)) << c.name;
        for (auto& [job, gate] : gates)
            if (job != cancelled) Release(*gate);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return center.WorkerCount() == 0; })) << c.name;
        QCoreApplication::sendPostedEvents();
        std::vector<uint32_t> reported;
        for (const TransferResult& r : owner.done)
            reported.push_back(r.job);
        // The map runs through its keys in rising order, so this list is sorted already and just
        // the reported one needs sorting.
        std::vector<uint32_t> others;
        for (auto& [job, gate] : gates)
            if (job != cancelled) others.push_back(job);
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(reported, others) << c.name;
        EXPECT_FALSE(center.Busy()) << c.name;
    }
}

TEST_F(Transfers, AnOwnerThatGoesWhileItBlocksIsNeverCalled) {
    auto owner = std::make_unique<Owner>();
    auto gate = std::make_shared<Gate>();
    Start(*owner, TransferKind::DownloadReport, gate);
    WaitRunning(*gate);
    // Forget has to join before it returns, as the owner is freed right after it.
    center.Forget(owner.get());
    // The worker was cancelled and joined before the owner is freed.
    EXPECT_TRUE(gate->finished);
    EXPECT_EQ(center.WorkerCount(), 0u);
    owner.reset();
    // A result still queued for the freed owner would be delivered here.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(center.Busy());
}

TEST_F(Transfers, ClosingTheProgramJoinsEveryWorker) {
    Owner owner;
    std::vector<std::shared_ptr<Gate>> gates;
    for (TransferKind kind :
         {TransferKind::Upload, TransferKind::VoiceUpload, TransferKind::VoiceFetch}) {
        gates.push_back(std::make_shared<Gate>());
        ASSERT_NE(Start(owner, kind, gates.back()), 0u);
    }
    for (auto& g : gates)
        WaitRunning(*g);
    // Teardown calls StopAll again, so it must also work with no worker left.
    center.StopAll();
    for (auto& g : gates)
        EXPECT_TRUE(g->finished);
    EXPECT_EQ(center.WorkerCount(), 0u);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(owner.done.empty());
}

TEST_F(Transfers, AWorkerThatIgnoresItsCancelIsKeptAndJoinedAtTheEnd) {
    // The library's client cannot be stopped: its run ends on its own.
    struct Stubborn : ITransferRun {
        std::shared_ptr<Gate> gate;
        QByteArray Run() override {
            std::unique_lock<std::mutex> hold(gate->lock);
            gate->changed.wait(hold, [this] { return gate->released; });
            return "late";
        }
        void Cancel() override {}
    };
    Owner owner;
    auto gate = std::make_shared<Gate>();
    auto run = std::make_unique<Stubborn>();
    run->gate = gate;
    const uint32_t job = center.Start(&owner, TransferKind::Upload, std::move(run));
    ASSERT_NE(job, 0u);
    // Must return without joining: the gate opens further down, so a Cancel that waited for this
    // run would hang the test.
    center.Cancel(&owner, job);
    EXPECT_FALSE(center.Busy());
    EXPECT_EQ(center.WorkerCount(), 1u);
    // Needed before the test ends, since the StopAll in teardown joins this worker and its cancel
    // does nothing.
    Release(*gate);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return center.WorkerCount() == 0; }));
    EXPECT_TRUE(owner.done.empty());
}

TEST_F(Transfers, ResultsWithoutAMainWindowAreDropped) {
    SetEventTarget(nullptr);
    Owner owner;
    auto gate = std::make_shared<Gate>();
    Start(owner, TransferKind::Upload, gate);
    Release(*gate);
    // With no target there is no delivery to wait for, so the join is what ends the worker here.
    center.StopAll();
    EXPECT_TRUE(owner.done.empty());
    EXPECT_EQ(center.WorkerCount(), 0u);
}

// The library's transfers as jobs of the session.
class TransferJobs : public ChatAgent {};

TEST_F(TransferJobs, NoneWithoutAnAgentAndACancelledOneFailsAtOnce) {
    CAgentSession& session = theApp().Session();
    // Takes the agent out of the session, so each Prepare call finds none and answers null. It is
    // put back below for the rest of the test and the fixture.
    vesk_agent* held = session.Release();
    EXPECT_EQ(CTransferJob::PrepareFetch(session, "http://127.0.0.1:1/f/a.doc", 1), nullptr);
    EXPECT_EQ(CTransferJob::PrepareUpload(session, QStringLiteral("/nowhere"), 1), nullptr);
    EXPECT_EQ(CTransferJob::PreparePortrait(session, QStringLiteral("/nowhere")), nullptr);
    session.Install(held);

    auto fetch = CTransferJob::PrepareFetch(session, "http://127.0.0.1:1/f/a.doc", 7);
    ASSERT_NE(fetch, nullptr);
    fetch->Cancel();
    // Run takes no lock: it ends while another thread holds the session's.
    std::promise<void> holding;
    // The first promise tells that the holder is inside Call, the second lets it out. Without the
    // first, Run could be over before the lock was taken and the test would prove nothing.
    std::promise<void> done;
    std::thread holder([&] {
        session.Call([&](vesk_agent*) {
            holding.set_value();
            done.get_future().wait();
        });
    });
    holding.get_future().wait();
    // If Run wanted the session's lock it would wait forever, because the holder is let go on the
    // next line.
    EXPECT_EQ(fetch->Run(), QByteArray());
    done.set_value();
    holder.join();
}

TEST_F(TransferJobs, AFailedPortraitUploadFinishesWithNothing) {
    vesk_agent_set_upload_url(agent, "http://127.0.0.1:1/");
    // The picture exists, so the job is prepared and the failure comes from the upload itself.
    dir.write("face.png", "png");
    auto upload = CTransferJob::PreparePortrait(theApp().Session(),
                                                QString::fromStdString(dir.str() + "/face.png"));
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->Run(), QByteArray());
    EXPECT_EQ(upload->Finish(), std::string());
    // Finished twice is still nothing.
    EXPECT_EQ(upload->Finish(), std::string());
}

} // namespace
