// A burst and a long conversation. The burst: 10,000 one-line messages from
// Bob (10002) through the local service into the program logged in as 10001
// through its login dialog, with the real windows and Bob's chat window open;
// halfway through, Carol (10003) sends one message. A timer of the UI thread
// notes how late it fires (the lag), the display is watched for the last
// message and Carol's window for hers, the inbox is checked and VmRSS read
// before and after. The floor is the same burst into the library alone (a
// harness client reading its socket by the program's rule; the median of
// three runs). The long
// conversation: the cost of showing message 100 and message 10,000 in one
// chat window.
#include "app_bench.h"

#include "e2e_main_support.h"

#include "chat/chat_dlg.h"
#include "uikit/chat_rich_edit.h"
#include "windows/vesk_window_factory.h"

#include <QEventLoop>
#include <QTextBlock>
#include <QTextDocument>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kBurst = 10000;
constexpr int kProbeMs = 5;
constexpr const char* kBurstAccounts = "buddy 10001 10003 -\n";

std::string Stanza(const char* to, const std::string& body) {
    return std::string("<message to='") + to + "'><body>" + body + "</body></message>";
}

std::string BurstBody(int i) {
    return "burst " + std::to_string(i) + " :)";
}

struct Burst {
    bool ok = false;
    double drainMs = 0;
    double lagP99 = 0, lagWorst = 0;
    double baselineMb = 0, afterMb = 0;
    int filedInOrder = 0;
    double otherOpenMs = -1;
    double longFirstUs = 0, longLastUs = 0;
};

// Whether the display's last lines hold the text.
bool EndsWith(CChatRichEdit* display, const QString& text) {
    int lines = 0;
    QTextDocument* doc = display->document();
    for (QTextBlock b = doc->lastBlock(); b.isValid() && lines < 4; b = b.previous(), ++lines)
        if (b.text().contains(text)) return true;
    return false;
}

class BurstRun : public e2emain::ProgramFixture {
  public:
    BurstRun() : ProgramFixture(kBurstAccounts) {}
    void TestBody() override {}

    Burst Measure() {
        Burst out;
        SetUp();
        InstallWindowFactory(&m_windows);
        Run(out);
        TearDown();
        InstallWindowFactory(nullptr);
        return out;
    }

  private:
    CChatDlg* Window(const char* peer) const {
        return dynamic_cast<CChatDlg*>(m_main ? m_main->FindChatWindow(peer) : nullptr);
    }

    void Run(Burst& out) {
        Start();
        TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
        if (!Until([&] { return LoggedIn(); }, 30000)) {
            std::fprintf(stderr, "burst: the login did not finish\n");
            return;
        }
        e2e::Client bob(m_service, "10002", "222222");
        e2e::Client carol(m_service, "10003", "333333");
        if (!bob.login(e2e::Transport::Tls) || !carol.login(e2e::Transport::Tls)) {
            std::fprintf(stderr, "burst: the senders could not log in\n");
            return;
        }
        const BuddyRecord* buddy = theApp().m_roster.FindBuddyById("10002@vesk");
        if (!buddy || m_main->OpenChatWindowFor(*buddy) != 0 || !Window("10002@vesk")) {
            std::fprintf(stderr, "burst: no chat window for Bob\n");
            return;
        }
        CChatDlg* window = Window("10002@vesk");
        // The quiet period after the roster, and the windows settled.
        Spin(11000, {&bob, &carol});
        out.baselineMb = RssMb(getpid());

        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> startNs{-1}, carolNs{-1};
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            startNs = clock.nsecsElapsed();
            for (int i = 0; i < kBurst; ++i) {
                vesk_agent_send_raw(bob.agent(), Stanza("10001@vesk", BurstBody(i)).c_str());
                if (i == kBurst / 2) {
                    carolNs = clock.nsecsElapsed();
                    vesk_agent_send_raw(carol.agent(),
                                        Stanza("10001@vesk", "carol in the burst").c_str());
                }
            }
            while (!stop) {
                bob.step(5);
                carol.step(0);
            }
        });

        std::vector<double> lags;
        qint64 last = clock.nsecsElapsed();
        qint64 drainedNs = -1, openNs = -1;
        // The display shows the emoticon as its picture.
        const QString lastText = QStringLiteral("burst %1 ").arg(kBurst - 1);
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lags.push_back(std::max(0.0, double(now - last) / 1e6 - kProbeMs));
            last = now;
            if (drainedNs < 0 && EndsWith(window->Display(), lastText)) drainedNs = now;
            if (openNs < 0 && carolNs >= 0)
                if (CChatDlg* w = Window("10003@vesk");
                    w && EndsWith(w->Display(), QStringLiteral("carol in the burst")))
                    openNs = now;
        });
        probe.start(kProbeMs);
        QEventLoop loop;
        while ((drainedNs < 0 || openNs < 0) && clock.elapsed() < 180000)
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Memory once the program has stood a while after the burst.
        const qint64 settle = clock.elapsed() + 3000;
        while (clock.elapsed() < settle)
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        probe.stop();
        out.afterMb = RssMb(getpid());
        stop = true;
        sender.join();
        if (drainedNs < 0) {
            std::fprintf(stderr, "burst: the last message was not shown\n");
            return;
        }
        out.drainMs = double(drainedNs - startNs) / 1e6;
        out.otherOpenMs = openNs < 0 ? -1 : double(openNs - carolNs) / 1e6;
        out.lagP99 = Percentile(lags, 99);
        out.lagWorst = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
        out.filedInOrder = FiledInOrder();
        LongConversation(out);
        out.ok = true;
    }

    // How many burst messages the inbox holds in the order sent, each once.
    static int FiledInOrder() {
        return theApp().Session().Call([](vesk_agent* agent) {
            int next = 0;
            const int count = vesk_agent_inbox_count(agent);
            for (int i = 0; i < count; ++i) {
                const char* body = vesk_msg_get_body(vesk_agent_inbox_get(agent, i));
                if (!body || std::strncmp(body, "burst ", 6) != 0) continue;
                if (BurstBody(next) != body) return -1;
                ++next;
            }
            return next;
        });
    }

    // Message 100 and message 10,000 of one conversation, shown in Carol's
    // window one by one as the main window shows each one that arrives.
    void LongConversation(Burst& out) {
        CChatDlg* window = Window("10003@vesk");
        if (!window) return;
        window->ClearDisplay();
        window->ShowChatWindow(ChatShowMode::Normal);
        constexpr int kLast = 10050;
        std::vector<double> costs;
        QElapsedTimer t;
        for (int i = 1; i <= kLast; ++i) {
            UnreadMessage record;
            record.text = QStringLiteral("message %1 :) (Y) in a long conversation").arg(i);
            record.sender = "10003@vesk";
            record.time = uint32_t(QDateTime::currentSecsSinceEpoch());
            t.start();
            window->ShowReceivedMessage(&record);
            costs.push_back(double(t.nsecsElapsed()) / 1e3);
            // The window paints between messages as it would.
            if (i % 10 == 0) QCoreApplication::processEvents();
        }
        // The mean of the hundred messages around it: the cap's drops of
        // first lines, every few messages, count with their share.
        auto around = [&costs](int message) {
            double sum = 0;
            for (int i = message - 50; i < message + 50; ++i)
                sum += costs[size_t(i)];
            return sum / 100;
        };
        out.longFirstUs = around(100);
        out.longLastUs = around(10000);
    }

    CVeskWindowFactory m_windows{theApp()};
};

// The floor: 10001 as a harness client, the library alone, reading its
// socket by the program's rule while Bob sends the same burst.
double BurstFloorMs() {
    e2e::Service service(kBurstAccounts);
    e2e::Client alice(service, "10001", "111111");
    e2e::Client bob(service, "10002", "222222");
    if (!alice.login(e2e::Transport::Tls) || !bob.login(e2e::Transport::Tls)) return -1;
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int i = 0; i < kBurst; ++i)
            vesk_agent_send_raw(bob.agent(), Stanza("10001@vesk", BurstBody(i)).c_str());
        while (!stop)
            bob.step(5);
    });
    const std::string last = BurstBody(kBurst - 1);
    const auto deadline = start + std::chrono::seconds(120);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        alice.step(5);
        done = !alice.messages.empty() && alice.messages.back().body == last;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    sender.join();
    return done ? ms : -1;
}

} // namespace

void RunBurst() {
    // The floor moves most from run to run: the median of three.
    std::vector<double> floors;
    for (int i = 0; i < 3; ++i)
        if (const double ms = BurstFloorMs(); ms > 0) floors.push_back(ms);
    const double floor = floors.size() == 3 ? Percentile(floors, 50) : -1;
    BurstRun run;
    const Burst b = run.Measure();
    if (!b.ok || floor <= 0) {
        std::printf("%-22s not measured (%s)\n", "burst",
                    floor <= 0 ? "the library alone missed messages" : "see above");
        return;
    }
    const char* met = "goal met";
    const char* missed = "GOAL MISSED";
    std::printf("%-22s %5d of %d in the inbox, once each, in order  %s\n", "burst inbox",
                std::max(b.filedInOrder, 0), kBurst, b.filedInOrder == kBurst ? met : missed);
    std::printf("%-22s %8.1f ms to the last shown | library alone %8.1f ms | ratio %.2f (goal <= "
                "3.00)  %s\n",
                "burst drain", b.drainMs, floor, b.drainMs / floor,
                b.drainMs <= 3 * floor ? met : missed);
    std::printf("%-22s p99 %6.1f ms  worst %6.1f ms (goal p99 <= 50, worst <= 250)  %s\n",
                "burst UI lag", b.lagP99, b.lagWorst,
                b.lagP99 <= 50 && b.lagWorst <= 250 ? met : missed);
    std::printf("%-22s %8.1f MB VmRSS after | logged in %8.1f MB | %+.1f MB (goal <= +30 MB)  %s\n",
                "burst memory", b.afterMb, b.baselineMb, b.afterMb - b.baselineMb,
                b.afterMb - b.baselineMb <= 30 ? met : missed);
    if (b.otherOpenMs < 0)
        std::printf("%-22s not shown  GOAL MISSED\n", "burst other buddy");
    else
        std::printf("%-22s %8.1f ms from her message to her window (goal <= 1 s)  %s\n",
                    "burst other buddy", b.otherOpenMs, b.otherOpenMs <= 1000 ? met : missed);
    std::printf("%-22s message 10000: %8.1f us  message 100: %8.1f us | ratio %.2f (goal <= "
                "1.50)  %s\n",
                "long conversation", b.longLastUs, b.longFirstUs, b.longLastUs / b.longFirstUs,
                b.longLastUs <= 1.5 * b.longFirstUs ? met : missed);
    std::fflush(stdout);
}
