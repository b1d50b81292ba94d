/*
 * Drives an agent's voice path without a network: datagrams go straight into vesk_agent_parsez,
 * and what the agent sends, plays or reports comes back through callbacks that store it in static
 * lists. The fixture gives each test a zeroed agent with real caches and session list, a fake
 * clock and a temporary working directory. Sending tests open the send cache and set the sequence
 * to 1 first, since feeding sends nothing before that; receiving tests queue a message first,
 * which ties it to a relay address. Expected packets are put together by byte helpers here, not by
 * the agent's own builder, so the two check each other.
 */
#include "vesksrc/vesk_voice.h"

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_audio_cache.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_sesslist.h"

#include "testsupport/tempdir.h"
#include "voice/vesk_voice_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One datagram as the agent handed it to the send callback. The bytes are a copy, so tests can
// compare them after the agent has reused or released its buffer.
struct Sent {
    std::string host;
    int port;
    vesk_socket sock;
    Bytes bytes;
};

// The agent takes plain function pointers, so the callbacks are static and their lists are shared
// by the whole process. SetUp clears them; without that a test would count the traffic of the one
// before it.
struct Recorder {
    static std::vector<Sent> sent;
    static std::vector<std::pair<unsigned, Bytes>> frames;
    // The kind is stored next to the pointer because the agent changes it in place: the same
    // message is reported first as VOICE and later as VOICE_COMPLETE, and the pointer alone would
    // show just the latest value.
    static std::vector<std::pair<vesk_msg*, int>> messages; // message and its kind then
    static int send(const char* host, int port, vesk_socket sock, const void* data, int len,
                    vesk_userdata) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // A null host becomes an empty text, since a std::string must not be built from a null
        // pointer.
        sent.push_back({host ? host : "", port, sock, Bytes(p, p + len)});
        return len;
    }
    static void voice(void*, const void* frame, int len, unsigned seq, vesk_userdata) {
        const uint8_t* p = static_cast<const uint8_t*>(frame);
        frames.emplace_back(seq, Bytes(p, p + len));
    }
    static void message(vesk_msg* m, vesk_userdata) { messages.emplace_back(m, m->kind); }
};
std::vector<Sent> Recorder::sent;
std::vector<std::pair<unsigned, Bytes>> Recorder::frames;
std::vector<std::pair<vesk_msg*, int>> Recorder::messages;

// Time moves only when a test assigns this value, so timeouts are checked to the second without
// waiting. SetUp puts it back to 1000.
time_t g_now = 1000;
time_t fake_clock() {
    return g_now;
}

// The 12 bytes that start every packet: session (4), sequence (4), type (1), message (2), mode
// (1), high byte first. The casts keep the low byte of each shift, so session 0x01020304 becomes
// 1, 2, 3, 4. In these tests type 1 is sent voice, 2 a resend request, 3 an acknowledgement or gap
// request to the relay, and 4 relayed voice.
Bytes prefix(uint32_t session, uint32_t seq, uint8_t type, uint16_t message, uint8_t mode) {
    return {uint8_t(session >> 24), uint8_t(session >> 16), uint8_t(session >> 8),
            uint8_t(session),       uint8_t(seq >> 24),     uint8_t(seq >> 16),
            uint8_t(seq >> 8),      uint8_t(seq),           type,
            uint8_t(message >> 8),  uint8_t(message),       mode};
}

// Adds a two-byte length, high byte first, and then the data: 130 bytes give 0x00 0x82. Empty data
// still adds the two zero bytes, and that 14-byte form is the end packet.
Bytes with_data(Bytes p, const Bytes& data) {
    p.push_back(uint8_t(data.size() >> 8));
    p.push_back(uint8_t(data.size()));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// A 13-byte AMR frame of type 0: one header byte and 12 bytes of speech. The type sits in bits 3
// to 6 of the header, so 0x04 reads as type 0. The fill tells frames apart when batches are
// compared.
Bytes mr475(uint8_t fill) {
    Bytes f(13, fill);
    f[0] = 0x04;
    return f;
}

// Joins count frames whose fills run up from from, so frames_of(11, 10) holds fills 11 to 20 in
// 130 bytes.
Bytes frames_of(int from, int count) {
    Bytes all;
    for (int i = from; i < from + count; ++i) {
        Bytes f = mr475(static_cast<uint8_t>(i));
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

// A bare agent record with just what the voice path uses.
struct Voice : ::testing::Test {
    testsupport::TempDir dir;
    // Read when the fixture is constructed, before SetUp changes the directory, so TearDown can go
    // back to it.
    std::filesystem::path old = std::filesystem::current_path();
    vesk_agent* agent = nullptr;
    vesk_msg incoming[3] = {};

    void SetUp() override {
        std::filesystem::create_directory(dir / "data");
        // Finished messages are written under the relative path data/, so the working directory
        // has to be the temporary one before any message ends.
        std::filesystem::current_path(dir.path());
        // Zeroed memory matters: mode 0, sequence 0 and no counted frames are the starting state
        // the tests build on.
        agent = static_cast<vesk_agent*>(calloc(1, sizeof(vesk_agent)));
        ASSERT_EQ(0, vesk_audio_cache_init(&agent->recv_cache));
        ASSERT_EQ(0, vesk_audio_cache_init(&agent->send_cache));
        ASSERT_EQ(0, vesk_sesslist_init(&agent->sessions));
        agent->session_id = 77;
        agent->voice_message_id = 5;
        agent->udp_socket = 7;
        // Host and port must equal the defaults of fromServer, because a resend request from
        // another address is refused.
        agent->audio_port = 9000;
        snprintf(agent->audio_host, sizeof agent->audio_host, "10.0.0.5");
        agent->send_cb = Recorder::send;
        agent->voice_cb = Recorder::voice;
        agent->message_cb = Recorder::message;
        agent->user_data = 1;
        agent->timer.clock = fake_clock;
        // Distinct ids make each message recognisable on the wire and on disk: the first is
        // session 300, message 40, and its file is data/300_40.amr.
        for (int i = 0; i < 3; ++i) {
            incoming[i].kind = VESK_MSG_KIND_VOICE;
            incoming[i].session_id = 300 + static_cast<uint32_t>(i);
            incoming[i].message_id = 40 + static_cast<uint32_t>(i);
        }
        Recorder::sent.clear();
        Recorder::frames.clear();
        Recorder::messages.clear();
        g_now = 1000;
    }
    void TearDown() override {
        vesk_audio_cache_free(agent->recv_cache);
        vesk_audio_cache_free(agent->send_cache);
        vesk_sesslist_free(agent->sessions);
        free(agent);
        // Leaves the temporary directory before the dir member is destroyed, so that the next test
        // does not start in a directory that is gone.
        std::filesystem::current_path(old);
    }
    // What begin leaves behind, without the link message.
    void beginSending() {
        vesk_audio_cache_open(agent->send_cache, &incoming[2]);
        // Sequence 0 means that sending has not begun and feeding is ignored; the first packet
        // carries 1.
        agent->voice_sequence = 1;
    }
    // The default address is the one the tests queue incoming[0] with. Voice from another address
    // is refused with -1, so a test for a later message passes its own relay.
    int relay(const Bytes& p, const char* host = "10.0.0.9", int port = 7000) {
        return vesk_agent_parsez(agent, p.data(), static_cast<int>(p.size()), host, port);
    }
    int fromServer(const Bytes& p, const char* host = "10.0.0.5", int port = 9000) {
        return vesk_agent_parsez(agent, p.data(), static_cast<int>(p.size()), host, port);
    }
    // The message field has 16 bits, so just the low half of the id travels; the ids 40 to 42 fit
    // unchanged.
    Bytes relayed(const vesk_msg& m, uint32_t seq, const Bytes& data) {
        return with_data(prefix(m.session_id, seq, 4, uint16_t(m.message_id), 0), data);
    }
    Bytes ack(const vesk_msg& m, uint32_t seq) {
        return prefix(m.session_id, seq, 3, uint16_t(m.message_id), 0);
    }
};

TEST_F(Voice, PacketPrefixIsBigEndian) {
    uint8_t out[64];
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    // 12 bytes of prefix, 2 of length and 3 of data make 17.
    int n = vesk_voice_build(out, sizeof out, 0x01020304, 0x0A0B0C0D, 1, 0xBEEF, 2, data, 3);
    EXPECT_EQ(Bytes({1, 2, 3, 4, 10, 11, 12, 13, 1, 0xBE, 0xEF, 2, 0, 3, 0xAA, 0xBB, 0xCC}),
              Bytes(out, out + n));
    // A length of -1 leaves out the length word altogether, so 12 bytes remain; this differs from
    // a length of 0 written as two zero bytes.
    n = vesk_voice_build(out, sizeof out, 1, 2, 3, 4, 0, nullptr, -1);
    EXPECT_EQ(prefix(1, 2, 3, 4, 0), Bytes(out, out + n));
    // 17 bytes do not fit in 13, and the builder returns 0 rather than a shortened packet.
    EXPECT_EQ(0, vesk_voice_build(out, 13, 1, 2, 1, 4, 0, data, 3));
}

TEST_F(Voice, TwentyFiveFramesLeaveAsTwoBatchesThenTheRestAndTwoEndPackets) {
    beginSending();
    Bytes all = frames_of(1, 25);
    // 25 frames are 325 bytes. Two batches of ten leave during the call and five frames stay
    // behind in the agent until the rest is flushed.
    vesk_agent_voice_feed(agent, all.data(), static_cast<int>(all.size()));
    ASSERT_EQ(2u, Recorder::sent.size());
    // Flushes the five waiting frames as packet 3, then sends the end packet twice. Both copies
    // carry sequence 4, so the receiver can take them as one.
    vesk_voice_send_rest(agent);
    std::vector<Bytes> expected = {
        with_data(prefix(77, 1, 1, 5, 0), frames_of(1, 10)),
        with_data(prefix(77, 2, 1, 5, 0), frames_of(11, 10)),
        with_data(prefix(77, 3, 1, 5, 0), frames_of(21, 5)),
        with_data(prefix(77, 4, 1, 5, 0), {}),
        with_data(prefix(77, 4, 1, 5, 0), {}),
    };
    ASSERT_EQ(expected.size(), Recorder::sent.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], Recorder::sent[i].bytes) << i;
        EXPECT_EQ("10.0.0.5", Recorder::sent[i].host);
        EXPECT_EQ(9000, Recorder::sent[i].port);
        EXPECT_EQ(7, Recorder::sent[i].sock);
    }
    EXPECT_EQ(144u, expected[0].size());
    // The cache keeps the payload without its 14 bytes of prefix and length, hence 130 and not
    // 144.
    EXPECT_EQ(130, vesk_audio_cache_slot(agent->send_cache, 2)->length);
    EXPECT_EQ(VESK_SLOT_SENT, agent->send_cache->slots[3].state);
}

TEST_F(Voice, CutterCarriesPartialFramesAcrossPieces) {
    beginSending();
    // Frames of several types, fed in pieces that split them anywhere.
    Bytes all;
    // The step of 4 visits the types as 0, 4, 8, 3, 7, 2, 6, 1, 5 and then 0 again, so all nine
    // sizes occur. With a header byte each, the ten frames add up to 180 bytes.
    for (int i = 0; i < 10; ++i) {
        static const int sizes[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
        int type = (i * 4) % 9;
        Bytes f(1 + sizes[type], uint8_t(i));
        f[0] = uint8_t(type << 3 | 4);
        all.insert(all.end(), f.begin(), f.end());
    }
    // Seven bytes are fewer than most frames hold, so a frame usually spans several calls. The
    // single packet leaves when the tenth frame is whole, which is in the last piece, of 5 bytes.
    for (size_t at = 0; at < all.size(); at += 7) {
        size_t n = std::min<size_t>(7, all.size() - at);
        vesk_agent_voice_feed(agent, all.data() + at, static_cast<int>(n));
    }
    ASSERT_EQ(1u, Recorder::sent.size());
    EXPECT_EQ(with_data(prefix(77, 1, 1, 5, 0), all), Recorder::sent[0].bytes);
}

TEST_F(Voice, ByteThatIsNoFrameEndsThePiece) {
    beginSending();
    Bytes piece = frames_of(1, 3);
    piece.push_back(0x7C); // type 15
    Bytes tail = frames_of(4, 2);
    piece.insert(piece.end(), tail.begin(), tail.end());
    vesk_agent_voice_feed(agent, piece.data(), static_cast<int>(piece.size()));
    // The two good frames behind the bad byte are dropped with it, since no frame boundary can be
    // trusted after an unknown type.
    EXPECT_EQ(3, agent->voice_frames);
    vesk_voice_send_rest(agent);
    EXPECT_EQ(with_data(prefix(77, 1, 1, 5, 0), frames_of(1, 3)), Recorder::sent[0].bytes);
}

TEST_F(Voice, PiecesLargerThanAPacketAreSplitAndNothingGoesOutBeforeBegin) {
    Bytes piece(2500, 0x11);
    // In mode 2 a piece goes out as it is, not cut into frames or held for a batch of ten, and the
    // mode is copied into the last prefix byte.
    agent->conn_mode = 2;
    EXPECT_EQ(0, vesk_agent_voice_feed(agent, piece.data(), 2500));
    EXPECT_TRUE(Recorder::sent.empty());
    beginSending();
    EXPECT_EQ(3, vesk_agent_voice_feed(agent, piece.data(), 2500));
    ASSERT_EQ(3u, Recorder::sent.size());
    EXPECT_EQ(size_t(VESK_VOICE_DATAGRAM_MAX), Recorder::sent[0].bytes.size());
    // The third packet holds 480 of the 2500 bytes, which leaves 2020 for the two before it, 1010
    // each when both are full.
    EXPECT_EQ(with_data(prefix(77, 3, 1, 5, 2), Bytes(480, 0x11)), Recorder::sent[2].bytes);
    EXPECT_EQ(4u, agent->voice_sequence);
}

TEST_F(Voice, ServerRequestsResendFrames) {
    beginSending();
    // Requests are matched against the ids of the message that owns the send cache, so it takes
    // the ids the agent sends under.
    incoming[2].session_id = 77;
    incoming[2].message_id = 5;
    for (int i = 1; i <= 5; ++i)
        vesk_agent_voice_send_chunk(agent, frames_of(i, 1).data(), 13);
    vesk_audio_cache_mark_acked(agent->send_cache, 2);
    vesk_audio_cache_mark_acked(agent->send_cache, 4);
    Recorder::sent.clear();

    // A last prefix byte of 0 asks for the one packet named by the sequence. The extra byte at the
    // end does no harm.
    Bytes one = prefix(77, 3, 2, 5, 0);
    one.push_back(0);
    EXPECT_EQ(0, fromServer(one));
    ASSERT_EQ(1u, Recorder::sent.size());
    EXPECT_EQ(with_data(prefix(77, 3, 1, 5, 0), frames_of(3, 1)), Recorder::sent[0].bytes);

    Recorder::sent.clear();
    // A last prefix byte of 1 asks for everything below the sequence that is not acknowledged: 1,
    // 3 and 5 here, as 2 and 4 are marked. Packet 3 goes out again although it was just resent,
    // because resending does not acknowledge it. An end packet with the requested sequence, 6,
    // closes the run.
    EXPECT_EQ(0, fromServer(prefix(77, 6, 2, 5, 1)));
    std::vector<Bytes> expected = {
        with_data(prefix(77, 1, 1, 5, 0), frames_of(1, 1)),
        with_data(prefix(77, 3, 1, 5, 0), frames_of(3, 1)),
        with_data(prefix(77, 5, 1, 5, 0), frames_of(5, 1)),
        with_data(prefix(77, 6, 1, 5, 0), {}),
    };
    ASSERT_EQ(expected.size(), Recorder::sent.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], Recorder::sent[i].bytes);

    // Nothing missing below 3: no resend, no end packet.
    Recorder::sent.clear();
    vesk_audio_cache_mark_acked(agent->send_cache, 1);
    fromServer(prefix(77, 3, 2, 5, 1));
    EXPECT_TRUE(Recorder::sent.empty());

    // Other messages, other senders and odd sequence numbers get nothing.
    fromServer(prefix(77, 3, 2, 6, 0));
    fromServer(prefix(78, 3, 2, 5, 0));
    EXPECT_EQ(-1, fromServer(prefix(77, 3, 2, 5, 0), "10.0.0.6"));
    EXPECT_EQ(-1, fromServer(prefix(77, 3, 2, 5, 0), "10.0.0.5", 9001));
    // Sequence 0 and 512 lie just outside the accepted range, and 0xFFFFFFFF would be -1 if it
    // were read as signed.
    fromServer(prefix(77, 0, 2, 5, 0));
    fromServer(prefix(77, 512, 2, 5, 0));
    fromServer(prefix(77, 0xFFFFFFFF, 2, 5, 1));
    EXPECT_TRUE(Recorder::sent.empty());
}

TEST_F(Voice, ReceivingAsksForGapsAndEndsWhenComplete) {
    const vesk_msg& m = incoming[0];
    ASSERT_EQ(0, vesk_agent_voice_queue(agent, &incoming[0], "10.0.0.9", 7000));
    // Announced to the relay twice, and to the application.
    ASSERT_EQ(2u, Recorder::sent.size());
    for (const Sent& s : Recorder::sent) {
        EXPECT_EQ(ack(m, 0), s.bytes);
        EXPECT_EQ("10.0.0.9", s.host);
        EXPECT_EQ(7000, s.port);
    }
    ASSERT_EQ(1u, Recorder::messages.size());
    EXPECT_EQ(VESK_MSG_KIND_VOICE, Recorder::messages[0].second);
    Recorder::sent.clear();

    // Each arrival looks five places back: 6 checks 1, 7 checks 2 and 8 finds 3 missing. The delay
    // gives reordered packets time to arrive before they are asked for.
    for (uint32_t seq = 1; seq <= 10; ++seq) {
        if (seq == 3) continue; // lost
        EXPECT_EQ(0, relay(relayed(m, seq, frames_of(int(seq), 1))));
    }
    // Frame 8 found 3 missing five places back.
    ASSERT_EQ(1u, Recorder::sent.size());
    EXPECT_EQ(ack(m, 3), Recorder::sent[0].bytes);
    EXPECT_EQ(9u, Recorder::frames.size());
    EXPECT_EQ(10u, Recorder::frames.back().first);

    // Ignored: wrong mode, wrong relay, other message, bad sequence numbers,
    // a length beyond the datagram.
    Bytes wrong_mode = relayed(m, 3, frames_of(3, 1));
    wrong_mode[11] = 2;
    relay(wrong_mode);
    EXPECT_EQ(-1, relay(relayed(m, 3, frames_of(3, 1)), "10.0.0.66"));
    relay(relayed(incoming[1], 3, frames_of(3, 1)));
    relay(relayed(m, 0, frames_of(3, 1)));
    relay(relayed(m, 512, frames_of(3, 1)));
    relay(relayed(m, 0xFFFFFFFF, frames_of(3, 1)));
    Bytes long_len = relayed(m, 3, frames_of(3, 1));
    // The length word still says 13 while 12 bytes follow, so the packet must be dropped before
    // anything is copied.
    long_len.pop_back();
    relay(long_len);
    EXPECT_EQ(nullptr, vesk_audio_cache_slot(agent->recv_cache, 3));

    // The end packet: still missing 3, so it is asked for again.
    Recorder::sent.clear();
    // Sequence 11 with no data says that 1 to 10 make up the message. The gap at 3 keeps it open,
    // so no completion is reported yet.
    relay(relayed(m, 11, {}));
    ASSERT_EQ(1u, Recorder::sent.size());
    EXPECT_EQ(ack(m, 3), Recorder::sent[0].bytes);
    EXPECT_EQ(1u, Recorder::messages.size());

    // Frame 3 arrives late: stored, not played out of order, message complete.
    relay(relayed(m, 3, frames_of(3, 1)));
    EXPECT_EQ(9u, Recorder::frames.size());
    ASSERT_EQ(2u, Recorder::messages.size());
    EXPECT_EQ(&incoming[0], Recorder::messages[1].first);
    EXPECT_EQ(VESK_MSG_KIND_VOICE_COMPLETE, Recorder::messages[1].second);
    EXPECT_EQ(0, vesk_sesslist_count(agent->sessions));
    EXPECT_EQ(0, agent->timer.active);
    // The file is written in sequence order, not arrival order: the AMR header line and then ten
    // frames of 13 bytes.
    std::string file = testsupport::TempDir::read(dir / "data/300_40.amr");
    EXPECT_EQ("#!AMR\n" + std::string(reinterpret_cast<const char*>(frames_of(1, 10).data()), 130),
              file);
}

TEST_F(Voice, EndPacketWithNothingMissingEndsTheMessage) {
    const vesk_msg& m = incoming[0];
    vesk_agent_voice_queue(agent, &incoming[0], "10.0.0.9", 7000);
    for (uint32_t seq = 1; seq <= 3; ++seq)
        relay(relayed(m, seq, frames_of(int(seq), 1)));
    Recorder::sent.clear();
    relay(relayed(m, 4, {}));
    EXPECT_TRUE(Recorder::sent.empty());
    ASSERT_EQ(2u, Recorder::messages.size());
    EXPECT_EQ(VESK_MSG_KIND_VOICE_COMPLETE, incoming[0].kind);
    EXPECT_EQ(0, vesk_sesslist_count(agent->sessions));
}

TEST_F(Voice, TenSilentSecondsGiveUpAndTheNextQueuedMessageStarts) {
    vesk_agent_voice_queue(agent, &incoming[0], "10.0.0.9", 7000);
    vesk_agent_voice_queue(agent, &incoming[1], "10.0.0.10", 7001);
    vesk_agent_voice_queue(agent, &incoming[2], "10.0.0.11", 7002);
    ASSERT_EQ(1u, Recorder::messages.size()); // one at a time
    EXPECT_EQ(3, vesk_sesslist_count(agent->sessions));

    // Nine seconds after the start nothing expires. The frame at 1009 restarts the count, so 1018
    // is again nine seconds and 1019 is the tenth.
    g_now = 1009;
    vesk_timer_tick(&agent->timer);
    relay(relayed(incoming[0], 1, frames_of(1, 1))); // touches the timer
    g_now = 1018;
    vesk_timer_tick(&agent->timer);
    EXPECT_EQ(1u, Recorder::messages.size());
    g_now = 1019;
    Recorder::sent.clear();
    vesk_timer_tick(&agent->timer);
    // The first gave up (its one frame cached), the second started at its relay.
    ASSERT_EQ(3u, Recorder::messages.size());
    EXPECT_EQ(&incoming[0], Recorder::messages[1].first);
    EXPECT_EQ(VESK_MSG_KIND_VOICE_COMPLETE, Recorder::messages[1].second);
    EXPECT_EQ(&incoming[1], Recorder::messages[2].first);
    EXPECT_EQ(VESK_MSG_KIND_VOICE, Recorder::messages[2].second);
    EXPECT_TRUE(std::filesystem::exists(dir / "data/300_40.amr"));
    ASSERT_EQ(2u, Recorder::sent.size());
    EXPECT_EQ("10.0.0.10", Recorder::sent[0].host);
    EXPECT_EQ(7001, Recorder::sent[0].port);
    EXPECT_EQ(ack(incoming[1], 0), Recorder::sent[0].bytes);

    // The second's sequence numbers start over.
    relay(relayed(incoming[1], 1, frames_of(1, 1)), "10.0.0.10", 7001);
    EXPECT_EQ(1u, Recorder::frames.back().first);
    // One frame came from the first message and one from the second. Had the play position not
    // been reset, sequence 1 would count as late and stay silent.
    EXPECT_EQ(2u, Recorder::frames.size());

    // The second message ends ten seconds after its last frame at 1019, adding its completion and
    // the start of the third: entries 3 and 4.
    g_now = 1029;
    vesk_timer_tick(&agent->timer);
    ASSERT_EQ(5u, Recorder::messages.size());
    EXPECT_EQ(&incoming[2], Recorder::messages[4].first);
    g_now = 1039;
    vesk_timer_tick(&agent->timer);
    EXPECT_EQ(0, vesk_sesslist_count(agent->sessions));
    EXPECT_EQ(0, agent->timer.active);
}

TEST_F(Voice, DetachedMessagesAreForgotten) {
    vesk_agent_voice_queue(agent, &incoming[0], "10.0.0.9", 7000);
    vesk_agent_voice_queue(agent, &incoming[1], "10.0.0.10", 7001);
    vesk_agent_voice_queue(agent, &incoming[2], "10.0.0.11", 7002);
    vesk_agent_voice_detach(agent, &incoming[1]); // queued: just leaves the queue
    EXPECT_EQ(2, vesk_sesslist_count(agent->sessions));
    EXPECT_EQ(1u, Recorder::messages.size());

    vesk_agent_voice_detach(agent, &incoming[0]); // playing: the next one starts
    // The expression is null unless the cache still belongs to the detached message, so this
    // checks that the agent has let go of a pointer the caller may free.
    EXPECT_EQ(nullptr, agent->recv_cache->owner == &incoming[0] ? agent->recv_cache : nullptr);
    ASSERT_EQ(2u, Recorder::messages.size());
    // The new start follows directly in the list: a detached message gets no completion report,
    // and no file is written for it.
    EXPECT_EQ(&incoming[2], Recorder::messages[1].first);
    EXPECT_EQ(1, vesk_sesslist_count(agent->sessions));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/300_40.amr"));

    // A host given as a name and a port of 0 are both refused.
    EXPECT_EQ(-1, vesk_agent_voice_queue(agent, &incoming[0], "relay.example", 7000));
    EXPECT_EQ(-1, vesk_agent_voice_queue(agent, &incoming[0], "10.0.0.9", 0));
}

TEST_F(Voice, ShortOrUnknownDatagramsAreIgnored) {
    vesk_agent_voice_queue(agent, &incoming[0], "10.0.0.9", 7000);
    Recorder::sent.clear();
    Bytes p = relayed(incoming[0], 1, frames_of(1, 1));
    // One byte short of the 12-byte prefix, so no field is read.
    EXPECT_EQ(-1, vesk_agent_parsez(agent, p.data(), 11, "10.0.0.9", 7000));
    // Type 3 is one the agent sends to a relay, not one it accepts, so it fares like the unknown
    // type 9.
    EXPECT_EQ(-1, relay(prefix(300, 1, 3, 40, 0)));
    EXPECT_EQ(-1, relay(prefix(300, 1, 9, 40, 0)));
    EXPECT_EQ(0, relay(prefix(300, 1, 4, 40, 0))); // no length word: nothing taken
    EXPECT_TRUE(Recorder::frames.empty());
    EXPECT_TRUE(Recorder::sent.empty());
}

} // namespace
