#pragma once
// The application core pointed at the local service and logged in as the login
// dialog does it, for the end-to-end tests of the core and of the windows.

#include "app/client_app.h"
#include "app/text_convert.h"
#include "harness.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

#include <QStringList>

#include <string>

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
    a.m_tlsTimeoutMs = 3000;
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
    {
        AgentLock lock(a.m_agentLock);
        vesk_agent_set_config(a.m_pAgent, 0, number);
        vesk_agent_set_config2(a.m_pAgent, 0, password);
        vesk_agent_set_server(a.m_pAgent, a.m_service.dispatchHost.c_str(),
                              a.m_service.dispatchPort);
        vesk_agent_set_flags(a.m_pAgent, 1, 2);
    }
    if (a.DispatchServer(jid.c_str()) != 0) return -10;
    {
        AgentLock lock(a.m_agentLock);
        vesk_agent_set_config(a.m_pAgent, 0, number);
    }
    const int mode = a.m_setting.nConnType;
    if (mode != kConnHttpProxy) {
        int rc = a.CreateVeskSocket();
        if (rc < 0 && a.m_altPort) {
            a.m_remoteport = a.m_altPort;
            rc = a.CreateVeskSocket();
        }
        if (rc != 0) return rc;
    }
    a.LoadInbox(number);
    a.LoadUnreadMessages();
    a.StartReceiveThreads();
    AgentLock lock(a.m_agentLock);
    if (mode == kConnHttpProxy)
        vesk_agent_set_encryption(a.m_pAgent, 0);
    else if (mode == kConnDirect)
        vesk_agent_set_encryption(a.m_pAgent, 1);
    vesk_agent_login(a.m_pAgent, number, password, a.m_service.clientVersion.c_str(), 0);
    return 0;
}

} // namespace apptest
