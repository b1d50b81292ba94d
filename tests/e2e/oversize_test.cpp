// A client that sends a message past the local service's bound, over every
// transport: it hears the service's connection-lost error, and the service
// goes on relaying for the others.
#include "harness.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

class Oversize : public ::testing::TestWithParam<Transport> {
  protected:
    Service service{""};
};

bool sendTo(Client& from, const char* to, const std::string& text) {
    vesk_agent_contacts_clear_flags(from.agent());
    vesk_agent_contact_mark(from.agent(), to);
    vesk_agent_set_chat_mode(from.agent(), nullptr, 0);
    return vesk_agent_send_text(from.agent(), text.c_str()) != nullptr;
}

} // namespace

TEST_P(Oversize, AMessagePastTheBoundEndsTheSessionWithTheServicesError) {
    Client alice(service, "10001", "111111");
    Client bob(service, "10002", "222222");
    ASSERT_TRUE(alice.login(GetParam()));
    ASSERT_TRUE(bob.login(Transport::Tls));
    ASSERT_TRUE(sendTo(alice, "10002@vesk", std::string(300000, 'x')));
    ASSERT_TRUE(pumpAll({&alice, &bob}, [&] { return !alice.errors.empty(); })) << service.log();
    EXPECT_EQ(alice.errors.front().first, 506);
    EXPECT_NE(alice.errors.front().second.find("与服务器的连接已中断"), std::string::npos)
        << alice.errors.front().second;
    EXPECT_NE(service.log().find("error to 10001: a stanza of more than 262144 bytes"),
              std::string::npos)
        << service.log();

    // A new session of the same account is relayed as before; the refused
    // message never was.
    Client again(service, "10001", "111111");
    ASSERT_TRUE(again.login(GetParam()));
    ASSERT_TRUE(sendTo(again, "10002@vesk", "still here"));
    ASSERT_TRUE(pumpAll({&again, &bob}, [&] { return !bob.messages.empty(); }));
    EXPECT_EQ(bob.messages.front().body, "still here");
    EXPECT_EQ(bob.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, Oversize,
                         ::testing::Values(Transport::Tls, Transport::Plain, Transport::Http),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Tls     ? "Tls"
                                    : info.param == Transport::Plain ? "Plain"
                                                                     : "Http";
                         });
