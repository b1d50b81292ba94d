/*
 * Plays received AMR narrowband speech. Write puts bytes in a queue; the feed thread takes whole
 * frames from it, decodes them and hands filled buffers to the device, while the done thread polls
 * for finished buffers and marks them free. The two threads meet in m_freeMask, where a set bit
 * means a buffer the device does not hold; mask, queue and device calls are guarded by m_lock. The
 * device starts paused and is restarted once a full set of buffers is queued. Init must succeed
 * before Start, and both threads are joined before the buffers are dropped.
 */
#include "voice/amr_player.h"

#include "voice_thread.h"

#include <bit>
#include <cstring>
#include <new>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
}

using voice::kPriorityNormal;
using voice::kPriorityTimeCritical;

namespace {

// Received voice waits here; bounded so that a flood from the network cannot
// grow it without end (a whole stored voice file still fits many times).
constexpr size_t kMaxQueued = 1 << 20;

} // namespace

namespace voice {

// Bits 3 to 6 of the header byte hold the frame type, and the size includes that byte: 0x3C >> 3
// gives type 7, so 32 bytes. Types without speech data count as 1, never 0, so a loop that steps
// by this size always moves on.
int AmrFrameSize(uint8_t firstByte) {
    static const int kSizes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
    return kSizes[(firstByte >> 3) & 15];
}

// Starts at the highest free bit and walks down to the bottom of that unbroken run, which keeps
// the buffers going out in ring order. With 0xF8 the run is bits 7 to 3 and the answer is 3; with
// 0x83 it is 7, so buffer 7 goes out before 0 and 1 are used again.
int FirstFreeHeader(uint32_t mask) {
    if (mask == 0) return -1;
    int i = 31 - std::countl_zero(mask);
    while (i > 0 && (mask & (1u << (i - 1))))
        --i;
    return i;
}

// The mask must have no bits at or above count. With 8 buffers and mask 0xF8, five are free and
// three are queued.
int CountQueuedHeaders(uint32_t mask, int count) {
    return count - std::popcount(mask);
}

} // namespace voice

CAmrDecoder::CAmrDecoder() : m_state(Decoder_Interface_init()) {}

CAmrDecoder::~CAmrDecoder() {
    if (m_state) Decoder_Interface_exit(m_state);
}

// Without a decoder state the zeroed samples are still appended, so the frame keeps its length as
// silence.
void CAmrDecoder::DecodeFrame(const uint8_t* frame) {
    short pcm[kFrameSamples] = {};
    if (m_state) Decoder_Interface_Decode(m_state, frame, pcm, 0);
    m_pcm.AppendData(pcm, sizeof pcm);
}

CAmrPlayer::CAmrPlayer(std::unique_ptr<voice::IPlaybackDevice> device, voice::IClock& clock)
    : m_doneStop(std::make_unique<voice::CEvent>()),
      m_donePriority(std::make_unique<voice::ThreadPriority>()), m_device(std::move(device)),
      m_feedStop(std::make_unique<voice::CEvent>()),
      m_feedPriority(std::make_unique<voice::ThreadPriority>()), m_clock(clock) {}

CAmrPlayer::~CAmrPlayer() {
    Stop();
}

// Returns 1 when configured and 0 when refused. A configured player must be closed first, and the
// settings are stored only after the allocation has succeeded.
int CAmrPlayer::Init(EventCallback callback, int priority, int count, uint32_t size, int channels,
                     int rate, int bits) {
    if (m_configured) return 0;
    if (priority >= -14 && priority <= -1) return 0;
    // The free mask holds one bit per buffer.
    if (count < 8 || count > kMaxBuffers || size < 80) return 0;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
    if (rate != 8000 && rate != 11025 && rate != 22050 && rate != 44100) return 0;
    try {
        m_waveBuffers.assign(static_cast<size_t>(count) * size, 0);
        // Reserved now so that the resize in FeedPass, to this same size, does not allocate on the
        // feed thread.
        m_pcmScratch.reserve(size);
    } catch (const std::bad_alloc&) {
        m_waveBuffers.clear();
        return 0;
    }
    m_callback = std::move(callback);
    m_threadPriority = priority;
    m_bufferCount = static_cast<uint16_t>(count);
    m_bufferSize = size;
    m_format.channels = channels;
    m_format.rate = rate;
    m_format.bits = bits;
    m_configured = 1;
    return 1;
}

// Stop comes first because the feed thread writes into m_waveBuffers.
void CAmrPlayer::Close() {
    Stop();
    m_configured = 0;
    m_waveBuffers.clear();
}

// The device is opened and the mask filled before the threads exist, so their first pass already
// finds a complete state. Returns 0 when unconfigured, already running or when the device does not
// open.
int CAmrPlayer::Start() {
    if (!m_configured || !m_device || m_feedThread.joinable() || m_doneThread.joinable()) return 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_freeMask = 0;
        m_deviceOpen = m_device->Open(m_format, m_bufferSize, m_bufferCount);
        if (!m_deviceOpen) return 0;
        std::memset(m_waveBuffers.data(), 0, m_waveBuffers.size());
        // Shifting a 32-bit value by 32 is undefined, so 32 buffers need their own case. Eight
        // buffers give (1 << 8) - 1 = 0xFF, all free.
        m_freeMask = m_bufferCount == 32 ? 0xFFFFFFFFu : (1u << m_bufferCount) - 1;
        // Silent until the first full set of buffers is queued.
        m_device->Pause();
        m_paused = 1;
        // Bytes written before this point are dropped; playback begins with what arrives after the
        // device has opened.
        m_queue.clear();
        m_queueBegin = 0;
    }
    // SetVolume takes m_lock itself, so it can only be called after the block above has released
    // it.
    if (m_volumePending) {
        m_volumePending = 0;
        SetVolume(m_volume);
    }
    // Stop sets both events; they are cleared before the threads start, or the loops could end on
    // their first wait.
    m_doneStop->Reset();
    m_feedStop->Reset();
    m_donePriority->Request(m_threadPriority);
    m_feedPriority->Request(kPriorityNormal);
    m_doneThread = std::thread(&CAmrPlayer::DoneThreadProc, this);
    m_feedThread = std::thread(&CAmrPlayer::FeedThreadProc, this);
    return 1;
}

// The feed thread ends first, then the device is closed, and the done thread goes last, so nothing
// is written to a closed device. Returns 0 when neither thread exists.
int CAmrPlayer::Stop() {
    if (!m_feedThread.joinable() && !m_doneThread.joinable()) return 0;
    m_feedPriority->Request(kPriorityNormal);
    m_feedStop->Set();
    m_donePriority->Request(kPriorityNormal);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_deviceOpen) m_device->Pause();
    }
    // Joined without m_lock, which the feed thread may need to finish its pass.
    if (m_feedThread.joinable()) m_feedThread.join();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_deviceOpen) {
            m_device->Close();
            m_deviceOpen = false;
        }
        m_paused = 0;
    }
    m_doneStop->Set();
    if (m_doneThread.joinable()) m_doneThread.join();
    return 1;
}

// All or nothing: 1 means all n bytes were queued, 0 that none were. Comparing n with the room
// left avoids a sum that could overflow.
int CAmrPlayer::Write(const uint8_t* bytes, uint32_t n) {
    if (!bytes) return 0;
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t queued = m_queue.size() - m_queueBegin;
    if (n > kMaxQueued - queued) return 0;
    // The consumed front is erased only when it is at least as long as the unread rest, so an
    // erase never moves more bytes than were consumed since the last one. With 300 bytes stored it
    // waits until 150 have been read.
    if (m_queueBegin > 0 && m_queueBegin >= queued) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueBegin));
        m_queueBegin = 0;
    }
    try {
        m_queue.insert(m_queue.end(), bytes, bytes + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Drops only bytes not yet gathered; buffers already given to the device still play.
void CAmrPlayer::Flush() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.clear();
    m_queueBegin = 0;
}

uint32_t CAmrPlayer::GetQueued() {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<uint32_t>(m_queue.size() - m_queueBegin);
}

bool CAmrPlayer::IsPaused() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_paused != 0;
}

uint32_t CAmrPlayer::FreeMask() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_freeMask;
}

// The percentage is scaled to 16 bits and put in both halves of the word: 50 gives 32767, so
// 0x7FFF7FFF. While the device is closed the value is only kept, and Start applies it.
void CAmrPlayer::SetVolume(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    std::lock_guard<std::mutex> hold(m_lock);
    m_volume = percent;
    if (!m_deviceOpen) {
        m_volumePending = 1;
        return;
    }
    const uint32_t level = static_cast<uint32_t>(percent) * 65535u / 100u;
    m_device->SetVolume(level | (level << 16));
}

void CAmrPlayer::DoneThreadProc() {
    while (!m_doneStop->Wait(5)) {
        m_donePriority->Apply();
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_deviceOpen) continue;
        for (int done = m_device->Poll(); done >= 0; done = m_device->Poll()) {
            // The bound keeps an index outside the buffer set from marking a bit that has no
            // buffer.
            if (done < m_bufferCount) m_freeMask |= 1u << done;
        }
    }
    m_donePriority->Request(kPriorityNormal);
    m_donePriority->Apply();
}

// Repeats FeedPass and sleeps according to the length it returns, at 16 bytes per ms. A length of
// 320 gives 20 ms; if the pass itself took 3 ms, 17 remain. A pass that overran gives a negative
// rest, which is raised to 5. Waiting on the stop event lets Stop cut the sleep short.
void CAmrPlayer::FeedThreadProc() {
    do {
        m_feedPriority->Apply();
        const uint32_t start = m_clock.TickMs();
        const int length = FeedPass();
        // Paced by the audio just written; computed signed, at least 5 ms.
        int sleep = 5;
        if (length > 0) {
            const int play = length / 16;
            const int left =
                static_cast<int>(start + static_cast<uint32_t>(play) - m_clock.TickMs());
            sleep = play < left ? play : left;
            if (sleep < 5) sleep = 5;
        }
        if (m_feedStop->Wait(sleep)) break;
    } while (!m_feedStop->Wait(5));
    m_feedPriority->Request(kPriorityNormal);
    m_feedPriority->Apply();
}

void CAmrPlayer::WriteHeader(int index, uint32_t bytes) {
    // Called under the lock.
    uint8_t* data = m_waveBuffers.data() + static_cast<size_t>(index) * m_bufferSize;
    // A buffer the device refuses keeps its free bit, so a later pass can choose it again.
    if (m_device->Write(index, data, bytes)) m_freeMask &= ~(1u << index);
}

// Fills free buffers until the queue or the free buffers run out, and returns the byte length used
// for pacing. The default of 320 makes the thread wait about 20 ms; 0 asks for the shortest wait.
int CAmrPlayer::FeedPass() {
    int length = 320;
    bool queueEmpty;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_deviceOpen) return length;
        queueEmpty = m_queue.size() == m_queueBegin;
        if (m_freeMask == 0) {
            // Every buffer is held: a paused device may start now.
            if (m_paused && !queueEmpty) {
                m_device->Restart();
                m_paused = 0;
            }
            return length;
        }
        if (queueEmpty) {
            // With nothing to play, silence keeps up to two buffers queued so that the device does
            // not run dry. The mask is not zero here, so an index is always found.
            if (voice::CountQueuedHeaders(m_freeMask, m_bufferCount) < 2) {
                const int index = voice::FirstFreeHeader(m_freeMask);
                std::memset(m_waveBuffers.data() + static_cast<size_t>(index) * m_bufferSize, 0,
                            m_bufferSize);
                WriteHeader(index, m_bufferSize);
                return length;
            }
            return 0;
        }
    }
    for (;;) {
        int index;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_queue.size() == m_queueBegin) break;
            // The lock is released while decoding so that Write and the done thread are not held
            // up. The index stays valid because only the feed thread clears free bits.
            index = voice::FirstFreeHeader(m_freeMask);
            if (index < 0) {
                if (m_paused &&
                    voice::CountQueuedHeaders(m_freeMask, m_bufferCount) == m_bufferCount) {
                    m_device->Restart();
                    m_paused = 0;
                }
                break;
            }
        }
        const int gathered = GatherFrames();
        if (gathered == 0) break; // only the front of a frame has arrived so far
        m_decoder.Pcm().Clear();
        // Steps from header to header; GatherFrames copied only whole frames, so each position is
        // the start of one.
        for (int at = 0; at < gathered; at += voice::AmrFrameSize(m_frameBuffer[at]))
            m_decoder.DecodeFrame(m_frameBuffer + at);
        m_pcmScratch.resize(m_bufferSize);
        const int decoded = m_decoder.Pcm().TakeData(m_pcmScratch.data(), m_bufferSize);
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_deviceOpen) break;
        uint8_t* data = m_waveBuffers.data() + static_cast<size_t>(index) * m_bufferSize;
        std::memset(data, 0, m_bufferSize);
        uint32_t bytes = m_bufferSize;
        // Less than one 20 ms frame of PCM goes out as a full buffer of silence. At volume 0 the
        // buffer stays zeroed but keeps the decoded length, so the timing does not change.
        if (decoded >= 320) {
            if (m_volume != 0) std::memcpy(data, m_pcmScratch.data(), static_cast<size_t>(decoded));
            bytes = static_cast<uint32_t>(decoded);
        }
        WriteHeader(index, bytes);
        if (m_paused && voice::CountQueuedHeaders(m_freeMask, m_bufferCount) == m_bufferCount) {
            m_donePriority->Request(m_threadPriority);
            m_feedPriority->Request(kPriorityTimeCritical);
            m_device->Restart();
            m_paused = 0;
        }
        // Half the audio length, so the thread is back before the buffer has played: 640 bytes
        // last 40 ms, but the pass is paced at 20 ms.
        length = (decoded > 0 ? decoded : gathered) / 2;
    }
    return length;
}

// Moves at most one frame per 320 bytes of buffer, the PCM size of a 20 ms frame, so a 640-byte
// buffer takes two. Returns the bytes gathered, 0 when the first frame is still incomplete. The
// lock is taken anew for each frame, so Write can get in between.
int CAmrPlayer::GatherFrames() {
    const int most = static_cast<int>(m_bufferSize / 320);
    int gathered = 0;
    for (int frame = 0; frame < most; ++frame) {
        std::lock_guard<std::mutex> hold(m_lock);
        const size_t queued = m_queue.size() - m_queueBegin;
        if (queued == 0) break;
        const int size = voice::AmrFrameSize(m_queue[m_queueBegin]);
        // A frame moves only when it has arrived whole and fits the pass.
        if (static_cast<size_t>(size) > queued || gathered + size > kFrameBufferSize) break;
        std::memcpy(m_frameBuffer + gathered, m_queue.data() + m_queueBegin,
                    static_cast<size_t>(size));
        m_queueBegin += static_cast<size_t>(size);
        gathered += size;
        if (m_queueBegin == m_queue.size()) {
            m_queue.clear();
            m_queueBegin = 0;
        }
    }
    std::memset(m_frameBuffer + gathered, 0, sizeof m_frameBuffer - static_cast<size_t>(gathered));
    return gathered;
}
