/*
 * Records PCM on a thread of its own. Each buffer read from the device is copied to the slot of
 * the same index in a ring, from which Read takes bytes. m_readPosition is the next byte to read,
 * or -1 until a buffer arrives, and m_available counts the unread bytes; both are guarded by
 * m_lock. When the ring has no room for another buffer, the device is stopped and kEventFull is
 * raised; Resume, or a Read that makes room, starts it again. Open must come before Start.
 */
#include "voice/record_buffer.h"

#include "voice_thread.h"

#include <cstring>
#include <new>

using voice::kPriorityNormal;

CRecordBuffer::CRecordBuffer(std::unique_ptr<voice::ICaptureDevice> device,
                             std::unique_ptr<voice::IMixer> mixer)
    : m_stopEvent(std::make_unique<voice::CEvent>()),
      m_threadState(std::make_unique<voice::ThreadPriority>()), m_device(std::move(device)),
      m_mixer(std::move(mixer)) {}

CRecordBuffer::~CRecordBuffer() {
    Stop();
}

// Needs no object state, so the engine can test a format before it stops a running capture. The
// upper limit on count comes from m_bufferCount, which has 16 bits.
bool CRecordBuffer::IsValidFormat(int priority, int count, uint32_t size, int channels, int rate,
                                  int bits) {
    if (priority >= -14 && priority <= -1) return false;
    if (count < 8 || count > UINT16_MAX || size < 80) return false;
    if (channels != 1 && channels != 2) return false;
    if (bits != 8 && bits != 16) return false;
    return rate == 8000 || rate == 11025 || rate == 22050 || rate == 44100;
}

int CRecordBuffer::Open(EventCallback callback, int priority, int count, uint32_t size,
                        int channels, int rate, int bits) {
    if (m_configured || !IsValidFormat(priority, count, size, channels, rate, bits)) return 0;
    // Multiplied in 64 bits so that a large request cannot wrap: 65535 buffers of 100000 bytes
    // come to more than 6.5 billion and are refused.
    const uint64_t total = static_cast<uint64_t>(count) * size;
    if (total > UINT32_MAX) return 0;
    try {
        m_waveBuffers.assign(total, 0);
        m_ring.assign(total, 0);
    } catch (const std::bad_alloc&) {
        m_waveBuffers.clear();
        m_ring.clear();
        return 0;
    }
    m_callback = std::move(callback);
    m_threadPriority = priority;
    m_bufferCount = static_cast<uint16_t>(count);
    m_bufferSize = size;
    m_ringSize = static_cast<uint32_t>(total);
    m_format.channels = channels;
    m_format.rate = rate;
    m_format.bits = bits;
    m_available = 0;
    m_readPosition = -1;
    m_configured = 1;
    return 1;
}

// Stop takes m_lock itself and joins the thread, so it has to run before the lock is taken here.
void CRecordBuffer::Close() {
    Stop();
    std::lock_guard<std::mutex> hold(m_lock);
    m_configured = 0;
    m_waveBuffers.clear();
    m_ring.clear();
    m_ringSize = 0;
    m_available = 0;
    m_readPosition = -1;
}

// The thread starts before the device is opened and idles while m_deviceOpen is false. This lets
// each failure path use Stop, which does nothing unless a thread exists.
int CRecordBuffer::Start() {
    if (!m_configured || m_thread.joinable() || !m_device) return 0;
    m_stopEvent->Reset();
    m_threadState->Request(kPriorityNormal);
    m_thread = std::thread(&CRecordBuffer::ThreadProc, this);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_nextHeader = 0;
        std::memset(m_waveBuffers.data(), 0, m_waveBuffers.size());
        m_deviceOpen = m_device->Open(m_format, m_bufferSize);
    }
    if (!m_deviceOpen) {
        Stop();
        return 0;
    }
    // Forgets audio left from an earlier run; the first new buffer then sets the read position.
    Resume();
    bool started;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        started = m_device->Start();
        m_paused = 0;
    }
    if (!started) {
        Stop();
        return 0;
    }
    if (m_volumePending) {
        m_volumePending = 0;
        SetVolume(m_volume);
    }
    // Raised only once the device runs; until then the thread has nothing to read.
    m_threadState->Request(m_threadPriority);
    return 1;
}

// The ring and its counters are left alone, so audio captured before the stop can still be read
// afterwards. Returns 0 when no thread exists.
int CRecordBuffer::Stop() {
    if (!m_thread.joinable()) return 0;
    m_threadState->Request(kPriorityNormal);
    m_stopEvent->Set();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only stopped here; it is closed after the join, when the thread can no longer be reading
        // from it.
        if (m_deviceOpen) m_device->Stop();
    }
    // The thread sees the event within one 5 ms wait; it is never killed.
    m_thread.join();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_deviceOpen) {
        m_device->Close();
        m_deviceOpen = false;
    }
    m_paused = 0;
    return 1;
}

// Drops all unread audio, unlike Read, which restarts a paused device and keeps what is left.
void CRecordBuffer::Resume() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_readPosition = -1;
    m_available = 0;
    if (m_paused) {
        m_threadState->Request(m_threadPriority);
        if (m_deviceOpen) m_device->Start();
        m_paused = 0;
    }
}

uint32_t CRecordBuffer::GetAvailable() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_available;
}

bool CRecordBuffer::IsPaused() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_paused != 0;
}

// All or nothing: returns 0 without copying when fewer than n bytes are unread.
int CRecordBuffer::Read(uint8_t* out, uint32_t n) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!out || m_readPosition < 0 || m_available < n) return 0;
    auto at = static_cast<uint32_t>(m_readPosition);
    // A read across the end of the ring takes two copies. With a ring of 32000, position 30400 and
    // n of 3200, 1600 bytes come from the end and 1600 from the start, and the next position is
    // 1600.
    const uint32_t first = n < m_ringSize - at ? n : m_ringSize - at;
    std::memcpy(out, m_ring.data() + at, first);
    if (first < n) std::memcpy(out + first, m_ring.data(), n - first);
    m_readPosition = (static_cast<uint64_t>(at) + n) % m_ringSize;
    // Volume 0 blanks the caller's copy, so the length and timing stay the same.
    if (m_volume == 0) std::memset(out, 0, n);
    m_available -= n;
    // The quotient is one buffer's size, so the device restarts as soon as the ring can take
    // another buffer.
    if (m_paused && m_ringSize - m_available >= m_ringSize / m_bufferCount) {
        m_threadState->Request(m_threadPriority);
        if (m_deviceOpen) m_device->Start();
        m_paused = 0;
    }
    return 1;
}

// Wakes every 5 ms and reads until the device has nothing more, the ring is full or m_bufferCount
// buffers are done. The lock is taken per buffer, so Read can get in between.
void CRecordBuffer::ThreadProc() {
    std::vector<uint8_t> scratch;
    while (!m_stopEvent->Wait(5)) {
        m_threadState->Apply();
        // Every buffer finished since the last pass, at most one ring's worth.
        for (int pass = 0; pass < m_bufferCount; ++pass) {
            int event = 0;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (!m_deviceOpen || m_paused) break;
                const int index = m_nextHeader;
                uint8_t* header = m_waveBuffers.data() + static_cast<size_t>(index) * m_bufferSize;
                const int got = m_device->Read(header, m_bufferSize);
                if (got <= 0) break;
                m_nextHeader = (index + 1) % m_bufferCount;
                const auto recorded = static_cast<uint32_t>(got) < m_bufferSize
                                          ? static_cast<uint32_t>(got)
                                          : m_bufferSize;
                // After a reset the older slots hold stale audio, so reading begins at the slot
                // about to be filled.
                if (m_readPosition < 0) {
                    m_readPosition = static_cast<int64_t>(index) * m_bufferSize;
                    m_available = 0;
                }
                // Tested before the copy so that unread audio is never overwritten; the buffer
                // just read is the one given up.
                if (m_available + m_bufferSize > m_ringSize) {
                    m_threadState->Request(kPriorityNormal);
                    m_device->Stop();
                    m_paused = 1;
                    event = kEventFull;
                } else {
                    std::memcpy(m_ring.data() + static_cast<size_t>(index) * m_bufferSize, header,
                                recorded);
                    std::memset(header + recorded, 0, m_bufferSize - recorded);
                    m_available += m_bufferSize;
                    event = kEventData;
                }
            }
            // Called without m_lock because the callback may call Resume, which takes it, and
            // std::mutex cannot be locked twice by one thread.
            if (event && m_callback) m_callback(this, event);
            if (event == kEventFull) break;
        }
    }
    m_threadState->Request(kPriorityNormal);
    m_threadState->Apply();
}

// While the device is closed the value is kept for Start to apply. Otherwise the mixer is changed
// without m_lock, so that capture is not held up by it.
int CRecordBuffer::SetVolume(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    bool open;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        open = m_deviceOpen;
        if (!open) {
            m_volume = percent;
            m_volumePending = 1;
        }
    }
    if (!open) return 0;
    ApplyVolume(percent);
    std::lock_guard<std::mutex> hold(m_lock);
    m_volume = percent;
    return 0;
}

// Sets the first microphone line with a volume control, or an undefined line on the way to it. The
// search ends at a microphone or at a line that can also be muted; an undefined line without mute
// is set, but the search goes on. If no source could be set, the destination is used. The scale is
// 0 to 65535, so 50 percent gives 32767.
void CRecordBuffer::ApplyVolume(int percent) {
    // Every mixer failure ends the change quietly; the percent is still kept.
    if (!m_mixer || !m_mixer->Open()) return;
    const unsigned volume = static_cast<unsigned>(percent) * 65535u / 100u;
    const bool mute = percent == 0;
    bool setOne = false;
    const int sources = m_mixer->SourceCount();
    for (int i = 0; i < sources; ++i) {
        const voice::MixerLine line = m_mixer->Source(i);
        const bool candidate = line.type == voice::MixerLineType::Microphone ||
                               line.type == voice::MixerLineType::Undefined;
        if (!candidate || !line.hasVolume) continue;
        if (!m_mixer->SetSourceVolume(i, volume)) {
            // Once Open has succeeded, every way out has to close the mixer, this one included.
            m_mixer->Close();
            return;
        }
        setOne = true;
        if (line.hasMute) {
            m_mixer->SetSourceMute(i, mute);
            break;
        }
        if (line.type == voice::MixerLineType::Microphone) break;
    }
    if (!setOne) {
        const voice::MixerLine destination = m_mixer->Destination();
        if (destination.hasVolume && m_mixer->SetDestinationVolume(volume) && destination.hasMute)
            m_mixer->SetDestinationMute(mute);
    }
    m_mixer->Close();
}
