#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/tempdir.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_util.h"

namespace {

// The layout written out by hand: big-endian numbers, strings as a 16-bit
// length and the bytes.
struct Golden {
    std::string bytes;
    Golden& u8(unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        return *this;
    }
    Golden& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Golden& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Golden& str(const std::string& s) {
        u16(static_cast<unsigned>(s.size()));
        bytes += s;
        return *this;
    }
};

vesk_msg* record(uint8_t kind, uint8_t flags, const char* sender, const char* body) {
    auto* m = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
    m->kind = kind;
    m->flags = flags;
    m->sender = vesk_strdup(sender);
    m->body = vesk_strdup(body);
    return m;
}

void add_receivers(vesk_msg* m, std::initializer_list<const char*> names) {
    m->receivers = static_cast<char**>(vesk_port_calloc(sizeof(char*) * names.size()));
    for (const char* n : names)
        m->receivers[m->receiver_count++] = vesk_strdup(n);
}

class InboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vesk_inbox_init(&inbox, nullptr), 0);
        path = (dir / "inbox.dat").string();
    }
    void TearDown() override { vesk_inbox_free(inbox); }

    // Two stored messages around one that is not stored.
    void fill() {
        vesk_msg* a = record(1, VESK_MSG_READ, "100@vesk", "hello");
        a->recv_time = 0x11223344;
        a->sent_time = 0x55667788;
        add_receivers(a, {"a@vesk", "b"});
        a->thread = 9;
        a->gsid = vesk_strdup("g");
        ASSERT_EQ(vesk_inbox_add(inbox, a), 1);

        vesk_msg* zone = record(1, VESK_MSG_OUTSIDE | VESK_MSG_CAST, "9@cast.vesk", "ad");
        ASSERT_EQ(vesk_inbox_add(inbox, zone), 1);

        vesk_msg* voice = record(VESK_MSG_KIND_VOICE, 0, "7@vesk", "");
        voice->length = 350;
        voice->text = vesk_strdup("data/12_3.amr");
        voice->message_id = 3;
        voice->session_id = 12;
        voice->recv_time = 1;
        voice->sent_time = 2;
        ASSERT_EQ(vesk_inbox_add(inbox, voice), 1);
    }

    static std::string golden() {
        Golden g;
        g.u16(0).u16(2).u16(2);
        g.u8(1).u8(4).u16(0).str("").u16(0).u32(0).str("100@vesk").str("hello");
        g.u32(0x11223344).u32(0x55667788).u16(2).u32(0).str("a@vesk").u32(0).str("b");
        g.u8(10).u8(0).u16(350).str("data/12_3.amr").u16(3).u32(12).str("7@vesk").str("");
        g.u32(1).u32(2).u16(0);
        return g.bytes;
    }

    testsupport::TempDir dir;
    std::string path;
    vesk_inbox* inbox = nullptr;
    unsigned char buffer[1024];
};

TEST_F(InboxTest, SavedFileEqualsTheHandBuiltLayout) {
    fill();
    ASSERT_EQ(vesk_inbox_save(inbox, buffer, sizeof buffer, path.c_str()), 0);
    EXPECT_EQ(testsupport::TempDir::read(path), golden());
    EXPECT_EQ(inbox->count, 2);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A buffer smaller than one entry writes the same bytes in pieces.
    std::string other = (dir / "small.dat").string();
    ASSERT_EQ(vesk_inbox_save(inbox, buffer, 8, other.c_str()), 0);
    EXPECT_EQ(testsupport::TempDir::read(other), golden());
}

TEST_F(InboxTest, GoldenFileLoadsBackToTheSameRecords) {
    dir.write("inbox.dat", golden());
    inbox->word_b = 0;
    ASSERT_EQ(vesk_inbox_load(inbox, buffer, sizeof buffer, path.c_str()), 0);
    EXPECT_EQ(inbox->word_a, 0);
    EXPECT_EQ(inbox->word_b, 2);
    ASSERT_EQ(vesk_inbox_count(inbox, VESK_INBOX_MESSAGES), 2);

    const vesk_msg* a = vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, 0);
    EXPECT_EQ(a->kind, 1);
    EXPECT_EQ(a->flags, VESK_MSG_READ);
    EXPECT_EQ(a->text, nullptr);
    EXPECT_STREQ(vesk_msg_get_text(a), "");
    EXPECT_STREQ(vesk_msg_get_sender(a), "100@vesk");
    EXPECT_STREQ(vesk_msg_get_body(a), "hello");
    EXPECT_EQ(a->recv_time, 0x11223344u);
    EXPECT_EQ(a->sent_time, 0x55667788u);
    ASSERT_EQ(a->receiver_count, 2);
    EXPECT_STREQ(vesk_msg_receiver(a, 0), "a@vesk");
    EXPECT_STREQ(vesk_msg_receiver(a, 1), "b");
    EXPECT_EQ(a->thread, 0);
    EXPECT_EQ(a->form, nullptr);
    EXPECT_EQ(a->style, nullptr);
    EXPECT_EQ(a->gsid, nullptr);

    const vesk_msg* v = vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, 1);
    EXPECT_EQ(v->kind, VESK_MSG_KIND_VOICE);
    EXPECT_EQ(v->length, 350);
    EXPECT_STREQ(vesk_msg_get_text(v), "data/12_3.amr");
    EXPECT_EQ(v->message_id, 3u);
    EXPECT_EQ(v->session_id, 12u);
    EXPECT_STREQ(vesk_msg_get_body(v), ""); // empty body stays a text
    EXPECT_EQ(v->receiver_count, 0);
    EXPECT_EQ(v->receivers, nullptr);

    // Saving what was loaded gives the same file.
    std::string again = (dir / "again.dat").string();
    ASSERT_EQ(vesk_inbox_save(inbox, buffer, sizeof buffer, again.c_str()), 0);
    EXPECT_EQ(testsupport::TempDir::read(again), golden());
}

TEST_F(InboxTest, CutOffFileLoadsTheCompleteEntriesOnly) {
    const std::string full = golden();
    const size_t first_entry_end = 6 + 1 + 1 + 2 + 2 + 2 + 4 + 10 + 7 + 4 + 4 + 2 + 4 + 8 + 4 + 3;
    struct {
        size_t cut;
        int entries;
    } cases[] = {{0, 0},
                 {3, 0},
                 {6, 0},
                 {20, 0},
                 {first_entry_end - 1, 0},
                 {first_entry_end, 1},
                 {first_entry_end + 10, 1},
                 {full.size() - 1, 1},
                 {full.size(), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        dir.write("inbox.dat", full.substr(0, c.cut));
        ASSERT_EQ(vesk_inbox_load(inbox, buffer, sizeof buffer, path.c_str()), 0);
        EXPECT_EQ(vesk_inbox_count(inbox, VESK_INBOX_MESSAGES), c.entries);
    }
    std::filesystem::remove(path);
    EXPECT_EQ(vesk_inbox_load(inbox, buffer, sizeof buffer, path.c_str()), 0);
    EXPECT_EQ(vesk_inbox_count(inbox, VESK_INBOX_MESSAGES), 0);
}

TEST_F(InboxTest, ASnapshotWrittenLaterIsTheSavedFile) {
    fill();
    char* data = nullptr;
    int length = 0;
    ASSERT_EQ(vesk_inbox_encode(inbox, buffer, 8, &data, &length), 0);
    // What changes after the snapshot is not in it.
    ASSERT_EQ(vesk_inbox_add(inbox, record(1, 0, "5@vesk", "later")), 1);
    ASSERT_EQ(vesk_inbox_write_file(path.c_str(), data, length), 0);
    vesk_port_free(data);
    EXPECT_EQ(testsupport::TempDir::read(path), golden());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A write that cannot make its temporary file keeps the old one.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_EQ(vesk_inbox_write_file(path.c_str(), "new", 3), -1);
    EXPECT_EQ(testsupport::TempDir::read(path), golden());
}

TEST_F(InboxTest, TheMessagesListKnowsItsRecordsAsTheyComeAndGo) {
    fill();
    vesk_msg* first = vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, 0);
    vesk_msg* last = vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, 2);
    vesk_msg* room = record(1, VESK_MSG_ROOM, "r@vesk", "room");
    ASSERT_EQ(vesk_inbox_add(inbox, room), 1);
    EXPECT_TRUE(vesk_inbox_holds(inbox, first));
    EXPECT_TRUE(vesk_inbox_holds(inbox, last));
    EXPECT_FALSE(vesk_inbox_holds(inbox, room)); // the room list is another
    EXPECT_EQ(vesk_inbox_find(inbox, VESK_INBOX_MESSAGES, last), 2);
    ASSERT_EQ(vesk_inbox_save(inbox, buffer, sizeof buffer, path.c_str()), 0);
    ASSERT_EQ(vesk_inbox_delete(inbox, VESK_INBOX_MESSAGES, 0), 3);
    EXPECT_FALSE(vesk_inbox_holds(inbox, first));
    EXPECT_EQ(vesk_inbox_find(inbox, VESK_INBOX_MESSAGES, first), -1);
    EXPECT_EQ(vesk_inbox_find(inbox, VESK_INBOX_MESSAGES, last), 1);
    // Loading replaces every record: the file's are held, none of the old.
    ASSERT_EQ(vesk_inbox_load(inbox, buffer, sizeof buffer, path.c_str()), 0);
    ASSERT_EQ(vesk_inbox_count(inbox, VESK_INBOX_MESSAGES), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(vesk_inbox_holds(inbox, vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, i)));
    vesk_msg* loaded = vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, 1);
    vesk_inbox_clear(inbox, VESK_INBOX_MESSAGES);
    EXPECT_FALSE(vesk_inbox_holds(inbox, loaded));
    EXPECT_FALSE(vesk_inbox_holds(inbox, nullptr));
}

TEST_F(InboxTest, AnIdFindsItsOwnRecordOnlyEvenWhenTheAddressIsReused) {
    vesk_msg* first = record(1, 0, "100@vesk", "first");
    ASSERT_EQ(vesk_inbox_add(inbox, first), 1);
    const uint64_t firstId = vesk_msg_get_id(first);
    ASSERT_NE(firstId, 0u);
    EXPECT_EQ(vesk_inbox_by_id(inbox, firstId), first);
    ASSERT_EQ(vesk_inbox_delete(inbox, VESK_INBOX_MESSAGES, 0), 1);
    EXPECT_EQ(vesk_inbox_by_id(inbox, firstId), nullptr);
    // Records of the same size until the allocator hands the old address out
    // again: the id stays the old record's, never the new one's.
    std::vector<vesk_msg*> made;
    for (int i = 0; i < 64; ++i) {
        vesk_msg* next = vesk_msg_new();
        ASSERT_NE(next, nullptr);
        ASSERT_NE(vesk_msg_get_id(next), firstId);
        ASSERT_EQ(vesk_inbox_add(inbox, next), 1);
        EXPECT_EQ(vesk_inbox_by_id(inbox, vesk_msg_get_id(next)), next);
        made.push_back(next);
    }
    EXPECT_EQ(vesk_inbox_by_id(inbox, firstId), nullptr);
    EXPECT_EQ(vesk_inbox_by_id(inbox, 0), nullptr);
    // A record made without an id, or made before the last one filed, gets a
    // newer id when filed; every record is still found by its id.
    auto* plain = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
    vesk_msg* early = vesk_msg_new();
    vesk_msg* later = vesk_msg_new();
    ASSERT_EQ(vesk_inbox_add(inbox, later), 1);
    const uint64_t earlyId = vesk_msg_get_id(early);
    for (vesk_msg* m : {plain, early}) {
        ASSERT_EQ(vesk_inbox_add(inbox, m), 1);
        EXPECT_GT(vesk_msg_get_id(m), vesk_msg_get_id(later));
    }
    EXPECT_EQ(vesk_inbox_by_id(inbox, earlyId), nullptr);
    made.insert(made.end(), {later, plain, early});
    for (vesk_msg* m : made)
        EXPECT_EQ(vesk_inbox_by_id(inbox, vesk_msg_get_id(m)), m);
}

TEST_F(InboxTest, FailedSaveKeepsTheOldFile) {
    dir.write("inbox.dat", "old");
    // The temporary file cannot be made where a folder of its name lies.
    std::filesystem::create_directory(path + ".tmp");
    fill();
    EXPECT_EQ(vesk_inbox_save(inbox, buffer, sizeof buffer, path.c_str()), -1);
    EXPECT_EQ(testsupport::TempDir::read(path), "old");
    EXPECT_EQ(vesk_inbox_save(inbox, buffer, sizeof buffer, (dir / "no/such/inbox.dat").c_str()),
              -1);
}

TEST_F(InboxTest, LongStringsAreCutToTheirLengthField) {
    vesk_msg* m = record(1, 0, "1@vesk", std::string(70000, 'x').c_str());
    ASSERT_EQ(vesk_inbox_add(inbox, m), 1);
    ASSERT_EQ(vesk_inbox_save(inbox, buffer, sizeof buffer, path.c_str()), 0);
    ASSERT_EQ(vesk_inbox_load(inbox, buffer, sizeof buffer, path.c_str()), 0);
    ASSERT_EQ(vesk_inbox_count(inbox, VESK_INBOX_MESSAGES), 1);
    EXPECT_EQ(strlen(vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, 0)->body), 65535u);
}

TEST_F(InboxTest, FilingPutsRecordsInTheirLists) {
    vesk_inbox_set_own(inbox, std::string(100, 'o').c_str());
    EXPECT_EQ(strlen(inbox->own), 63u);
    vesk_inbox_set_own(inbox, "me@vesk");
    vesk_msg* own = record(1, VESK_MSG_OWN | VESK_MSG_READ, nullptr, "x");
    vesk_msg* room = record(1, VESK_MSG_ROOM, "nick", "x");
    vesk_msg* cluster = record(1, VESK_MSG_CLUSTER | VESK_MSG_ROOM, "1@cluster.vesk", "x");
    EXPECT_EQ(vesk_inbox_add(inbox, own), 1);
    EXPECT_EQ(vesk_inbox_add(inbox, room), 1);
    EXPECT_EQ(vesk_inbox_add(inbox, cluster), 0);
    EXPECT_STREQ(own->sender, "me@vesk");
    EXPECT_EQ(vesk_inbox_count(inbox, VESK_INBOX_MESSAGES), 1);
    EXPECT_EQ(vesk_inbox_count(inbox, VESK_INBOX_ROOMS), 1);
    EXPECT_EQ(vesk_inbox_find(inbox, VESK_INBOX_ROOMS, room), 0);
    EXPECT_EQ(vesk_inbox_find(inbox, VESK_INBOX_MESSAGES, room), -1);
    EXPECT_EQ(vesk_inbox_get(inbox, 2, 0), nullptr);
    vesk_msg_destroy(cluster);
    vesk_inbox_clear(inbox, VESK_INBOX_ROOMS);
    EXPECT_EQ(vesk_inbox_count(inbox, VESK_INBOX_ROOMS), 0);
}

// Runs the body inside the temporary folder, where "data/" is relative to.
class InboxFilesTest : public InboxTest {
  protected:
    void SetUp() override {
        InboxTest::SetUp();
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        std::filesystem::current_path(old);
        InboxTest::TearDown();
    }
    std::filesystem::path old;
};

TEST_F(InboxFilesTest, DeleteRemovesOnlyFilesInsideData) {
    dir.write("data/v.amr", "a");
    dir.write("data/keep", "k");
    dir.write("outside", "o");
    const char* texts[] = {"data/v.amr", "data/../outside", "data/sub/../keep", "outside"};
    for (const char* t : texts) {
        vesk_msg* m = record(10, 0, "1@vesk", "");
        m->text = vesk_strdup(t);
        vesk_inbox_add(inbox, m);
    }
    EXPECT_EQ(vesk_inbox_delete(inbox, VESK_INBOX_MESSAGES, 5), -1);
    for (int before = 4; before > 0; --before)
        EXPECT_EQ(vesk_inbox_delete(inbox, 0, 0), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "data/v.amr"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/keep"));
    EXPECT_TRUE(std::filesystem::exists(dir / "outside"));
    EXPECT_EQ(vesk_inbox_delete(inbox, 0, 0), -1);
}

} // namespace
