#pragma once
// Plays AMR-NB frames in the storage format that arrive in pieces of any
// size: a queue of received bytes, a feeder thread that decodes whole frames
// into the device's buffers, and a thread that collects played buffers. While
// nothing is queued the feeder keeps two silent buffers in the device.

#include "voice/audio_device.h"
#include "voice/locked_buffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace voice {
class CEvent;
class ThreadPriority;

// Whole size of the storage-format frame that starts with this byte, header
// included: by frame type 13, 14, 16, 18, 20, 21, 27, 32, 6 for types 0 to 8,
// and one byte for the types without speech bits (9 to 15).
int AmrFrameSize(uint8_t firstByte);
// The lowest index of the highest run of set bits, -1 for an empty mask.
int FirstFreeHeader(uint32_t mask);
int CountQueuedHeaders(uint32_t mask, int count);
} // namespace voice

class CAmrDecoder {
  public:
    static constexpr int kFrameSamples = 160;
    static constexpr int kFrameBytes = 320;

    CAmrDecoder();
    virtual ~CAmrDecoder();
    CAmrDecoder(const CAmrDecoder&) = delete;
    CAmrDecoder& operator=(const CAmrDecoder&) = delete;

    // Decodes one storage-format frame (the bytes must hold at least
    // AmrFrameSize of its first byte) and appends 320 PCM bytes.
    void DecodeFrame(const uint8_t* frame);
    CLockedBuffer& Pcm() { return m_pcm; }

  private:
    void* m_state = nullptr;
    CLockedBuffer m_pcm{130};
};

class CAmrPlayer {
  public:
    static constexpr int kMaxBuffers = 32;
    static constexpr int kFrameBufferSize = 320;
    using EventCallback = std::function<void(CAmrPlayer* player, int event)>;

    CAmrPlayer(std::unique_ptr<voice::IPlaybackDevice> device, voice::IClock& clock);
    ~CAmrPlayer();
    CAmrPlayer(const CAmrPlayer&) = delete;
    CAmrPlayer& operator=(const CAmrPlayer&) = delete;

    int Init(EventCallback callback, int priority, int count, uint32_t size, int channels, int rate,
             int bits);
    // Stops and forgets the configuration so that Init may run again.
    void Close();
    int Start();
    int Stop();
    int Write(const uint8_t* bytes, uint32_t n);
    void Flush();
    uint32_t GetQueued();
    void SetVolume(int percent);

    bool IsConfigured() const { return m_configured != 0; }
    bool IsRunning() const { return m_feedThread.joinable(); }
    bool IsPaused();
    uint32_t FreeMask();

  private:
    void DoneThreadProc();
    void FeedThreadProc();
    // One feeder pass; returns the pass length that paces the next one.
    int FeedPass();
    int GatherFrames();
    void WriteHeader(int index, uint32_t bytes);

    int32_t m_configured = 0;
    std::thread m_doneThread;
    std::mutex m_lock;
    std::unique_ptr<voice::CEvent> m_doneStop;
    std::unique_ptr<voice::ThreadPriority> m_donePriority;
    int32_t m_threadPriority = 0;
    uint16_t m_bufferCount = 0;
    uint32_t m_bufferSize = 0;
    std::vector<uint8_t> m_waveBuffers;
    std::unique_ptr<voice::IPlaybackDevice> m_device;
    bool m_deviceOpen = false;
    int32_t m_paused = 0;
    voice::PcmFormat m_format;
    EventCallback m_callback;
    uint32_t m_freeMask = 0;
    int32_t m_deviceNumber = -1;
    int32_t m_volumePending = 0;
    int32_t m_volume = 100;
    CAmrDecoder m_decoder;
    // Frames of one pass, with room behind for the decoder to read a whole
    // frame of the largest type.
    uint8_t m_frameBuffer[kFrameBufferSize + 33] = {};
    std::vector<uint8_t> m_queue;
    size_t m_queueBegin = 0;
    std::vector<uint8_t> m_pcmScratch;
    std::thread m_feedThread;
    std::unique_ptr<voice::CEvent> m_feedStop;
    std::unique_ptr<voice::ThreadPriority> m_feedPriority;
    voice::IClock& m_clock;
};
