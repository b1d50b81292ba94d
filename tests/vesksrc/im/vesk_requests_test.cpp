#include "vesk_requests_test.h"

#include "vesksrc/vesk_requests.h"

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace requests_test;

TEST_F(Requests, EveryOperationSendsItsStanzas) {
    struct Case {
        const char* what;
        std::function<int(vesk_agent*)> call;
        Strings stanzas;
    };
    const Case cases[] = {
        {"presence",
         [](vesk_agent* a) { return vesk_agent_send_presence(a, 3, "Away"); },
         {"<presence><show>away</show><status>Away</status><icon>3</icon><v_stream>yes</v_stream>"
          "<v_msg>no</v_msg><pc>yes</pc><source>pc</source></presence>"}},
        {"add contact",
         [](vesk_agent* a) { return vesk_agent_add_contact(a, "Friends", "202", "Carl", "hi"); },
         {"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='202@vesk' name='Carl'>"
          "<group>Friends</group></item></query></iq>",
          "<presence type='subscribe' to='202@vesk'><status>hi</status></presence>"}},
        {"roster set keeps the group",
         [](vesk_agent* a) { return vesk_agent_roster_set(a, "200", "Robert"); },
         {"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='200@vesk' name='Robert'>"
          "<group>Friends</group></item></query></iq>"}},
        {"roster set of an unknown contact",
         [](vesk_agent* a) { return vesk_api_roster_set(a, "999", "X"); },
         {}},
        {"update contact keeps the name",
         [](vesk_agent* a) { return vesk_api_update_contact(a, "200@vesk", "Work"); },
         {"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='200@vesk' name='Bob'>"
          "<group>Work</group></item></query></iq>"}},
        {"update contact without a name",
         [](vesk_agent* a) { return vesk_agent_update_contact(a, "201", "Work"); },
         {"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='201@vesk'>"
          "<group>Work</group></item></query></iq>"}},
        {"update of an unknown contact",
         [](vesk_agent* a) { return vesk_agent_update_contact(a, "999", "Work"); },
         {}},
        {"subscribe reply removes a buddy",
         [](vesk_agent* a) { return vesk_api_subscribe_reply(a, "200"); },
         {"<presence type='unsubscribe' to='200@vesk'><status/></presence>"}},
        {"subscribe reply to a stranger",
         [](vesk_agent* a) { return vesk_agent_subscribe_reply(a, "300"); },
         {}},
        {"rename group",
         [](vesk_agent* a) { return vesk_api_rename_group(a, "Friends", "Pals"); },
         {"<iq type='set'><query xmlns='jabber:iq:newgroup'>"
          "<item oldgroup='Friends' newgroup='Pals'/></query></iq>"}},
        {"block a stranger",
         [](vesk_agent* a) { return vesk_agent_block(a, "300"); },
         {"<presence type='unavailable' to='300@vesk'/>",
          "<iq type='set'><query xmlns='jabber:iq:blacklist'>"
          "<item jid='300@vesk' status='block'/></query></iq>"}},
        {"block a buddy",
         [](vesk_agent* a) { return vesk_agent_block(a, "200@vesk"); },
         {"<presence type='unavailable' to='200@vesk'/>",
          "<presence type='unsubscribe' to='200@vesk'/>",
          "<iq type='set'><query xmlns='jabber:iq:blacklist'>"
          "<item jid='200@vesk' status='block'/></query></iq>"}},
        {"unblock",
         [](vesk_agent* a) { return vesk_agent_unblock(a, "300"); },
         {"<iq type='set'><query xmlns='jabber:iq:blacklist'>"
          "<item jid='300@vesk' status='unblock'/></query></iq>"}},
        {"register msn ignores the options",
         [](vesk_agent* a) { return vesk_agent_register(a, "me@hotmail.com", "pw", 1, 3); },
         {"<iq type='set' to='msn.vesk'><query xmlns='jabber:iq:register'>"
          "<username>me@hotmail.com</username><password>pw</password><nick/></query></iq>"}},
        {"register qq with both options",
         [](vesk_agent* a) { return vesk_agent_gateway_register(a, "12345", "pw", 3, 3); },
         {"<iq type='set' to='qq.vesk'><query xmlns='jabber:iq:register'>"
          "<username>12345</username><password>pw</password><nick/><invisible>yes</invisible>"
          "<group>yes</group></query></iq>"}},
        {"register qq with the group option",
         [](vesk_agent* a) { return vesk_agent_register(a, "12345", "pw", 3, 2); },
         {"<iq type='set' to='qq.vesk'><query xmlns='jabber:iq:register'>"
          "<username>12345</username><password>pw</password><nick/><group>yes</group>"
          "</query></iq>"}},
        {"register with an unknown service",
         [](vesk_agent* a) { return vesk_agent_register(a, "u", "pw", 2, 0); },
         {}},
        {"change password",
         [](vesk_agent* a) { return vesk_agent_change_password(a, "n&w"); },
         {"<iq type='set' to='vesk'><query xmlns='jabber:iq:register'>"
          "<username>100@vesk</username><password>n&amp;w</password></query></iq>"}},
        {"vcard",
         [](vesk_agent* a) { return vesk_agent_get_vcard(a, "200", ignore_vcard); },
         {"<iq type='get' to='200@vesk'><query xmlns='vcard-temp' version='2'/></iq>"}},
        {"sms status 2",
         [](vesk_agent* a) { return vesk_agent_sms_status(a, 2); },
         {"<iq type='set' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
          "<period>259200</period></query></iq>"}},
        {"sms status 3",
         [](vesk_agent* a) { return vesk_agent_sms_status(a, 3); },
         {"<iq type='set' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
          "<period>604800</period></query></iq>"}},
        {"sms status 0",
         [](vesk_agent* a) { return vesk_agent_sms_status(a, 0); },
         {"<iq type='set' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
          "<period>0</period></query></iq>"}},
        {"sms status 1",
         [](vesk_agent* a) { return vesk_agent_sms_status(a, 1); },
         {"<iq type='set' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
          "<period>1</period></query></iq>"}},
        {"sms",
         [](vesk_agent* a) { return vesk_agent_send_sms(a, "13800000000", "Tom"); },
         {"<message to='13800000000@sms.vesk' smstype='invite'><body>Tom</body>"
          "<subject>recommendation</subject></message>"}},
        {"sms to several",
         [](vesk_agent* a) { return vesk_agent_send_sms(a, "13800000000,;13900000000", "Tom"); },
         {"<message to='13800000000@sms.vesk' smstype='invite'><body>Tom</body>"
          "<subject>recommendation</subject><multi>13900000000</multi></message>"}},
        {"outcall",
         [](vesk_agent* a) { return vesk_agent_outcall(a, "13800000000@vesk"); },
         {"<iq type='set' to='13800000000@ivr.vesk'><query xmlns='jabber:iq:outcall'/></iq>"}},
        {"cast address",
         [](vesk_agent* a) { return vesk_agent_get_casturl(a, "200"); },
         {"<iq type='get' to='user@example.com' flag='pc'><query xmlns='vesk:cast:casturl'>"
          "<item jid='200@vesk'/></query></iq>"}},
    };
    for (const Case& c : cases) {
        int rc = c.call(agent);
        EXPECT_EQ(take(), c.stanzas) << c.what;
        EXPECT_EQ(rc, c.stanzas.empty() ? -1 : 0) << c.what;
    }
}

TEST_F(Requests, PresenceSetsTheOwnStatusAndCarriesTheDescription) {
    feed("<iq type='result' from='100@vesk'><query xmlns='vcard-temp'><DESC>mood</DESC>"
         "</query></iq>");
    agent->client_kind = 7;
    sent.clear();
    ASSERT_EQ(vesk_agent_send_presence(agent, 5, nullptr), 0);
    EXPECT_EQ(take(), Strings{"<presence><show>dnd</show><icon>3</icon><v_stream>yes</v_stream>"
                              "<v_msg>no</v_msg><ppc>yes</ppc><source>pc</source>"
                              "<descr>mood</descr></presence>"});
    EXPECT_EQ(vesk_agent_get_im_status(agent, 0), 5);
    EXPECT_EQ(vesk_agent_send_presence(agent, 8, nullptr), -1);
    EXPECT_TRUE(take().empty());

    // An emptied description is no longer sent.
    feed("<iq type='set' from='100@vesk'><query xmlns='vcard-temp'><DESC/></query></iq>");
    sent.clear();
    ASSERT_EQ(vesk_agent_send_presence(agent, 1, nullptr), 0);
    Strings s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].find("descr"), std::string::npos) << s[0];
}

TEST_F(Requests, IdentifiersAreBoundedTo63Characters) {
    std::string fits(58, '7'); // with "@vesk": 63
    EXPECT_EQ(vesk_agent_unblock(agent, fits.c_str()), 0);
    EXPECT_EQ(take().size(), 1u);
    std::string too_long(59, '7');
    EXPECT_EQ(vesk_agent_unblock(agent, too_long.c_str()), -1);
    std::string with_domain = std::string(59, '7') + "@qq.v";
    EXPECT_EQ(vesk_agent_block(agent, with_domain.c_str()), -1);
    EXPECT_EQ(vesk_agent_add_contact(agent, "G", "", "", ""), -1);
    EXPECT_EQ(vesk_agent_get_vcard(agent, nullptr, ignore_vcard), -1);
    EXPECT_TRUE(take().empty());
}

TEST_F(Requests, SmsNumbersAreBounded) {
    // Before ";" at most 15 characters are the number.
    ASSERT_EQ(vesk_agent_send_sms(agent, "1234567890123456789x;5", "b"), 0);
    Strings s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].find("to='123456789012345@sms.vesk'"), std::string::npos) << s[0];
    EXPECT_EQ(vesk_agent_send_sms(agent, std::string(60, '1').c_str(), "b"), -1);
    EXPECT_EQ(vesk_agent_send_sms(agent, "x;5", "b"), -1);
    EXPECT_EQ(vesk_agent_outcall(agent, "@vesk"), -1);
    EXPECT_TRUE(take().empty());
}

TEST_F(Requests, MakeNameNeedsSixtyFourBytes) {
    char small[63];
    EXPECT_EQ(vesk_agent_make_name(agent, small, sizeof small), 0);
    char name[64];
    int n = vesk_agent_make_name(agent, name, sizeof name);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(name));
    std::string first(name);
    EXPECT_EQ(first.rfind("100-", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 2), "-0");
    ASSERT_GT(vesk_agent_make_name(agent, name, sizeof name), 0);
    EXPECT_EQ(std::string(name).substr(std::strlen(name) - 2), "-1");
}

TEST_F(Requests, PortraitAddressFromTheUploadAddress) {
    EXPECT_STREQ(vesk_agent_portrait_url(agent, "200@vesk"), "");
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "http://10.0.0.1:8080/j2up.do/");
    EXPECT_STREQ(vesk_agent_portrait_url(agent, "200@vesk"),
                 "http://10.0.0.1:8080/portrait?id=200@vesk");
    // Text that would end or extend the query is escaped.
    EXPECT_STREQ(vesk_agent_portrait_url(agent, "a&b=c#d"),
                 "http://10.0.0.1:8080/portrait?id=a%26b%3Dc%23d");
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "http://host-without-path");
    EXPECT_STREQ(vesk_agent_portrait_url(agent, "201@vesk"),
                 "http://10.0.0.1:8080/portrait?id=a%26b%3Dc%23d");
}

TEST_F(Requests, LocalPathOfALinkedFile) {
    feed("<message from='200@vesk/pc'><body>f</body><x xmlns='jabber:x:oob'>"
         "<url>http://h:8080/f/abc.jpg</url><desc/></x></message>");
    ASSERT_EQ(vesk_agent_inbox_count(agent), 1);
    vesk_msg* msg = vesk_agent_inbox_get(agent, 0);
    EXPECT_STREQ(vesk_msg_local_path(agent, msg), "data/abc.jpg");
    EXPECT_STREQ(vesk_msg_local_path(agent, nullptr), "");
}

TEST_F(Requests, SeveralStanzasLeaveInOnePost) {
    vesk_agent_set_http_mode(agent, 1);
    std::snprintf(agent->sid, sizeof agent->sid, "S1");
    vesk_agent_set_server_address(agent, "10.0.0.2", 8081);
    ASSERT_EQ(vesk_agent_block(agent, "200"), 0);
    EXPECT_EQ(agent->body_pending, 0);
    ASSERT_EQ(agent->queue->count, 1);
    vesk_http_slot* post = vesk_http_queue_pop(agent->queue);
    ASSERT_NE(post, nullptr);
    std::string request(post->data, static_cast<size_t>(post->len));
    EXPECT_EQ(request.rfind("POST /raw.xml?sid=S1 HTTP/1.1\r\n", 0), 0u) << request;
    size_t unavailable = request.find("<presence type='unavailable' to='200@vesk'");
    size_t unsubscribe = request.find("<presence type='unsubscribe' to='200@vesk'");
    size_t blacklist = request.find("jabber:iq:blacklist");
    EXPECT_LT(unavailable, unsubscribe);
    EXPECT_LT(unsubscribe, blacklist);
    EXPECT_NE(blacklist, std::string::npos);

    // While a response is handled its end posts them.
    agent->body_pending = 1;
    ASSERT_EQ(vesk_agent_add_contact(agent, "G", "202", "", ""), 0);
    EXPECT_EQ(agent->body_pending, 1);
    EXPECT_EQ(agent->queue->count, 0);
    EXPECT_FALSE(vesk_http_buffer_is_empty(agent->body));
    EXPECT_TRUE(sent.empty());
}

} // namespace
