#pragma once
// An agent with the group, room and directory handlers in its dispatch, fed
// stanza text as if read from the stream, and the stanzas it sends.

#include "iks_test_support.h"

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testagent {

struct Sent {
    std::vector<std::string> stanzas;
};

inline int capture(const char*, int, vesk_socket, const void* data, int len, vesk_userdata ud) {
    reinterpret_cast<Sent*>(ud)->stanzas.emplace_back(static_cast<const char*>(data),
                                                      static_cast<size_t>(len));
    return len;
}

using iks_test::parse;
using iks_test::Tree;

class AgentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vesk_agent_init(&agent), 0);
        vesk_agent_set_userdata(agent, reinterpret_cast<vesk_userdata>(&sent));
        vesk_agent_set_send_cb(agent, capture);
        std::snprintf(agent->own_jid, sizeof agent->own_jid, "%s", "100@vesk");
        vesk_stanza_handlers h = agent->handlers;
        vesk_cluster_fill_handlers(&h);
        vesk_search_fill_handlers(&h);
        ASSERT_EQ(vesk_agent_set_handlers(agent, &h), 0);
        feed("<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
             "xmlns='jabber:client' id='1'>");
        sent.stanzas.clear();
    }
    void TearDown() override { vesk_agent_free(agent); }

    void feed(const std::string& text) {
        vesk_agent_recv(agent, text.data(), static_cast<int>(text.size()));
    }

    // The last stanza sent, as a tree.
    Tree last_sent() {
        EXPECT_FALSE(sent.stanzas.empty());
        return parse(sent.stanzas.empty() ? "<none/>" : sent.stanzas.back());
    }

    vesk_agent* agent = nullptr;
    Sent sent;
};

} // namespace testagent
