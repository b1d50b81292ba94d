#pragma once
// Playback of a stored voice file (the AMR storage format), one at a time in
// the whole program: the chat windows' voice items and received-file menus
// and the history window start it; a new start stops what plays. The worker
// reads the file in blocks into its own buffer, carrying a cut-off frame
// over to the next block, feeds the engine in batches of ten frames, then
// waits for the file's length before it stops the engine. It touches no
// window and makes no call into the agent. The chat windows, the history
// window and the main window's voice glue share the one playback.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CAudioEngine;

// The part of the voice engine playback uses (any thread).
class IVoiceOutput {
  public:
    virtual ~IVoiceOutput() = default;
    // Bytes accepted, 0 when the queue refuses them.
    virtual int InsertExternalAudioData(const uint8_t* bytes, int length) = 0;
    virtual int ClearPlaybackQueue() = 0;
    virtual int StartPlayback() = 0;
    virtual int StopPlayback() = 0;
};

// The engine behind IVoiceOutput.
class CEngineVoiceOutput : public IVoiceOutput {
  public:
    explicit CEngineVoiceOutput(CAudioEngine* engine) : m_engine(engine) {}
    int InsertExternalAudioData(const uint8_t* bytes, int length) override;
    int ClearPlaybackQueue() override;
    int StartPlayback() override;
    int StopPlayback() override;

  private:
    CAudioEngine* m_engine;
};

class CVoicePlayback {
  public:
    static constexpr size_t kBlockBytes = 102400;
    static constexpr int kHeaderBytes = 6;
    static constexpr int kMaxTries = 100;

    // timeScale shortens every wait (tests); 1 is real time.
    explicit CVoicePlayback(double timeScale = 1.0);
    ~CVoicePlayback();
    CVoicePlayback(const CVoicePlayback&) = delete;
    CVoicePlayback& operator=(const CVoicePlayback&) = delete;

    // The engine to play through, null when there is none. What plays is
    // stopped and its worker joined first, so the old output is no longer used.
    void SetOutput(IVoiceOutput* output);
    IVoiceOutput* Output() const { return m_output; }

    // A worker plays and no stop has been asked for.
    bool IsPlaying() const;
    // Asks what plays to stop and waits for its worker up to waitMs.
    void Stop(int waitMs);
    // Plays the file (a path the caller has confined); what played before is
    // stopped. False, and nothing playing, without an output or when the
    // file cannot be opened.
    bool Play(const std::string& path);

    // Length of the file last started and the final wait it got (ms).
    int64_t LastLengthMs() const { return m_lastLengthMs.load(); }
    int64_t LastFinalWaitMs() const { return m_lastFinalWaitMs.load(); }

  private:
    void Run(std::FILE* file, int64_t finalWaitMs);
    bool FeedBatch(const uint8_t* bytes, size_t n);
    // Waits ms (scaled) or until a stop; true when stopped.
    bool WaitStopped(int64_t ms);
    void Join();

    double m_timeScale;
    IVoiceOutput* m_output = nullptr;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = true;
    bool m_running = false;
    std::atomic<int64_t> m_lastLengthMs{0};
    std::atomic<int64_t> m_lastFinalWaitMs{0};
};

// The program's one playback.
CVoicePlayback& VoicePlayback();
