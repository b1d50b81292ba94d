#pragma once
// The application core pointed at the local service and logged in as the login
// dialog does it, for the end-to-end tests of the core and of the windows; and
// a fixture that runs such a session, the UI thread's side pumped by hand and
// a recording event target where the main window will stand.
// Before Qt, whose "slots" keyword the request queue uses as a name.
#include "vesksrc/vesk_session.h"

#include "app/bridge_payloads.h"
#include "app/callback_bridge.h"
#include "app/client_app.h"
#include "app/text_convert.h"
#include "app/window_messages.h"

#include "event_recorder.h"
#include "harness.h"
#include "testsupport/tempdir.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace apptest {

// Points the core at the service (its dispatch address and certificate
// authority, a short TLS bound), keeps the text of every message box and
// answers it with 1, and makes the agent. False when the agent cannot be made.
inline bool PrepareCore(const e2e::Service& service, QStringList* boxes) {
    CClientApp& a = theApp();
    a.SetMessageBoxHandler([boxes](const QString& text, unsigned) {
        *boxes << text;
        return 1;
    });
    a.m_setting = DefaultSystemSetting();
    a.m_service = ServiceConfig();
    a.m_service.dispatchHost = "127.0.0.1";
    a.m_service.dispatchPort = service.port();
    a.m_service.caFile = QString::fromStdString(service.caFile());
    a.SetConnectBounds(3000, a.DispatchBoundMs());
    a.ApplyProxySettings();
    return a.CreateVeskAgent();
}

// Puts back what PrepareCore changed, once the session ended (ExitInstance).
inline void ReleaseCore() {
    CClientApp& a = theApp();
    a.SetMessageBoxHandler(nullptr);
    a.m_setting = DefaultSystemSetting();
    a.ApplyProxySettings();
}

// The login command's steps after its input checks: 0 when the login request
// went out, else the failing step's result (-10 for the dispatch connection).
inline int LoginCore(const char* number, const char* password) {
    CClientApp& a = theApp();
    a.InitServerAddress();
    std::string jid = number;
    AppendJidDomain(jid);
    a.Session().Call([&](vesk_agent* agent) {
        vesk_agent_set_config(agent, 0, number);
        vesk_agent_set_config2(agent, 0, password);
        vesk_agent_set_server(agent, a.m_service.dispatchHost.c_str(), a.m_service.dispatchPort);
        vesk_agent_set_flags(agent, 1, 2);
    });
    if (a.DispatchServer(jid.c_str()) != 0) return -10;
    a.Session().Call([&](vesk_agent* agent) { vesk_agent_set_config(agent, 0, number); });
    const int mode = a.m_setting.nConnType;
    if (mode != kConnHttpProxy) {
        int rc = a.CreateVeskSocket();
        if (rc < 0 && a.UseAlternativePort()) {
            rc = a.CreateVeskSocket();
        }
        if (rc != 0) return rc;
    }
    a.LoadInbox(number);
    a.LoadUnreadMessages();
    a.StartReceiveThreads();
    a.Session().Call([&](vesk_agent* agent) {
        if (mode == kConnHttpProxy)
            vesk_agent_set_encryption(agent, 0);
        else if (mode == kConnDirect)
            vesk_agent_set_encryption(agent, 1);
        vesk_agent_login(agent, number, password, a.m_service.clientVersion.c_str(), 0);
    });
    return 0;
}

using namespace std::chrono;
using namespace std::chrono_literals;

class CoreSessionFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_work.path());
        std::filesystem::create_directory("data");
        app().m_appDir = QString::fromStdString(m_work.str()) + QLatin1Char('/');
        ASSERT_TRUE(PrepareCore(m_service, &m_boxes));
        SetEventTarget(&m_target);
    }
    void TearDown() override {
        app().ExitInstance();
        QCoreApplication::sendPostedEvents(&m_target);
        SetEventTarget(nullptr);
        ReleaseCore();
        std::filesystem::current_path(m_oldCwd);
    }

    static CClientApp& app() { return theApp(); }

    int Login(const char* number, const char* password) { return LoginCore(number, password); }

    // Runs the UI thread's side (posted events, the agent's tick, sped up)
    // and a peer's, until the condition holds or the time is up.
    bool Pump(const std::function<bool()>& done, milliseconds limit = 10s,
              e2e::Client* peer = nullptr) {
        const auto deadline = steady_clock::now() + limit;
        while (!done()) {
            if (steady_clock::now() >= deadline) return false;
            if (peer) peer->step(2);
            QCoreApplication::sendPostedEvents(&m_target);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (steady_clock::now() - m_lastTick >= 50ms) {
                m_lastTick = steady_clock::now();
                ++m_ticks;
                app().Session().Call([&](vesk_agent* agent) {
                    if (app().ConnectionMode() == kConnHttpProxy) vesk_agent_keepalive(agent);
                    vesk_agent_tick(agent);
                });
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Pumps until the agent ticked n more times.
    void PumpTicks(int n, e2e::Client* peer = nullptr) {
        const int until = m_ticks + n;
        EXPECT_TRUE(Pump([&] { return m_ticks >= until; }, 10s, peer));
    }
    bool LoggedIn() {
        return Pump([&] { return m_target.Count(WM_IM_BUDDYLIST) > 0; });
    }

    // The service keeps its log for the tests that read what it saw.
    e2e::Service m_service{std::string()};
    apptest::EventRecorder m_target{true};
    QStringList m_boxes;

  private:
    testsupport::TempDir m_work;
    std::filesystem::path m_oldCwd;
    steady_clock::time_point m_lastTick;
    int m_ticks = 0;
};

} // namespace apptest
