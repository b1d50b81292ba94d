#include "vesk_cluster_agent_test.h"

#include "vesksrc/vesk_ecard.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_profile.h"

#include <cstring>

namespace {

using testagent::parse;
using testagent::Tree;

struct Seen {
    std::vector<int> codes;
    std::vector<std::string> texts;
    int calls = 0;
};
Seen* g_seen;

void on_event(int code, void* data, vesk_userdata) {
    g_seen->codes.push_back(code);
    if ((code == VESK_EVENT_OWN_PROFILE || code == VESK_EVENT_OWN_PROFILE_SECURE) && data) {
        auto* p = static_cast<vesk_profile*>(data);
        g_seen->texts.push_back(p->telephone ? p->telephone : "(null)");
    }
    if (code == VESK_EVENT_ECARDS) {
        int n = 0;
        for (auto* c = static_cast<vesk_ecard*>(data); c; c = c->next) {
            ++n;
            g_seen->texts.push_back(c->fn ? c->fn : "(null)");
        }
        g_seen->calls = n;
    }
}

void on_search(void* result, vesk_userdata) {
    auto* r = static_cast<vesk_search_result*>(result);
    g_seen->calls++;
    g_seen->codes.push_back(r->kind);
    for (int i = 0; i < r->count; ++i) {
        if (r->kind == VESK_SEARCH_CLUSTERS)
            g_seen->texts.push_back(r->clusters[i].address);
        else
            g_seen->texts.push_back(vesk_search_get_field(r, i)->jid);
    }
}

void on_vcard(void* vcard, vesk_userdata) {
    auto* p = static_cast<vesk_profile*>(vcard);
    g_seen->calls++;
    g_seen->texts.push_back(std::string(p->jid) + "|" + (p->version ? p->version : "") + "|" +
                            (p->nickname ? p->nickname : ""));
}

class SearchAgent : public testagent::AgentTest {
  protected:
    void SetUp() override {
        AgentTest::SetUp();
        g_seen = &seen;
    }
    void TearDown() override {
        AgentTest::TearDown();
        g_seen = nullptr;
    }
    Seen seen;
};

std::string child_text(iks* q, const char* name) {
    iks* c = iks_find(q, name);
    if (!c) return "(absent)";
    const char* t = iks_cdata(iks_child(c));
    return t ? t : "";
}

TEST_F(SearchAgent, RequestsOfTheFourModes) {
    struct Case {
        int mode;
        int city;
        const char* birthday;
        const char* age;
        const char* sex;
        const char *hlr, *bday, *age_out, *sex_out;
    };
    const Case cases[] = {
        {1, 571, "1990-01-01", "20-30", "F", "571", "(absent)", "(absent)", "(absent)"},
        {1, 0, nullptr, nullptr, nullptr, "(absent)", "(absent)", "(absent)", "(absent)"},
        {2, 571, "1990-01-01", "20", "F", "(absent)", "1990-01-01", "(absent)", "(absent)"},
        {3, 571, "1990-01-01", "20-30", "M", "(absent)", "(absent)", "20-30", "M"},
        {3, 0, nullptr, nullptr, "M", "(absent)", "(absent)", "(absent)", "M"},
        {4, 10, nullptr, "18-25", "F", "10", "(absent)", "18-25", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(vesk_agent_search(agent, c.mode, c.city, c.birthday, c.age, c.sex, on_search), 0);
        Tree iq = last_sent();
        EXPECT_STREQ(iks_name(iq.get()), "iq");
        EXPECT_STREQ(iks_find_attrib(iq.get(), "type"), "get");
        EXPECT_STREQ(iks_find_attrib(iq.get(), "to"), "search.vesk");
        iks* q = iks_find(iq.get(), "query");
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(iks_find_attrib(q, "xmlns"), "jabber:iq:newsearch");
        EXPECT_EQ(child_text(q, "HLR_CITY"), c.hlr);
        EXPECT_EQ(child_text(q, "BIRTHDAY"), c.bday);
        EXPECT_EQ(child_text(q, "age"), c.age_out);
        EXPECT_EQ(child_text(q, "sex"), c.sex_out);
    }
}

TEST_F(SearchAgent, AnswersReachTheOneShotCallback) {
    vesk_agent_search(agent, 1, 5, nullptr, nullptr, nullptr, on_search);
    feed("<iq type='result' from='search.vesk' id='a'><query xmlns='jabber:iq:newsearch'>"
         "<item jid='1@vesk'/><item jid='2@vesk'/></query></iq>");
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.codes, std::vector<int>{0});
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"1@vesk", "2@vesk"}));
    feed("<iq type='result' from='search.vesk' id='b'><query xmlns='jabber:iq:newsearch'>"
         "<item jid='3@vesk'/></query></iq>");
    EXPECT_EQ(seen.calls, 1) << "the callback is one-shot";

    seen = {};
    vesk_agent_search(agent, 1, 5, nullptr, nullptr, nullptr, on_search);
    feed("<iq type='result' from='cluster.vesk' id='c'><query xmlns='jabber:iq:newsearch'>"
         "<item jid='g@cluster.vesk'><NICKNAME>G</NICKNAME></item></query></iq>");
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.codes, std::vector<int>{1});
    EXPECT_EQ(seen.texts, std::vector<std::string>{"g@cluster.vesk"});
}

TEST_F(SearchAgent, OwnVcardHasStorageOfItsOwn) {
    vesk_agent_set_event_cb(agent, on_event);
    feed("<iq type='result' from='100@vesk/pc' id='a'><query xmlns='vcard-temp' version='2'>"
         "<NICKNAME>Me</NICKNAME><TEL>1</TEL><X_SECURITY_NUMBER>77</X_SECURITY_NUMBER>"
         "<DESC>mood</DESC><ICON>12</ICON></query></iq>");
    EXPECT_EQ(seen.codes, std::vector<int>{9});
    EXPECT_EQ(seen.texts, std::vector<std::string>{"77"});
    const vesk_profile* own = vesk_agent_own_profile(agent);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->jid, "100@vesk");
    EXPECT_STREQ(own->version, "2");
    EXPECT_STREQ(vesk_agent_own_nickname(agent), "Me");
    EXPECT_EQ(agent->icon, 12);

    // Answers of other kinds replace their stacks; the own profile stays whole
    // (the sanitizer would see a read of freed memory).
    agent->vcard_cb = on_vcard;
    feed("<iq type='result' from='200@vesk' id='b'><query xmlns='vcard-temp' version='3'>"
         "<NICKNAME>Other</NICKNAME></query></iq>");
    vesk_agent_search(agent, 1, 5, nullptr, nullptr, nullptr, on_search);
    feed("<iq type='result' from='search.vesk' id='c'><query xmlns='jabber:iq:newsearch'>"
         "<item jid='1@vesk'/></query></iq>");
    EXPECT_STREQ(own->description, "mood");
    EXPECT_STREQ(own->nickname, "Me");

    seen = {};
    feed("<iq type='set' from='100@vesk' id='d'><query xmlns='vcard-temp'>"
         "<NICKNAME>Me2</NICKNAME><TEL>5</TEL></query></iq>");
    EXPECT_EQ(seen.codes, std::vector<int>{2});
    EXPECT_EQ(seen.texts, std::vector<std::string>{"5"});
    EXPECT_STREQ(vesk_agent_own_nickname(agent), "Me2");
}

TEST_F(SearchAgent, OwnVcardSetRepeatsThePresenceWhenDescriptionsAreKept) {
    struct Case {
        const char* what;
        const char* type;
        int descriptions;
        int status;
        bool presence;
    };
    const Case cases[] = {
        {"set, descriptions kept", "set", 1, 3, true},
        {"set, descriptions not kept", "set", 0, 3, false},
        {"result", "result", 1, 3, false},
        {"set while offline", "set", 1, 0, false},
    };
    vesk_agent_set_event_cb(agent, on_event);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk_agent_set_flags(agent, c.descriptions, 2);
        agent->im_status[0] = static_cast<uint8_t>(c.status);
        sent.stanzas.clear();
        seen = {};
        feed(std::string("<iq type='") + c.type +
             "' from='100@vesk' id='v'><query xmlns='vcard-temp'><DESC>new mood</DESC>"
             "</query></iq>");
        EXPECT_EQ(seen.codes, std::vector<int>{2});
        EXPECT_EQ(vesk_agent_get_im_status(agent, 0), c.status);
        if (!c.presence) {
            EXPECT_TRUE(sent.stanzas.empty()) << sent.stanzas.front();
            continue;
        }
        ASSERT_EQ(sent.stanzas.size(), 1u);
        Tree p = last_sent();
        EXPECT_STREQ(iks_name(p.get()), "presence");
        EXPECT_EQ(child_text(p.get(), "show"), "away");
        EXPECT_EQ(child_text(p.get(), "status"), "Online");
        EXPECT_EQ(child_text(p.get(), "descr"), "new mood");
    }
}

TEST_F(SearchAgent, OthersVcardGoesToTheOneShotCallbackOnly) {
    agent->vcard_cb = on_vcard;
    feed("<iq type='result' from='200@vesk/x' id='b'><query xmlns='vcard-temp' version='3'>"
         "<NICKNAME>Other</NICKNAME></query></iq>");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"200@vesk|3|Other"});
    EXPECT_EQ(agent->vcard_cb, nullptr);
    feed("<iq type='result' from='300@vesk' id='e'><query xmlns='vcard-temp'/></iq>");
    EXPECT_EQ(seen.calls, 1) << "without a callback the answer is dropped";
}

TEST_F(SearchAgent, EcardAnswerGivesTheListInOrder) {
    vesk_agent_set_event_cb(agent, on_event);
    feed("<iq type='result' from='ecard.vesk' id='f'><query xmlns='vesk:ecard'>"
         "<ecard><fn>one</fn></ecard><ecard><fn>two</fn></ecard></query></iq>");
    EXPECT_EQ(seen.codes, std::vector<int>{5});
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"one", "two"}));
    vesk_ecard_reset(agent);
    EXPECT_EQ(vesk_agent_results(agent)->ecards, nullptr);
    vesk_ecard* card = vesk_ecard_new(agent);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->uid, nullptr);
    EXPECT_EQ(vesk_agent_results(agent)->ecards, card);
}

TEST_F(SearchAgent, SetVcardSendsTheOwnFields) {
    ASSERT_EQ(vesk_agent_set_vcard(agent, "Nick", "M", "1990-02-03", "mood", 7), 0);
    Tree iq = last_sent();
    EXPECT_STREQ(iks_find_attrib(iq.get(), "type"), "set");
    iks* q = iks_find(iq.get(), "query");
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(iks_find_attrib(q, "xmlns"), "vcard-temp");
    EXPECT_EQ(child_text(iks_find(q, "ADR"), "PCODE"), "M");
    EXPECT_EQ(child_text(q, "NICKNAME"), "Nick");
    EXPECT_EQ(child_text(q, "BIRTHDAY"), "1990-02-03");
    EXPECT_EQ(child_text(q, "DESC"), "mood");
    EXPECT_EQ(child_text(q, "ICON"), "7");
}

} // namespace

// The application switches on these codes by their names; the values are
// those of the event table, shared with the handlers' codes.
TEST(SearchEventCodes, KeepTheValuesOfTheEventTable) {
    const std::pair<int, int> codes[] = {
        {VESK_EVENT_REGISTER_PUSH, 1},
        {VESK_EVENT_OWN_PROFILE, 2},
        {VESK_EVENT_SUBSCRIBE_REQUEST, 3},
        {VESK_EVENT_ECARD_COUNT, 4},
        {VESK_EVENT_ECARDS, 5},
        {VESK_EVENT_CASTURL, 8},
        {VESK_EVENT_OWN_PROFILE_SECURE, 9},
        {VESK_EVENT_OUTCALL, 10},
    };
    for (const auto& [name, value] : codes)
        EXPECT_EQ(name, value);
}
