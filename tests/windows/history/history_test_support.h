#pragma once
// The history tests' inbox: a stored inbox.dat built byte by byte (as the
// library's file format has it) and loaded into the chat tests' agent, the UI
// roster with Bob and Carol, and the program folder as the working folder, so
// the library's "data/" paths are the test's.

#include "chat_test_support.h"
#include "test_buddy.h"

#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace history_test {

// One inbox.dat entry.
struct Entry {
    uint8_t kind = 1;
    uint8_t flags = 0;
    uint16_t length = 0;
    std::string text;
    std::string sender;
    std::string body;
    uint32_t time = 0;
    std::vector<std::string> receivers;
};

// Big-endian numbers, strings as a 16-bit length and the bytes.
struct Bytes {
    std::string out;
    Bytes& u8(unsigned v) {
        out += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Bytes& str(const std::string& s) {
        u16(static_cast<unsigned>(s.size()));
        out += s;
        return *this;
    }
};

inline std::string EntryBytes(const Entry& e) {
    Bytes b;
    b.u8(e.kind).u8(e.flags).u16(e.length).str(e.text).u16(0).u32(0).str(e.sender).str(e.body);
    b.u32(e.time).u32(e.time).u16(static_cast<unsigned>(e.receivers.size()));
    for (const std::string& r : e.receivers)
        b.u32(0).str(r);
    return b.out;
}

inline std::string InboxBytes(const std::vector<Entry>& entries) {
    Bytes b;
    b.u16(0).u16(2).u16(static_cast<unsigned>(entries.size()));
    for (const Entry& e : entries)
        b.out += EntryBytes(e);
    return b.out;
}

inline uint32_t LocalSeconds(int month, int day, int hour, int minute) {
    return static_cast<uint32_t>(
        QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch());
}

using windows_test::Buddy;

// The stored history: Bob's text, an own reply, his voice message and
// picture, Carol's text and voice message, and her message to Bob and us.
inline std::vector<Entry> StoredHistory() {
    return {
        {1, 4, 0, "", "10002@vesk", "你好 :)\r\n再见", LocalSeconds(3, 3, 9, 5), {"10001@vesk"}},
        {1, 5, 0, "", "10001@vesk", "hi bob", LocalSeconds(3, 3, 9, 6), {"10002@vesk"}},
        {11, 4, 350, "data/bob.amr", "10002@vesk", "", LocalSeconds(3, 3, 10, 0), {"10001@vesk"}},
        {9,
         4,
         0,
         "http://127.0.0.1:9/f/a.jpg",
         "10002@vesk",
         "",
         LocalSeconds(3, 4, 11, 30),
         {"10001@vesk"}},
        {1, 4, 0, "", "10003@vesk", "carol here", LocalSeconds(3, 5, 8, 0), {"10001@vesk"}},
        {11, 4, 120, "data/carol.amr", "10003@vesk", "", LocalSeconds(3, 5, 8, 1), {"10001@vesk"}},
        {1,
         4,
         0,
         "",
         "10003@vesk",
         "to you both",
         LocalSeconds(3, 6, 12, 0),
         {"10002@vesk", "10001@vesk"}},
    };
}

// A voice file of the storage format: the header and 13-byte frames.
inline std::string VoiceFile(int frames) {
    std::string bytes = "#!AMR\n";
    for (int i = 0; i < frames; ++i)
        bytes += std::string("\x04") + std::string(12, '\x11');
    return bytes;
}

class HistoryAgent : public chat_test::ChatAgent {
  protected:
    void SetUp() override {
        chat_test::ChatAgent::SetUp();
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        vesk_agent_set_config(agent, 0, "10001");
        CRosterModel& roster = theApp().m_roster;
        roster.ClearRoster();
        roster.AddGroup(kGroupMyBuddies, 1);
        roster.AddGroup(kGroupBlacklist, 1);
        roster.AddBuddyToGroup(Buddy("10002", "Bob", 1));
        roster.AddBuddyToGroup(Buddy("10003", "Carol", 5));
        roster.AddBuddyToGroup(Buddy("10009", "Mallory", 2, kGroupBlacklist));
        dir.write("data/bob.amr", VoiceFile(50));
        dir.write("data/carol.amr", VoiceFile(50));
        LoadInbox(StoredHistory());
    }
    void TearDown() override {
        theApp().m_roster.ClearRoster();
        std::filesystem::current_path(m_oldCwd);
        chat_test::ChatAgent::TearDown();
    }
    void LoadInbox(const std::vector<Entry>& entries) {
        const std::string path = dir.write("ptt/10001/inbox.dat", InboxBytes(entries)).string();
        const auto [loaded, count] = theApp().Session().Call([&](vesk_agent*) {
            const int rc = vesk_agent_inbox_load(agent, path.c_str());
            return std::pair(rc, vesk_agent_inbox_count(agent));
        });
        ASSERT_EQ(loaded, 0);
        ASSERT_EQ(count, int(entries.size()));
    }
    vesk_msg* Message(int index) {
        return theApp().Session().Call(
            [&](vesk_agent*) { return vesk_agent_inbox_get(agent, index); });
    }
    std::string InboxFile() const {
        return testsupport::TempDir::read(dir / "ptt/10001/inbox.dat");
    }

  private:
    std::filesystem::path m_oldCwd;
};

} // namespace history_test
