/*
 * Drives the voice engine against fake sound devices: PCM pushed into the fake capture comes back
 * from the engine as AMR frames, and received bytes are queued for the fake playback. A shared
 * fixture owns both sides, so a test can queue input, make a device refuse to open, or read
 * counters and written buffers without asking the engine. Sound moves in the background, so tests
 * poll until a state appears instead of checking right after a push. Capture needs Initialize,
 * then a codec, then StartRecording.
 */
#include "amr_reference.h"
#include "fake_devices.h"
#include "testsupport/poll.h"
#include "voice/audio_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class AudioEngine : public ::testing::Test {
  protected:
    // The system clock makes waits real, and with no pace set the fake capture hands out a pushed
    // buffer as soon as it is read.
    AudioEngine() : devices(std::make_shared<fakes::FakeDevices>(voice::SystemClock())) {}

    // Sets up codec 0 with 200 ms chunks: 1600 samples at 8 kHz, or 3200 bytes. StartRecording
    // reports success as 1, unlike the two calls before it, which return 0.
    void SetUpCapture(int silence = 0) {
        ASSERT_EQ(engine.Initialize(), 0);
        ASSERT_EQ(engine.SetAudioCodecTX(0, 200, 0, silence, 0, 0), 0);
        ASSERT_EQ(engine.StartRecording(), 1);
    }
    // Waits for the recorder's ring to hold n bytes, because buffers reach it some time after they
    // are pushed.
    bool WaitAvailable(uint32_t n) {
        return testsupport::PollUntil([&] { return engine.Recorder()->GetAvailable() >= n; });
    }
    static std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
        std::vector<uint8_t> out(samples.size() * 2);
        std::memcpy(out.data(), samples.data(), out.size());
        return out;
    }

    // Declared before the engine, which is built from it; the test's own pointer also keeps the
    // fakes readable after the engine drops its devices.
    std::shared_ptr<fakes::FakeDevices> devices;
    CAudioEngine engine{devices};
};

TEST_F(AudioEngine, EachChunkGives130BytesIdenticalToFilterAndDirectEncoding) {
    SetUpCapture();
    std::vector<int16_t> speech = fakes::LoadSpeech();
    ASSERT_FALSE(speech.empty());
    // Fills up to whole chunks, always adding at least one sample: 4000 samples become 4800, and
    // 3200 also become 4800, which ends the input with a silent chunk.
    speech.resize((speech.size() / 1600 + 1) * 1600, 0);
    const size_t chunks = speech.size() / 1600;
    devices->capture->PushPcm(Bytes(speech), 3200);

    std::vector<uint8_t> encoded;
    for (size_t i = 0; i < chunks; ++i) {
        ASSERT_TRUE(WaitAvailable(3200)) << i;
        const uint8_t* out = nullptr;
        int n = -1;
        // The return value counts PCM bytes consumed, while n counts encoded bytes: 200 ms is ten
        // 20 ms frames of 13 bytes, so 130. Each frame starts with the header byte 0x04.
        ASSERT_EQ(engine.ObtainInternalAudioData(&out, &n), 3200);
        ASSERT_EQ(n, 130);
        for (int f = 0; f < 10; ++f)
            EXPECT_EQ(out[f * 13], 0x04);
        encoded.insert(encoded.end(), out, out + n);
    }
    // One encoder state and one filter run over the whole speech, as both carry history from frame
    // to frame. A match therefore also shows that the engine does not reset either between chunks.
    void* state = Encoder_Interface_init(0);
    CFirFilter filter;
    const std::vector<uint8_t> expected = reference::Encode(speech, state, &filter);
    Encoder_Interface_exit(state);
    EXPECT_EQ(encoded, expected);
}

TEST_F(AudioEngine, NothingIsHandedOutBeforeAWholeChunk) {
    // Starts as a non-null pointer and a length of -1, so the checks below prove that the call
    // itself clears both outputs when it has nothing to give.
    const uint8_t* out = reinterpret_cast<const uint8_t*>(1);
    int n = -1;
    EXPECT_EQ(engine.ObtainInternalAudioData(&out, &n), 0);
    SetUpCapture();
    EXPECT_EQ(engine.ObtainInternalAudioData(&out, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(AudioEngine, SilentChunkIsConsumedAndDropped) {
    SetUpCapture(1);
    // The detector counts its first 6680 samples after init as voice: five
    // chunks, then the sixth is silence.
    for (int i = 0; i < 6; ++i)
        devices->capture->Push(std::vector<uint8_t>(3200, 0));
    // Four chunks are 6400 samples, so the fifth still holds the last 280 that count as voice and
    // is encoded. The sixth starts at sample 8000, past the limit.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(WaitAvailable(3200));
        const uint8_t* out = nullptr;
        int n = 0;
        EXPECT_EQ(engine.ObtainInternalAudioData(&out, &n), 3200) << i;
        EXPECT_EQ(n, 130);
    }
    ASSERT_TRUE(WaitAvailable(3200));
    const uint8_t* out = nullptr;
    int n = -1;
    EXPECT_EQ(engine.ObtainInternalAudioData(&out, &n), 0);
    EXPECT_EQ(n, 0);
    // A return of 0 alone would look like "no chunk yet"; the empty ring shows that the silent
    // chunk was taken out.
    EXPECT_EQ(engine.Recorder()->GetAvailable(), 0u);
}

struct CodecCase {
    const char* name;
    int codec, frameMs, silence;
    int expected;
};

TEST_F(AudioEngine, TransmitCodecCodes) {
    ASSERT_EQ(engine.Initialize(), 0);
    // Codec 3 differs from the codecs tried below, so a rejected call that still changed the mode
    // would show.
    ASSERT_EQ(engine.SetAudioCodecTX(3, 200, 0, 0, 0, 0), 0);
    const CodecCase cases[] = {
        {"codec 9", 9, 200, 0, CAudioEngine::kInvalid},
        {"codec -1", -1, 200, 0, CAudioEngine::kInvalid},
        {"below 20 ms", 0, 19, 0, CAudioEngine::kInvalid},
        {"fewer than 8 buffers", 0, 260, 0, CAudioEngine::kInvalid},
        {"silence kept on failure", 12, 200, 1, CAudioEngine::kInvalid},
    };
    // A rejected call must leave codec and frame length alone but still take over the silence
    // flag, as the last row shows. For the 260 ms row, a buffer is 4160 bytes and 32000 bytes hold
    // only 7 of them.
    for (const CodecCase& c : cases) {
        EXPECT_EQ(engine.SetAudioCodecTX(c.codec, c.frameMs, 0, c.silence, 0, 0), c.expected)
            << c.name;
        EXPECT_EQ(engine.EncoderMode(), 3) << c.name;
        EXPECT_EQ(engine.CaptureFrameMs(), 200) << c.name;
        EXPECT_EQ(engine.SilenceSuppression(), c.silence != 0) << c.name;
    }
    EXPECT_EQ(engine.Recorder()->RingSize(), 32000u);
}

TEST_F(AudioEngine, ReconfiguringCaptureReopensTheDevice) {
    SetUpCapture();
    ASSERT_EQ(engine.StartTX(-1), 0);
    EXPECT_EQ(devices->capture->bufferBytes, 3200u);
    ASSERT_EQ(engine.SetAudioCodecTX(7, 100, 0, 0, 0, 0), 0);
    EXPECT_EQ(engine.EncoderMode(), 7);
    EXPECT_EQ(engine.CaptureFrameMs(), 100);
    EXPECT_TRUE(engine.CaptureRunning());
    EXPECT_TRUE(engine.Recorder()->IsRunning());
    // One open comes from StartRecording and one from the codec change, so StartTX on a running
    // recorder adds none.
    EXPECT_EQ(devices->capture->opens, 2);
    EXPECT_EQ(devices->capture->bufferBytes, 1600u);
    // The ring keeps its 32000 bytes when the chunk halves: 10 buffers of 3200 become 20 of 1600.
    EXPECT_EQ(engine.Recorder()->RingSize(), 20u * 1600u);
}

TEST_F(AudioEngine, CaptureThatCannotRestartGives20AndKeepsSilenceSuppression) {
    SetUpCapture();
    ASSERT_EQ(engine.StartTX(-1), 0);
    // Set only after the first open has succeeded, so it is the reopening inside SetAudioCodecTX
    // that fails.
    devices->capture->failOpen = true;
    EXPECT_EQ(engine.SetAudioCodecTX(0, 200, 0, 1, 0, 0), CAudioEngine::kRestartFailed);
    EXPECT_TRUE(engine.SilenceSuppression());
    EXPECT_FALSE(engine.Recorder()->IsRunning());
    // StartRecording has three results in these tests: 1 when it runs, 0 when the device will not
    // open, and -1 when the engine is not initialised.
    EXPECT_EQ(engine.StartRecording(), 0);
}

TEST_F(AudioEngine, ReceiveCodecCodesAndReconfiguration) {
    EXPECT_EQ(engine.SetAudioCodecRX(0, 40, 0, 0), CAudioEngine::kInvalid);
    ASSERT_EQ(engine.Initialize(), 0);
    EXPECT_EQ(engine.SetAudioCodecRX(9, 40, 0, 0), CAudioEngine::kInvalid);
    EXPECT_EQ(engine.SetAudioCodecRX(0, 4, 0, 0), CAudioEngine::kInvalid);
    ASSERT_EQ(engine.SetAudioCodecRX(0, 40, 0, 0), 0);
    ASSERT_EQ(engine.StartRX(-1, true), 0);
    EXPECT_TRUE(engine.Player()->IsRunning());
    // A rejected codec must not disturb playback that is already running: it goes on with 40 ms
    // frames.
    EXPECT_EQ(engine.SetAudioCodecRX(9, 20, 0, 0), CAudioEngine::kInvalid);
    EXPECT_TRUE(engine.PlaybackRunning());
    EXPECT_EQ(engine.PlaybackFrameMs(), 40);
    ASSERT_EQ(engine.SetAudioCodecRX(0, 20, 0, 0), 0);
    EXPECT_EQ(engine.PlaybackFrameMs(), 20);
    EXPECT_TRUE(engine.PlaybackRunning());
    EXPECT_TRUE(engine.Player()->IsRunning());
    // The player got 320-byte buffers: idle silence now comes in that size.
    ASSERT_TRUE(testsupport::PollUntil([&] {
        const auto writes = devices->playback->Writes();
        return !writes.empty() && writes.back().size() == 320;
    }));
}

TEST_F(AudioEngine, ReceivedBytesQueueForThePlayer) {
    EXPECT_EQ(engine.InsertExternalAudioData(reinterpret_cast<const uint8_t*>("x"), 1), 0);
    ASSERT_EQ(engine.Initialize(), 0);
    ASSERT_EQ(engine.SetAudioCodecRX(0, 40, 0, 0), 0);
    const std::vector<uint8_t> bytes(700, 0x7C);
    EXPECT_EQ(engine.InsertExternalAudioData(bytes.data(), 700), 700);
    EXPECT_EQ(engine.InsertExternalAudioData(bytes.data(), 0), 0);
    // The queue length is not in bytes: the 700 bytes just accepted count as 2. Playback is not
    // started in this test.
    EXPECT_EQ(engine.GetPlaybackQueueLength(), 2);
    EXPECT_EQ(engine.ClearPlaybackQueue(), 0);
    EXPECT_EQ(engine.GetPlaybackQueueLength(), 0);
}

TEST_F(AudioEngine, FullRingIsDroppedAndCaptureGoesOn) {
    SetUpCapture();
    // The ring holds ten buffers of 3200 bytes, so the eleventh finds it full.
    for (int i = 0; i < 11; ++i)
        devices->capture->Push(std::vector<uint8_t>(3200, static_cast<uint8_t>(i + 1)));
    // The second start marks the end of the recovery. Waiting for the stop alone could check the
    // ring while capture is still being restarted.
    ASSERT_TRUE(testsupport::PollUntil(
        [&] { return devices->capture->stops == 1 && devices->capture->starts == 2; }));
    EXPECT_EQ(engine.Recorder()->GetAvailable(), 0u);
    EXPECT_FALSE(engine.Recorder()->IsPaused());
    devices->capture->Push(std::vector<uint8_t>(3200, 0));
    EXPECT_TRUE(WaitAvailable(3200));
}

TEST_F(AudioEngine, InitializeBuildsOnceUntilUninitialize) {
    ASSERT_EQ(engine.Initialize(), 0);
    CRecordBuffer* first = engine.Recorder();
    ASSERT_EQ(engine.Initialize(), 0);
    // The same pointer shows that a second Initialize succeeds without building a new recorder, so
    // pointers already handed out stay valid.
    EXPECT_EQ(engine.Recorder(), first);
    ASSERT_EQ(engine.Uninitialize(), 0);
    EXPECT_FALSE(engine.IsInitialised());
    EXPECT_EQ(engine.Recorder(), nullptr);
    EXPECT_EQ(engine.StartRecording(), -1);
    EXPECT_EQ(engine.StartPlayback(), -1);
    ASSERT_EQ(engine.Initialize(), 0);
    EXPECT_NE(engine.Recorder(), nullptr);
}

TEST_F(AudioEngine, StreamCallsFromOtherThreadsMayMeetUninitialize) {
    // The receive and recording threads keep calling while the engine is torn
    // down and built again; none may reach a player or recorder being freed.
    std::atomic<bool> done{false};
    // Return values are ignored because a call may land before, during or after a teardown; the
    // test is about surviving the overlap.
    std::thread caller([&] {
        const std::vector<uint8_t> bytes(64, 0x7C);
        const uint8_t* out = nullptr;
        int n = 0;
        while (!done.load()) {
            engine.InsertExternalAudioData(bytes.data(), static_cast<int>(bytes.size()));
            engine.GetPlaybackQueueLength();
            engine.ClearPlaybackQueue();
            engine.ObtainInternalAudioData(&out, &n);
            engine.SetRecordVolume(-1, 50);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(engine.Initialize(), 0);
        ASSERT_EQ(engine.SetAudioCodecRX(0, 40, 0, 0), 0);
        ASSERT_EQ(engine.SetAudioCodecTX(0, 200, 0, 0, 0, 0), 0);
        ASSERT_EQ(engine.Uninitialize(), 0);
    }
    done.store(true);
    caller.join();
}

TEST_F(AudioEngine, LoggerWritesEntryAndExitLinesWithinItsMask) {
    std::vector<std::string> lines;
    engine.Logger().SetSink([&](const char* line) { lines.emplace_back(line); });
    engine.SetLogLevel(0x100000);
    engine.StopTX();
    // StopTX logs on entry and on exit, the exit line carrying its result, even though nothing was
    // started.
    EXPECT_EQ(lines, std::vector<std::string>(
                         {" : AMRHandle : StopTX\n", " : AMRHandle : ~StopTX : 0\n"}));
    lines.clear();
    engine.Logger().Log(CRecordLog::kLevelDetail, "detail\n");
    engine.Logger().Log(CRecordLog::kLevelSilence, "silence\n");
    EXPECT_TRUE(lines.empty());
    // This level shares no bit with the mask 0x100000, yet the line is still written, unlike the
    // detail and silence levels above.
    engine.Logger().Log(0xE0010000, "codec\n");
    EXPECT_EQ(lines, std::vector<std::string>({" : AMRHandle : codec\n"}));
    lines.clear();
    engine.Logger().Log(CRecordLog::kLevelEntry, "%s", std::string(300, 'a').c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The limit covers the whole line: the 15-character prefix leaves room for at most 240 of the
    // 300 letters.
    EXPECT_EQ(lines[0].size(), 255u);
    lines.clear();
    engine.Logger().SetEnabled(false);
    engine.StopTX();
    EXPECT_TRUE(lines.empty());
}

TEST(VoiceEngineSetup, InitConfiguresMr475In200MsChunksAnd40MsPlayback) {
    auto devices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
    VoiceEngineSlot slot;
    ASSERT_EQ(InitVoiceEngine(slot, devices), 0);
    ASSERT_TRUE(slot.engine);
    ASSERT_TRUE(slot.playWork);
    // Counting the zero entries and comparing with the full size checks that the work buffer
    // starts cleared.
    EXPECT_EQ(
        std::count(slot.playWork.get(), slot.playWork.get() + VoiceEngineSlot::kPlayWorkSize, 0),
        static_cast<long>(VoiceEngineSlot::kPlayWorkSize));
    CAudioEngine& engine = *slot.engine;
    EXPECT_TRUE(engine.IsInitialised());
    EXPECT_EQ(engine.EncoderMode(), 0);
    EXPECT_EQ(engine.CaptureFrameMs(), 200);
    EXPECT_EQ(engine.PlaybackFrameMs(), 40);
    EXPECT_FALSE(engine.SilenceSuppression());
    EXPECT_TRUE(engine.CaptureRunning());
    EXPECT_TRUE(engine.PlaybackRunning());
    EXPECT_TRUE(engine.Player()->IsRunning());
    EXPECT_EQ(engine.Recorder()->RingSize(), 32000u);
    EXPECT_EQ(engine.Logger().LevelMask(), 0x100000u);
    ASSERT_TRUE(testsupport::PollUntil([&] { return devices->playback->Writes().size() >= 2; }));
    // 40 ms at 16 bytes per ms is 640 bytes. Nothing was received, so these writes are the
    // player's idle output.
    EXPECT_EQ(devices->playback->Writes()[0].size(), 640u);
    ReleaseVoiceEngine(slot);
    EXPECT_FALSE(slot.engine);
    EXPECT_FALSE(slot.playWork);
    EXPECT_FALSE(devices->playback->open);
}

} // namespace
