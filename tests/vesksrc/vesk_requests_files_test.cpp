#include "loopback_test_support.h"
#include "vesk_requests_test.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_md5.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include "testsupport/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace requests_test;

// Answers one HTTP request with a fixed reply; its address ends in "/".
struct OneShotServer : loopback_test::ScriptedServer {
    explicit OneShotServer(std::string reply)
        : ScriptedServer(std::vector<Step>{Step{std::move(reply)}}) {}
    // Hides the base class's address, which has no final slash; the upload tests need one, because
    // the file name is put straight behind the upload address.
    std::string base() const { return ScriptedServer::base() + "/"; }
};

// The callback is a plain function and has no object to write to, so what it saw is kept in static
// members. They outlive a test, which is why SetUp resets them.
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
    // The folder changes before any transfer starts, because "data/" is resolved against the
    // current folder. 77 is what the callbacks receive unless a transfer is prepared with a value
    // of its own.
    void SetUp() override {
        Requests::SetUp();
        m_old = fs::current_path();
        fs::current_path(m_dir.path());
        vesk_agent_set_http_cb(agent, Progress::cb);
        vesk_agent_set_userdata(agent, 77);
        Progress::calls = 0;
        Progress::last_ud = 0;
    }
    // Leaves the temporary folder while m_dir still exists; otherwise the folder would be deleted
    // as the current one and the next test would start in a place that is gone.
    void TearDown() override {
        fs::current_path(m_old);
        Requests::TearDown();
    }

    testsupport::TempDir m_dir;
    fs::path m_old;
};

// The address has 25 characters and the line end 2, which makes the 27 of Content-Length. The
// tests expect the address without the line end.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\nhttp://127.0.0.1/up/a.txt\r\n";

TEST_F(Files, UploadedFileIsSentAsItsAddress) {
    OneShotServer server(kOk);
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    std::string path = m_dir.write("a.txt", "0123456789").string();
    // The selected mode sends to marked contacts, so without this mark there would be no receiver
    // and no message.
    vesk_agent_contact_mark(agent, "200");
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    vesk_msg* msg = vesk_agent_send_file(agent, "file", path.c_str());
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(take(), Strings{"<message to='200@vesk'><body>file</body><x xmlns='jabber:x:oob'>"
                              "<url>http://127.0.0.1/up/a.txt</url><desc/></x></message>"});
    std::string req = server.request();
    // The request line carries the full address, not just the path. rfind with position 0 can
    // match only at the start, so this tests for a prefix.
    EXPECT_EQ(req.rfind("POST " + server.base() + "a.txt HTTP/1.1\r\n", 0), 0u) << req;
    // The request ends with the ten bytes of the file, so nothing such as a closing boundary
    // follows them.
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
    // The failed upload leaves no address to link to, so there is neither a message nor a stanza,
    // and the stored result stays empty.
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
    // Copied at once, so that the comparison does not depend on how long the transfer keeps its
    // text.
    std::string result = vesk_transfer_run(t);
    EXPECT_EQ(result, "http://127.0.0.1/up/a.txt");
    // The run leaves the agent alone; its result field is filled by the finish step, hence a check
    // on either side of it.
    EXPECT_STREQ(agent->http->result, "");
    EXPECT_STREQ(vesk_agent_transfer_finish(agent, t), "http://127.0.0.1/up/a.txt");
    EXPECT_STREQ(agent->http->result, "http://127.0.0.1/up/a.txt");
    std::string req = server.request();
    // The first header shows that it was copied at prepare time, and that the request reached this
    // server at all shows the same for the address.
    EXPECT_NE(req.find("X-Extra: one\r\n"), std::string::npos) << req;
    // 5 was given to prepare and takes the place of the agent's 77.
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
    // No answer from the server is fed, so the agent takes over the new password as soon as the
    // request is sent, and the next upload already uses it.
    ASSERT_EQ(vesk_agent_change_password(agent, "fresh1"), 0);
    EXPECT_EQ(take().size(), 1u);
    EXPECT_STREQ(agent->password, "fresh1");

    OneShotServer server("HTTP/1.1 200 OK\r\n\r\nhttp://127.0.0.1/portrait?id=100@vesk\r\n");
    std::snprintf(agent->upload_url, sizeof agent->upload_url, "%s", server.base().c_str());
    std::string path = m_dir.write("me.jpg", "JPEG").string();
    EXPECT_STREQ(vesk_agent_portrait_upload(agent, path.c_str()),
                 "http://127.0.0.1/portrait?id=100@vesk");
    // Room for 32 hex digits and the ending zero.
    char digest[33];
    ASSERT_EQ(vesk_md5_hex("fresh1", 6, digest), 0);
    std::string req = server.request();
    EXPECT_NE(req.find(std::string("Vesk-Auth: 100@vesk;") + digest + "\r\n"), std::string::npos)
        << req;

    // A password too long for the agent is not sent and changes nothing.
    const std::string longer(40, 'x');
    // Forty characters are refused whole, not cut: a shortened copy here would no longer match the
    // password the server was given.
    EXPECT_EQ(vesk_agent_change_password(agent, longer.c_str()), -1);
    EXPECT_TRUE(take().empty());
    EXPECT_STREQ(agent->password, "fresh1");
}

TEST_F(Files, DownloadOfAMessagesLink) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    feed("<message from='200@vesk/pc'><body>f</body><x xmlns='jabber:x:oob'><url>" + server.base() +
         "f/abc.txt</url><desc/></x></message>");
    // New messages are added at the end, so the one just fed has the index count - 1.
    vesk_msg* msg = vesk_agent_inbox_get(agent, vesk_agent_inbox_count(agent) - 1);
    ASSERT_NE(msg, nullptr);
    // Starts with old text so that both outcomes can be seen: the path after a download, an empty
    // string when there is none.
    char name[64] = "old";
    const char* local = vesk_agent_http_get(agent, msg, name, sizeof name);
    ASSERT_NE(local, nullptr);
    // Only the last part of the link's path is kept, so f/abc.txt becomes data/abc.txt.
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

} // namespace
