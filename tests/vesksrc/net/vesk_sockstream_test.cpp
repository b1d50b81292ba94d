#include "vesksrc/vesk_sockstream.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class SockStream : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_sv), 0);
        vesk_sockstream_attach(&m_s, m_sv[0]);
    }
    void TearDown() override {
        vesk_sockstream_close(&m_s);
        if (m_sv[1] >= 0) close(m_sv[1]);
    }
    void peerSend(const std::string& bytes) {
        ASSERT_EQ(write(m_sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void peerClose() {
        close(m_sv[1]);
        m_sv[1] = -1;
    }
    std::string peerReadAll() {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = read(m_sv[1], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }

    int m_sv[2] = {-1, -1};
    vesk_sockstream m_s;
};

TEST_F(SockStream, ReadsHeaderLinesAndCutsOverlongOnes) {
    peerSend("HTTP/1.1 200 OK\r\n" + std::string(300, 'x') + "\r\nContent-Length: 4\r\n\r\nbody");
    peerClose();
    char line[64];
    EXPECT_EQ(vesk_sockstream_read_line(&m_s, line, sizeof line), 15);
    EXPECT_STREQ(line, "HTTP/1.1 200 OK");
    EXPECT_EQ(vesk_sockstream_read_line(&m_s, line, sizeof line), 63);
    EXPECT_EQ(std::string(line), std::string(63, 'x'));
    EXPECT_EQ(vesk_sockstream_read_line(&m_s, line, sizeof line), 17);
    EXPECT_STREQ(line, "Content-Length: 4");
    EXPECT_EQ(vesk_sockstream_read_line(&m_s, line, sizeof line), 0);
    EXPECT_FALSE(vesk_sockstream_eof(&m_s));
    EXPECT_EQ(vesk_sockstream_read_line(&m_s, line, sizeof line), 4);
    EXPECT_STREQ(line, "body");
    EXPECT_TRUE(vesk_sockstream_eof(&m_s));
}

TEST_F(SockStream, ReceivesTheRestIntoAFileWithProgress) {
    testsupport::TempDir dir;
    std::string body(3000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    std::thread writer([&] {
        // Several small writes so the stream sees short receives.
        for (size_t off = 0; off < body.size(); off += 700)
            peerSend(body.substr(off, 700));
        peerClose();
    });
    std::vector<long> progress;
    auto path = dir / "got.bin";
    long n = vesk_sockstream_recv_file(
        &m_s, path.c_str(),
        [](vesk_userdata arg1, long done, long) {
            reinterpret_cast<std::vector<long>*>(arg1)->push_back(done);
        },
        reinterpret_cast<vesk_userdata>(&progress), 0);
    writer.join();
    EXPECT_EQ(n, 3000);
    EXPECT_EQ(testsupport::TempDir::read(path), body);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 3000);
    EXPECT_LE(progress.front(), 128);
}

TEST_F(SockStream, SendsAFileAndTextThenClosesTheSocketOnce) {
    testsupport::TempDir dir;
    std::string content(1500, 'k');
    auto path = dir.write("up.bin", content);
    vesk_sockstream_write_string(&m_s, "POST / HTTP/1.1\r\n\r\n");
    vesk_sockstream_write_string(&m_s, nullptr);
    EXPECT_EQ(vesk_sockstream_send_file(&m_s, path.c_str(), nullptr, 0, 0), 1500);
    EXPECT_EQ(vesk_sockstream_flush(&m_s), 0);
    EXPECT_EQ(vesk_sockstream_send_file(&m_s, (dir / "none").c_str(), nullptr, 0, 0), -1);
    int fd = m_sv[0];
    vesk_sockstream_close(&m_s);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(peerReadAll(), "POST / HTTP/1.1\r\n\r\n" + content);
}

TEST_F(SockStream, FailedWriteIsReported) {
    peerClose();
    vesk_sockstream_write_string(&m_s, "data");
    EXPECT_EQ(vesk_sockstream_flush(&m_s), -1);
}

TEST(SockStreamOpen, NoConnectionReadsNothing) {
    vesk_sockstream s;
    EXPECT_EQ(vesk_sockstream_open(&s, "nothttp://x/"), -1);
    char line[16];
    EXPECT_EQ(vesk_sockstream_read_line(&s, line, sizeof line), 0);
    EXPECT_TRUE(vesk_sockstream_eof(&s));
    vesk_sockstream_write_string(&s, "dropped");
    EXPECT_EQ(vesk_sockstream_flush(&s), -1);
    vesk_sockstream_close(&s);
}

} // namespace
