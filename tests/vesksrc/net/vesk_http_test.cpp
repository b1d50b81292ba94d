/*
 * Runs the HTTP client against a scripted server on the loopback address and compares the exact
 * request, the returned string and the files left behind. A download returns the relative path of
 * the stored file, an upload returns the address found in the answer, and both return an empty
 * string on failure. The fixture changes the working directory, so these tests cannot share a
 * process with others running at the same time. A scripted server handles one connection, which is
 * why loops build a new one per case.
 */
#include "vesksrc/vesk_http.h"

#include "im/vesk_agent_record.h"

#include "loopback_test_support.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using loopback_test::ScriptedServer;

// The callback is a plain function pointer, so what it records has to be static. SetUp clears the
// calls but leaves ud as it was.
struct Progress {
    static std::vector<std::pair<long, long>> calls;
    static vesk_userdata ud;
    static void cb(vesk_userdata u, long done, long total) {
        ud = u;
        calls.emplace_back(done, total);
    }
};
std::vector<std::pair<long, long>> Progress::calls;
vesk_userdata Progress::ud = 0;

// The extra text goes in front of Content-Length and must bring its own CR LF, as in "X-Slow:
// yes\r\n".
std::string ok_reply(const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Each test runs in a fresh folder, since downloads land in "data/".
struct Http : ::testing::Test {
    testsupport::TempDir dir;
    // Remembered before SetUp moves into the temporary folder. TearDown goes back before the
    // members are destroyed, so the process is no longer inside the folder when dir goes away.
    fs::path old = fs::current_path();
    vesk_http* http = nullptr;
    void SetUp() override {
        fs::current_path(dir.path());
        ASSERT_EQ(0, vesk_http_init(&http));
        vesk_http_set_cb(http, Progress::cb);
        vesk_http_set_owner(http, 99, nullptr);
        vesk_http_set_timeout(http, 2000);
        Progress::calls.clear();
    }
    void TearDown() override {
        vesk_http_free(http);
        fs::current_path(old);
    }
    // Directory iteration has no defined order, hence the sort. A missing data folder counts as
    // empty, so a failed download may or may not have created it.
    std::vector<std::string> dataFiles() {
        std::vector<std::string> names;
        if (fs::exists(dir / "data"))
            for (auto& e : fs::directory_iterator(dir / "data"))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string get(ScriptedServer& s, const std::string& path) {
        return vesk_http_get(http, (s.base() + path).c_str());
    }
};

// A status counts only after "HTTP/", digit, dot, digit and one space, and it must be exactly
// three digits followed by a space or the end of the line. Anything else, null included, gives 0.
TEST(HttpStatus, StatusLines) {
    struct Case {
        const char* line;
        int status;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.0 404 Not Found", 404},
        {"HTTP/1.1 302 ", 302},
        {"HTTP/1.1 200", 200},
        {"HTTP/1.1 20 OK", 0},
        {"HTTP/1.1 2000 OK", 0},
        {"HTTP/11 200 OK", 0},
        {"HTTP/1.1  200 OK", 0},
        {"http/1.1 200 OK", 0},
        {"XHTTP/1.1 200 OK", 0},
        {"HTTP/1.1 2x0 OK", 0},
        {"", 0},
        {"HTTP/", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, vesk_http_status(c.line)) << c.line;
}

// The port is left out of the host, a url without a path gets "/", and a scheme other than http
// gives an empty host.
TEST(HttpUrl, HostAndPath) {
    struct Case {
        const char* url;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"http://files.example:8080/f/abc.jpg", "files.example", "/f/abc.jpg"},
        {"http://10.0.0.1/a", "10.0.0.1", "/a"},
        {"http://host", "host", "/"},
        {"ftp://host/x", "", "/"},
    };
    for (const Case& c : cases) {
        char host[64];
        EXPECT_STREQ(c.host, vesk_http_url_host(c.url, host, sizeof host)) << c.url;
        EXPECT_STREQ(c.path, vesk_http_url_path(c.url)) << c.url;
    }
    // Five bytes hold four characters and the terminator, so the host is cut to "file" rather than
    // refused.
    char small[5];
    EXPECT_STREQ("file", vesk_http_url_host("http://files.example/", small, sizeof small));
}

// The request line carries the full url with its port, while the Host line has the address alone.
// The agent is freed before the transfer starts, so the extra line can only come from a copy.
TEST_F(Http, DownloadSendsTheExactRequestAndStoresTheBody) {
    ScriptedServer server({{ok_reply("0123456789")}});
    // The agent's line is copied when the transfer is set up, under the lock.
    auto* agent = static_cast<vesk_agent*>(calloc(1, sizeof(vesk_agent)));
    snprintf(agent->extra_header, sizeof agent->extra_header, "%s",
             "X-Extra: 1\r\nProxy-Authorization: Basic c2VjcmV0\r\n");
    vesk_http_set_owner(http, 99, agent);
    free(agent);
    std::string result = get(server, "/f/abc.jpg");
    EXPECT_EQ("data/abc.jpg", result);
    EXPECT_EQ("0123456789", testsupport::TempDir::read(dir / "data/abc.jpg"));
    // The proxy's credentials never reach the host named by a link.
    EXPECT_EQ("GET " + server.base() +
                  "/f/abc.jpg HTTP/1.1\r\n"
                  "X-Extra: 1\r\n"
                  "Connection: close\r\n"
                  "Host: 127.0.0.1\r\n"
                  "User-Agent: vesklib\r\n"
                  "\r\n",
              server.request());
    ASSERT_FALSE(Progress::calls.empty());
    // Progress ends with done equal to total, here the 10 bytes of the body; the user value is the
    // 99 given with the owner.
    EXPECT_EQ(std::make_pair(10L, 10L), Progress::calls.back());
    EXPECT_EQ(99u, Progress::ud);
}

// Any 2xx status stores the body, even 204 and 299. A redirect is not followed, and a line that is
// no status line counts as failure.
TEST_F(Http, DownloadStatusesOtherThanSuccessWriteNothing) {
    struct Case {
        std::string status;
        bool stored;
    };
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found", false}, {"HTTP/1.1 500 Oops", false},
        {"HTTP/1.1 302 Found", false},     {"HTTP/1.0 204 No Content", true},
        {"HTTP/1.1 299 Odd", true},        {"garbage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A file left by the previous case would make the next download take a numbered name
        // instead of x.txt.
        fs::remove_all(dir / "data");
        ScriptedServer server({{c.status + "\r\nContent-Length: 2\r\n\r\nhi"}});
        std::string result = get(server, "/x.txt");
        EXPECT_EQ(c.stored ? "data/x.txt" : "", result);
        EXPECT_EQ(c.stored ? std::vector<std::string>{"x.txt"} : std::vector<std::string>{},
                  dataFiles());
    }
}

TEST_F(Http, HeaderLinesOfTheLengthLimit) {
    // A Content-Length line padded to the given length announces 5 body bytes
    // of the 10 sent. A line past 127 characters is dropped whole, up to its
    // LF; its tail (which reads like a header of its own) must not leak.
    struct Case {
        size_t length;
        std::string body;
    };
    // The lines of 126 and 127 characters are honoured and cut the body to 5 bytes. The one of 128
    // is dropped, so no length is known and the body runs until the connection closes, giving all
    // 10.
    const Case cases[] = {{126, "01234"}, {127, "01234"}, {128, "0123456789"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        fs::remove_all(dir / "data");
        std::string cl = "Content-Length:";
        // For 126 this is 15 characters of name, 110 spaces and the digit.
        cl += std::string(c.length - cl.size() - 1, ' ') + "5";
        ASSERT_EQ(c.length, cl.size());
        // "X-Pad: " and 120 letters make exactly 127 characters, so the part beyond the limit is a
        // complete header. If it were taken as a line of its own, the body would shrink to 2
        // bytes.
        std::string trap = "X-Pad: " + std::string(120, 'a') + "Content-Length: 2";
        ScriptedServer server(
            {{"HTTP/1.1 200 OK\r\n" + trap + "\r\n" + cl + "\r\n\r\n0123456789"}});
        EXPECT_EQ("data/f.bin", get(server, "/f.bin"));
        EXPECT_EQ(c.body, testsupport::TempDir::read(dir / "data/f.bin"));
    }
}

// The server closes after 10 of the announced 100 bytes. A close ends the body normally only when
// no length was given.
TEST_F(Http, BodyCutShortFailsAndRemovesThePartialFile) {
    ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}});
    EXPECT_EQ("", get(server, "/part.bin"));
    EXPECT_TRUE(dataFiles().empty());
}

TEST_F(Http, DrippedBodyArrivesWhole) {
    std::vector<ScriptedServer::Step> steps;
    std::string reply = ok_reply("drip-drop", "X-Slow: yes\r\n");
    // One byte per send with a pause of 2 ms, so reads can end anywhere, even between CR and LF or
    // inside the length digits.
    for (char ch : reply)
        steps.push_back({std::string(1, ch), 2});
    ScriptedServer server(steps);
    EXPECT_EQ("data/d.txt", get(server, "/d.txt"));
    EXPECT_EQ("drip-drop", testsupport::TempDir::read(dir / "data/d.txt"));
}

TEST_F(Http, ChunkedBodyIsDecoded) {
    // Covers a chunk extension (";name=x"), a size in hexadecimal ("a" is the 10 bytes of ",
    // chunked!"), a pause between chunks and a trailer line that must not end up in the file.
    ScriptedServer server({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "5\r\nhello\r\n6;name=x\r\n world\r\n"},
                           {"a\r\n, chunked!\r\n0\r\nX-Trailer: 1\r\n\r\n", 10}});
    EXPECT_EQ("data/c.txt", get(server, "/c.txt"));
    EXPECT_EQ("hello world, chunked!", testsupport::TempDir::read(dir / "data/c.txt"));
}

TEST_F(Http, BrokenChunkedBodiesFail) {
    const char* bodies[] = {
        "5\r\nhel",                 // cut inside a chunk
        "5\r\nhello\r\n",           // no last chunk
        "zz\r\nhello\r\n0\r\n\r\n", // size is not hexadecimal
        "5\r\nhelloXX0\r\n\r\n",    // chunk not followed by CR LF
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        ScriptedServer server(
            {{std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + body}});
        EXPECT_EQ("", get(server, "/c.txt"));
        EXPECT_TRUE(dataFiles().empty());
    }
}

TEST_F(Http, StalledServerTimesOut) {
    vesk_http_set_timeout(http, 300);
    // The server would hold the connection for 5 s, so finishing within 3 s proves that the 300 ms
    // timeout ended the transfer. The client's close also ends the hold early, which keeps the
    // server's destructor from waiting it out.
    ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}}, 5000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", get(server, "/slow.bin"));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_TRUE(dataFiles().empty());
}

TEST_F(Http, HostileNamesStayInsideData) {
    struct Case {
        std::string path;
        std::string name;
    };
    // The name is the last path segment, with the query cut off first and escapes decoded after
    // the split. So "%2e%2e%2fetc%2fpasswd" stays one segment, becomes "../etc/passwd", and then
    // its leading dot and its slashes turn into underscores. Backslash and NUL are replaced too,
    // and an empty segment becomes "download". The long name is cut to 120 characters in front of
    // its extension: 116 + 4.
    const Case cases[] = {
        {"/..", "_."},
        {"/a/../b", "b"},
        {"/dir/", "download"},
        {"/%2e%2e%2fetc%2fpasswd", "_._etc_passwd"},
        {"/.profile", "_profile"},
        {"/x?y=../../z", "x"},
        {"/a%5Cb%00c.txt", "a_b_c.txt"},
        {"/" + std::string(200, 'n') + ".jpg", std::string(116, 'n') + ".jpg"},
    };
    // The weak form is needed because data does not exist yet. It also resolves links in the
    // temporary path, so both sides of the comparison below have the same form.
    fs::path data = fs::weakly_canonical(dir / "data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(dir / "data");
        ScriptedServer server({{ok_reply("x")}});
        std::string result = get(server, c.path);
        EXPECT_EQ("data/" + c.name, result);
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(data, fs::weakly_canonical(dir / result).parent_path());
        EXPECT_EQ(std::vector<std::string>{c.name}, dataFiles());
    }
}

TEST_F(Http, ExistingFilesAndLinksAreNeverReplaced) {
    fs::create_directory(dir / "data");
    dir.write("data/abc.jpg", "old");
    dir.write("outside.txt", "keep");
    // The link counts as a taken name, although it is no regular file. Opening it for writing
    // would have changed outside.txt, so the download has to move on to abc-2.jpg.
    fs::create_symlink(dir / "outside.txt", dir / "data/abc-1.jpg");
    ScriptedServer server({{ok_reply("new")}});
    EXPECT_EQ("data/abc-2.jpg", get(server, "/abc.jpg"));
    EXPECT_EQ("old", testsupport::TempDir::read(dir / "data/abc.jpg"));
    EXPECT_EQ("keep", testsupport::TempDir::read(dir / "outside.txt"));
    EXPECT_EQ("new", testsupport::TempDir::read(dir / "data/abc-2.jpg"));
}

// Line breaks, spaces, other schemes and null are turned down with an empty string, never a null
// pointer.
TEST_F(Http, AddressesThatCouldInjectOrFailConnectGiveNothing) {
    EXPECT_STREQ("", vesk_http_get(http, "http://127.0.0.1:1/a\r\nX-Evil: 1"));
    EXPECT_STREQ("", vesk_http_get(http, "http://127.0.0.1:1/a b"));
    EXPECT_STREQ("", vesk_http_get(http, "file:///etc/passwd"));
    EXPECT_STREQ("", vesk_http_get(http, nullptr));
    // Nobody listens on port 1.
    EXPECT_STREQ("", vesk_http_get(http, "http://127.0.0.1:1/a.txt"));
    EXPECT_TRUE(dataFiles().empty());
}

// The file name is appended to the base with its space escaped as %20. The body is the 10 raw
// bytes of the file without multipart framing, so Content-Length is the file size. Only the first
// line of the answer is taken as the address.
TEST_F(Http, UploadSendsTheRawFileAndReturnsTheAddress) {
    dir.write("in/voice 1.amr", "0123456789");
    ScriptedServer server({{ok_reply("http://files.example/v/1.amr\r\nmore\r\n")}});
    vesk_http_set_extra_header(http, "fake-proxy: need\r\n");
    vesk_http_set_header(http, "Vesk-Auth: 123;ABC\r\nVesk-Service:Headimg\r\n");
    std::string base = server.base() + "/up/";
    std::string result = vesk_http_upload(http, base.c_str(), (dir / "in/voice 1.amr").c_str());
    EXPECT_EQ("http://files.example/v/1.amr", result);
    EXPECT_EQ("POST " + base +
                  "voice%201.amr HTTP/1.1\r\n"
                  "fake-proxy: need\r\n"
                  "Connection: close\r\n"
                  "Host: 127.0.0.1\r\n"
                  "Content-Type: multipart/form-data; boundary=--------helloworld-------\r\n"
                  "Content-Length: 10\r\n"
                  "Vesk-Auth: 123;ABC\r\nVesk-Service:Headimg\r\n"
                  "User-Agent: vesklib\r\n"
                  "\r\n"
                  "0123456789",
              server.request());
    ASSERT_FALSE(Progress::calls.empty());
    EXPECT_EQ(std::make_pair(10L, 10L), Progress::calls.back());

    // The pending header went with that upload only.
    ScriptedServer again({{ok_reply("http://files.example/v/2.amr")}});
    base = again.base() + "/up/";
    vesk_http_upload(http, base.c_str(), (dir / "in/voice 1.amr").c_str());
    EXPECT_EQ(std::string::npos, again.request().find("Vesk-Auth"));
}

TEST_F(Http, UploadAnswersThatGiveNoAddress) {
    dir.write("f.bin", "abc");
    struct Case {
        std::string reply;
        std::string result;
    };
    // The address must be the first line and start with http, in a successful answer. In the
    // chunked case, hexadecimal 18 is 24 bytes: 22 of address plus CR LF. The last address has 321
    // characters and is refused rather than cut short.
    const Case cases[] = {
        {ok_reply("ftp://files.example/x\r\n"), ""},
        {ok_reply("\r\nhttp://files.example/x\r\n"), ""},
        {"HTTP/1.1 500 Oops\r\n\r\nhttp://files.example/x\r\n", ""},
        {ok_reply("http://files.example/x\r\nX: y"), "http://files.example/x"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n18\r\nhttp://files.example/c\r\n"
         "\r\n0\r\n\r\n",
         "http://files.example/c"},
        {ok_reply("http://files.example/" + std::string(300, 'x') + "\r\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedServer server({{c.reply}});
        std::string base = server.base() + "/";
        EXPECT_EQ(c.result, vesk_http_upload(http, base.c_str(), (dir / "f.bin").c_str()));
    }
}

TEST_F(Http, UploadOfAMissingOrEmptyFileSendsNothing) {
    dir.write("empty.bin", "");
    vesk_http_set_header(http, "Vesk-Auth: 1;2\r\n");
    EXPECT_STREQ("", vesk_http_upload(http, "http://127.0.0.1:1/", (dir / "none").c_str()));
    EXPECT_STREQ("", vesk_http_upload(http, "http://127.0.0.1:1/", (dir / "empty.bin").c_str()));
    // The pending header is used up even by an upload that fails before sending, so it cannot slip
    // into a later one.
    EXPECT_EQ(nullptr, http->pending_header);
    dir.write("ok.bin", "x");
    EXPECT_STREQ("", vesk_http_upload(http, "http://127.0.0.1:1/", (dir / "ok.bin").c_str()));
}

} // namespace
