#pragma once
// An agent whose send and reset callbacks record what leaves it, for the
// dispatch, login and session tests.

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transport_test {

struct Wire {
    std::vector<std::string> sent;
    std::vector<std::string> dispatched; // "host:port" of each dispatch result
    std::vector<std::string> events;     // "reset", in order with the sends
    int send_result = -1;                // -1: everything is taken
};

inline Wire* wireOf(vesk_userdata ud) {
    return reinterpret_cast<Wire*>(ud);
}

inline int recordSend(const char* host, int, vesk_socket, const void* data, int len,
                      vesk_userdata ud) {
    Wire* w = wireOf(ud);
    w->sent.emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    // Kept in one list with the resets, because sent alone can't show which came first.
    w->events.push_back("send");
    // The data is recorded in full even when a set result, such as 0, tells the agent that less
    // was taken.
    return w->send_result >= 0 ? w->send_result : len;
}

inline void recordReset(vesk_userdata ud) {
    wireOf(ud)->events.push_back("reset");
}

inline void recordDispatch(const char* host, int port, vesk_userdata ud) {
    wireOf(ud)->dispatched.push_back(std::string(host) + ":" + std::to_string(port));
}

class WiredAgent : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vesk_agent_init(&m_agent), 0);
        // All three recorders cast the userdata to a Wire and write through it, so it must be set
        // before one of them can be called.
        vesk_agent_set_userdata(m_agent, reinterpret_cast<vesk_userdata>(&m_wire));
        vesk_agent_set_send_cb(m_agent, recordSend);
        vesk_agent_set_reset_cb(m_agent, recordReset);
        vesk_agent_set_dispatch_cb(m_agent, recordDispatch);
        vesk_agent_set_source(m_agent, "pc");
    }
    void TearDown() override { vesk_agent_free(m_agent); }

    int feed(const std::string& text) {
        return vesk_agent_recv(m_agent, text.data(), static_cast<int>(text.size()));
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            vesk_agent_tick(m_agent);
    }
    std::string last() const { return m_wire.sent.empty() ? "" : m_wire.sent.back(); }

    vesk_agent* m_agent = nullptr;
    Wire m_wire;
};

} // namespace transport_test
