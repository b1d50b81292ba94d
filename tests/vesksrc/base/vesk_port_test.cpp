/*
 * Exercises the platform layer with real sockets on the loopback address and real temporary files:
 * splitting URLs, connecting, sending, file helpers and reading time stamps. Proxy settings and
 * the TZ variable are shared by the whole process, so the tests that change them save the old
 * value first and put it back at the end.
 */
#include "vesksrc/vesk_port.h"

#include "loopback_test_support.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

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
        // Host and port are compared only after success; for a refused URL only the return code
        // counts.
        if (c.rc == 0) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    // 64 characters and the terminator need 65 bytes, one more than the host buffer has, so the
    // call must fail instead of cutting the name.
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
        listen(fd, 4);
    }
    // A test that closes the socket early has to set fd to -1, or this would close the same number
    // again, which may by then belong to another descriptor.
    ~Listener() { close(fd); }
};

TEST(PortConnect, DirectConnectionsByAddressAndName) {
    Listener l;
    std::string url = "http://127.0.0.1:" + std::to_string(l.port) + "/path";
    vesk_socket s = ConnectUrl(url.c_str(), "rw");
    ASSERT_GE(s, 0);
    vesk_port_closesocket(s);

    url = "http://localhost:" + std::to_string(l.port);
    s = ConnectUrlDirect(url.c_str());
    ASSERT_GE(s, 0);
    vesk_port_closesocket(s);

    // The port was in use a moment ago by this test's own listener, so once that is closed a
    // connection attempt should be refused at once.
    int closedPort = l.port;
    close(l.fd);
    l.fd = -1;
    url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    EXPECT_EQ(ConnectUrl(url.c_str(), "rw"), VESK_INVALID_SOCKET);
    EXPECT_EQ(ConnectUrl("https://127.0.0.1/", "rw"), VESK_INVALID_SOCKET);
}

TEST(PortConnect, UnknownConnectionTypeGivesNoSocket) {
    Listener l;
    // The settings are read and written without a handle, so they apply to later connections too.
    // The changed copy starts from the saved one and differs only in conn_type, which makes the
    // unknown type the sole reason for the failure: the listener itself is ready.
    vesk_proxy_settings saved;
    vesk_port_get_proxy(&saved);
    vesk_proxy_settings p = saved;
    p.conn_type = 9;
    vesk_port_set_proxy(&p);
    std::string url = "http://127.0.0.1:" + std::to_string(l.port) + "/";
    EXPECT_EQ(ConnectUrl(url.c_str(), "rw"), VESK_INVALID_SOCKET);
    vesk_port_set_proxy(&saved);
}

// Writing to a stream socket whose other end is closed raises SIGPIPE by default, which would end
// the whole test program. Reaching the check with -1 shows that the send reports an error instead.
TEST(PortSocket, SendToClosedPeerFailsWithoutSignal) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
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
    // A missing file has size 0, the same as an empty one, so the size alone can't tell whether a
    // file exists.
    EXPECT_EQ(vesk_port_filesize(f.c_str()), 0);
    std::string longPath(2001, 'a');
    EXPECT_EQ(vesk_port_fopen(longPath.c_str(), "rb"), nullptr);
    void* p = vesk_port_calloc(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0);
    vesk_port_free(p);
}

TEST(PortStamp, ReadsLocalTime) {
    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so March 2008 is 108 and 2. With
    // tm_isdst at -1, mktime works out from the zone whether daylight saving applies.
    tm.tm_year = 2008 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 13;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    EXPECT_EQ(vesk_port_parse_stamp("20080304T13:05:09"), mktime(&tm));
    // Null and text in another layout both give 0, so 0 stands for "no time".
    EXPECT_EQ(vesk_port_parse_stamp(nullptr), 0);
    EXPECT_EQ(vesk_port_parse_stamp("2008-03-04"), 0);
}

// The stamp reader takes what sscanf's "%04d%02d%02dT%02d:%02d:%02d" takes.
TEST(PortStamp, ReadsWhatTheStampFormatReads) {
    // Computes the expected time with sscanf and mktime, so that the cases below need no hand-made
    // results and follow whichever zone is set.
    auto reference = [](const char* text) -> time_t {
        struct tm tm = {};
        // All six numbers have to be read: "20240102T03:04" yields five and gives 0. Text after
        // the seconds, such as the Z of one case, is ignored.
        if (sscanf(text, "%04d%02d%02dT%02d:%02d:%02d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                   &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
            return 0;
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_isdst = -1;
        // mktime carries fields that are out of range: 25:61:61 on 2 January becomes 02:02:01 on 3
        // January.
        time_t t = mktime(&tm);
        // -1 is also the valid time one second before 1970, so "19691231T23:59:59" gives 0 in
        // UTC0.
        return t == static_cast<time_t>(-1) ? 0 : t;
    };
    // A width in sscanf is an upper limit that includes a sign but not the blanks skipped before
    // it. "2024011T03:04:05" therefore reads as month 1, day 1, and "2024+1-2T03:04:05" as month
    // 1, day -2. Several dates lie on clock changes of the zones below: 02:30 on 26 March 2023
    // doesn't exist in the CET zone, and 02:30 on 29 October occurs twice.
    const char* const cases[] = {
        "20240229T23:59:59",
        "20241231T00:00:00Z",
        " 2024 1 2T 3: 4: 5",
        "2024+1-2T03:04:05",
        "2024011T03:04:05",
        "202401T03:04:05",
        "20240102 03:04:05",
        "20240102T03-04:05",
        "20240102T03:04",
        "2024+",
        "+-2024",
        "",
        "T",
        "-999-1-1T-1:-1:-1",
        "99990102T03:04:05",
        "20240102T25:61:61",
        "20230326T02:30:00",
        "20231029T02:30:00",
        "20230325T02:30:00",
        "20230327T01:59:59",
        "20231028T02:30:00",
        "20231030T02:30:00",
        "20230312T02:30:00",
        "20231105T01:30:00",
        "20231001T02:15:00",
        "20240407T01:45:00",
        "20230340T12:00:00",
        "19691231T23:59:59",
    };
    // Zones with and without daylight saving, one with a half-hour shift.
    const char* const zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                                 "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0/2"};
    const char* saved = getenv("TZ");
    // setenv may invalidate the pointer from getenv, so the text is copied now; the pointer itself
    // is later only tested for null, to tell an unset TZ from an empty one.
    std::string before = saved ? saved : "";
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        tzset();
        for (const char* text : cases)
            EXPECT_EQ(vesk_port_parse_stamp(text), reference(text)) << zone << " \"" << text << '"';
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take up the restored zone, so that later tests don't run in the last one
    // tried here.
    tzset();
}

} // namespace
