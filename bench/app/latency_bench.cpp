// Delivery latency: from the local service writing a message stanza to its
// socket (noted by the service itself, --write-times) to the main window's
// handler seeing WM_IM_MESSAGE, over the core's receive threads and bridge.
// The floor is the library alone on the same connection kind: a client of the
// test harness that waits on its socket and feeds its agent on one thread.
#include "app_bench.h"

// Before Qt, whose "slots" keyword the request queue uses as a name.
#include "vesksrc/vesk_session.h"

#include "core_session.h"

#include "app/app_event.h"
#include "app/client_app.h"
#include "app/window_messages.h"
#include "harness.h"
#include "proxies.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr int kMessages = 200;

long long NowNs() {
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Stands where the main window will: notes when each WM_IM_MESSAGE is handled,
// by its body, then gives the core its share as the window does.
class TimingTarget : public QObject {
  public:
    std::map<std::string, long long> seen;
    int roster = 0;
    int messages = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        const long long at = NowNs();
        auto* ev = static_cast<CAppEvent*>(e);
        if (ev->Id() == WM_IM_MESSAGE) {
            ++messages;
            if (const auto* p = ev->PayloadAs<MessagePayload>())
                seen.emplace(p->message.body.toStdString(), at);
        } else if (ev->Id() == WM_IM_BUDDYLIST) {
            ++roster;
        }
        theApp().OnCoreEvent(ev);
        return true;
    }
};

void SendTo(e2e::Client& from, const char* to, const std::string& body) {
    vesk_agent_contacts_clear_flags(from.agent());
    vesk_agent_contact_mark(from.agent(), to);
    vesk_agent_set_chat_mode(from.agent(), nullptr, 0);
    vesk_agent_send_text(from.agent(), body.c_str());
}

// Bob's side on its own thread: sends the bodies one by one, pumping his
// client between them.
void SendAll(e2e::Client& bob, const char* to, const std::string& prefix, milliseconds gap) {
    for (int i = 0; i < kMessages; ++i) {
        SendTo(bob, to, prefix + std::to_string(i));
        const auto next = steady_clock::now() + gap;
        while (steady_clock::now() < next)
            bob.step(1);
    }
}

std::map<std::string, long long> WriteTimes(const std::string& file) {
    std::map<std::string, long long> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        long long ns = 0;
        std::string body;
        if (s >> ns && std::getline(s >> std::ws, body)) out.emplace(body, ns);
    }
    return out;
}

// Latencies in milliseconds of the bodies with the prefix.
std::vector<double> Latencies(const std::map<std::string, long long>& written,
                              const std::map<std::string, long long>& seen,
                              const std::string& prefix) {
    std::vector<double> out;
    for (const auto& [body, at] : seen) {
        if (body.rfind(prefix, 0) != 0) continue;
        auto w = written.find(body);
        if (w != written.end()) out.push_back(double(at - w->second) / 1e6);
    }
    return out;
}

// The harness's client in HTTP session mode polls at its tick; here it polls
// at the program's own rule, so the floor has the same period as the figure.
class PollRule {
  public:
    // Called once a second, as the main window's timer does; true when a poll
    // is to go out now.
    bool Due() {
        const qint64 since = m_last.isValid() ? m_last.elapsed() : 1 << 30;
        if (since < (m_polls >= 31 ? 10000 : 3000)) return false;
        m_last.start();
        ++m_polls;
        return true;
    }

  private:
    QElapsedTimer m_last;
    int m_polls = 0;
};

struct Figures {
    std::vector<double> core, floor;
};

// The floor: 10001 on the harness's client receives bob's messages with its
// own thread waiting on its socket. In HTTP mode it polls by the rule.
std::vector<double> MeasureFloor(const e2e::Service& service, const std::string& times,
                                 e2e::Transport transport, milliseconds gap) {
    e2e::Client carol(service, "10001", "111111");
    e2e::Client bob(service, "10002", "222222");
    carol.setTickPolls(false);
    if (!carol.login(transport) || !bob.login(e2e::Transport::Tls)) return {};
    std::map<std::string, long long> seen;
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        SendAll(bob, "10001@vesk", "floor ", gap);
        sending = false;
    });
    PollRule rule;
    auto second = steady_clock::now();
    size_t handled = 0;
    const auto deadline = steady_clock::now() + 60s;
    while ((sending || seen.size() < size_t(kMessages)) && steady_clock::now() < deadline) {
        if (transport == e2e::Transport::Http) {
            // Only the poll rule asks for stanzas; the agent's tick still runs.
            carol.step(1);
            if (steady_clock::now() - second >= 1s) {
                second = steady_clock::now();
                if (rule.Due()) vesk_agent_keepalive(carol.agent());
            }
        } else {
            carol.step(5);
        }
        for (; handled < carol.messages.size(); ++handled)
            seen.emplace(carol.messages[handled].body, NowNs());
    }
    sender.join();
    return Latencies(WriteTimes(times), seen, "floor ");
}

// The figure: 10001 logged in through the core, the event loop of the UI
// thread running with the agent's tick and, in HTTP-proxy mode, the poll.
std::vector<double> MeasureCore(const e2e::Service& service, const std::string& times,
                                bool httpProxy, milliseconds gap) {
    CClientApp& app = theApp();
    QStringList boxes;
    std::unique_ptr<e2e::HttpProxy> proxy;
    if (!apptest::PrepareCore(service, &boxes)) {
        std::fprintf(stderr, "latency: the core could not be prepared\n");
        return {};
    }
    if (httpProxy) {
        proxy = std::make_unique<e2e::HttpProxy>(e2e::HttpProxy::Mode::Relay, service.port());
        app.m_setting.nConnType = kConnHttpProxy;
        std::strcpy(app.m_setting.szHttpHost, "127.0.0.1");
        app.m_setting.nHttpPort = proxy->port();
        app.ApplyProxySettings();
    }
    TimingTarget target;
    SetEventTarget(&target);
    std::vector<double> out;
    const int login = apptest::LoginCore("10001", "111111");
    if (login != 0)
        std::fprintf(stderr, "latency: the core's login failed (%d) %s\n", login,
                     boxes.join(QLatin1Char('|')).toStdString().c_str());
    if (login == 0) {
        PollRule rule;
        QTimer tick; // timers 5 and 4 of the main window
        QObject::connect(&tick, &QTimer::timeout, [&] {
            app.Session().Call([&](vesk_agent* agent) {
                if (httpProxy && rule.Due()) vesk_agent_keepalive(agent);
                vesk_agent_tick(agent);
            });
        });
        tick.start(1000);
        QEventLoop loop;
        auto until = [&](const std::function<bool()>& done, milliseconds limit) {
            const auto deadline = steady_clock::now() + limit;
            while (!done() && steady_clock::now() < deadline)
                loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
            return done();
        };
        if (!until([&] { return target.roster > 0; }, 20s))
            std::fprintf(stderr, "latency: no roster came to the core\n");
        else {
            e2e::Client bob(service, "10002", "222222");
            const bool bobIn = bob.login(e2e::Transport::Tls);
            if (!bobIn)
                std::fprintf(stderr, "latency: the sender could not log in (%s)\n",
                             bob.errors.empty() ? "no answer" : bob.errors.back().second.c_str());
            if (bobIn) {
                std::atomic<bool> sending{true};
                std::thread sender([&] {
                    SendAll(bob, "10001@vesk", "core ", gap);
                    sending = false;
                });
                until([&] { return !sending && target.seen.size() >= size_t(kMessages); }, 60s);
                sender.join();
                out = Latencies(WriteTimes(times), target.seen, "core ");
                if (out.size() < size_t(kMessages))
                    std::fprintf(stderr, "latency: %d messages handled, %zu timed\n",
                                 target.messages, out.size());
            }
        }
    }
    app.ExitInstance();
    QCoreApplication::sendPostedEvents(&target);
    SetEventTarget(nullptr);
    apptest::ReleaseCore();
    return out;
}

void Report(const char* label, const std::vector<double>& core, const std::vector<double>& floor,
            const char* goal, bool met) {
    if (core.size() < size_t(kMessages) || floor.size() < size_t(kMessages)) {
        std::printf("%-22s not measured (%zu and %zu of %d messages timed)\n", label, core.size(),
                    floor.size(), kMessages);
        return;
    }
    const double med = Percentile(core, 50), p99 = Percentile(core, 99);
    const double fmed = Percentile(floor, 50), fp99 = Percentile(floor, 99);
    std::printf("%-22s median %8.2f ms  p99 %8.2f ms | library alone %8.2f / %8.2f ms | ratio "
                "%.2f (%s)  %s\n",
                label, med, p99, fmed, fp99, med / fmed, goal, met ? "goal met" : "GOAL MISSED");
    std::fflush(stdout);
}

} // namespace

void RunLatency() {
    testsupport::TempDir dir;
    const std::string times = (dir.path() / "write-times").string();
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("data");
    theApp().m_appDir = QString::fromStdString(dir.str()) + QLatin1Char('/');
    {
        e2e::Service service(std::string(), {"--write-times", times});
        const auto tlsFloor = MeasureFloor(service, times, e2e::Transport::Tls, 10ms);
        const auto tls = MeasureCore(service, times, false, 10ms);
        Report("delivery (TLS)", tls, tlsFloor, "goal median <= 5 ms",
               !tls.empty() && Percentile(tls, 50) <= 5.0);
    }
    {
        // A fresh service: the times file starts empty, the bodies repeat.
        const std::string httpTimes = (dir.path() / "write-times-http").string();
        e2e::Service service(std::string(), {"--write-times", httpTimes});
        const auto httpFloor = MeasureFloor(service, httpTimes, e2e::Transport::Http, 30ms);
        const auto http = MeasureCore(service, httpTimes, true, 30ms);
        // Polled every 3 s (10 s after 31 polls), checked once a second.
        Report("delivery (HTTP proxy)", http, httpFloor, "goal p99 <= poll period 4 s",
               !http.empty() && Percentile(http, 99) <= 4000.0);
    }
    std::filesystem::current_path(old);
}
