#pragma once
// The capture device: a thread moves every finished device buffer into a
// ring of fixed slots (buffer i in slot i), from which the engine pulls
// chunks. A full ring stops the device until room is made or the ring is
// dropped by Resume.

#include "voice/audio_device.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace voice {
class CEvent;
class ThreadPriority;
} // namespace voice

class CRecordBuffer {
  public:
    static constexpr int kEventData = 1;
    static constexpr int kEventFull = 2;
    using EventCallback = std::function<void(CRecordBuffer* recorder, int event)>;

    CRecordBuffer(std::unique_ptr<voice::ICaptureDevice> device,
                  std::unique_ptr<voice::IMixer> mixer);
    ~CRecordBuffer();
    CRecordBuffer(const CRecordBuffer&) = delete;
    CRecordBuffer& operator=(const CRecordBuffer&) = delete;

    // The format checks that Open applies.
    static bool IsValidFormat(int priority, int count, uint32_t size, int channels, int rate,
                              int bits);

    // 1, or 0 when refused (already configured, invalid format, no memory).
    int Open(EventCallback callback, int priority, int count, uint32_t size, int channels, int rate,
             int bits);
    // Stops and forgets the configuration so that Open may run again.
    void Close();
    int Start();
    int Stop();
    // Drops what the ring holds (the next buffer starts a fresh ring) and
    // restarts a device stopped by a full ring.
    void Resume();
    uint32_t GetAvailable();
    int Read(uint8_t* out, uint32_t n);
    int SetVolume(int percent);

    bool IsConfigured() const { return m_configured != 0; }
    bool IsRunning() const { return m_thread.joinable(); }
    bool IsPaused();
    uint32_t RingSize() const { return m_ringSize; }

  private:
    void ThreadProc();
    void OnBufferDone(int index, uint32_t recorded);
    void ApplyVolume(int percent);

    int32_t m_configured = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::unique_ptr<voice::CEvent> m_stopEvent;
    std::unique_ptr<voice::ThreadPriority> m_threadState;
    int32_t m_threadPriority = 0;
    uint16_t m_bufferCount = 0;
    uint32_t m_bufferSize = 0;
    uint32_t m_available = 0;
    int64_t m_readPosition = -1; // offset into the ring; -1 until a buffer arrives
    uint32_t m_ringSize = 0;
    std::vector<uint8_t> m_waveBuffers;
    std::vector<uint8_t> m_ring;
    std::unique_ptr<voice::ICaptureDevice> m_device;
    bool m_deviceOpen = false;
    int m_nextHeader = 0;
    int32_t m_paused = 0;
    voice::PcmFormat m_format;
    EventCallback m_callback;
    int32_t m_deviceNumber = -1;
    int32_t m_volumePending = 0;
    int32_t m_volume = 100;
    std::unique_ptr<voice::IMixer> m_mixer;
};
