#pragma once
// The sound devices and the clock the voice engine runs on. The engine only
// talks to these interfaces; the system implementation is ALSA, and tests
// hand in fakes with a clock of their own.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace voice {

struct PcmFormat {
    int channels = 1;
    int rate = 8000;
    int bits = 16;

    int BlockAlign() const { return channels * bits / 8; }
};

// Time as the engine's threads see it.
class IClock {
  public:
    virtual ~IClock() = default;
    // A millisecond tick count; wraps like a 32-bit system tick.
    virtual uint32_t TickMs() = 0;
    virtual void SleepMs(int ms) = 0;
    // Wall-clock time in milliseconds since 1970, for file names.
    virtual int64_t EpochMs() = 0;
};

// Capture: the device fills whole buffers of the size given to Open, in order.
class ICaptureDevice {
  public:
    virtual ~ICaptureDevice() = default;
    virtual bool Open(const PcmFormat& format, size_t bufferBytes) = 0;
    virtual bool Start() = 0;
    // Stops capturing; audio not yet handed out is dropped.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // Never blocks: copies one finished buffer (bufferBytes) into out and
    // returns its length, 0 when none has finished yet, -1 on a device error.
    virtual int Read(uint8_t* out, size_t bufferBytes) = 0;
};

// Playback with the wave-out model: buffers are queued by index and reported
// back by index once played. Poll drives the device and returns one finished
// buffer index, or -1.
class IPlaybackDevice {
  public:
    virtual ~IPlaybackDevice() = default;
    virtual bool Open(const PcmFormat& format, size_t bufferBytes, int bufferCount) = 0;
    // Returns every queued buffer as finished and closes.
    virtual void Close() = 0;
    // The memory stays the caller's and unchanged until the buffer is reported done.
    virtual bool Write(int index, const uint8_t* data, size_t bytes) = 0;
    virtual void Pause() = 0;
    virtual void Restart() = 0;
    virtual int Poll() = 0;
    // Frames handed over that the card has not yet played; a sound that
    // ends waits for them before it closes the device, which drops them.
    virtual long Unplayed() { return 0; }
    // Left channel in the low 16 bits, right in the high 16 bits, 0..0xFFFF.
    virtual void SetVolume(uint32_t volume) = 0;
};

enum class MixerLineType { Microphone, Undefined, Other };

struct MixerLine {
    MixerLineType type = MixerLineType::Other;
    bool hasVolume = false;
    bool hasMute = false;
};

// The capture side of the system mixer: the capture destination and its
// source lines. Volumes run 0..65535.
class IMixer {
  public:
    virtual ~IMixer() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual int SourceCount() = 0;
    virtual MixerLine Source(int index) = 0;
    virtual bool SetSourceVolume(int index, unsigned volume) = 0;
    virtual bool SetSourceMute(int index, bool mute) = 0;
    virtual MixerLine Destination() = 0;
    virtual bool SetDestinationVolume(unsigned volume) = 0;
    virtual bool SetDestinationMute(bool mute) = 0;
};

// Makes the devices of one engine.
class IAudioDevices {
  public:
    virtual ~IAudioDevices() = default;
    virtual std::unique_ptr<ICaptureDevice> CreateCapture() = 0;
    virtual std::unique_ptr<IPlaybackDevice> CreatePlayback() = 0;
    virtual std::unique_ptr<IMixer> CreateMixer() = 0;
    virtual IClock& Clock() = 0;
};

// The real clock.
IClock& SystemClock();
// ALSA's default capture and playback devices and the simple mixer. They
// never run ahead of the sample rate, so that a card without a clock of its
// own (plugins over files) keeps time like a hardware one.
std::unique_ptr<IAudioDevices> CreateAlsaDevices();
// True when ALSA's default PCM opens for capture and for playback, whatever
// the configuration makes it (hardware, or plugins over files).
bool AlsaHasSoundCard();

} // namespace voice
