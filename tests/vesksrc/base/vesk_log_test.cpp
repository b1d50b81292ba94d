/*
 * Captures standard error to check the debug log: it is silent while VESK_DEBUG is unset, it cuts
 * long lines, and it does not repeat a secret that passes through login, incoming stanzas and form
 * parsing. The environment belongs to the whole process, so each test sets the variable itself and
 * unsets it at the end.
 */
#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_form.h"
#include "vesksrc/vesk_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Reports the full length as sent, so the agent carries on without a real socket.
int sendAll(const char*, int, vesk_socket, const void*, int len, vesk_userdata) {
    return len;
}

TEST(Log, OffUnlessEnabledAndCutAt256) {
    unsetenv("VESK_DEBUG");
    testing::internal::CaptureStderr();
    // The result is the length of the formatted text, 7 for "quiet 1", even though nothing is
    // written.
    EXPECT_EQ(vesk_log("quiet %d", 1), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    setenv("VESK_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    std::string longText(400, 'z');
    EXPECT_EQ(vesk_log("%s", longText.c_str()), 400);
    std::string out = testing::internal::GetCapturedStderr();
    // 255 characters and the line end make up the 256; the 400 returned above is the uncut length.
    EXPECT_EQ(out, std::string(255, 'z') + "\n");
    unsetenv("VESK_DEBUG");
}

// Stanzas carrying a password pass through every path that writes to the
// log; the password must not show up in it.
TEST(Log, CarriesNoPasswordOrExchangedData) {
    const char secret[] = "s3cretPw";
    setenv("VESK_DEBUG", "1", 1);
    vesk_agent* a = nullptr;
    ASSERT_EQ(vesk_agent_init(&a), 0);
    vesk_agent_set_send_cb(a, sendAll);
    testing::internal::CaptureStderr();

    iksid* id = vesk_iks::iks_id_new(a->stack_small->s, "12@vesk/vesk");
    vesk_agent_send_packet(a, VESK_PACKET_LOGIN, vesk_iks::iks_make_auth(id, secret, a->stack));
    // The secret sits in a password element, an error text, a message body and a form name, so
    // each kind of stanza could leak it in its own way.
    std::string in = std::string("<stream:stream xmlns='jabber:client' id='1abc'>") +
                     "<iq type='set' from='vesk'><query xmlns='jabber:iq:register'><password>" +
                     secret + "</password></query></iq>" + "<iq type='error'><error code='401'>" +
                     secret + "</error></iq>" + "<message from='1@vesk'><body>" + secret +
                     "</body>" + "<form type='wap' name='" + secret + "'/></message>";
    vesk_agent_recv(a, in.data(), static_cast<int>(in.size()));
    int err = 0;
    iks* form =
        iks_tree("<form type='sms'><option name='s3cretPw' value='s3cretPw'/></form>", 0, &err);
    vesk_form_free(vesk_form_parse(secret, form));
    iks_delete(form);
    // The attribute value has no opening quote, which makes the parser reject the input and log
    // the error searched for below.
    std::string bad = std::string("<message to=") + secret + "></message>";
    vesk_agent_recv(a, bad.data(), static_cast<int>(bad.size()));

    std::string log = testing::internal::GetCapturedStderr();
    vesk_agent_free(a);
    unsetenv("VESK_DEBUG");
    // These two searches prove that the logging paths ran; an empty log would pass the search for
    // the secret as well.
    EXPECT_NE(log.find("form: type"), std::string::npos) << "the log was not captured";
    EXPECT_NE(log.find("xml: bad input"), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

} // namespace
