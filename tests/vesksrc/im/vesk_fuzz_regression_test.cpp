// Inputs the fuzz targets found faults with, kept so the faults stay mended.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_http.h"

namespace {

// Names of bytes that are no UTF-8 at all, too long for a local name: the
// cut must leave a name, and never "." or a hidden one.
TEST(FuzzRegression, LocalNameOfBytesThatAreNoUtf8KeepsAName) {
    const std::string junk(150, '\xae');
    struct {
        std::string url;
        const char* ext;
    } cases[] = {
        {"http:///:h//://v4//" + junk + "2.", "."},
        {"http://h/" + junk + ".gif", ".gif"},
        {"http://h/" + junk, ""},
    };
    for (const auto& c : cases) {
        char out[121];
        vesk_http_local_name(c.url.c_str(), out, sizeof out);
        SCOPED_TRACE(c.ext);
        EXPECT_GT(strlen(out), strlen(c.ext));
        EXPECT_LE(strlen(out), 120u);
        EXPECT_NE(out[0], '.');
        EXPECT_EQ(strchr(out, '/'), nullptr);
        const size_t n = strlen(out), e = strlen(c.ext);
        EXPECT_EQ(std::string(out + n - e), c.ext);
    }
}

std::string g_dispatched;
void on_dispatch(const char* host, int port, vesk_userdata) {
    g_dispatched = std::string(host) + ":" + std::to_string(port);
}

// Items without "=" in a dispatch reply: the url one is trimmed in place,
// which once wrote into a shared empty literal.
TEST(FuzzRegression, DispatchItemsWithoutValueAreEmpty) {
    const std::string bodies[] = {"ip=1.2.3.4:5&url", "url&ip=1.2.3.4:5&ad&version",
                                  "ip=1.2.3.4:5&url..&amp://u.example/"};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        vesk_agent* a = nullptr;
        ASSERT_EQ(vesk_agent_init(&a), 0);
        vesk_agent_set_dispatch_cb(a, on_dispatch);
        g_dispatched.clear();
        ASSERT_EQ(vesk_agent_dispatch(a, "10001", "2.0", "a"), 0);
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        vesk_agent_recv(a, reply.data(), static_cast<int>(reply.size()));
        EXPECT_EQ(g_dispatched, "1.2.3.4:5");
        EXPECT_STREQ(vesk_agent_get_dispatch_url(a) ? vesk_agent_get_dispatch_url(a) : "", "");
        vesk_agent_free(a);
    }
}

} // namespace
