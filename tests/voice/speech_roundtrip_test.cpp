// A spoken clip (data/speech8k.raw: "Hello, testing voice.", made once with
// espeak-ng and resampled by sox to 8 kHz 16-bit mono, leading and trailing
// silence trimmed) recorded through the engine into a voice file and played
// back through the engine keeps its loudness over time.

#include "fake_devices.h"
#include "testsupport/poll.h"
#include "testsupport/tempdir.h"
#include "voice/amr_record_thread.h"
#include "voice/audio_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class RecordingStream : public voice::IVoiceStream {
  public:
    bool HasAgent() override { return true; }
    bool IsLive() override { return false; }
    vesk_msg* Begin() override { return nullptr; }
    int Feed(const uint8_t*, int) override { return 0; }
    vesk_msg* End() override { return nullptr; }
    void SetRecordText(vesk_msg*, const char*) override {}
};

// Energy in dB of consecutive 20 ms windows.
std::vector<double> Envelope(const int16_t* samples, size_t count) {
    std::vector<double> out;
    for (size_t at = 0; at + 160 <= count; at += 160) {
        double sum = 0;
        for (size_t i = at; i < at + 160; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        out.push_back(10 * std::log10(sum / 160 + 1));
    }
    return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, size_t offset) {
    const size_t n = a.size();
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i + offset];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = a[i] - ma, y = b[i + offset] - mb;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    return sab / std::sqrt(saa * sbb);
}

TEST(SpeechRoundTrip, RecordedAndPlayedSpeechKeepsItsEnergyEnvelope) {
    std::vector<int16_t> speech = fakes::LoadSpeech();
    ASSERT_GT(speech.size(), 8000u);
    speech.resize((speech.size() + 1599) / 1600 * 1600, 0);
    const size_t chunks = speech.size() / 1600;

    auto devices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
    devices->capture->pace = &voice::SystemClock();
    VoiceEngineSlot slot;
    ASSERT_EQ(InitVoiceEngine(slot, devices), 0);
    CAudioEngine& engine = *slot.engine;

    // Record: the microphone delivers the clip at its real pace.
    testsupport::TempDir dir;
    RecordingStream stream;
    CVoiceRecording recording(engine, voice::SystemClock(), dir.str());
    recording.SetVoiceStream(&stream);
    std::vector<uint8_t> pcm(speech.size() * 2);
    std::memcpy(pcm.data(), speech.data(), pcm.size());
    devices->capture->PushPcm(pcm, 3200);
    recording.StartRecord();
    ASSERT_TRUE(testsupport::PollUntil([&] { return devices->capture->Pending() == 0; }, 10000));
    recording.StopRecord();

    const std::vector<uint8_t> file =
        fakes::ReadFile((dir.path() / recording.VoicePath()).string());
    ASSERT_EQ(file.size(), 6 + chunks * 130);
    ASSERT_EQ(std::memcmp(file.data(), "#!AMR\n", 6), 0);

    // Play the file back in batches of ten frames, as the voice glue does.
    for (size_t at = 6; at < file.size(); at += 130)
        ASSERT_EQ(engine.InsertExternalAudioData(file.data() + at, 130), 130);
    const size_t voiceBytes = chunks * 10 * 320;
    ASSERT_TRUE(testsupport::PollUntil(
        [&] {
            return engine.GetPlaybackQueueLength() == 0 &&
                   devices->playback->Played().size() >= 2 * 640 + voiceBytes;
        },
        10000));
    ReleaseVoiceEngine(slot);

    const std::vector<uint8_t> played = devices->playback->Played();
    std::vector<int16_t> out(played.size() / 2);
    std::memcpy(out.data(), played.data(), out.size() * 2);
    const std::vector<double> original = Envelope(speech.data(), speech.size());
    const std::vector<double> heard = Envelope(out.data(), out.size());
    ASSERT_GE(heard.size(), original.size());
    double best = -1;
    for (size_t offset = 0; offset + original.size() <= heard.size(); ++offset)
        best = std::max(best, Correlation(original, heard, offset));
    EXPECT_GT(best, 0.9);
}

} // namespace
