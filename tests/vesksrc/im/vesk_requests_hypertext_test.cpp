#include "vesk_requests_test.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <string>

namespace {

using namespace requests_test;

class Hypertext : public Requests {
  protected:
    // A message from 200 to the user and 201, in thread 7; the inbox's record.
    vesk_msg* received() {
        feed("<message from='200@vesk/pc' list='100@vesk;201@vesk'><body>hi</body>"
             "<thread>7</thread></message>");
        int n = vesk_agent_inbox_count(agent);
        return n > 0 ? vesk_agent_inbox_get(agent, n - 1) : nullptr;
    }
    std::string to_of_sent() {
        Strings s = take();
        if (s.size() != 1) return "(" + std::to_string(s.size()) + " stanzas)";
        size_t at = s[0].find("to='");
        return at == std::string::npos ? "" : s[0].substr(at + 4, s[0].find('\'', at + 4) - at - 4);
    }
};

TEST_F(Hypertext, ChatModeChoosesTheReceivers) {
    vesk_msg* in = received();
    ASSERT_NE(in, nullptr);
    vesk_msg* own = nullptr;
    struct Case {
        const char* what;
        int mode;
        bool reply_to_own;
        const char* marked; // contacts selected for mode 0, ';' separated
        std::string to;     // "" when nothing may be sent
    };
    const Case cases[] = {
        {"selected contacts in list order", VESK_CHAT_SELECTED, false, "201;200", ""},
        {"nobody selected", VESK_CHAT_SELECTED, false, "", ""},
        {"reply", VESK_CHAT_REPLY, false, "", "200@vesk"},
        {"reply, other code", 5, false, "", "200@vesk"},
        {"group", VESK_CHAT_GROUP, false, "", "200@vesk;100@vesk;201@vesk"},
        {"group, other code", 7, false, "", "200@vesk;100@vesk;201@vesk"},
        {"reply to an own message", VESK_CHAT_REPLY, true, "", ""},
        {"group of an own message", VESK_CHAT_GROUP, true, "", "200@vesk"},
        {"unknown mode", 2, false, "200", ""},
    };
    // The expected order of mode 0 is the roster's.
    std::string in_list_order;
    for (vesk_group* g = vesk_contacts_groups(vesk_agent_get_groups(agent))->first; g;
         g = vesk_group_next(g))
        for (vesk_contact* c = vesk_group_first_item(g); c; c = c->next)
            if (std::string(c->identifier) == "200@vesk" ||
                std::string(c->identifier) == "201@vesk")
                in_list_order += (in_list_order.empty() ? "" : ";") + std::string(c->identifier);
    ASSERT_EQ(in_list_order.size(), 17u);

    vesk_agent_set_chat_mode(agent, in, VESK_CHAT_REPLY);
    own = vesk_agent_jsnd_c2s_hypertext(agent, "mine", nullptr, nullptr, nullptr, 0);
    ASSERT_NE(own, nullptr);
    take();
    for (const Case& c : cases) {
        vesk_agent_contacts_clear_flags(agent);
        std::string marked = c.marked;
        for (size_t p = 0; !marked.empty() && p != std::string::npos;) {
            size_t q = marked.find(';', p);
            EXPECT_EQ(vesk_agent_contact_mark(agent, marked.substr(p, q - p).c_str()), 0);
            p = q == std::string::npos ? q : q + 1;
        }
        std::string to = c.mode == VESK_CHAT_SELECTED && *c.marked ? in_list_order : c.to;
        vesk_agent_set_chat_mode(agent, c.reply_to_own ? own : in, c.mode);
        vesk_msg* msg = vesk_agent_jsnd_c2s_hypertext(agent, "x", nullptr, nullptr, nullptr, 0);
        if (to.empty()) {
            EXPECT_EQ(msg, nullptr) << c.what;
            EXPECT_TRUE(take().empty()) << c.what;
        } else {
            EXPECT_NE(msg, nullptr) << c.what;
            EXPECT_EQ(to_of_sent(), to) << c.what;
        }
    }
}

TEST_F(Hypertext, ARemovedMessageIsNoLongerRepliedTo) {
    vesk_msg* in = received();
    vesk_agent_set_chat_mode(agent, in, VESK_CHAT_REPLY);
    ASSERT_EQ(vesk_agent_inbox_remove(agent, vesk_agent_inbox_index(agent, in)), 1);
    EXPECT_EQ(vesk_agent_send_text(agent, "late"), nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(Hypertext, ChildrenInOrderAndStringsUsedOnce) {
    vesk_msg* in = received();
    vesk_agent_set_chat_mode(agent, in, VESK_CHAT_REPLY);
    vesk_agent_set_string1(agent, "font");
    vesk_agent_set_string2(agent, "gs1");
    const char* tags[] = {"t1", "t2"};
    ASSERT_NE(vesk_agent_jsnd_c2s_hypertext(agent, "b<", "http://h/f.jpg", "subj", tags, 2),
              nullptr);
    EXPECT_EQ(take(),
              Strings{"<message to='200@vesk'><body>b&lt;</body><style>font</style><gsid>gs1</gsid>"
                      "<thread>7</thread><subject>subj</subject><tag>t1</tag><tag>t2</tag>"
                      "<x xmlns='jabber:x:oob'><url>http://h/f.jpg</url><desc/></x></message>"});
    ASSERT_NE(vesk_agent_send_text(agent, "again"), nullptr);
    EXPECT_EQ(take(), Strings{"<message to='200@vesk'><body>again</body><thread>7</thread>"
                              "</message>"});
}

TEST_F(Hypertext, TheSentMessageIsFiledAsTheUsersOwn) {
    roster("<query xmlns='jabber:iq:roster'><item jid='x@mail.example' subscription='both'/>"
           "</query>");
    int before = vesk_agent_inbox_count(agent);
    vesk_agent_contact_mark(agent, "200");
    vesk_agent_contact_mark(agent, "201@vesk");
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    vesk_msg* msg = vesk_agent_jsnd_c2s_hypertext(agent, "both", nullptr, nullptr, nullptr, 0);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(vesk_agent_inbox_count(agent), before + 1);
    EXPECT_EQ(vesk_agent_inbox_index(agent, msg), before);
    EXPECT_EQ(vesk_msg_get_flag(msg), VESK_MSG_OWN | VESK_MSG_READ);
    EXPECT_STREQ(vesk_msg_get_body(msg), "both");
    // My buddies come before "Friends" in the roster.
    ASSERT_EQ(vesk_msg_receiver_count(msg), 2);
    EXPECT_STREQ(vesk_msg_get_receiver(msg, 0), "201@vesk");
    EXPECT_STREQ(vesk_msg_receiver_name(agent, msg, 0), "201@vesk");
    EXPECT_STREQ(vesk_msg_receiver_name(agent, msg, 1), "Bob");
    EXPECT_STREQ(vesk_msg_get_receiver(msg, 2), "");

    // A receiver outside the service keeps the message out of the stored inbox.
    vesk_agent_contacts_clear_flags(agent);
    vesk_agent_contact_mark(agent, "x@mail.example");
    msg = vesk_agent_jsnd_c2s_hypertext(agent, "out", nullptr, nullptr, nullptr, 0);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(vesk_msg_get_flag(msg), VESK_MSG_OWN | VESK_MSG_READ | VESK_MSG_OUTSIDE);
}

TEST_F(Hypertext, ReceiversThatDoNotFitAreRefusedWhole) {
    // Fifteen receivers of 63 characters, one of 61 and their separators make 1022.
    std::string items;
    std::vector<std::string> ids;
    for (int i = 0; i < 17; ++i) {
        size_t len = i == 15 ? 61 : 63;
        ids.push_back(std::string(len - 7, static_cast<char>('a' + i)) + "00@vesk");
        items += "<item jid='" + ids.back() + "' subscription='both'/>";
    }
    roster("<query xmlns='jabber:iq:roster'>" + items + "</query>");
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(vesk_agent_contact_mark(agent, ids[static_cast<size_t>(i)].c_str()), 0);
    vesk_agent_set_string1(agent, "style");
    ASSERT_NE(vesk_agent_send_text(agent, "sixteen"), nullptr);
    EXPECT_EQ(to_of_sent().size(), 1021u);
    vesk_agent_contact_mark(agent, ids[16].c_str());
    EXPECT_EQ(vesk_agent_send_text(agent, "seventeen"), nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(Hypertext, FilesAreSentAsLinks) {
    vesk_agent_contact_mark(agent, "200");
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    vesk_msg* msg = vesk_agent_send_file(agent, "", "HTTP://h:8080/f/a.txt");
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(take(), Strings{"<message to='200@vesk'><body/><x xmlns='jabber:x:oob'>"
                              "<url>HTTP://h:8080/f/a.txt</url><desc/></x></message>"});
    EXPECT_EQ(vesk_msg_get_type(msg), VESK_MSG_KIND_TXT);
    // No upload address: a local file cannot be sent.
    ASSERT_EQ(vesk_agent_set_upload_url(agent, ""), 0);
    EXPECT_EQ(vesk_agent_send_file(agent, "", "/tmp/none.txt"), nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(Hypertext, NamesOfIdentifiersAndSenders) {
    vesk_msg* in = received();
    EXPECT_STREQ(vesk_agent_get_sender_name(agent, in), "Bob");
    EXPECT_STREQ(vesk_msg_get_from(in), "200@vesk");
    EXPECT_STREQ(vesk_agent_lookup_name(agent, nullptr, nullptr), "100@vesk");
    EXPECT_STREQ(vesk_agent_lookup_name(agent, nullptr, "201"), "201@vesk");
    EXPECT_STREQ(vesk_agent_get_name_of(agent, "200"), "Bob");
    EXPECT_STREQ(vesk_agent_get_name_of(agent, "555@vesk"), "555@vesk");
    vesk_contact* bob = vesk_agent_find_contact(agent, "200");
    ASSERT_NE(bob, nullptr);
    EXPECT_STREQ(vesk_contact_get_name(bob), "Bob");
    EXPECT_EQ(vesk_contact_get_b3(bob), VESK_CLASS_BUDDY);
    vesk_group* friends = vesk_agent_find_group_of(agent, bob);
    ASSERT_NE(friends, nullptr);
    EXPECT_STREQ(friends->name, " Friends");
    vesk_agent_contact_set_flag(agent, bob, 1);
    EXPECT_EQ(friends->selected, 1);
    EXPECT_EQ(vesk_agent_contacts_count_flagged(agent), 1);
    vesk_agent_contact_set_flag(agent, bob, 0);
    EXPECT_EQ(friends->selected, 0);
    EXPECT_EQ(vesk_agent_contact_mark(agent, "999"), -1);
}

} // namespace
