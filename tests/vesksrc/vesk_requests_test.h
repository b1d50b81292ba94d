#pragma once
// A logged-in agent over the XML stream with a small roster, and the
// stanzas it sends.

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace requests_test {

inline std::vector<std::string>* g_sent = nullptr;

inline int capture(const char*, int, vesk_socket, const void* data, int len, vesk_userdata) {
    g_sent->emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    return len;
}

inline void ignore_vcard(void*, vesk_userdata) {}

// A logged-in agent over the XML stream with a small roster: 200 "Bob" in
// "Friends", 201 without a name in my buddies, and the stranger 300.
class Requests : public ::testing::Test {
  protected:
    void SetUp() override {
        g_sent = &sent;
        ASSERT_EQ(vesk_agent_init(&agent), 0);
        vesk_agent_set_send_cb(agent, capture);
        vesk_agent_set_source(agent, "pc");
        vesk_agent_set_options(agent, 1, 0, 2, 0);
        vesk_agent_set_options(agent, 0, 0, 0, 3);
        ASSERT_EQ(vesk_agent_set_identity(agent, "100", nullptr), 0);
        roster("<query xmlns='jabber:iq:roster'>"
               "<item jid='200@vesk' name='Bob' subscription='both'><group>Friends</group></item>"
               "<item jid='201@vesk' subscription='both'/></query>");
        ASSERT_EQ(vesk_contacts_add_stranger(vesk_agent_get_groups(agent), "300@vesk"), 0);
        feed("<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
             "xmlns='jabber:client' id='1'>");
        sent.clear();
    }
    void TearDown() override {
        vesk_agent_free(agent);
        g_sent = nullptr;
    }

    void roster(const std::string& xml) {
        int err = 0;
        iks* q = iks_tree(xml.c_str(), xml.size(), &err);
        ASSERT_EQ(err, IKS_OK);
        ASSERT_EQ(vesk_contacts_update(vesk_agent_get_groups(agent), q, "jabber:iq:roster"), 0);
        iks_delete(q);
    }
    void feed(const std::string& text) {
        vesk_agent_recv(agent, text.data(), static_cast<int>(text.size()));
    }
    // The stanzas sent since the last call, their packet ids left out.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (std::string s : sent) {
            size_t id = s.find(" id='jcl-");
            if (id != std::string::npos) s.erase(id, s.find('\'', id + 9) + 1 - id);
            out.push_back(s);
        }
        sent.clear();
        return out;
    }

    vesk_agent* agent = nullptr;
    std::vector<std::string> sent;
};

using Strings = std::vector<std::string>;

} // namespace requests_test
