/*
 * Runs a voice recording on its own thread: encoded chunks are pulled from the engine and handed
 * to the recording until m_stop is set, then the tail is drained and the file is ended. The owner
 * window is told of the beginning and the end. m_done, guarded by m_doneLock, reports the end to
 * those who wait.
 */
#include "voice/amr_record_thread.h"

#include "voice_thread.h"

#include <chrono>

CAmrRecordThread::CAmrRecordThread(CVoiceRecording& recording, voice::IEncodedAudioSource& engine,
                                   voice::IRecordWindow* owner, voice::IClock& clock)
    : m_recording(recording), m_engine(engine), m_owner(owner), m_clock(clock) {}

// Destroying a joinable std::thread would terminate the process, so a running one is stopped and
// joined. The owner gets its 0 only after that.
CAmrRecordThread::~CAmrRecordThread() {
    if (m_thread.joinable()) {
        RequestStop();
        m_thread.join();
    }
    if (m_owner) m_owner->PostRecordThread(0);
}

void CAmrRecordThread::Start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] {
            InitInstance();
            std::lock_guard<std::mutex> hold(m_doneLock);
            m_done = true;
            m_doneCond.notify_all();
        });
}

bool CAmrRecordThread::WaitEnded(int ms) {
    std::unique_lock<std::mutex> hold(m_doneLock);
    return m_doneCond.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_done; });
}

// Returns only once a started thread has finished; without a Start it waits for ever.
void CAmrRecordThread::WaitEnded() {
    std::unique_lock<std::mutex> hold(m_doneLock);
    m_doneCond.wait(hold, [this] { return m_done; });
}

int CAmrRecordThread::PumpCapturedAudio(int chunkIndex) {
    const uint8_t* bytes = nullptr;
    int n = 0;
    m_engine.ObtainInternalAudioData(&bytes, &n);
    if (n < 1 || !bytes) return 0;
    // The file is begun by the first chunk that has data, so chunkIndex must stay 0 until then.
    if (chunkIndex == 0) m_recording.BeginVoiceFile();
    m_recording.OnRecordData(bytes, n);
    return n;
}

void CAmrRecordThread::InitInstance() {
    if (m_owner) m_owner->PostRecordThread(1);
    voice::ThreadPriority priority;
    priority.Request(voice::kPriorityHighest);
    priority.Apply();
    // The stop flag starts clear at construction: a stop asked for before the
    // thread got here still ends the recording.
    const uint32_t start = m_clock.TickMs();
    int chunks = 0;
    while (!m_stop.load()) {
        if (PumpCapturedAudio(chunks) > 0)
            ++chunks;
        else
            m_clock.SleepMs(4);
    }
    m_engine.StopRecording();
    // Let the tail of the speech still in the device and the ring arrive.
    const uint32_t lasted = m_clock.TickMs() - start;
    m_clock.SleepMs(lasted < 2000 ? 1000 : 500);
    // Ten empty polls in total, not in a row, end the drain; their sleeps alone take 500 ms.
    for (int empty = 0; empty < 10;) {
        if (PumpCapturedAudio(chunks) > 0) {
            ++chunks;
        } else {
            ++empty;
            m_clock.SleepMs(50);
        }
    }
    m_recording.EndVoiceFile(1);
    priority.Request(voice::kPriorityNormal);
    priority.Apply();
}
