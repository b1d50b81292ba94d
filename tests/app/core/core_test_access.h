#pragma once
// The application object's connection state, for the core's own white-box
// tests (the bridge's send callback, the connection set-up): the object
// names this as its friend.

#include "app/client_app.h"

struct CoreTestAccess {
    static std::atomic<int>& ConnMode(CClientApp& app) { return app.m_connMode; }
    static std::atomic<bool>& PlainSend(CClientApp& app) { return app.m_bPlainSend; }
    static CHttpTunnel& Tunnel(CClientApp& app) { return app.m_tunnel; }
    static CProxySocket& TcpConn(CClientApp& app) { return app.m_tcpConn; }
    static CProxySocket& UdpConn(CClientApp& app) { return app.m_udpConn; }
};
