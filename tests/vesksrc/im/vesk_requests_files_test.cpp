#include "im/vesk_agent_record.h"
#include "loopback_test_support.h"
#include "vesk_requests_test.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_md5.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include "testsupport/tempdir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace requests_test;

// Answers one HTTP request with a fixed reply; its address ends in "/".
struct OneShotServer : loopback_test::ScriptedServer {
    explicit OneShotServer(std::string reply)
        : ScriptedServer(std::vector<Step>{Step{std::move(reply)}}) {}
    std::string base() const { return ScriptedServer::base() + "/"; }
};

struct Progress {
    static inline vesk_userdata last_ud = 0;
    static inline int calls = 0;
    static void cb(vesk_userdata ud, long, long) {
        last_ud = ud;
        ++calls;
    }
};

// Runs in a temporary folder, since downloads land in "data/".
class Files : public Requests {
  protected:
    void SetUp() override {
        Requests::SetUp();
        m_old = fs::current_path();
        fs::current_path(m_dir.path());
        vesk_agent_set_http_cb(agent, Progress::cb);
        vesk_agent_set_userdata(agent, 77);
        Progress::calls = 0;
        Progress::last_ud = 0;
    }
    void TearDown() override {
        fs::current_path(m_old);
        Requests::TearDown();
    }

    testsupport::TempDir m_dir;
    fs::path m_old;
};

const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\nhttp://127.0.0.1/up/a.txt\r\n";

TEST_F(Files, UploadedFileIsSentAsItsAddress) {
    OneShotServer server(kOk);
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    std::string path = m_dir.write("a.txt", "0123456789").string();
    vesk_agent_contact_mark(agent, "200");
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    vesk_msg* msg = vesk_agent_send_file(agent, "file", path.c_str());
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(take(), Strings{"<message to='200@vesk'><body>file</body><x xmlns='jabber:x:oob'>"
                              "<url>http://127.0.0.1/up/a.txt</url><desc/></x></message>"});
    std::string req = server.request();
    EXPECT_EQ(req.rfind("POST " + server.base() + "a.txt HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_EQ(req.substr(req.size() - 10), "0123456789");
    EXPECT_GT(Progress::calls, 0);
    EXPECT_EQ(Progress::last_ud, 77u);
}

TEST_F(Files, FailedUploadSendsNothing) {
    OneShotServer server("HTTP/1.1 500 No\r\nContent-Length: 0\r\n\r\n");
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    std::string path = m_dir.write("b.txt", "x").string();
    vesk_agent_contact_mark(agent, "200");
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    EXPECT_EQ(vesk_agent_send_file(agent, "", path.c_str()), nullptr);
    server.request();
    EXPECT_TRUE(take().empty());
    EXPECT_STREQ(agent->http->result, "");
}

TEST_F(Files, TransferRunsOnWhatPrepareCopied) {
    OneShotServer server(kOk);
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    vesk_agent_set_http_header(agent, "X-Extra: one\r\n");
    std::string path = m_dir.write("c.txt", "abc").string();
    vesk_transfer* t = vesk_agent_upload_prepare(agent, path.c_str(), 5);
    ASSERT_NE(t, nullptr);
    // What the agent holds may change while the transfer runs unlocked.
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "http://127.0.0.1:1/");
    vesk_agent_set_http_header(agent, "X-Extra: two\r\n");
    std::string result = vesk_transfer_run(t);
    EXPECT_EQ(result, "http://127.0.0.1/up/a.txt");
    EXPECT_STREQ(agent->http->result, "");
    EXPECT_STREQ(vesk_agent_transfer_finish(agent, t), "http://127.0.0.1/up/a.txt");
    EXPECT_STREQ(agent->http->result, "http://127.0.0.1/up/a.txt");
    std::string req = server.request();
    EXPECT_NE(req.find("X-Extra: one\r\n"), std::string::npos) << req;
    EXPECT_EQ(Progress::last_ud, 5u);
}

TEST_F(Files, PortraitUploadAuthenticatesWithoutLoggingIt) {
    OneShotServer server("HTTP/1.1 200 OK\r\n\r\nhttp://127.0.0.1/portrait?id=100@vesk\r\n");
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    std::snprintf(agent->password, sizeof agent->password, "secret");
    std::string path = m_dir.write("me.jpg", "JPEG").string();
    setenv("VESK_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    std::string result = vesk_agent_portrait_upload(agent, path.c_str());
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("VESK_DEBUG");
    EXPECT_EQ(result, "http://127.0.0.1/portrait?id=100@vesk");
    const std::string digest = "5EBE2294ECD0E0F08EAB7690D2A6EE69"; // MD5 of "secret"
    std::string req = server.request();
    EXPECT_NE(req.find("Vesk-Auth: 100@vesk;" + digest + "\r\nVesk-Service:Headimg\r\n"),
              std::string::npos)
        << req;
    EXPECT_NE(log.find("upload"), std::string::npos) << "the log was not captured";
    EXPECT_EQ(log.find(digest), std::string::npos);
    EXPECT_EQ(log.find("Vesk-Auth"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    // The header went with that upload only.
    EXPECT_EQ(agent->http->pending_header, nullptr);
}

TEST_F(Files, APortraitUploadAfterAPasswordChangeUsesTheNewPassword) {
    std::snprintf(agent->password, sizeof agent->password, "secret");
    ASSERT_EQ(vesk_agent_change_password(agent, "fresh1"), 0);
    EXPECT_EQ(take().size(), 1u);
    EXPECT_STREQ(agent->password, "fresh1");

    OneShotServer server("HTTP/1.1 200 OK\r\n\r\nhttp://127.0.0.1/portrait?id=100@vesk\r\n");
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    std::string path = m_dir.write("me.jpg", "JPEG").string();
    EXPECT_STREQ(vesk_agent_portrait_upload(agent, path.c_str()),
                 "http://127.0.0.1/portrait?id=100@vesk");
    char digest[33];
    ASSERT_EQ(vesk_md5_hex("fresh1", 6, digest), 0);
    std::string req = server.request();
    EXPECT_NE(req.find(std::string("Vesk-Auth: 100@vesk;") + digest + "\r\n"), std::string::npos)
        << req;

    // A password too long for the agent is not sent and changes nothing.
    const std::string longer(40, 'x');
    EXPECT_EQ(vesk_agent_change_password(agent, longer.c_str()), -1);
    EXPECT_TRUE(take().empty());
    EXPECT_STREQ(agent->password, "fresh1");
}

TEST_F(Files, DownloadOfAMessagesLink) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    feed("<message from='200@vesk/pc'><body>f</body><x xmlns='jabber:x:oob'><url>" + server.base() +
         "f/abc.txt</url><desc/></x></message>");
    vesk_msg* msg = vesk_agent_inbox_get(agent, vesk_agent_inbox_count(agent) - 1);
    ASSERT_NE(msg, nullptr);
    char name[64] = "old";
    const char* local = vesk_agent_http_get(agent, msg, name, sizeof name);
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(local, "data/abc.txt");
    EXPECT_STREQ(name, "data/abc.txt");
    EXPECT_EQ(testsupport::TempDir::read(m_dir / "data/abc.txt"), "hello");
    EXPECT_EQ(server.request().rfind("GET " + server.base() + "f/abc.txt HTTP/1.1\r\n", 0), 0u);
    // A message without a link downloads nothing.
    feed("<message from='200@vesk/pc'><body>plain</body></message>");
    msg = vesk_agent_inbox_get(agent, vesk_agent_inbox_count(agent) - 1);
    EXPECT_EQ(vesk_agent_http_get(agent, msg, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "");
}

// A transfer stopped from another thread while it runs.
class Cancel : public Files {
  protected:
    static inline std::atomic<long> s_done{0};
    static void count(vesk_userdata, long done, long) { s_done.store(done); }

    void SetUp() override {
        Files::SetUp();
        s_done = 0;
        vesk_agent_set_http_cb(agent, count);
    }

    // Runs the transfer on a thread; the result and how long the run took
    // after the cancel.
    struct Run {
        std::string result;
        std::chrono::milliseconds afterCancel{0};
    };
    Run runAndCancel(vesk_transfer* t, const std::function<bool()>& ready) {
        Run run;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            run.result = vesk_transfer_run(t);
            finished = true;
        });
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ready() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(finished.load()) << "the transfer ended before it could be stopped";
        auto start = std::chrono::steady_clock::now();
        vesk_transfer_cancel(t);
        worker.join();
        run.afterCancel = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        return run;
    }
};

TEST_F(Cancel, DownloadStoppedMidBodyFailsAndLeavesNoFile) {
    // 300 bytes of the body come, then the server holds the connection until
    // the client closes it.
    loopback_test::ScriptedServer server(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(300, 'x')}}, 20000);
    vesk_transfer* t = vesk_agent_fetch_prepare(agent, (server.base() + "/pkg/a.bin").c_str(), 9);
    ASSERT_NE(t, nullptr);
    Run run = runAndCancel(t, [] { return s_done.load() >= 256; });
    EXPECT_EQ(run.result, "");
    EXPECT_LT(run.afterCancel, std::chrono::seconds(2));
    EXPECT_EQ(vesk_agent_transfer_finish(agent, t), nullptr);
    EXPECT_FALSE(fs::exists(m_dir / "data/a.bin"));
}

TEST_F(Cancel, DownloadWithoutLengthStoppedIsNotTakenForComplete) {
    // Without Content-Length the body ends with the connection, which the
    // cancel closes too.
    loopback_test::ScriptedServer server({{"HTTP/1.1 200 OK\r\n\r\n" + std::string(300, 'x')}},
                                         20000);
    vesk_transfer* t = vesk_agent_fetch_prepare(agent, (server.base() + "/b.bin").c_str(), 9);
    ASSERT_NE(t, nullptr);
    Run run = runAndCancel(t, [] { return s_done.load() >= 256; });
    EXPECT_EQ(run.result, "");
    vesk_transfer_free(t);
    EXPECT_FALSE(fs::exists(m_dir / "data/b.bin"));
}

TEST_F(Cancel, UploadWaitingForTheAnswerReturnsAtOnce) {
    // The server reads the request and never answers: the run would wait for
    // the read time-out without the cancel.
    loopback_test::ScriptedServer server({}, 20000);
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s/", server.base().c_str());
    std::string path = m_dir.write("up.txt", std::string(300, 'z')).string();
    vesk_transfer* t = vesk_agent_upload_prepare(agent, path.c_str(), 3);
    ASSERT_NE(t, nullptr);
    Run run = runAndCancel(t, [] { return s_done.load() >= 300; });
    EXPECT_EQ(run.result, "");
    EXPECT_LT(run.afterCancel, std::chrono::seconds(2));
    vesk_transfer_free(t);
}

TEST_F(Cancel, CancelledBeforeTheRunNeverConnects) {
    int port = 0;
    int listener = loopback_test::BoundSocket(SOCK_STREAM, &port);
    ASSERT_EQ(::listen(listener, 1), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/c.bin";
    vesk_transfer* t = vesk_agent_fetch_prepare(agent, url.c_str(), 1);
    ASSERT_NE(t, nullptr);
    vesk_transfer_cancel(t);
    EXPECT_STREQ(vesk_transfer_run(t), "");
    EXPECT_FALSE(loopback_test::WaitReadable(listener, 50)) << "a connection was made";
    vesk_transfer_free(t);
    ::close(listener);
    // Null is ignored.
    vesk_transfer_cancel(nullptr);
}

} // namespace
