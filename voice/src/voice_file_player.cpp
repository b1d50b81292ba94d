/*
 * Plays an AMR file by feeding it in batches to a voice output from a worker thread. Play ends the
 * previous worker, opens the file and hands it to Run, which reads blocks, splits them into
 * frames, feeds them and closes the file. The caller and the worker share m_stop and m_running
 * under m_lock, and m_wake signals changes both ways. The output pointer is read without the lock,
 * so SetOutput joins the worker before replacing it.
 */
#include "voice/voice_file_player.h"

#include "voice/amr_split.h"
#include "voice/audio_engine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int CEngineVoiceOutput::InsertExternalAudioData(const uint8_t* bytes, int length) {
    // Without an engine the result is 0, which FeedBatch takes as not accepted and tries again.
    return m_engine ? m_engine->InsertExternalAudioData(bytes, length) : 0;
}
int CEngineVoiceOutput::ClearPlaybackQueue() {
    return m_engine ? m_engine->ClearPlaybackQueue() : -1;
}
int CEngineVoiceOutput::StartPlayback() {
    return m_engine ? m_engine->StartPlayback() : -1;
}
int CEngineVoiceOutput::StopPlayback() {
    return m_engine ? m_engine->StopPlayback() : -1;
}

CVoicePlayback& VoicePlayback() {
    static CVoicePlayback playback;
    return playback;
}

CVoicePlayback::CVoicePlayback(double timeScale) : m_timeScale(timeScale) {}

CVoicePlayback::~CVoicePlayback() {
    Stop(0);
    Join();
}

void CVoicePlayback::SetOutput(IVoiceOutput* output) {
    Stop(0);
    Join();
    m_output = output;
}

bool CVoicePlayback::IsPlaying() const {
    std::lock_guard<std::mutex> hold(m_lock);
    // Turns false as soon as a stop is requested, even while the worker is still winding down.
    return m_running && !m_stop;
}

// Requests the stop and waits at most waitMs for the worker to finish. If it is still running
// then, it stays joinable and a later Join has to collect it.
void CVoicePlayback::Stop(int waitMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_stop = true;
    m_wake.notify_all();
    m_wake.wait_for(hold, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                    [this] { return !m_running; });
    const bool ended = !m_running;
    hold.unlock();
    if (ended) Join();
}

void CVoicePlayback::Join() {
    // A thread cannot join itself, so a call from the worker does nothing here.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool CVoicePlayback::Play(const std::string& path) {
    Stop(2000);
    // Waits without a limit if the two seconds were not enough: assigning to a std::thread that is
    // still joinable would terminate the program.
    Join();
    if (!m_output || path.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    int64_t size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) size = static_cast<int64_t>(std::ftell(file));
    if (size < 0) size = 0;
    std::fseek(file, 0, SEEK_SET);
    // Reckons 13 bytes as 20 ms, over the whole file size: 1000 bytes give 1538 ms, and the final
    // wait is rounded down to 1500 ms.
    const int64_t lengthMs = size * 200 / 130;
    const int64_t finalWaitMs = lengthMs / 100 * 100;
    m_lastLengthMs = lengthMs;
    m_lastFinalWaitMs = finalWaitMs;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = false;
        // Set before the thread starts, so that a Stop right after Play already waits for it.
        m_running = true;
    }
    m_thread = std::thread(&CVoicePlayback::Run, this, file, finalWaitMs);
    return true;
}

bool CVoicePlayback::WaitStopped(int64_t ms) {
    const auto scaled = std::chrono::microseconds(static_cast<int64_t>(ms * 1000 * m_timeScale));
    std::unique_lock<std::mutex> hold(m_lock);
    return m_wake.wait_for(hold, scaled, [this] { return m_stop; });
}

// Returns false only when a stop was requested. A batch still refused after kMaxTries is dropped
// and playback goes on with the next one. Ten frames wait 150 ms between tries, unless
// kAmrBatchFrames is lower.
bool CVoicePlayback::FeedBatch(const uint8_t* bytes, size_t n) {
    const int frames = static_cast<int>(n / 13 > 0 ? n / 13 : 1);
    for (int tries = 0; tries < kMaxTries; ++tries) {
        if (m_output->InsertExternalAudioData(bytes, static_cast<int>(n)) > 0) return true;
        // Three quarters of the batch's playing time, then again.
        if (WaitStopped(static_cast<int64_t>(std::min(frames, voice::kAmrBatchFrames)) * 15))
            return false;
    }
    return true;
}

void CVoicePlayback::Run(std::FILE* file, int64_t finalWaitMs) {
    std::fseek(file, kHeaderBytes, SEEK_SET);
    m_output->ClearPlaybackQueue();
    m_output->StartPlayback();
    // The block and, in front of it, what the last block left of a frame.
    std::vector<uint8_t> buffer(kBlockBytes + 64);
    size_t carried = 0;
    bool stopped = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            stopped = m_stop;
        }
        if (stopped) break;
        const size_t n = std::fread(buffer.data() + carried, 1, kBlockBytes, file);
        const size_t have = carried + n;
        bool fed = true;
        const size_t used =
            voice::SplitAmrStream(buffer.data(), have, [&](const uint8_t* p, size_t len) {
                // The splitter's callback has no way to break off, so after a stop the remaining
                // pieces are skipped here.
                if (!fed) return;
                voice::CutAmrBatches(p, len, [&](const uint8_t* b, size_t bn) {
                    if (fed) fed = FeedBatch(b, bn);
                });
            });
        if (!fed) break;
        carried = have - used;
        // A frame can never be longer than what the buffer keeps in front.
        if (carried > 64) carried = 0;
        if (carried > 0) std::memmove(buffer.data(), buffer.data() + used, carried);
        // A short read marks the end of the file. The wait lets queued audio play out before the
        // queue is cleared below; a stop cuts it short.
        if (n < kBlockBytes) {
            WaitStopped(finalWaitMs);
            break;
        }
    }
    m_output->ClearPlaybackQueue();
    m_output->StopPlayback();
    std::fclose(file);
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    m_running = false;
    m_wake.notify_all();
}
