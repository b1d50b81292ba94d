#include "amr_reference.h"
#include "fake_devices.h"
#include "testsupport/poll.h"
#include "voice/amr_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

TEST(AmrFrames, SizeFollowsTheFrameTypeOfTheFirstByte) {
    const std::pair<uint8_t, int> cases[] = {
        {0x04, 13}, {0x0C, 14}, {0x14, 16}, {0x1C, 18}, {0x24, 20}, {0x2C, 21},
        {0x34, 27}, {0x3C, 32}, {0x44, 6},  {0x4C, 1},  {0x54, 1},  {0x5C, 1},
        {0x64, 1},  {0x6C, 1},  {0x74, 1},  {0x7C, 1},  {0x00, 13}, {0x84, 13},
    };
    for (const auto& [first, size] : cases)
        EXPECT_EQ(voice::AmrFrameSize(first), size) << int(first);
}

// Set bits stand for free buffers. In 0x83 the bits 7, 1 and 0 are set, the highest run is bit 7
// alone, and the answer is 7; in 0x06 the run reaches down to bit 1. With no bit set there is no
// free buffer and the answer is -1.
TEST(AmrFrames, FirstFreeHeaderIsTheBottomOfTheHighestRun) {
    const std::pair<uint32_t, int> cases[] = {
        {0x00, -1}, {0xFF, 0}, {0xF0, 4},         {0x83, 7},
        {0x0F, 0},  {0x06, 1}, {0x80000000u, 31}, {0xFFFFFFFFu, 0},
    };
    for (const auto& [mask, index] : cases)
        EXPECT_EQ(voice::FirstFreeHeader(mask), index) << mask;
    // Counts the clear bits among the first eight: 0xF0 has four free and therefore four queued.
    EXPECT_EQ(voice::CountQueuedHeaders(0xF0, 8), 4);
    EXPECT_EQ(voice::CountQueuedHeaders(0, 8), 8);
}

// The system clock, counting the reads of its tick: the player's feed thread
// reads it at least once and at most twice a pass.
class CountingClock : public voice::IClock {
  public:
    uint32_t TickMs() override {
        ++reads;
        return voice::SystemClock().TickMs();
    }
    void SleepMs(int ms) override { voice::SystemClock().SleepMs(ms); }
    int64_t EpochMs() override { return voice::SystemClock().EpochMs(); }
    std::atomic<int> reads{0};
};

class AmrPlayer : public ::testing::Test {
  protected:
    AmrPlayer() { state->clock = &voice::SystemClock(); }

    void Start() {
        ASSERT_EQ(player.Init(nullptr, 15, 8, 640, 1, 8000, 16), 1);
        ASSERT_EQ(player.Start(), 1);
    }
    // Waits until the feed thread made n more passes.
    void WaitPasses(int n) {
        const int until = clock.reads + 2 * n;
        EXPECT_TRUE(testsupport::PollUntil([&] { return clock.reads >= until; }));
    }
    std::vector<std::vector<uint8_t>> WaitWrites(size_t n) {
        testsupport::PollUntil([&] { return state->Writes().size() >= n; });
        return state->Writes();
    }
    static std::vector<uint8_t> Mr475(size_t frames) {
        std::vector<int16_t> speech = fakes::LoadSpeech();
        speech.resize(frames * 160);
        return reference::Encode(speech);
    }

    std::shared_ptr<fakes::PlaybackState> state = std::make_shared<fakes::PlaybackState>();
    CountingClock clock;
    CAmrPlayer player{std::make_unique<fakes::FakePlayback>(state), clock};
};

TEST_F(AmrPlayer, InitRefusesMoreBuffersThanTheMaskHolds) {
    // 32 is the limit because each buffer needs one bit of a 32-bit mask; below 8 is refused too.
    const int counts[][2] = {{7, 0}, {8, 1}, {32, 1}, {33, 0}};
    for (const auto& [count, ok] : counts) {
        CAmrPlayer fresh(std::make_unique<fakes::FakePlayback>(state), voice::SystemClock());
        EXPECT_EQ(fresh.Init(nullptr, 15, count, 640, 1, 8000, 16), ok) << count;
    }
    CAmrPlayer fresh(std::make_unique<fakes::FakePlayback>(state), voice::SystemClock());
    // Each refused call has one bad value: a buffer of 79 bytes, a device of -3, a rate of 16000.
    // A refusal leaves the player uninitialised, so Start fails but a correct Init still works,
    // and then a second one is refused.
    EXPECT_EQ(fresh.Init(nullptr, 15, 8, 79, 1, 8000, 16), 0);
    EXPECT_EQ(fresh.Init(nullptr, -3, 8, 640, 1, 8000, 16), 0);
    EXPECT_EQ(fresh.Init(nullptr, 15, 8, 640, 1, 16000, 16), 0);
    EXPECT_EQ(fresh.Start(), 0);
    EXPECT_EQ(fresh.Init(nullptr, 15, 8, 640, 1, 8000, 16), 1);
    EXPECT_EQ(fresh.Init(nullptr, 15, 8, 640, 1, 8000, 16), 0);
}

TEST_F(AmrPlayer, IdleDeviceHoldsTwoSilentBuffersAndStaysPaused) {
    Start();
    const auto writes = WaitWrites(2);
    WaitPasses(10);
    EXPECT_EQ(state->Writes().size(), 2u);
    for (const auto& w : writes)
        EXPECT_EQ(w, std::vector<uint8_t>(640, 0));
    EXPECT_EQ(state->Held(), 2u);
    EXPECT_TRUE(player.IsPaused());
    EXPECT_EQ(state->restarts, 0);
}

TEST_F(AmrPlayer, PlaysPcmBitIdenticalToDirectDecoding) {
    Start();
    WaitWrites(2);
    const std::vector<uint8_t> amr = Mr475(30);
    // In pieces that cut frames apart: whole frames are waited for.
    size_t at = 0;
    for (size_t piece : {5u, 21u, 100u, 264u}) {
        ASSERT_EQ(player.Write(amr.data() + at, static_cast<uint32_t>(piece)), 1);
        at += piece;
    }
    ASSERT_EQ(at, amr.size());
    const std::vector<uint8_t> expected = reference::DecodeMr475(amr);
    ASSERT_TRUE(testsupport::PollUntil(
        [&] { return state->Played().size() >= 2 * 640 + expected.size(); }));
    EXPECT_TRUE(reference::Contains(state->Played(), expected));
    EXPECT_EQ(state->restarts, 1);
    EXPECT_FALSE(player.IsPaused());
    EXPECT_EQ(player.GetQueued(), 0u);
}

TEST_F(AmrPlayer, DeviceStartsOnlyWhenEveryBufferIsQueued) {
    Start();
    WaitWrites(2);
    // Five voice buffers make seven held: still paused.
    const std::vector<uint8_t> amr = Mr475(10);
    ASSERT_EQ(player.Write(amr.data(), static_cast<uint32_t>(amr.size())), 1);
    WaitWrites(7);
    WaitPasses(5);
    EXPECT_TRUE(player.IsPaused());
    EXPECT_EQ(state->Held(), 7u);
    EXPECT_EQ(state->restarts, 0);
    ASSERT_EQ(player.Write(amr.data(), 26), 1);
    ASSERT_TRUE(testsupport::PollUntil([&] { return state->restarts == 1; }));
    EXPECT_GE(state->Writes().size(), 8u);
}

// One input with the frame sizes the player should cut from it and the byte length of each voice
// buffer that should follow. Each frame decodes to 320 bytes, so sizes {1, 13, 13} give one full
// buffer of 640 and one of 320.
struct FrameCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<int> frameSizes; // as decoded, in order
    std::vector<size_t> writeLengths;
};

TEST_F(AmrPlayer, FramesAreCutByTypeAndDecodedInPairsPerBuffer) {
    const std::vector<uint8_t> two = Mr475(2);
    auto with = [&](std::vector<uint8_t> head) {
        head.insert(head.end(), two.begin(), two.end());
        return head;
    };
    std::vector<uint8_t> quality = two;
    quality[0] = 0x00;
    const FrameCase cases[] = {
        {"two MR475 frames", two, {13, 13}, {640}},
        {"no-data byte is one frame", with({0x7C}), {1, 13, 13}, {640, 320}},
        {"quality bit clear is 13 bytes", quality, {13, 13}, {640}},
        {"types 9 to 14 advance one byte", with({0x4C, 0x74}), {1, 1, 13, 13}, {640, 640}},
    };
    for (const FrameCase& c : cases) {
        auto fresh = std::make_shared<fakes::PlaybackState>();
        fresh->clock = &voice::SystemClock();
        CAmrPlayer p(std::make_unique<fakes::FakePlayback>(fresh), voice::SystemClock());
        ASSERT_EQ(p.Init(nullptr, 15, 8, 640, 1, 8000, 16), 1);
        ASSERT_EQ(p.Start(), 1);
        testsupport::PollUntil([&] { return fresh->Writes().size() >= 2; });
        ASSERT_EQ(p.Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 1);
        ASSERT_TRUE(testsupport::PollUntil([&] {
            return fresh->Writes().size() >= 2 + c.writeLengths.size();
        })) << c.name;
        EXPECT_EQ(p.GetQueued(), 0u) << c.name;
        const auto writes = fresh->Writes();
        std::vector<uint8_t> voicePcm;
        std::vector<size_t> lengths;
        for (size_t i = 2; i < 2 + c.writeLengths.size(); ++i) {
            lengths.push_back(writes[i].size());
            voicePcm.insert(voicePcm.end(), writes[i].begin(), writes[i].end());
        }
        EXPECT_EQ(lengths, c.writeLengths) << c.name;
        EXPECT_EQ(voicePcm, reference::Decode(c.bytes, c.frameSizes)) << c.name;
    }
}

TEST_F(AmrPlayer, VolumeZeroWritesSilentBuffersOfTheDecodedLength) {
    Start();
    player.SetVolume(0);
    EXPECT_EQ(state->volume, 0u);
    WaitWrites(2);
    const std::vector<uint8_t> amr = Mr475(3);
    ASSERT_EQ(player.Write(amr.data(), static_cast<uint32_t>(amr.size())), 1);
    const auto writes = WaitWrites(4);
    EXPECT_EQ(writes[2], std::vector<uint8_t>(640, 0));
    // Three frames make one full buffer and one of a single frame. Muting replaces the samples,
    // not the lengths, so the timing stays as it was.
    EXPECT_EQ(writes[3], std::vector<uint8_t>(320, 0));
    player.SetVolume(150);
    // 150 is limited to full volume rather than scaled past it.
    EXPECT_EQ(state->volume, 0xFFFFFFFFu);
}

TEST_F(AmrPlayer, QueueIsBoundedAndFlushable) {
    Start();
    EXPECT_EQ(player.Write(nullptr, 10), 0);
    std::vector<uint8_t> big(1 << 20, 0x7C);
    // The queue takes at most 1 << 20 bytes, so one byte more is refused as a whole and nothing of
    // it is queued.
    EXPECT_EQ(player.Write(big.data(), static_cast<uint32_t>(big.size()) + 1), 0);
    // With the player stopped nothing takes bytes from the queue, so the count of 1000 is exact.
    // Write still accepts data in this state.
    player.Stop();
    EXPECT_EQ(player.Write(big.data(), 1000), 1);
    EXPECT_EQ(player.GetQueued(), 1000u);
    player.Flush();
    EXPECT_EQ(player.GetQueued(), 0u);
}

TEST_F(AmrPlayer, DeviceThatCannotOpenLeavesNoThreads) {
    state->failOpen = true;
    ASSERT_EQ(player.Init(nullptr, 15, 8, 640, 1, 8000, 16), 1);
    // Init does not touch the device yet, so the failure to open shows first in Start.
    EXPECT_EQ(player.Start(), 0);
    EXPECT_FALSE(player.IsRunning());
    EXPECT_EQ(player.Stop(), 0);
}

} // namespace
