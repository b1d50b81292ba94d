#include "fake_devices.h"
#include "testsupport/poll.h"
#include "voice/record_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace {

// One device buffer is 200 ms of sound: 1600 samples at 8 kHz, two bytes each, one channel.
constexpr uint32_t kSize = 3200;
// Ten buffers make a ring of 32000 bytes, two seconds of sound.
constexpr int kCount = 10;

// Every byte carries the same value, so a read shows which pushed buffer its bytes came from.
std::vector<uint8_t> Filled(uint8_t value) {
    return std::vector<uint8_t>(kSize, value);
}

class RecordBuffer : public ::testing::Test {
  protected:
    RecordBuffer()
        : recorder(std::make_unique<fakes::FakeCapture>(capture),
                   std::make_unique<fakes::FakeMixer>(mixer)) {}

    int Open() {
        return recorder.Open(
            [this](CRecordBuffer*, int event) {
                std::lock_guard<std::mutex> hold(lock);
                events.push_back(event);
            },
            15, kCount, kSize, 1, 8000, 16);
    }
    std::vector<int> Events() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    bool WaitAvailable(uint32_t n) {
        return testsupport::PollUntil([&] { return recorder.GetAvailable() == n; });
    }
    std::vector<uint8_t> Read(uint32_t n) {
        std::vector<uint8_t> out(n, 0xEE);
        EXPECT_EQ(recorder.Read(out.data(), n), 1);
        return out;
    }

    // Both states must be declared before recorder, whose initialiser builds the fakes from them.
    std::shared_ptr<fakes::CaptureState> capture = std::make_shared<fakes::CaptureState>();
    std::shared_ptr<fakes::MixerState> mixer = std::make_shared<fakes::MixerState>();
    CRecordBuffer recorder;
    std::mutex lock;
    std::vector<int> events;
};

// One row of arguments for Open, in its own order, with the return value wanted from it.
struct FormatCase {
    int priority, count;
    uint32_t size;
    int channels, rate, bits;
    int expected;
};

TEST_F(RecordBuffer, OpenRefusesFormatsOutsideTheDeviceRange) {
    // Each refused row spoils one argument of an otherwise accepted set: count 7, size 79, three
    // channels, 12 bits, 16000 Hz, priority -1 and -14. The row with count 8 and size 80 shows
    // that the values just above the refused ones pass.
    const FormatCase cases[] = {
        {15, 7, 3200, 1, 8000, 16, 0},   {15, 10, 79, 1, 8000, 16, 0},
        {15, 10, 3200, 3, 8000, 16, 0},  {15, 10, 3200, 1, 8000, 12, 0},
        {15, 10, 3200, 1, 16000, 16, 0}, {-1, 10, 3200, 1, 8000, 16, 0},
        {-14, 10, 3200, 1, 8000, 16, 0}, {-15, 8, 80, 2, 44100, 8, 1},
        {0, 10, 3200, 1, 11025, 16, 1},
    };
    for (const FormatCase& c : cases) {
        // A new recorder for each row, because one that is open refuses a second Open. The null
        // mixer shows that opening works without one.
        CRecordBuffer fresh(std::make_unique<fakes::FakeCapture>(capture), nullptr);
        EXPECT_EQ(fresh.Open(nullptr, c.priority, c.count, c.size, c.channels, c.rate, c.bits),
                  c.expected)
            << c.priority << " " << c.count << " " << c.size << " " << c.channels << " " << c.rate
            << " " << c.bits;
    }
    ASSERT_EQ(Open(), 1);
    // The format itself would be accepted, so the refusal comes from being open already. The ring
    // keeps its 32000 bytes rather than shrinking to 8 * 640 = 5120.
    EXPECT_EQ(recorder.Open(nullptr, 15, 8, 640, 1, 8000, 16), 0);
    EXPECT_EQ(recorder.RingSize(), kCount * kSize);
}

TEST_F(RecordBuffer, NothingIsReadBeforeAFullRequestArrives) {
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(recorder.Start(), 0 + 1);
    EXPECT_EQ(recorder.Start(), 0);
    uint8_t out[kSize];
    EXPECT_EQ(recorder.Read(out, kSize), 0);
    capture->Push(Filled(1));
    ASSERT_TRUE(WaitAvailable(kSize));
    // A null target and a request one byte above the 3200 available both fail whole. They must
    // consume nothing, since the read after them still gets the complete buffer.
    EXPECT_EQ(recorder.Read(nullptr, kSize), 0);
    EXPECT_EQ(recorder.Read(out, kSize + 1), 0);
    EXPECT_EQ(Read(kSize), Filled(1));
    EXPECT_EQ(recorder.GetAvailable(), 0u);
    EXPECT_EQ(Events(), std::vector<int>({1}));
    EXPECT_EQ(recorder.Stop(), 1);
    EXPECT_EQ(recorder.Stop(), 0);
    EXPECT_FALSE(capture->open);
}

TEST_F(RecordBuffer, EleventhBufferPausesAndResumeStartsAFreshRing) {
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(recorder.Start(), 1);
    for (int i = 0; i < 11; ++i)
        capture->Push(Filled(static_cast<uint8_t>(i + 1)));
    ASSERT_TRUE(testsupport::PollUntil([&] { return recorder.IsPaused(); }));
    std::vector<int> expected(10, CRecordBuffer::kEventData);
    expected.push_back(CRecordBuffer::kEventFull);
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(recorder.GetAvailable(), kCount * kSize);
    EXPECT_EQ(capture->stops, 1);

    // The engine answers a full ring by Resume: what the ring held is dropped.
    recorder.Resume();
    EXPECT_FALSE(recorder.IsPaused());
    EXPECT_EQ(recorder.GetAvailable(), 0u);
    uint8_t out[kSize];
    EXPECT_EQ(recorder.Read(out, kSize), 0);
    capture->Push(Filled(12));
    ASSERT_TRUE(WaitAvailable(kSize));
    EXPECT_EQ(Read(kSize), Filled(12));
}

TEST_F(RecordBuffer, ReadingMakesRoomAndRestartsAPausedDevice) {
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(recorder.Start(), 1);
    for (int i = 0; i < 11; ++i)
        capture->Push(Filled(static_cast<uint8_t>(i + 1)));
    ASSERT_TRUE(testsupport::PollUntil([&] { return recorder.IsPaused(); }));
    EXPECT_EQ(Read(kSize / 2), std::vector<uint8_t>(kSize / 2, 1));
    EXPECT_TRUE(recorder.IsPaused());
    EXPECT_EQ(Read(kSize / 2), std::vector<uint8_t>(kSize / 2, 1));
    EXPECT_FALSE(recorder.IsPaused());
    EXPECT_EQ(capture->starts, 2);
}

TEST_F(RecordBuffer, ReadsWalkTheRingAndWrapAtItsEnd) {
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(recorder.Start(), 1);
    for (int i = 0; i < kCount; ++i)
        capture->Push(Filled(static_cast<uint8_t>(i + 1)));
    ASSERT_TRUE(WaitAvailable(kCount * kSize));
    // Whole slots first: the read from slot 9 takes the last 3200 bytes.
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(Read(kSize), Filled(static_cast<uint8_t>(i + 1))) << i;

    // Ten whole reads have brought both ends back to slot 0, so this buffer lands there and the
    // half read leaves the read position at byte 1600.
    capture->Push(Filled(11));
    ASSERT_TRUE(WaitAvailable(kSize));
    EXPECT_EQ(Read(kSize / 2), std::vector<uint8_t>(kSize / 2, 11));
    for (int i = 1; i < kCount; ++i)
        capture->Push(Filled(static_cast<uint8_t>(11 + i)));
    ASSERT_TRUE(WaitAvailable(kCount * kSize - kSize / 2));
    // Each read now straddles two slots. The first covers bytes 1600 to 4799, so its last byte
    // lies in slot 1, which holds 12.
    for (int i = 0; i < kCount - 1; ++i)
        EXPECT_EQ(Read(kSize)[kSize - 1], 12 + i);
    capture->Push(Filled(21));
    // Half of slot 9 is left, 1600 bytes of value 20, and slot 0 adds 3200 of value 21.
    ASSERT_TRUE(WaitAvailable(kSize / 2 + kSize));
    // Starts in the middle of slot 9 and wraps to slot 0.
    const std::vector<uint8_t> wrapped = Read(kSize);
    EXPECT_EQ(std::vector<uint8_t>(wrapped.begin(), wrapped.begin() + kSize / 2),
              std::vector<uint8_t>(kSize / 2, 20));
    EXPECT_EQ(std::vector<uint8_t>(wrapped.begin() + kSize / 2, wrapped.end()),
              std::vector<uint8_t>(kSize / 2, 21));
}

TEST_F(RecordBuffer, VolumeZeroMutesReadsEvenWithoutAMuteControl) {
    // The first flag says the line has a volume control, the second that it has a mute control.
    // With no mute to set, Read itself must deliver zeros in place of the pushed 9s.
    mixer->sources = {{voice::MixerLineType::Microphone, true, false}};
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(recorder.Start(), 1);
    recorder.SetVolume(0);
    capture->Push(Filled(9));
    ASSERT_TRUE(WaitAvailable(kSize));
    EXPECT_EQ(Read(kSize), Filled(0));
    EXPECT_EQ(mixer->calls, std::vector<std::string>({"volume 0 0"}));
}

TEST_F(RecordBuffer, VolumeSetWhileStoppedWaitsForTheNextStart) {
    mixer->sources = {{voice::MixerLineType::Microphone, true, true}};
    ASSERT_EQ(Open(), 1);
    recorder.SetVolume(50);
    EXPECT_TRUE(mixer->calls.empty());
    ASSERT_EQ(recorder.Start(), 1);
    EXPECT_EQ(mixer->calls, std::vector<std::string>({"volume 0 32767", "mute 0 0"}));
}

struct MixerCase {
    const char* name;
    std::vector<voice::MixerLine> sources;
    voice::MixerLine destination;
    int percent;
    std::vector<std::string> calls;
};

// Lines are tried in order and one without a volume control is passed over. An undefined line
// without mute gets the volume but the search goes on, while a microphone line ends it with or
// without mute. The destination is used when no source fits.
TEST_F(RecordBuffer, MicrophoneVolumeGoesToTheFirstFittingSourceLine) {
    using T = voice::MixerLineType;
    const MixerCase cases[] = {
        {"microphone with mute",
         {{T::Microphone, true, true}},
         {T::Other, true, true},
         50,
         {"volume 0 32767", "mute 0 0"}},
        {"muted at zero",
         {{T::Microphone, true, true}},
         {T::Other, true, true},
         0,
         {"volume 0 0", "mute 0 1"}},
        {"undefined without mute goes on",
         {{T::Undefined, true, false}, {T::Microphone, true, false}, {T::Microphone, true, true}},
         {T::Other, true, true},
         100,
         {"volume 0 65535", "volume 1 65535"}},
        {"undefined with mute stops",
         {{T::Undefined, true, true}, {T::Microphone, true, true}},
         {T::Other, true, true},
         100,
         {"volume 0 65535", "mute 0 0"}},
        {"no source fits: the destination",
         {{T::Other, true, true}, {T::Microphone, false, true}},
         {T::Other, true, true},
         100,
         {"dest volume 65535", "dest mute 0"}},
        {"destination without mute", {}, {T::Other, true, false}, 10, {"dest volume 6553"}},
    };
    for (const MixerCase& c : cases) {
        // A state of its own for each row keeps the calls of earlier rows out of the comparison.
        auto state = std::make_shared<fakes::MixerState>();
        state->sources = c.sources;
        state->destination = c.destination;
        CRecordBuffer fresh(std::make_unique<fakes::FakeCapture>(capture),
                            std::make_unique<fakes::FakeMixer>(state));
        ASSERT_EQ(fresh.Open(nullptr, 15, kCount, kSize, 1, 8000, 16), 1);
        ASSERT_EQ(fresh.Start(), 1);
        fresh.SetVolume(c.percent);
        EXPECT_EQ(state->calls, c.calls) << c.name;
    }
}

TEST_F(RecordBuffer, MixerFailureIsQuietAndTheVolumeIsKept) {
    mixer->failOpen = true;
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(recorder.Start(), 1);
    // The return value of 0 reports the mixer's failure, yet the zero volume must still silence
    // what Read returns.
    EXPECT_EQ(recorder.SetVolume(0), 0);
    capture->Push(Filled(5));
    ASSERT_TRUE(WaitAvailable(kSize));
    EXPECT_EQ(Read(kSize), Filled(0));
}

} // namespace
