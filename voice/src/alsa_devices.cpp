// The system's sound devices: ALSA's default capture and playback PCMs and
// the capture controls of its simple mixer, driven without blocking by the
// engine's own threads.

#include "voice/audio_device.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace voice {

namespace {

// One name serves the PCMs, the mixer and the card probe, so they all follow the same configured
// default.
constexpr const char* kDevice = "default";

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The function-local static makes the first call install the handler exactly once, even with
// several threads. The handler is process-wide, so other users of alsa-lib in the program go quiet
// too.
void SilenceAlsaErrors() {
    // alsa-lib prints its errors to standard error; the engine reports by codes.
    static const bool once = [] {
        snd_lib_error_set_handler(&QuietAlsa);
        return true;
    }();
    (void)once;
}

// Any depth other than 8 bits is treated as signed 16-bit little endian. The argument 1 before the
// latency lets ALSA resample, so a card without a native 8 kHz rate can still be used.
bool Configure(snd_pcm_t* pcm, const PcmFormat& format, unsigned latencyUs) {
    const snd_pcm_format_t sample = format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    return snd_pcm_set_params(pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED,
                              static_cast<unsigned>(format.channels),
                              static_cast<unsigned>(format.rate), 1, latencyUs) == 0;
}

// Playing time of a buffer: 640 bytes with 2-byte frames at 8000 Hz are 320 frames, or 40000
// microseconds. The division by BlockAlign needs it above zero, which OpenPcm checks before it
// calls this.
unsigned DurationUs(const PcmFormat& format, size_t bytes) {
    const size_t frames = bytes / static_cast<size_t>(format.BlockAlign());
    return static_cast<unsigned>(frames * 1000000u / static_cast<unsigned>(format.rate));
}

// The sample clock of a stream. A card made only of plugins (a file with a
// null slave) has no clock of its own and takes or gives any amount at
// once; the devices never run ahead of this clock, so such a card plays and
// records in real time like a hardware one, which sets the pace anyway.
class CSampleClock {
  public:
    void Start(int rate) {
        m_origin = std::chrono::steady_clock::now();
        m_rate = rate;
        m_counted = 0;
    }
    // Frames of the stream since the start.
    int64_t Elapsed() const {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - m_origin)
                            .count();
        // Multiplying before dividing keeps the fraction of a second: 50000 us at 8000 Hz gives
        // 400 frames. Partial frames round down.
        return us * m_rate / 1000000;
    }
    int64_t Counted() const { return m_counted; }
    void Count(int64_t frames) { m_counted += frames; }
    // A side that fell more than a buffer behind loses the excess, as an
    // overrun or underrun of a card would.
    void Bound(int64_t bufferFrames) {
        // With 5000 frames elapsed, 1000 counted and a buffer of 3200, the side is 800 too late;
        // counting those as done leaves exactly one buffer due.
        const int64_t late = Elapsed() - m_counted - bufferFrames;
        if (late > 0) m_counted += late;
    }

  private:
    std::chrono::steady_clock::time_point m_origin{};
    int64_t m_rate = 8000;
    int64_t m_counted = 0;
};

int64_t BufferFrames(snd_pcm_t* pcm) {
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    // The fallback of one frame keeps the result positive, as it serves as a limit in the clock
    // arithmetic.
    if (snd_pcm_get_params(pcm, &buffer, &period) < 0 || buffer == 0) return 1;
    return static_cast<int64_t>(buffer);
}

// Takes the pointer by reference and nulls it, so closing twice does nothing. The drop stops the
// stream at once and discards queued frames instead of waiting for them to play.
void ClosePcm(snd_pcm_t*& pcm) {
    if (!pcm) return;
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    pcm = nullptr;
}

// The default device of that direction, set to the format with a latency of
// two buffers and at least minLatencyUs; null when it cannot be had.
snd_pcm_t* OpenPcm(snd_pcm_stream_t stream, const PcmFormat& format, size_t bufferBytes,
                   unsigned minLatencyUs) {
    SilenceAlsaErrors();
    if (format.BlockAlign() <= 0 || bufferBytes == 0) return nullptr;
    snd_pcm_t* pcm = nullptr;
    // In non-blocking mode a read or write that cannot proceed returns -EAGAIN, which Read and
    // Poll take as "try again later".
    if (snd_pcm_open(&pcm, kDevice, stream, SND_PCM_NONBLOCK) < 0) return nullptr;
    const unsigned latency = 2 * DurationUs(format, bufferBytes);
    // A 40 ms buffer asks for 80000 us, so playback is raised to its minimum of 100000, while a
    // 200 ms capture buffer gets 400000. If the format is refused, ClosePcm nulls the pointer and
    // the return below reports the failure.
    if (!Configure(pcm, format, latency < minLatencyUs ? minLatencyUs : latency)) ClosePcm(pcm);
    return pcm;
}

// Gathers whatever ALSA has into m_stage over several polls and hands out whole buffers only. The
// clock limits how much each poll may take.
class CAlsaCapture : public ICaptureDevice {
  public:
    ~CAlsaCapture() override { Close(); }

    bool Open(const PcmFormat& format, size_t bufferBytes) override {
        Close();
        m_pcm = OpenPcm(SND_PCM_STREAM_CAPTURE, format, bufferBytes, 200000);
        if (!m_pcm) return false;
        m_format = format;
        m_bufferFrames = BufferFrames(m_pcm);
        // The stage's size records the buffer size for this opening; Read compares its argument
        // with it.
        m_stage.assign(bufferBytes, 0);
        m_filled = 0;
        return true;
    }

    bool Start() override {
        if (!m_pcm) return false;
        m_filled = 0;
        // Stop leaves the PCM dropped, and a dropped stream must be prepared before it can start
        // again.
        if (snd_pcm_prepare(m_pcm) < 0 || snd_pcm_start(m_pcm) < 0) return false;
        m_clock.Start(m_format.rate);
        m_running = true;
        return true;
    }

    void Stop() override {
        if (m_pcm) snd_pcm_drop(m_pcm);
        m_running = false;
        // A partly gathered buffer is discarded, so a later Start does not join old sound to new.
        m_filled = 0;
    }

    void Close() override {
        ClosePcm(m_pcm);
        m_running = false;
    }

    // Returns the buffer size when a whole buffer was copied out, 0 when there is nothing to hand
    // over yet, and -1 when the stream could not be restarted. A size other than the one given to
    // Open yields 0.
    int Read(uint8_t* out, size_t bufferBytes) override {
        if (!m_pcm || !m_running || bufferBytes != m_stage.size()) return 0;
        const auto block = static_cast<size_t>(m_format.BlockAlign());
        // Must come before due is computed, so that a late caller is owed at most one ALSA buffer.
        m_clock.Bound(m_bufferFrames);
        const int64_t due = m_clock.Elapsed() - m_clock.Counted();
        // Room left in the stage, in frames: with 1000 of 3200 bytes held and 2-byte frames it is
        // 1100. If only 160 frames are due, just those are requested.
        size_t frames = (bufferBytes - m_filled) / block;
        if (due <= 0) return 0;
        if (static_cast<uint64_t>(due) < frames) frames = static_cast<size_t>(due);
        const snd_pcm_sframes_t got = snd_pcm_readi(m_pcm, m_stage.data() + m_filled, frames);
        if (got == -EAGAIN) return 0;
        if (got < 0) {
            // An overrun drops what was late; capture goes on.
            if (snd_pcm_recover(m_pcm, static_cast<int>(got), 1) < 0 || snd_pcm_start(m_pcm) < 0)
                return -1;
            // Recovery begins a new stream, so its clock begins again too. Bytes already staged
            // stay and the next frames are added after them.
            m_clock.Start(m_format.rate);
            return 0;
        }
        // Counts what was really delivered, which may be less than requested; the remainder stays
        // due for the next poll.
        m_clock.Count(got);
        m_filled += static_cast<size_t>(got) * block;
        if (m_filled < bufferBytes) return 0;
        std::memcpy(out, m_stage.data(), bufferBytes);
        m_filled = 0;
        return static_cast<int>(bufferBytes);
    }

  private:
    snd_pcm_t* m_pcm = nullptr;
    PcmFormat m_format;
    CSampleClock m_clock;
    int64_t m_bufferFrames = 1;
    std::vector<uint8_t> m_stage;
    size_t m_filled = 0;
    bool m_running = false;
};

// Buffers wait in m_pending in the order written, and Poll moves them into ALSA piece by piece,
// returning each index once its buffer is used up.
class CAlsaPlayback : public IPlaybackDevice {
  public:
    ~CAlsaPlayback() override { Close(); }

    bool Open(const PcmFormat& format, size_t bufferBytes, int bufferCount) override {
        Close();
        m_pcm = OpenPcm(SND_PCM_STREAM_PLAYBACK, format, bufferBytes, 100000);
        if (!m_pcm) return false;
        m_format = format;
        m_bufferFrames = BufferFrames(m_pcm);
        m_scratch.assign(bufferBytes, 0);
        m_clock.Start(format.rate);
        m_paused = false;
        return true;
    }

    void Close() override {
        ClosePcm(m_pcm);
        // Indices still queued are forgotten without being reported through Poll.
        m_pending.clear();
    }

    bool Write(int index, const uint8_t* data, size_t bytes) override {
        if (!m_pcm || !data) return false;
        // Only the pointer is queued, not the samples. The caller must keep the memory valid and
        // unchanged until Poll returns this index or the device is closed.
        m_pending.push_back({index, data, bytes, 0});
        return true;
    }

    void Pause() override {
        // Frames already inside ALSA are thrown away, but m_pending keeps its place, so feeding
        // resumes after the last frame written. A second Pause does not drop again.
        if (m_pcm && !m_paused) snd_pcm_drop(m_pcm);
        m_paused = true;
    }

    void Restart() override {
        if (m_pcm && m_paused) {
            snd_pcm_prepare(m_pcm);
            // Without a fresh clock, frames dropped by Pause would still count as ahead and hold
            // back new writes.
            m_clock.Start(m_format.rate);
        }
        m_paused = false;
    }

    // Finishes at most one buffer per call and returns its index; -1 means that none was finished,
    // also while paused or with an empty queue.
    int Poll() override {
        if (!m_pcm || m_paused || m_pending.empty()) return -1;
        Pending& front = m_pending.front();
        const auto block = static_cast<size_t>(m_format.BlockAlign());
        while (front.written < front.bytes) {
            snd_pcm_sframes_t room = snd_pcm_avail_update(m_pcm);
            if (room < 0) {
                // A stream beyond recovery gives the buffer back unplayed, so the caller's buffers
                // do not stay queued for good.
                if (snd_pcm_recover(m_pcm, static_cast<int>(room), 1) < 0) return Drop();
                m_clock.Start(m_format.rate);
                continue;
            }
            // At most a buffer ahead of the sample clock; a stream that ran
            // dry starts the clock again, as a card restarts after an underrun.
            if (m_clock.Counted() < m_clock.Elapsed()) m_clock.Start(m_format.rate);
            const int64_t ahead = m_clock.Counted() - m_clock.Elapsed();
            // With 1000 frames counted, 600 elapsed and a buffer of 800, the stream is 400 ahead
            // and may take 400 more, even if ALSA reports more room.
            const int64_t allowed = ahead < m_bufferFrames ? m_bufferFrames - ahead : 0;
            if (room > allowed) room = static_cast<snd_pcm_sframes_t>(allowed);
            const size_t left = (front.bytes - front.written) / block;
            const size_t frames =
                left < static_cast<size_t>(room) ? left : static_cast<size_t>(room);
            if (frames == 0) {
                // Nothing left means the buffer is done, including a tail shorter than one frame.
                // Otherwise there is no room now, and front.written keeps the place for the next
                // poll.
                if (left == 0) break;
                return -1;
            }
            // Scaling happens just before the write, so a volume change affects the rest of a
            // buffer already queued.
            const uint8_t* src = Scaled(front.data + front.written, frames * block);
            const snd_pcm_sframes_t put = snd_pcm_writei(m_pcm, src, frames);
            if (put == -EAGAIN) return -1;
            if (put < 0) {
                if (snd_pcm_recover(m_pcm, static_cast<int>(put), 1) < 0) return Drop();
                m_clock.Start(m_format.rate);
                continue;
            }
            m_clock.Count(put);
            // A short write advances only by what ALSA took, and the loop offers the rest again.
            front.written += static_cast<size_t>(put) * block;
        }
        // Handed to ALSA in whole: the buffer is the caller's again.
        const int index = front.index;
        m_pending.pop_front();
        return index;
    }

    long Unplayed() override {
        if (!m_pcm || m_paused) return 0;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_state(m_pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(m_pcm, &delay) < 0)
            delay = 0;
        // In frames. The larger figure wins because a card without its own clock may report no
        // delay while the sample clock still has sound to run out.
        const int64_t ahead = m_clock.Counted() - m_clock.Elapsed();
        return static_cast<long>(ahead > delay ? ahead : delay);
    }

    // Only the low 16 bits count, with 0xFFFF as full volume; 0 gives silence.
    void SetVolume(uint32_t volume) override { m_volume = volume & 0xFFFF; }

  private:
    struct Pending {
        int index;
        const uint8_t* data;
        size_t bytes;
        size_t written;
    };

    // Returns the index just as a finished buffer would, so the caller cannot tell the two apart.
    int Drop() {
        const int index = m_pending.front().index;
        m_pending.pop_front();
        return index;
    }

    // Per-stream volume, applied to the samples like the wave-out volume.
    const uint8_t* Scaled(const uint8_t* data, size_t bytes) {
        // Full volume needs no copy. A piece larger than the scratch buffer is also passed through
        // unscaled.
        if (m_volume >= 0xFFFF || bytes > m_scratch.size()) return data;
        if (m_format.bits == 16) {
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                int16_t s;
                std::memcpy(&s, data + i, 2);
                // At volume 32767 a sample of 1000 becomes 499. The product fits 32 bits, since
                // the volume is at most 65534 here: -32768 times that is -2147418112.
                s = static_cast<int16_t>(static_cast<int32_t>(s) * static_cast<int32_t>(m_volume) /
                                         0xFFFF);
                std::memcpy(m_scratch.data() + i, &s, 2);
            }
        } else {
            for (size_t i = 0; i < bytes; ++i) {
                // Unsigned 8-bit silence is 128, so scaling works on the distance from it: at
                // volume 32767, 228 is 100 above and becomes 177.
                const int centred = static_cast<int>(data[i]) - 128;
                m_scratch[i] =
                    static_cast<uint8_t>(128 + centred * static_cast<int>(m_volume) / 0xFFFF);
            }
        }
        return m_scratch.data();
    }

    snd_pcm_t* m_pcm = nullptr;
    PcmFormat m_format;
    CSampleClock m_clock;
    int64_t m_bufferFrames = 1;
    std::deque<Pending> m_pending;
    std::vector<uint8_t> m_scratch;
    uint32_t m_volume = 0xFFFF;
    bool m_paused = false;
};

// Splits the active capture controls into one destination and a list of sources. The element
// pointers belong to the open mixer handle and are valid only until it is closed.
class CAlsaMixer : public IMixer {
  public:
    ~CAlsaMixer() override { Close(); }

    bool Open() override {
        Close();
        SilenceAlsaErrors();
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            m_mixer = nullptr;
            return false;
        }
        if (snd_mixer_attach(m_mixer, kDevice) < 0 ||
            snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
            snd_mixer_load(m_mixer) < 0) {
            // Close releases the half-opened handle, so a failed Open leaves the object as if
            // never opened.
            Close();
            return false;
        }
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e)) continue;
            if (!snd_mixer_selem_has_capture_volume(e) && !snd_mixer_selem_has_capture_switch(e))
                continue;
            const std::string name = snd_mixer_selem_get_name(e);
            // The first control named exactly "Capture" becomes the destination; every other one,
            // even a second of that name, is a source. A card without it has no destination, and
            // the destination calls then fail or return an empty line.
            if (name == "Capture" && !m_destination)
                m_destination = e;
            else
                m_sources.push_back(e);
        }
        return true;
    }

    void Close() override {
        // The pointers are cleared along with the handle, so SourceCount drops to 0 and old
        // indices are refused.
        m_sources.clear();
        m_destination = nullptr;
        if (m_mixer) {
            snd_mixer_close(m_mixer);
            m_mixer = nullptr;
        }
    }

    int SourceCount() override { return static_cast<int>(m_sources.size()); }

    MixerLine Source(int index) override {
        if (index < 0 || index >= SourceCount()) return {};
        snd_mixer_elem_t* e = m_sources[static_cast<size_t>(index)];
        const std::string name = snd_mixer_selem_get_name(e);
        MixerLine line = Describe(e);
        // A case-sensitive substring match, so "Internal Mic" and "Mic Boost" both count as
        // microphones.
        line.type = name.find("Mic") != std::string::npos ? MixerLineType::Microphone
                                                          : MixerLineType::Other;
        return line;
    }

    bool SetSourceVolume(int index, unsigned volume) override {
        if (index < 0 || index >= SourceCount()) return false;
        return SetVolume(m_sources[static_cast<size_t>(index)], volume);
    }

    bool SetSourceMute(int index, bool mute) override {
        if (index < 0 || index >= SourceCount()) return false;
        // ALSA's switch is on while capturing, the reverse of mute, hence the swapped values.
        return snd_mixer_selem_set_capture_switch_all(m_sources[static_cast<size_t>(index)],
                                                      mute ? 0 : 1) == 0;
    }

    MixerLine Destination() override {
        if (!m_destination) return {};
        return Describe(m_destination);
    }

    bool SetDestinationVolume(unsigned volume) override {
        return m_destination && SetVolume(m_destination, volume);
    }

    bool SetDestinationMute(bool mute) override {
        return m_destination &&
               snd_mixer_selem_set_capture_switch_all(m_destination, mute ? 0 : 1) == 0;
    }

  private:
    static MixerLine Describe(snd_mixer_elem_t* e) {
        MixerLine line;
        line.hasVolume = snd_mixer_selem_has_capture_volume(e) != 0;
        line.hasMute = snd_mixer_selem_has_capture_switch(e) != 0;
        return line;
    }

    static bool SetVolume(snd_mixer_elem_t* e, unsigned volume) {
        long lo = 0;
        long hi = 0;
        if (snd_mixer_selem_get_capture_volume_range(e, &lo, &hi) < 0 || hi < lo) return false;
        // Maps 0 to 65535 onto the control's own range: in a range of 0 to 63, 32768 gives 31. The
        // wider type keeps the product from overflowing where long has 32 bits.
        const long value =
            lo + static_cast<long>((static_cast<long long>(hi - lo) * volume) / 65535);
        return snd_mixer_selem_set_capture_volume_all(e, value) == 0;
    }

    snd_mixer_t* m_mixer = nullptr;
    std::vector<snd_mixer_elem_t*> m_sources;
    snd_mixer_elem_t* m_destination = nullptr;
};

// Each Create call returns a new, unopened object owned by the caller, while the clock is a shared
// one returned by reference.
class CAlsaDevices : public IAudioDevices {
  public:
    std::unique_ptr<ICaptureDevice> CreateCapture() override {
        return std::make_unique<CAlsaCapture>();
    }
    std::unique_ptr<IPlaybackDevice> CreatePlayback() override {
        return std::make_unique<CAlsaPlayback>();
    }
    std::unique_ptr<IMixer> CreateMixer() override { return std::make_unique<CAlsaMixer>(); }
    IClock& Clock() override { return SystemClock(); }
};

} // namespace

std::unique_ptr<IAudioDevices> CreateAlsaDevices() {
    return std::make_unique<CAlsaDevices>();
}

bool AlsaHasSoundCard() {
    SilenceAlsaErrors();
    // A card is what the configuration makes the default PCM, hardware or
    // not (a card made of files counts); it has to open both ways.
    for (const snd_pcm_stream_t stream : {SND_PCM_STREAM_CAPTURE, SND_PCM_STREAM_PLAYBACK}) {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, kDevice, stream, SND_PCM_NONBLOCK) < 0) return false;
        // Closed before the other direction is tried, so the probe holds no device afterwards. It
        // tests opening only, not whether a format is accepted.
        snd_pcm_close(pcm);
    }
    return true;
}

} // namespace voice
