// The login sequence against a recording backend: the calls in their order,
// the retry on the alternative port, the failures and their messages, the
// pauses as timers, and one login at a time.
#include "main/login_sequence.h"
#include "testsupport/user_input.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Stands in for the network and the dialog, so that a login can be followed call by call.
// CLoginSequence drives the backend, which logs each step in calls and answers with results set by
// the test, and reports its outcome to the view, which logs it in events. Part of the calls come
// from a worker thread and the logs have no lock, so the tests wait until Connecting() or
// Running() is false before reading them. Short pauses replace the real ones, and the waits let
// the timers fire.
struct Backend : ILoginBackend {
    std::vector<std::string> calls;
    // Comes back as the argument of SetEncryption: 1 gives the entry "encryption 1", 4 in the
    // proxy test "encryption 4".
    int connType = 1;
    int dispatch = 0;
    std::vector<int> sockets{0}; // results of CreateVeskSocket in turn
    bool altPort = true;
    int login = 0;
    std::vector<QString> boxes;

    int ConnectionType() override { return connType; }
    void PrepareAgent(const std::string& n, const std::string& p) override {
        calls.push_back("prepare " + n + " " + p);
    }
    int DispatchServer(const std::string& n) override {
        calls.push_back("dispatch " + n);
        return dispatch;
    }
    void SetAgentNumber(const std::string& n) override { calls.push_back("number " + n); }
    int CreateVeskSocket() override {
        calls.push_back("socket");
        // Each call uses up one result: with {-1, 0} the first stream fails and the second opens.
        // Once the list is empty, every further call succeeds.
        const int rc = sockets.empty() ? 0 : sockets.front();
        if (!sockets.empty()) sockets.erase(sockets.begin());
        return rc;
    }
    bool UseAlternativePort() override {
        calls.push_back("alt");
        return altPort;
    }
    void StartSessionTimers() override { calls.push_back("timers"); }
    void ClearPreviousSession() override { calls.push_back("clear"); }
    void LoadInbox(const std::string& n) override { calls.push_back("inbox " + n); }
    void LoadUnreadMessages() override { calls.push_back("unread"); }
    void StartReceiveThreads() override { calls.push_back("threads"); }
    void SetEncryption(int t) override { calls.push_back("encryption " + std::to_string(t)); }
    int Login(const std::string& n, const std::string& p, bool invisible) override {
        calls.push_back("login " + n + " " + p + (invisible ? " invisible" : ""));
        return login;
    }
    void AbandonSession() override { calls.push_back("abandon"); }
    int MessageBox(const QString& text, unsigned) override {
        boxes.push_back(text);
        return 1;
    }
};

struct View : ILoginView {
    std::vector<std::string> events;
    void OnDispatched(const QString& n) override {
        events.push_back("dispatched " + n.toStdString());
    }
    void OnLoginFailed(bool show) override { events.push_back(show ? "failed, dialog" : "failed"); }
    void OnLoginSent(bool automatic) override {
        events.push_back(automatic ? "sent automatically" : "sent");
    }
};

// The number carries no domain; the sequence adds it for the dispatch server only, as "dispatch
// 10001@vesk" beside "prepare 10001" shows. The flags for automatic and invisible keep their
// defaults.
CLoginSequence::Request Manual() {
    CLoginSequence::Request r;
    r.number = "10001";
    r.password = "111111";
    return r;
}

} // namespace

// The other tests override the pauses and would not notice a change in these values, which are in
// milliseconds.
TEST(LoginSequence, PausesOfTheManualAndTheAutomaticLogin) {
    EXPECT_EQ(CLoginSequence::ManualPauses().beforeLogin, 1500);
    EXPECT_EQ(CLoginSequence::ManualPauses().afterLogin, 1000);
    EXPECT_EQ(CLoginSequence::AutomaticPauses().beforeLogin, 500);
    EXPECT_EQ(CLoginSequence::AutomaticPauses().afterLogin, 1000);
}

TEST(LoginSequence, StepsInOrderWithPausesAsTimers) {
    Backend b;
    View v;
    CLoginSequence seq(b, v);
    seq.OverridePauses({150, 100});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(seq.Start(Manual()));
    EXPECT_FALSE(seq.Start(Manual())) << "one login at a time";
    // The network's part runs on workers; up to the receive threads nothing
    // waits for a timer, the request does.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !seq.Connecting() && !b.calls.empty() && b.calls.back() == "threads"; }));
    EXPECT_EQ(b.calls, (std::vector<std::string>{"prepare 10001 111111", "dispatch 10001@vesk",
                                                 "number 10001", "socket", "timers", "clear",
                                                 "inbox 10001", "unread", "threads"}));
    // Connected but not finished: the 150 ms pause before the request is still running.
    EXPECT_TRUE(seq.Running());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !seq.Running(); }));
    // A pause before the request and one after it; a coarse timer may fire up
    // to 5 % early.
    EXPECT_GE(clock.elapsed(), 237);
    EXPECT_EQ(b.calls.back(), "login 10001 111111");
    EXPECT_EQ(b.calls[b.calls.size() - 2], "encryption 1");
    EXPECT_EQ(v.events, (std::vector<std::string>{"dispatched 10001", "sent"}));
    EXPECT_TRUE(b.boxes.empty());
}

TEST(LoginSequence, HttpProxyModeOpensNoStream) {
    Backend b;
    b.connType = 4;
    View v;
    CLoginSequence seq(b, v);
    seq.OverridePauses({20, 20});
    CLoginSequence::Request r = Manual();
    r.invisible = true;
    r.automatic = true;
    seq.Start(r);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !seq.Running(); }));
    for (const std::string& c : b.calls)
        EXPECT_NE(c, "socket");
    // Without a stream the rest still has to happen: the encryption is set and the request goes
    // out last.
    EXPECT_NE(std::find(b.calls.begin(), b.calls.end(), "encryption 4"), b.calls.end());
    EXPECT_EQ(b.calls.back(), "login 10001 111111 invisible");
}

TEST(LoginSequence, Failures) {
    struct Case {
        const char* name;
        int dispatch;
        std::vector<int> sockets;
        bool altPort;
        int login;
        bool automatic;
        std::vector<QString> boxes;
        // The last call tells where the sequence stopped. In the unknown number case it is
        // "socket", which shows that a result of 1, unlike -1, is not tried again on the other
        // port.
        const char* lastCall;
    } cases[] = {
        {"dispatch fails", -1, {}, true, 0, false, {kNoNetworkText}, "dispatch 10001@vesk"},
        {"dispatch fails, automatic: no box", -1, {}, true, 0, true, {}, "dispatch 10001@vesk"},
        {"stream fails twice", 0, {-1, -3}, true, 0, false, {kNetworkBusyText}, "socket"},
        {"no alternative port", 0, {-1}, false, 0, false, {kNetworkBusyText}, "alt"},
        {"unknown number", 0, {1}, true, 0, false, {kUnknownNumberText}, "socket"},
        {"request not sent", 0, {0}, true, -1, false, {kNetworkBusyText}, "abandon"},
    };
    for (const Case& c : cases) {
        Backend b;
        b.dispatch = c.dispatch;
        b.sockets = c.sockets;
        b.altPort = c.altPort;
        b.login = c.login;
        View v;
        CLoginSequence seq(b, v);
        seq.OverridePauses({20, 20});
        CLoginSequence::Request r = Manual();
        r.automatic = c.automatic;
        seq.Start(r);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !seq.Running(); })) << c.name;
        EXPECT_EQ(b.boxes, c.boxes) << c.name;
        EXPECT_EQ(b.calls.back(), c.lastCall) << c.name;
        // Also holds for the automatic login: it shows no box when the dispatch fails, but the
        // dialog comes back.
        EXPECT_EQ(v.events.back(), "failed, dialog") << c.name;
        // Only the last case has a non-zero login result, and only that one gets past the
        // connection to the receive threads.
        EXPECT_EQ(std::count(b.calls.begin(), b.calls.end(), "threads"), c.login ? 1 : 0) << c.name;
        // A failed login can be started again.
        EXPECT_TRUE(seq.Start(Manual())) << c.name;
        // Ends the second run, so its timers do not reach into the next case.
        seq.Cancel();
    }
}

TEST(LoginSequence, SecondTryOnTheAlternativePort) {
    Backend b;
    b.sockets = {-1, 0};
    View v;
    CLoginSequence seq(b, v);
    seq.OverridePauses({50, 20});
    seq.Start(Manual());
    // The order of the conditions matters: calls is read only once Connecting() is false and the
    // worker has stopped adding to it.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !seq.Connecting() && !b.calls.empty() && b.calls.back() == "threads"; }));
    EXPECT_EQ(std::count(b.calls.begin(), b.calls.end(), "socket"), 2);
    EXPECT_EQ(std::count(b.calls.begin(), b.calls.end(), "alt"), 1);
    EXPECT_EQ(b.calls.back(), "threads");
    seq.Cancel();
    // 120 ms is longer than both pauses together, 50 + 20, so a timer left running would have sent
    // the request by now.
    QTest::qWait(120);
    EXPECT_EQ(b.calls.back(), "threads") << "a cancelled login sends no request";
}

TEST(LoginSequence, TheNetworkWaitsOffTheUiThreadAndACancelEndsThem) {
    // A dispatch server that holds the connection: the wait lasts until the
    // login is cancelled.
    struct Holding : Backend {
        std::mutex mutex;
        std::condition_variable cond;
        bool aborted = false;
        // Atomic because the test thread reads it without taking the mutex; aborted is touched
        // only under the mutex.
        std::atomic<bool> waiting{false};
        int DispatchServer(const std::string&) override {
            std::unique_lock<std::mutex> lock(mutex);
            waiting = true;
            // The predicate also covers an abort that comes before the wait begins: it is then
            // true at once and the worker does not block.
            cond.wait(lock, [&] { return aborted; });
            // Returns success even when aborted, so the sequence must drop the result because of
            // the cancel and not because of an error code.
            return 0;
        }
        void AbortConnect() override {
            std::lock_guard<std::mutex> lock(mutex);
            aborted = true;
            cond.notify_all();
        }
    } b;
    View v;
    CLoginSequence seq(b, v);
    seq.OverridePauses({20, 20});
    ASSERT_TRUE(seq.Start(Manual()));
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(10);
    // Five ticks of a 10 ms timer while the worker is blocked show that the UI thread's event loop
    // keeps running.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b.waiting && ticks >= 5; }));
    EXPECT_TRUE(seq.Connecting());
    seq.Cancel();
    EXPECT_FALSE(seq.Connecting());
    // The worker is joined, so whatever it posted is queued: deliver it.
    QCoreApplication::sendPostedEvents();
    // The cancelled login's result is dropped: nothing more happened.
    EXPECT_TRUE(v.events.empty());
    // This DispatchServer logs nothing, so only the preparation is listed; a "number" entry would
    // mean that the login had gone on after the cancel.
    EXPECT_EQ(b.calls, std::vector<std::string>{"prepare 10001 111111"});
}
