#include "app/sound_player.h"

#include "uikit/bitmap_file.h"
#include "voice/audio_device.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Larger files are skipped, since a sound is held in memory as a whole while it plays.
constexpr qint64 kMaxSoundFileBytes = 4 * 1024 * 1024;

// Copies the bytes in host order, which matches the little-endian WAV fields on a little-endian
// machine. The caller has checked that four bytes exist at this offset; memcpy avoids an unaligned
// read.
uint32_t U32(const QByteArray& b, qsizetype at) {
    uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
uint16_t U16(const QByteArray& b, qsizetype at) {
    uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// Plays one sound at a time on a worker thread of its own, so the UI thread
// never waits for the device.
class CWavPlayer : public ISoundPlayer {
  public:
    ~CWavPlayer() override { Stop(); }

    void Play(const QString& path) override {
        // The same notice again while it still plays goes on: a burst of
        // messages is one sound, not a device opened and closed for each.
        if (m_playing.load() && path == m_path) return;
        Stop();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSoundFileBytes) return;
        QByteArray bytes = file.readAll();
        WavSound sound;
        if (!ParseWav(bytes, &sound)) return;
        m_stop = false;
        m_path = path;
        m_playing = true;
        m_worker = std::thread([this, bytes = std::move(bytes), sound] {
            Run(bytes, sound);
            m_playing = false;
        });
    }

    void Stop() override {
        if (!m_worker.joinable()) return;
        {
            // Setting the flag under the mutex keeps it from slipping in between the worker's
            // check and its wait. The lock is released before join, because the worker needs the
            // mutex to leave that wait.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }

  private:
    void Run(const QByteArray& bytes, const WavSound& sound) {
        if (!m_devices) m_devices = voice::CreateAlsaDevices();
        std::unique_ptr<voice::IPlaybackDevice> device = m_devices->CreatePlayback();
        voice::PcmFormat format;
        format.channels = sound.channels;
        format.rate = sound.rate;
        format.bits = sound.bits;
        const int frameBytes = format.BlockAlign();
        // A tenth of a second per buffer, four buffers queued.
        const size_t chunk = size_t(std::max(frameBytes, sound.rate / 10 * frameBytes));
        constexpr int kBuffers = 4;
        if (!device || !device->Open(format, chunk, kBuffers)) return;
        const uint8_t* data =
            reinterpret_cast<const uint8_t*>(bytes.constData()) + sound.dataOffset;
        const size_t total = size_t(sound.dataBytes);
        size_t next = 0;
        int queued = 0;
        int index = 0;
        while (true) {
            while (queued < kBuffers && next < total) {
                const size_t n = std::min(chunk, total - next);
                if (!device->Write(index, data + next, n)) break;
                next += n;
                index = (index + 1) % kBuffers;
                ++queued;
            }
            while (device->Poll() >= 0)
                --queued;
            // Closing drops what the card still holds: the end of the sound
            // is played first.
            if (queued <= 0 && next >= total && device->Unplayed() <= 0) break;
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop; }))
                break;
        }
        device->Close();
    }

    std::shared_ptr<voice::IAudioDevices> m_devices;
    std::thread m_worker;
    QString m_path;
    std::atomic<bool> m_playing{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

std::atomic<ISoundPlayer*> g_installed{nullptr};

} // namespace

// Walks the RIFF chunks until the first data chunk. Returns true with *out filled for 8 or 16 bit
// PCM, mono or stereo, 4000 to 48000 Hz; on false *out is left untouched.
bool ParseWav(const QByteArray& file, WavSound* out) {
    if (!out || file.size() < 12 || std::memcmp(file.constData(), "RIFF", 4) != 0 ||
        std::memcmp(file.constData() + 8, "WAVE", 4) != 0)
        return false;
    WavSound sound;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size = U32(file, at + 4);
        const qsizetype body = at + 8;
        const qsizetype left = file.size() - body;
        if (std::memcmp(file.constData() + at, "fmt ", 4) == 0) {
            if (size < 16 || left < 16) return false;
            if (U16(file, body) != 1) return false; // compressed formats are not played
            sound.channels = U16(file, body + 2);
            sound.rate = int(U32(file, body + 4));
            sound.bits = U16(file, body + 14);
            if ((sound.channels != 1 && sound.channels != 2) ||
                (sound.bits != 8 && sound.bits != 16) || sound.rate < 4000 || sound.rate > 48000)
                return false;
            haveFormat = true;
        } else if (std::memcmp(file.constData() + at, "data", 4) == 0) {
            // The frame size comes from the format chunk, so that one has to precede the data.
            if (!haveFormat) return false;
            const qsizetype frame = sound.channels * sound.bits / 8;
            // A data chunk that claims more than the file holds is cut to what is there, then to
            // whole frames: 10 bytes of 16-bit stereo become 8.
            qsizetype bytes = std::min<qsizetype>(qsizetype(size), left);
            bytes -= bytes % frame;
            if (bytes <= 0) return false;
            sound.dataOffset = body;
            sound.dataBytes = bytes;
            *out = sound;
            return true;
        }
        // Chunks are padded to an even size.
        const qsizetype step = qsizetype(size) + (size & 1);
        // Checked before moving on, so the offset cannot pass the end of the file. A 5-byte chunk
        // takes a step of 6.
        if (step > left) return false;
        at = body + step;
    }
    return false;
}

// The pointer is not owned, so the player must outlive its use; null brings the built-in player
// back.
void InstallSoundPlayer(ISoundPlayer* player) {
    g_installed = player;
}

ISoundPlayer& SoundPlayer() {
    static CWavPlayer own;
    ISoundPlayer* installed = g_installed.load();
    return installed ? *installed : own;
}

void PlaySoundFile(const QString& relativeName) {
    SoundPlayer().Play(ProgramPath(relativeName));
}
