#pragma once
// The parts of the bridge that reach into the application object's private
// connection state.

#include "app/agent_session.h"

#include "vesksrc/vesk_types.h"

class CClientApp;

struct CoreBridge {
    static int Send(CClientApp& app, const char* host, int port, vesk_socket sock, const void* data,
                    int length);
    static void CloseTunnel(CClientApp& app);
    static void Dispatched(CClientApp& app, const char* host, int port);
    // The copy of a message the library hands a callback (under the lock).
    static InboxMessage CopyArrived(CClientApp& app, const vesk_msg* message);
};
