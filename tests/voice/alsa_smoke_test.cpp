// The engine on ALSA itself, with a sound card made of files as its default
// PCM: it records from the card's capture file in real time, plays into its
// playback file, and with silence suppression on the recording pump starts
// sending where the speech in the capture file starts.

#include "file_sound_card.h"
#include "testsupport/tempdir.h"
#include "voice/amr_record_thread.h"
#include "voice/audio_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// A 440 Hz tone, loud enough to be far from silence.
std::vector<int16_t> Tone(double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * soundcard::kRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
    return out;
}

class AlsaSmoke : public ::testing::Test {
  protected:
    void SetUp() override { card.UseInThisProcess(); }
    void TearDown() override { ReleaseVoiceEngine(slot); }

    testsupport::TempDir dir;
    soundcard::FileSoundCard card{dir / "card"};
    VoiceEngineSlot slot;
};

TEST_F(AlsaSmoke, EngineRecordsAndPlaysForOneSecond) {
    card.SetCapture(Tone(3));
    ASSERT_TRUE(voice::AlsaHasSoundCard()) << "the card made of files counts as a card";
    ASSERT_EQ(InitVoiceEngine(slot, voice::CreateAlsaDevices()), 0);
    CAudioEngine& engine = *slot.engine;

    // A second of recording yields the chunks of a second: the card keeps
    // the sample clock although nothing behind it has one.
    ASSERT_EQ(engine.StartRecording(), 1);
    std::vector<uint8_t> frames;
    const auto start = steady_clock::now();
    while (steady_clock::now() - start < seconds(1)) {
        const uint8_t* out = nullptr;
        int n = 0;
        if (engine.ObtainInternalAudioData(&out, &n) > 0 && n == 130)
            frames.insert(frames.end(), out, out + n);
        std::this_thread::sleep_for(milliseconds(4));
    }
    engine.StopRecording();
    const size_t chunks = frames.size() / 130;
    EXPECT_GE(chunks, 3u);
    EXPECT_LE(chunks, 6u) << "recorded faster than real time";

    // What was recorded goes out on the card's playback side in real time.
    const size_t before = card.PlayedSamples().size();
    const auto played = steady_clock::now();
    ASSERT_EQ(engine.InsertExternalAudioData(frames.data(), static_cast<int>(frames.size())),
              static_cast<int>(frames.size()));
    std::vector<int16_t> heard;
    const auto deadline = steady_clock::now() + seconds(10);
    size_t loud = 0;
    while (steady_clock::now() < deadline) {
        heard = card.PlayedSamples();
        loud = 0;
        for (size_t i = before; i < heard.size(); ++i)
            loud += std::abs(heard[i]) > 2000;
        if (engine.GetPlaybackQueueLength() == 0 && loud > chunks * 1600 / 2) break;
        std::this_thread::sleep_for(milliseconds(20));
    }
    const double took = duration<double>(steady_clock::now() - played).count();
    EXPECT_GT(loud, chunks * 1600 / 2) << "the tone reached the playback file";
    EXPECT_GT(took, 0.15 * double(chunks)) << "played faster than real time";
}

TEST_F(AlsaSmoke, ADefaultPcmThatDoesNotOpenIsNoSoundCard) {
    std::ofstream(card.Config()) << "pcm.!default { type hw card 31 }\n";
    EXPECT_FALSE(voice::AlsaHasSoundCard());
    ASSERT_EQ(InitVoiceEngine(slot, voice::CreateAlsaDevices()), 0);
    EXPECT_EQ(slot.engine->StartRecording(), 0);
}

// The live stream of a recording, with the time of every chunk sent.
class TimedStream : public voice::IVoiceStream {
  public:
    bool HasAgent() override { return true; }
    bool IsLive() override { return true; }
    vesk_msg* Begin() override { return nullptr; }
    int Feed(const uint8_t*, int) override {
        std::lock_guard<std::mutex> hold(lock);
        sent.push_back(steady_clock::now());
        return 0;
    }
    vesk_msg* End() override { return nullptr; }
    void SetRecordText(vesk_msg*, const char*) override {}

    std::mutex lock;
    std::vector<steady_clock::time_point> sent;
};

TEST_F(AlsaSmoke, WithSilenceSuppressionSendingStartsWhenTheSpeechStarts) {
    const std::string missing = soundcard::MissingSoundTools();
    if (!missing.empty()) GTEST_SKIP() << "not installed (scripts/setup installs it): " << missing;
    const std::vector<int16_t> speech =
        soundcard::Speak(dir.path(), "en", "Hello, this is a test.");
    ASSERT_GT(speech.size(), 8000u);
    constexpr double kQuiet = 3.0;
    std::vector<int16_t> capture(static_cast<size_t>(kQuiet * soundcard::kRate), 0);
    capture.insert(capture.end(), speech.begin(), speech.end());
    card.SetCapture(capture);
    const double onset =
        kQuiet + 0.02 * double(soundcard::FirstSpokenFrame(soundcard::RmsEnvelope(speech)));

    ASSERT_EQ(InitVoiceEngine(slot, voice::CreateAlsaDevices()), 0);
    CAudioEngine& engine = *slot.engine;
    ASSERT_EQ(engine.SetAudioCodecTX(0, 200, 0, 1, 0, 0), 0);
    TimedStream stream;
    CVoiceRecording recording(engine, voice::SystemClock(), dir.str());
    recording.SetVoiceStream(&stream);
    const auto start = steady_clock::now();
    recording.StartRecord();
    const auto until = start + milliseconds(static_cast<int>((onset + 1.0) * 1000));
    while (steady_clock::now() < until)
        std::this_thread::sleep_for(milliseconds(20));
    recording.StopRecord();

    // The detector's first half second after its start counts as voice; then
    // the silence is held back, and the first chunk after it holds the
    // start of the speech: it is sent once its 200 ms are recorded.
    std::lock_guard<std::mutex> hold(stream.lock);
    std::vector<double> at;
    for (const auto& t : stream.sent)
        at.push_back(duration<double>(t - start).count());
    ASSERT_FALSE(at.empty());
    size_t resumed = 0;
    while (resumed < at.size() && at[resumed] < 1.5)
        ++resumed;
    EXPECT_LE(resumed, 6u) << "the opening silence went out beyond the detector's hang-over";
    ASSERT_LT(resumed, at.size()) << "nothing was sent once the speech began";
    EXPECT_GT(at[resumed], onset - 0.05) << "sent during the silence";
    EXPECT_LT(at[resumed], onset + 0.5) << "the start of the speech was held back";
}

} // namespace
