#include "vesksrc/vesk_port.h"

#include "loopback_test_support.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A missing port gives 80. Another scheme, an empty host, a port above 65535 and a null url give
// -1.
TEST(PortUrl, SplitsHostAndPort) {
    struct Case {
        const char* url;
        int rc;
        const char* host;
        int port;
    } cases[] = {
        {"http://10.1.2.3/up/load", 0, "10.1.2.3", 80},
        {"http://10.1.2.3:8080/x", 0, "10.1.2.3", 8080},
        {"http://example.org", 0, "example.org", 80},
        {"ftp://10.1.2.3/", -1, "", 0},
        {"http://:80/", -1, "", 0},
        {"http://h:99999/", -1, "", 0},
        {nullptr, -1, "", 0},
    };
    for (const Case& c : cases) {
        char host[64] = {};
        int port = 0;
        EXPECT_EQ(vesk_port_split_url(c.url, host, &port), c.rc) << (c.url ? c.url : "null");
        // After a failure the contents of host and port are not checked, so callers should not
        // rely on them.
        if (c.rc == 0) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    // 64 letters need 65 bytes with the terminator, one more than the host buffer has. The call
    // must refuse the url instead of cutting the name.
    std::string longHost = "http://" + std::string(64, 'a') + "/";
    char host[64];
    int port;
    EXPECT_EQ(vesk_port_split_url(longHost.c_str(), host, &port), -1);
}

// A listening socket on 127.0.0.1 with a port the system picked.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = loopback_test::BoundSocket(SOCK_STREAM, &port);
        // The kernel completes handshakes for a listening socket by itself, so connecting succeeds
        // although nothing here calls accept.
        listen(fd, 4);
    }
    ~Listener() { close(fd); }
};

TEST(PortConnect, DirectConnectionsByAddressAndName) {
    Listener l;
    std::string url = "http://127.0.0.1:" + std::to_string(l.port) + "/path";
    vesk_socket s = ConnectUrl(url.c_str(), "rw");
    ASSERT_GE(s, 0);
    vesk_port_closesocket(s);

    // This time the host is a name that has to be resolved, and the url ends after the port with
    // no path.
    url = "http://localhost:" + std::to_string(l.port);
    s = ConnectUrlDirect(url.c_str());
    ASSERT_GE(s, 0);
    vesk_port_closesocket(s);

    int closedPort = l.port;
    // Closing the listener leaves a port where a connection is refused.
    close(l.fd);
    // The destructor closes fd again. With -1 that call merely fails; the old number could by then
    // belong to another descriptor.
    l.fd = -1;
    url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    EXPECT_EQ(ConnectUrl(url.c_str(), "rw"), VESK_INVALID_SOCKET);
    EXPECT_EQ(ConnectUrl("https://127.0.0.1/", "rw"), VESK_INVALID_SOCKET);
}

TEST(PortConnect, UnknownConnectionTypeGivesNoSocket) {
    Listener l;
    // The settings belong to the process, not to this test, so they are saved here and restored at
    // the end. The check in between is an EXPECT, which lets the restoring call run even when it
    // fails.
    vesk_proxy_settings saved;
    vesk_port_get_proxy(&saved);
    vesk_proxy_settings p = saved;
    p.conn_type = 9;
    vesk_port_set_proxy(&p);
    // The listener is up, so a missing socket can come only from the connection type, not from a
    // refused connection.
    std::string url = "http://127.0.0.1:" + std::to_string(l.port) + "/";
    EXPECT_EQ(ConnectUrl(url.c_str(), "rw"), VESK_INVALID_SOCKET);
    vesk_port_set_proxy(&saved);
}

TEST(PortSocket, SendToClosedPeerFailsWithoutSignal) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Writing to a stream whose peer is closed normally raises SIGPIPE, which would kill the test
    // process. Reaching the check at all is therefore part of the test.
    close(sv[1]);
    EXPECT_EQ(vesk_port_send(sv[0], "x", 1), -1);
    vesk_port_closesocket(sv[0]);
    EXPECT_EQ(vesk_port_send(-1, "x", 1), -1);
    char b;
    EXPECT_EQ(vesk_port_recv(-1, &b, 1), -1);
}

TEST(PortFiles, SizeRemoveAndLongPaths) {
    testsupport::TempDir dir;
    auto f = dir.write("five", "12345");
    EXPECT_EQ(vesk_port_filesize(f.c_str()), 5);
    EXPECT_EQ(vesk_port_remove(f.c_str()), 0);
    // A file that does not exist has size 0, the same answer as an empty file, so the size cannot
    // be used to tell whether a file is there.
    EXPECT_EQ(vesk_port_filesize(f.c_str()), 0);
    std::string longPath(2001, 'a');
    EXPECT_EQ(vesk_port_fopen(longPath.c_str(), "rb"), nullptr);
    void* p = vesk_port_calloc(16);
    ASSERT_NE(p, nullptr);
    // The last of the 16 bytes is looked at to see that the block is zeroed to its end.
    EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0);
    vesk_port_free(p);
}

TEST(PortStamp, ReadsLocalTime) {
    struct tm tm = {};
    tm.tm_year = 2008 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 13;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    EXPECT_EQ(vesk_port_parse_stamp("20080304T13:05:09"), mktime(&tm));
    // 0 stands for "no time": null and a date in another layout both give it.
    EXPECT_EQ(vesk_port_parse_stamp(nullptr), 0);
    EXPECT_EQ(vesk_port_parse_stamp("2008-03-04"), 0);
}

} // namespace
