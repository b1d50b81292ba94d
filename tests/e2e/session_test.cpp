// The library against the local service: logins over every transport,
// rosters, presence, messages, files and voice between two accounts.
#include "harness.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_voice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace e2e;
using namespace std::chrono_literals;

namespace {

// Runs the library against a service held by the fixture, once for each transport listed at the
// end. Each test logs in one or two clients, calls agent functions on one of them, and then pumps
// the clients until what they have collected meets a condition. A new fixture object serves each
// test, so no test shares a service object with another. The working folder belongs to the whole
// process, so SetUp moves it to a temporary folder and TearDown must move it back.
class EndToEnd : public ::testing::TestWithParam<Transport> {
protected:
    // The library writes received files under data/ of the working folder.
    void SetUp() override {
        // Read before the switch, because TearDown returns to this folder before m_work is
        // destroyed with the fixture.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_work.path());
        std::filesystem::create_directory("data"); // the program folder has it
    }
    void TearDown() override { std::filesystem::current_path(m_oldCwd); }

    // Clients are locals of the test bodies, so they are gone before this member is destroyed.
    Service service;

private:
    testsupport::TempDir m_work;
    std::filesystem::path m_oldCwd;
};

// Searches the whole history, not just the latest entry, so a status that was followed by another
// one still counts.
bool hasPresence(const Client& c, int status, const std::string& who) {
    for (const auto& [s, id] : c.presences)
        if (s == status && id == who)
            return true;
    return false;
}

// Gives the last part of the test name, as in
// Transports/EndToEnd.PresenceAndMessagesReachTheBuddy/Tls. GoogleTest needs these names to be
// unique and free of blanks.
std::string transportName(const ::testing::TestParamInfo<Transport>& info) {
    switch (info.param) {
    case Transport::Tls: return "Tls";
    case Transport::Plain: return "Plain";
    case Transport::Http: return "Http";
    }
    return "Unknown";
}

} // namespace

TEST_P(EndToEnd, LoginGivesTheRosterAndRefusalsGiveTheirCodes) {
    Client alice(service, "10001", "111111");
    ASSERT_TRUE(alice.dispatch());
    EXPECT_EQ(alice.dispatchedHost(), "127.0.0.1");
    EXPECT_EQ(alice.dispatchedPort(), service.port());
    ASSERT_TRUE(alice.login(GetParam()));
    EXPECT_TRUE(vesk_contacts_find(vesk_agent_get_groups(alice.agent()), "10002@vesk"));
    // The blacklist arrives behind the roster.
    ASSERT_TRUE(alice.pumpUntil([&] {
        return vesk_contacts_find(vesk_agent_get_groups(alice.agent()), "13900000000@vesk");
    }));
    const vesk_group* blocked =
        vesk_contacts_group_of(vesk_agent_get_groups(alice.agent()), "13900000000@vesk");
    ASSERT_TRUE(blocked);
    EXPECT_STREQ(blocked->name, "黑名单");
    EXPECT_TRUE(alice.errors.empty());

    Client wrong(service, "10002", "not-it");
    EXPECT_FALSE(wrong.login(GetParam()));
    ASSERT_FALSE(wrong.errors.empty());
    EXPECT_EQ(wrong.errors.front().first, 401);

    Client unknown(service, "99999", "x");
    ASSERT_TRUE(unknown.dispatch());
    EXPECT_EQ(unknown.dispatchedHost(), "0.0.0.0");
}

TEST_P(EndToEnd, PresenceAndMessagesReachTheBuddy) {
    Client alice(service, "10001", "111111");
    Client bob(service, "10002", "222222");
    ASSERT_TRUE(alice.login(GetParam()));
    ASSERT_TRUE(bob.login(GetParam()));
    // Each sees the other come online.
    EXPECT_TRUE(pumpAll({&alice, &bob}, [&] {
        return hasPresence(bob, 1, "10001@vesk") && hasPresence(alice, 1, "10002@vesk");
    }));

    vesk_agent_send_presence(alice.agent(), 3, "Away");
    EXPECT_TRUE(pumpAll({&alice, &bob}, [&] { return hasPresence(bob, 3, "10001@vesk"); }));

    vesk_agent_contacts_clear_flags(alice.agent());
    vesk_agent_contact_mark(alice.agent(), "10002@vesk");
    vesk_agent_set_chat_mode(alice.agent(), nullptr, 0);
    vesk_agent_set_string1(alice.agent(), "<font name='宋体'/>");
    ASSERT_TRUE(vesk_agent_send_text(alice.agent(), "你好, Bob & co"));
    ASSERT_TRUE(pumpAll({&alice, &bob}, [&] { return !bob.messages.empty(); }));
    EXPECT_EQ(bob.messages[0].from, "10001@vesk");
    EXPECT_EQ(bob.messages[0].body, "你好, Bob & co");
    EXPECT_EQ(bob.messages[0].style, "<font name='宋体'/>");

    // A burst arrives whole and in order, and stays in the inbox.
    constexpr int kBurst = 200;
    for (int i = 0; i < kBurst; ++i) {
        vesk_agent_contact_mark(alice.agent(), "10002@vesk");
        vesk_agent_set_chat_mode(alice.agent(), nullptr, 0);
        ASSERT_TRUE(vesk_agent_send_text(alice.agent(), ("message " + std::to_string(i)).c_str()));
    }
    EXPECT_TRUE(pumpAll({&alice, &bob}, [&] { return bob.messages.size() >= kBurst + 1; }, 60s));
    ASSERT_EQ(bob.messages.size(), size_t(kBurst + 1));
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(bob.messages[i + 1].body, "message " + std::to_string(i));
    EXPECT_GE(vesk_inbox_count(vesk_agent_get_inbox(bob.agent()), 0), kBurst + 1);
}

TEST_P(EndToEnd, AFileSentByLinkDownloadsByteIdentical) {
    Client alice(service, "10001", "111111");
    Client bob(service, "10002", "222222");
    ASSERT_TRUE(alice.login(GetParam()));
    ASSERT_TRUE(bob.login(GetParam()));

    // The bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, the pattern goes through all 256
    // values before it repeats, so zero bytes and line ends are included. The size is above 65535,
    // more than a 16-bit length can hold.
    std::string content(70000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    {
        // The unnamed stream is closed at the end of this statement, so the data is on disk before
        // the file is sent.
        std::ofstream("photo.jpg", std::ios::binary).write(content.data(), std::streamsize(content.size()));
    }
    vesk_agent_contacts_clear_flags(alice.agent());
    vesk_agent_contact_mark(alice.agent(), "10002@vesk");
    vesk_agent_set_chat_mode(alice.agent(), nullptr, 0);
    ASSERT_TRUE(vesk_agent_send_file(alice.agent(), "a picture", "photo.jpg"));
    ASSERT_TRUE(pumpAll({&alice, &bob}, [&] { return !bob.messages.empty(); }));
    const Message& m = bob.messages.back();
    EXPECT_EQ(m.kind, VESK_MSG_KIND_JPG);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the link has this prefix.
    EXPECT_EQ(m.link.rfind("http://", 0), 0u) << m.link;

    char local[256] = {};
    const char* path = vesk_agent_http_get(bob.agent(), m.record, local);
    // Both a null pointer and an empty path count as a failed download.
    ASSERT_TRUE(path && *path);
    std::ifstream in(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, content);
}

// Voice packets need the UDP path, which HTTP mode does not have.
using EndToEndVoice = EndToEnd;

TEST_P(EndToEndVoice, AVoiceMessageStreamedOverUdpArrivesAsTheSameFrames) {
    Client alice(service, "10001", "111111");
    Client bob(service, "10002", "222222");
    ASSERT_TRUE(alice.login(GetParam()));
    ASSERT_TRUE(bob.login(GetParam()));
    // Both sides open voice after their login and before the first frame is sent.
    alice.openVoice();
    bob.openVoice();

    // 25 MR475 frames: a storage-format header byte and 12 payload bytes each.
    std::string amr;
    std::vector<std::string> frames;
    // Each frame has 13 bytes, 325 in all. Payloads start at f * 13 modulo 256: 0 for frame 0, 13
    // for frame 1, 4 for frame 20. No two frames are equal, so a swapped or repeated one is
    // noticed.
    for (int f = 0; f < 25; ++f) {
        std::string frame(1, '\x04');
        for (int b = 0; b < 12; ++b)
            frame += static_cast<char>(f * 13 + b);
        frames.push_back(frame);
        amr += frame;
    }
    vesk_agent_contacts_clear_flags(alice.agent());
    vesk_agent_contact_mark(alice.agent(), "10002@vesk");
    vesk_agent_set_chat_mode(alice.agent(), nullptr, 0);
    ASSERT_TRUE(vesk_agent_voice_begin(alice.agent()));
    vesk_agent_voice_feed(alice.agent(), amr.data(), static_cast<int>(amr.size()));
    vesk_agent_voice_end(alice.agent());
    // The wait ends at three pieces, and those must then hold all 325 bytes. The pieces are joined
    // before comparing, so it does not matter where the stream was cut.
    ASSERT_TRUE(pumpAll({&alice, &bob}, [&] { return bob.voiceFrames.size() >= 3; }, 15s));
    std::string received;
    for (const std::string& piece : bob.voiceFrames)
        received += piece;
    EXPECT_EQ(received, amr);
    // The cached file holds the same frames behind the AMR magic.
    ASSERT_TRUE(pumpAll({&alice, &bob}, [&] {
        // The file may appear later than the last frame, so the folder is listed afresh on each
        // check.
        for (const auto& e : std::filesystem::directory_iterator("data"))
            if (e.path().extension() == ".amr")
                return true;
        return false;
    }, 15s));
    // Both clients run in this process and share data/, so every .amr file must match, whichever
    // client wrote it: 6 bytes of magic and 325 of frames.
    for (const auto& e : std::filesystem::directory_iterator("data")) {
        if (e.path().extension() != ".amr")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(file, "#!AMR\n" + amr);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, EndToEnd,
                         ::testing::Values(Transport::Tls, Transport::Plain, Transport::Http),
                         transportName);
// The alias names the same fixture but gives the suite a name of its own, so it can have a
// transport list without Http.
INSTANTIATE_TEST_SUITE_P(Transports, EndToEndVoice, ::testing::Values(Transport::Tls, Transport::Plain),
                         transportName);
