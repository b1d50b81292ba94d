#include "vesksrc/vesk_audio_cache.h"
#include "vesksrc/vesk_msg.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An AMR frame of the given type: first byte, then its payload.
Bytes amr_frame(int type, uint8_t fill) {
    static const int sizes[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
    Bytes f(1 + sizes[type], fill);
    f[0] = static_cast<uint8_t>(type << 3 | 0x04);
    return f;
}

struct AudioCache : ::testing::Test {
    vesk_audio_cache* cache = nullptr;
    vesk_msg owner = {};
    void SetUp() override {
        ASSERT_EQ(0, vesk_audio_cache_init(&cache));
        owner.kind = VESK_MSG_KIND_VOICE;
        owner.session_id = 77;
        owner.message_id = 5;
        vesk_audio_cache_open(cache, &owner);
    }
    void TearDown() override { vesk_audio_cache_free(cache); }
    int store(const Bytes& b, int i) {
        return vesk_audio_cache_store(cache, b.data(), static_cast<int>(b.size()), i);
    }
};

// Runs a test body inside a fresh folder with a "data/" below it.
struct InDataFolder {
    testsupport::TempDir dir;
    std::filesystem::path old = std::filesystem::current_path();
    InDataFolder() {
        std::filesystem::create_directory(dir / "data");
        std::filesystem::current_path(dir.path());
    }
    ~InDataFolder() { std::filesystem::current_path(old); }
};

TEST_F(AudioCache, StoringAFrameCountsItsDuration) {
    Bytes mr475 = amr_frame(0, 0x11);
    ASSERT_EQ(13u, mr475.size());
    EXPECT_EQ(3, store(mr475, 3));
    const vesk_audio_slot* s = vesk_audio_cache_slot(cache, 3);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(2, s->duration);
    EXPECT_EQ(13, s->length);
    EXPECT_EQ(0, memcmp(mr475.data(), s->data, 13));
    EXPECT_EQ(2, owner.length);
    EXPECT_EQ(3u, cache->highest);
    EXPECT_EQ(nullptr, vesk_audio_cache_slot(cache, 2));
}

TEST_F(AudioCache, RefusesBadSlotsTakenSlotsAndAFullArea) {
    Bytes f = amr_frame(0, 1);
    struct Case {
        int slot;
        int n;
    };
    const Case refused[] = {{512, 13}, {600, 13}, {0, 13}, {-1, 13}, {4, 0}, {4, -3}};
    for (const Case& c : refused)
        EXPECT_EQ(0, vesk_audio_cache_store(cache, f.data(), c.n, c.slot)) << c.slot << " " << c.n;
    EXPECT_EQ(511, store(f, 511));
    EXPECT_EQ(0, store(f, 511));
    EXPECT_EQ(0u, static_cast<uint32_t>(cache->slots[0].length));

    Bytes big(60000, 0x7C); // type 15 frames: no payload
    EXPECT_EQ(1, store(big, 1));
    Bytes rest(VESK_AUDIO_DATA - 60000 - 13 + 1, 0x7C);
    EXPECT_EQ(0, store(rest, 2)); // one byte too many
    rest.pop_back();
    EXPECT_EQ(2, store(rest, 2)); // exactly fills the area
    EXPECT_EQ(0, store(f, 3));
}

TEST_F(AudioCache, CountingStopsAtTenFramesAndAtTheEndOfThePiece) {
    Bytes twelve;
    for (int i = 0; i < 12; ++i) {
        Bytes f = amr_frame(i % 9, 0);
        twelve.insert(twelve.end(), f.begin(), f.end());
    }
    EXPECT_EQ(20, vesk_audio_count_amr(nullptr, twelve.data(), static_cast<int>(twelve.size())));
    // A frame cut short by the end of the piece is counted, nothing behind it read.
    Bytes cut = amr_frame(7, 0);
    cut.resize(4);
    EXPECT_EQ(2, vesk_audio_count_amr(nullptr, cut.data(), static_cast<int>(cut.size())));
    // QCELP rate bytes 0..4 carry 0, 3, 7, 16, 34 bytes; others none.
    Bytes q = {4};
    q.resize(35, 0);
    q.push_back(2);
    q.resize(q.size() + 7, 0);
    q.push_back(9);
    EXPECT_EQ(6, vesk_audio_count_qcelp(nullptr, q.data(), static_cast<int>(q.size())));
}

TEST_F(AudioCache, ReceivedFrameFiveBackMissingIsAskedFor) {
    Bytes f = amr_frame(0, 0);
    for (int i = 1; i <= 9; ++i) {
        if (i == 5) continue;
        EXPECT_EQ(0, vesk_audio_cache_store_received(cache, f.data(), 13, i)) << i;
    }
    EXPECT_EQ(5, vesk_audio_cache_store_received(cache, f.data(), 13, 10));
    EXPECT_EQ(0, vesk_audio_cache_store_received(cache, f.data(), 13, 11));
    EXPECT_EQ(5, vesk_audio_cache_is_missing(cache, 5));
    EXPECT_EQ(0, vesk_audio_cache_is_missing(cache, 4));
    EXPECT_EQ(VESK_SLOT_RECEIVED, cache->slots[4].state);
    EXPECT_EQ(0, vesk_audio_cache_store_received(cache, f.data(), 13, 512));
}

TEST_F(AudioCache, AcknowledgementsAndSentStates) {
    Bytes f = amr_frame(0, 0);
    for (int i = 1; i <= 7; ++i)
        ASSERT_EQ(i, vesk_audio_cache_store_sent(cache, f.data(), 13, i));
    EXPECT_EQ(VESK_SLOT_SENT, cache->slots[1].state);
    EXPECT_EQ(1, vesk_audio_cache_is_missing(cache, 1)); // sent is not yet acknowledged
    EXPECT_EQ(0, vesk_audio_cache_mark_acked(cache, 1));
    EXPECT_EQ(0, vesk_audio_cache_is_missing(cache, 1));
    EXPECT_EQ(0, vesk_audio_cache_mark_acked(cache, 6));
    EXPECT_EQ(2, vesk_audio_cache_mark_acked(cache, 7));
    EXPECT_EQ(0, vesk_audio_cache_mark_acked(cache, 512));
}

TEST_F(AudioCache, CompletenessNeedsTheTotalAndNoGapBeforeTheLastTwo) {
    Bytes f = amr_frame(0, 0);
    EXPECT_EQ(0, vesk_audio_cache_is_complete(cache));
    vesk_audio_cache_set_total(cache, 2);
    EXPECT_EQ(1, vesk_audio_cache_is_complete(cache));
    EXPECT_EQ(2u, cache->highest);

    vesk_audio_cache_set_total(cache, 6);
    for (int i : {1, 2, 3})
        vesk_audio_cache_store_received(cache, f.data(), 13, i);
    EXPECT_EQ(0, vesk_audio_cache_is_complete(cache));
    vesk_audio_cache_store_received(cache, f.data(), 13, 4);
    EXPECT_EQ(1, vesk_audio_cache_is_complete(cache)); // 5 need not be here

    // An announced total beyond the cache is clamped to its last slot.
    vesk_audio_cache_set_total(cache, 100000);
    EXPECT_EQ(static_cast<uint32_t>(VESK_AUDIO_SLOTS - 1), cache->highest);
    EXPECT_EQ(0, vesk_audio_cache_is_complete(cache));
}

TEST_F(AudioCache, OpenStateAndOwnerMatch) {
    EXPECT_EQ(1, vesk_audio_cache_is_open_for(cache, 77, 5));
    EXPECT_EQ(0, vesk_audio_cache_is_for(cache, 77, 6));
    EXPECT_EQ(0, vesk_audio_cache_is_for(cache, 78, 5));
    vesk_audio_cache_reset(cache);
    EXPECT_EQ(0, vesk_audio_cache_is_for(cache, 77, 5));
    EXPECT_EQ(VESK_AUDIO_NEVER_OPENED, static_cast<int>(cache->open_state));
}

struct Done {
    static int calls;
    static vesk_msg* got;
    static void cb(vesk_msg* m, vesk_userdata) {
        ++calls;
        got = m;
    }
};
int Done::calls = 0;
vesk_msg* Done::got = nullptr;

TEST_F(AudioCache, CloseWritesTheAmrFileThatParsesBackIntoWholeFrames) {
    InDataFolder folder;
    // Frames stored out of order, so the data area does not follow slot order.
    std::vector<Bytes> frames = {amr_frame(0, 0xA1), amr_frame(7, 0xA2), amr_frame(8, 0xA3),
                                 amr_frame(3, 0xA4)};
    Bytes piece2 = frames[1];
    piece2.insert(piece2.end(), frames[2].begin(), frames[2].end());
    ASSERT_EQ(2, store(piece2, 2));
    ASSERT_EQ(1, store(frames[0], 1));
    ASSERT_EQ(4, store(frames[3], 4)); // slot 3 left empty
    Done::calls = 0;
    vesk_audio_cache_set_cb(cache, Done::cb, 42);
    vesk_audio_cache_close(cache);

    EXPECT_EQ(VESK_MSG_KIND_VOICE_COMPLETE, owner.kind);
    EXPECT_EQ(1, Done::calls);
    EXPECT_EQ(&owner, Done::got);
    EXPECT_EQ(VESK_AUDIO_COMPLETE, static_cast<int>(cache->open_state));

    std::string file = testsupport::TempDir::read(folder.dir / "data/77_5.amr");
    ASSERT_EQ("#!AMR\n", file.substr(0, 6));
    std::vector<Bytes> parsed;
    size_t pos = 6;
    while (pos < file.size()) {
        uint8_t first = static_cast<uint8_t>(file[pos]);
        int size = vesk_amr_payload_size(first);
        ASSERT_GE(size, 0);
        ASSERT_LE(pos + 1 + size, file.size()) << "frame cut at " << pos;
        parsed.emplace_back(file.begin() + static_cast<long>(pos),
                            file.begin() + static_cast<long>(pos + 1 + size));
        pos += 1 + static_cast<size_t>(size);
    }
    EXPECT_EQ(frames, parsed);

    // A completed cache is not written or reported twice.
    std::filesystem::remove(folder.dir / "data/77_5.amr");
    vesk_audio_cache_close(cache);
    EXPECT_EQ(1, Done::calls);
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "data/77_5.amr"));
}

TEST_F(AudioCache, CachedFilesAreTheUsersOnlyAndFollowNoLink) {
    InDataFolder folder;
    store(amr_frame(0, 1), 1);
    // An older file of the same name, readable by all, and a link at the QCP name.
    folder.dir.write("data/77_5.amr", "old");
    std::filesystem::permissions(folder.dir / "data/77_5.amr", std::filesystem::perms(0644));
    folder.dir.write("elsewhere.qcp", "keep");
    std::filesystem::create_symlink(folder.dir / "elsewhere.qcp", folder.dir / "data/77_5.qcp");
    ASSERT_EQ(0, vesk_audio_cache_write_amr(cache, "data/77_5.amr"));
    EXPECT_EQ(std::filesystem::status(folder.dir / "data/77_5.amr").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(testsupport::TempDir::read(folder.dir / "data/77_5.amr").substr(0, 6), "#!AMR\n");
    EXPECT_NE(0, vesk_audio_cache_write_qcp(cache, "data/77_5.qcp"));
    EXPECT_EQ(testsupport::TempDir::read(folder.dir / "elsewhere.qcp"), "keep");
    ASSERT_EQ(0, vesk_audio_cache_write_qcp(cache, "data/fresh.qcp"));
    EXPECT_EQ(std::filesystem::status(folder.dir / "data/fresh.qcp").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AudioCache, CloseWithoutFramesOrFolderStillCompletes) {
    testsupport::TempDir dir; // no data/ folder: the file cannot be made
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    store(amr_frame(0, 0), 1);
    Done::calls = 0;
    vesk_audio_cache_set_cb(cache, Done::cb, 0); // no user data: no call
    vesk_audio_cache_close(cache);
    std::filesystem::current_path(old);
    EXPECT_EQ(VESK_MSG_KIND_VOICE_COMPLETE, owner.kind);
    EXPECT_EQ(0, Done::calls);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(k)]);
    return v;
}
uint16_t le16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1])
                                                                   << 8);
}

TEST_F(AudioCache, QcpFileLayout) {
    InDataFolder folder;
    vesk_audio_cache_set_codec(cache, VESK_AUDIO_QCELP);
    // Twelve one-byte packets (rate 0) and one of five bytes: 17 data bytes.
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(i, store(Bytes{0}, i));
    ASSERT_EQ(13, store(Bytes{1, 0xB1, 0xB2, 0xB3, 0}, 13));
    EXPECT_EQ(28, owner.length);
    owner.length = 250; // N = 2 entries
    vesk_audio_cache_close(cache);

    std::string f = testsupport::TempDir::read(folder.dir / "data/77_5.qcp");
    const uint32_t d = 17, pad = 1, n = 2;
    ASSERT_EQ(194 + d + pad + 16 + 4 * n, f.size());
    EXPECT_EQ("RIFF", f.substr(0, 4));
    EXPECT_EQ(f.size() - 8, le32(f, 4));
    EXPECT_EQ(d + pad + 4 * n + 202, le32(f, 4));
    EXPECT_EQ("QLCMfmt ", f.substr(8, 8));
    EXPECT_EQ(150u, le32(f, 16));
    EXPECT_EQ(1, f[20]);
    EXPECT_EQ(0, f[21]);
    const char id[] = "\x41\x6D\x7F\x5E\x15\xB1\xD0\x11\xBA\x91\x00\x80\x5F\xB4\xB9\x7E";
    EXPECT_EQ(std::string(id, 16), f.substr(22, 16));
    EXPECT_EQ(2, le16(f, 38));
    EXPECT_EQ(std::string("Qcelp 13K") + std::string(71, '\0'), f.substr(40, 80));
    EXPECT_EQ(13000, le16(f, 120));
    EXPECT_EQ(35, le16(f, 122));
    EXPECT_EQ(160, le16(f, 124));
    EXPECT_EQ(8000, le16(f, 126));
    EXPECT_EQ(16, le16(f, 128));
    EXPECT_EQ(5u, le32(f, 130));
    EXPECT_EQ(std::string("\x22\x04\x10\x03\x07\x02\x03\x01", 8) + std::string(8, '\0'),
              f.substr(134, 16));
    EXPECT_EQ(std::string(20, '\0'), f.substr(150, 20));
    EXPECT_EQ("vrat", f.substr(170, 4));
    EXPECT_EQ(8u, le32(f, 174));
    EXPECT_EQ(1u, le32(f, 178));
    EXPECT_EQ(125u, le32(f, 182));
    EXPECT_EQ("data", f.substr(186, 4));
    EXPECT_EQ(d, le32(f, 190));
    EXPECT_EQ(std::string(12, '\0') + "\x01\xB1\xB2\xB3" + std::string(1, '\0'), f.substr(194, d));
    EXPECT_EQ(std::string(1, '\0'), f.substr(194 + d, 1));
    size_t offs = 194 + d + pad;
    EXPECT_EQ("offs", f.substr(offs, 4));
    EXPECT_EQ(4 * n + 8, le32(f, offs + 4));
    EXPECT_EQ(10u, le32(f, offs + 8));
    EXPECT_EQ(n, le32(f, offs + 12));
    EXPECT_EQ(5u, le32(f, offs + 16));  // packet 6 starts behind five one-byte packets
    EXPECT_EQ(10u, le32(f, offs + 20)); // packet 11
}

TEST_F(AudioCache, QcpOffsetsStayWithinTheAnnouncedCount) {
    InDataFolder folder;
    vesk_audio_cache_set_codec(cache, VESK_AUDIO_QCELP);
    for (int i = 1; i <= 3; ++i)
        store(Bytes{0, 0}, i);
    owner.length = 300; // announces 3 entries but only 3 packets exist
    vesk_audio_cache_close(cache);
    std::string f = testsupport::TempDir::read(folder.dir / "data/77_5.qcp");
    ASSERT_EQ(194u + 6 + 16 + 12, f.size());
    EXPECT_EQ(f.size() - 8, le32(f, 4));
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(6u, le32(f, 194 + 6 + 16 + 4 * k));
}

} // namespace
