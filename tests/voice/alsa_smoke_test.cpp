// Runs the engine on the machine's sound card for a second; skipped where
// the machine has none (CI).

#include "voice/audio_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(AlsaSmoke, EngineRecordsAndPlaysForOneSecond) {
    if (!voice::AlsaHasSoundCard()) GTEST_SKIP() << "no sound card";
    VoiceEngineSlot slot;
    ASSERT_EQ(InitVoiceEngine(slot, voice::CreateAlsaDevices()), 0);
    CAudioEngine& engine = *slot.engine;
    ASSERT_EQ(engine.StartRecording(), 1);
    // A second of MR475 silence frames for the player.
    std::vector<uint8_t> frames;
    for (int i = 0; i < 50; ++i) {
        frames.push_back(0x04);
        frames.insert(frames.end(), 12, 0);
    }
    EXPECT_EQ(engine.InsertExternalAudioData(frames.data(), static_cast<int>(frames.size())),
              static_cast<int>(frames.size()));
    int chunks = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
        const uint8_t* out = nullptr;
        int n = 0;
        if (engine.ObtainInternalAudioData(&out, &n) > 0 && n == 130) ++chunks;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    engine.StopRecording();
    EXPECT_GE(chunks, 1);
    ReleaseVoiceEngine(slot);
}

} // namespace
