#pragma once
// Sound devices and clocks for the engine's tests: capture plays back what a
// test pushes, playback keeps every buffer it is given and "plays" it at the
// clock's pace.

#include "voice/audio_device.h"

#include <atomic>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

// Time that moves only when a thread sleeps on it (or the test moves it).
class ManualClock : public voice::IClock {
  public:
    explicit ManualClock(int64_t epochMs = 0) : m_epoch(epochMs) {}
    uint32_t TickMs() override { return static_cast<uint32_t>(m_now.load()); }
    void SleepMs(int ms) override;
    int64_t EpochMs() override { return m_epoch + m_now.load(); }
    void Advance(int ms) { m_now += ms; }
    // Sleeps stop moving time past the cap; they then wait really, briefly.
    void SetCap(int64_t cap) { m_cap = cap; }

  private:
    std::atomic<int64_t> m_now{0};
    std::atomic<int64_t> m_cap{INT64_MAX};
    int64_t m_epoch;
};

struct CaptureState {
    std::mutex lock;
    std::deque<std::vector<uint8_t>> pending;
    bool open = false;
    bool running = false;
    bool failOpen = false;
    int opens = 0;
    int starts = 0;
    int stops = 0;
    voice::PcmFormat format;
    size_t bufferBytes = 0;
    // With a clock, buffer k is handed out no earlier than start + k buffers' time.
    voice::IClock* pace = nullptr;
    uint32_t due = 0;

    void Push(const std::vector<uint8_t>& buffer);
    // Cuts PCM into device buffers (the last one padded with silence).
    void PushPcm(const std::vector<uint8_t>& pcm, size_t bufferBytes);
    size_t Pending();
};

class FakeCapture : public voice::ICaptureDevice {
  public:
    explicit FakeCapture(std::shared_ptr<CaptureState> state) : m_state(std::move(state)) {}
    bool Open(const voice::PcmFormat& format, size_t bufferBytes) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    int Read(uint8_t* out, size_t bufferBytes) override;

  private:
    std::shared_ptr<CaptureState> m_state;
};

struct PlaybackState {
    struct Queued {
        int index;
        std::vector<uint8_t> data;
    };
    std::mutex lock;
    bool open = false;
    bool paused = false;
    int restarts = 0;
    std::deque<Queued> queued;
    // Every buffer written, in order, and the PCM of every buffer played.
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint8_t> played;
    uint32_t volume = 0xFFFFFFFF;
    voice::IClock* clock = nullptr;
    bool playing = false;
    uint32_t frontEnds = 0;
    bool failOpen = false;

    size_t Held();
    std::vector<uint8_t> Played();
    std::vector<std::vector<uint8_t>> Writes();
};

class FakePlayback : public voice::IPlaybackDevice {
  public:
    explicit FakePlayback(std::shared_ptr<PlaybackState> state) : m_state(std::move(state)) {}
    bool Open(const voice::PcmFormat& format, size_t bufferBytes, int bufferCount) override;
    void Close() override;
    bool Write(int index, const uint8_t* data, size_t bytes) override;
    void Pause() override;
    void Restart() override;
    int Poll() override;
    void SetVolume(uint32_t volume) override;

  private:
    std::shared_ptr<PlaybackState> m_state;
};

struct MixerState {
    std::mutex lock;
    std::vector<voice::MixerLine> sources;
    voice::MixerLine destination{voice::MixerLineType::Other, true, true};
    bool failOpen = false;
    // Calls in order, e.g. "volume 1 32767", "mute 1 0", "dest volume 0".
    std::vector<std::string> calls;
};

class FakeMixer : public voice::IMixer {
  public:
    explicit FakeMixer(std::shared_ptr<MixerState> state) : m_state(std::move(state)) {}
    bool Open() override;
    void Close() override {}
    int SourceCount() override;
    voice::MixerLine Source(int index) override;
    bool SetSourceVolume(int index, unsigned volume) override;
    bool SetSourceMute(int index, bool mute) override;
    voice::MixerLine Destination() override;
    bool SetDestinationVolume(unsigned volume) override;
    bool SetDestinationMute(bool mute) override;

  private:
    std::shared_ptr<MixerState> m_state;
};

class FakeDevices : public voice::IAudioDevices {
  public:
    explicit FakeDevices(voice::IClock& clock) : m_clock(clock) { playback->clock = &clock; }
    std::unique_ptr<voice::ICaptureDevice> CreateCapture() override {
        return std::make_unique<FakeCapture>(capture);
    }
    std::unique_ptr<voice::IPlaybackDevice> CreatePlayback() override {
        return std::make_unique<FakePlayback>(playback);
    }
    std::unique_ptr<voice::IMixer> CreateMixer() override {
        return std::make_unique<FakeMixer>(mixer);
    }
    voice::IClock& Clock() override { return m_clock; }

    std::shared_ptr<CaptureState> capture = std::make_shared<CaptureState>();
    std::shared_ptr<PlaybackState> playback = std::make_shared<PlaybackState>();
    std::shared_ptr<MixerState> mixer = std::make_shared<MixerState>();

  private:
    voice::IClock& m_clock;
};

std::vector<uint8_t> ReadFile(const std::string& path);
std::vector<int16_t> LoadSpeech();

} // namespace fakes
