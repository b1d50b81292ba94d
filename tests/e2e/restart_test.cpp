// The library against the local service's real process, which is stopped and
// started again on its data folder: what users changed survives the restart,
// the service comes back on its port, and a pending buddy deleted in the list
// stays deleted.
#include "harness.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_requests.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool knows(const Client& c, const char* id) {
    return vesk_agent_find_contact(c.agent(), id) != nullptr;
}

std::string nameOf(const Client& c, const char* id) {
    const vesk_contact* contact = vesk_agent_find_contact(c.agent(), id);
    return contact ? vesk_contact_get_name(contact) : std::string();
}

fs::perms permsOf(const fs::path& p) {
    return fs::status(p).permissions() & fs::perms::all;
}

} // namespace

TEST(ServiceRestart, ChangesSurviveTheRestartAndThePortIsKept) {
    Service service("");
    {
        Client bob(service, "10002", "222222");
        ASSERT_TRUE(bob.login(Transport::Tls));
        ASSERT_EQ(vesk_agent_change_password(bob.agent(), "newpass"), 0);
        ASSERT_TRUE(bob.pumpUntil(
            [&] { return service.log().find("10002 changed the password") != std::string::npos; }));
    }
    {
        Client alice(service, "10001", "111111");
        ASSERT_TRUE(alice.login(Transport::Tls));
        vesk_agent_roster_set(alice.agent(), "10002@vesk", "Bobby");
        ASSERT_TRUE(alice.pumpUntil([&] { return nameOf(alice, "10002@vesk") == "Bobby"; }));
        // 10002 is offline now: the message waits for him.
        ASSERT_TRUE(alice.pumpUntil(
            [&] { return service.log().find("10002 offline") != std::string::npos; }));
        vesk_agent_contacts_clear_flags(alice.agent());
        vesk_agent_contact_mark(alice.agent(), "10002@vesk");
        vesk_agent_set_chat_mode(alice.agent(), nullptr, 0);
        ASSERT_TRUE(vesk_agent_send_text(alice.agent(), "kept for you"));
        ASSERT_TRUE(alice.pumpUntil(
            [&] { return service.log().find("message 10001 -> 1") != std::string::npos; }));
    }
    const int port = service.port();
    const int udp = service.udpPort();
    service.restart();
    EXPECT_EQ(service.port(), port) << "the port of the last run is taken again";
    EXPECT_EQ(service.udpPort(), udp);
    const fs::path data = service.dataDir();
    EXPECT_TRUE(fs::exists(data / "offline" / "10002.xml"));

    Client oldPassword(service, "10002", "222222");
    EXPECT_FALSE(oldPassword.login(Transport::Tls));
    ASSERT_FALSE(oldPassword.errors.empty());
    EXPECT_EQ(oldPassword.errors.front().first, 401);
    Client bob(service, "10002", "newpass");
    ASSERT_TRUE(bob.login(Transport::Plain)) << service.log();
    ASSERT_TRUE(bob.pumpUntil([&] { return !bob.messages.empty(); }));
    EXPECT_EQ(bob.messages.front().body, "kept for you");
    EXPECT_EQ(bob.messages.front().from, "10001@vesk");

    Client alice(service, "10001", "111111");
    ASSERT_TRUE(alice.login(Transport::Http));
    EXPECT_EQ(nameOf(alice, "10002@vesk"), "Bobby");

    // The folders and files are the owner's alone, and no temporary file is left.
    EXPECT_EQ(permsOf(data), fs::perms::owner_all);
    EXPECT_EQ(permsOf(data / "accounts.json"), fs::perms::owner_read | fs::perms::owner_write);
    for (const char* folder : {"offline", "portraits", "files"})
        EXPECT_EQ(permsOf(data / folder), fs::perms::owner_all) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".json."), std::string::npos) << name;
        EXPECT_EQ(name.find(".xml."), std::string::npos) << name;
    }
    // Delivered, the message is no longer kept.
    ASSERT_TRUE(bob.pumpUntil([&] { return !fs::exists(data / "offline" / "10002.xml"); }));

    // With its port taken by another program, it listens elsewhere.
    service.stop();
    HeldPort other(port);
    ASSERT_TRUE(other.held());
    service.restart();
    EXPECT_NE(service.port(), port);
    Client again(service, "10002", "newpass");
    EXPECT_TRUE(again.login(Transport::Tls));
}

TEST(ServiceRestart, ADeletedPendingBuddyStaysDeleted) {
    Service service("");
    Client alice(service, "10001", "111111");
    ASSERT_TRUE(alice.login(Transport::Tls));
    // 99999 is no account; 10003 is one, offline, so the request waits for him.
    for (const char* id : {"99999@vesk", "10003@vesk"})
        vesk_agent_add_contact(alice.agent(), "同学", id, "", "hello");
    ASSERT_TRUE(
        alice.pumpUntil([&] { return knows(alice, "99999@vesk") && knows(alice, "10003@vesk"); }));
    for (const char* id : {"99999@vesk", "10003@vesk"})
        vesk_agent_subscribe_reply(alice.agent(), id);
    ASSERT_TRUE(alice.pumpUntil(
        [&] { return !knows(alice, "99999@vesk") && !knows(alice, "10003@vesk"); }));

    // The next roster change brings neither back.
    vesk_agent_roster_set(alice.agent(), "10002@vesk", "Bobby");
    ASSERT_TRUE(alice.pumpUntil([&] { return nameOf(alice, "10002@vesk") == "Bobby"; }));
    EXPECT_FALSE(knows(alice, "99999@vesk"));
    EXPECT_FALSE(knows(alice, "10003@vesk"));

    // Nor does a new login, before and after a restart of the service.
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "before a restart");
        if (restart) service.restart();
        Client next(service, "10001", "111111");
        ASSERT_TRUE(next.login(Transport::Tls));
        EXPECT_TRUE(knows(next, "10002@vesk"));
        EXPECT_FALSE(knows(next, "99999@vesk"));
        EXPECT_FALSE(knows(next, "10003@vesk"));
    }

    // 10003 never hears of the withdrawn request, and his answer to it makes
    // nobody a buddy.
    Client carol(service, "10003", "333333");
    ASSERT_TRUE(carol.login(Transport::Tls));
    Client watcher(service, "10001", "111111");
    ASSERT_TRUE(watcher.login(Transport::Tls));
    vesk_agent_send_s10n(carol.agent(), "10001@vesk", 1);
    vesk_agent_roster_set(watcher.agent(), "10002@vesk", "Bob again");
    ASSERT_TRUE(
        pumpAll({&carol, &watcher}, [&] { return nameOf(watcher, "10002@vesk") == "Bob again"; }));
    EXPECT_FALSE(knows(watcher, "10003@vesk"));
    EXPECT_FALSE(knows(carol, "10001@vesk"));
}
