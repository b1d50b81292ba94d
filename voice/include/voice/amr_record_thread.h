#pragma once
// A push-to-talk recording: a worker pulls 200 ms chunks of AMR audio from the
// engine into the recorded voice file "data/vesk<local time>.amr", reports
// the recorded length and, in live mode, streams the audio to the library.

#include "voice/audio_device.h"
#include "voice/audio_engine.h"
#include "voice/voice_stream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace voice {

// The windows a recording reports to; every call posts and never waits.
class IRecordWindow {
  public:
    virtual ~IRecordWindow() = default;
    // state 1 when the recording thread starts, 0 when its object is gone.
    virtual void PostRecordThread(int state) = 0;
    // flag 0: value is the recorded length in milliseconds; flag -1: value is
    // the library's id of the voice message at the end of a live recording
    // (0 for none).
    virtual void PostRecordProgress(int flag, intptr_t value) = 0;
};

// Builds the recorded file's name from a local time in milliseconds since 1970.
std::string VoiceFileName(int64_t epochMs);

} // namespace voice

class CAmrRecordThread;

// The recording state and operations of the application object.
class CVoiceRecording {
  public:
    static constexpr const char kMagic[] = "#!AMR\n";

    // programFolder: the folder that holds data/ (empty: the working folder).
    CVoiceRecording(voice::IEncodedAudioSource& engine, voice::IClock& clock,
                    std::string programFolder = std::string());
    ~CVoiceRecording();
    CVoiceRecording(const CVoiceRecording&) = delete;
    CVoiceRecording& operator=(const CVoiceRecording&) = delete;

    void SetOwnerWindow(voice::IRecordWindow* owner) { m_owner = owner; }
    void SetProgressWindow(voice::IRecordWindow* window) { m_progressWindow.store(window); }
    voice::IRecordWindow* ProgressWindow() const { return m_progressWindow.load(); }
    void SetVoiceStream(voice::IVoiceStream* stream) { m_stream = stream; }

    void StartRecord();
    void StopRecord();
    bool HasRecordThread() const { return m_recordThread != nullptr; }

    int BeginVoiceFile();
    int OnRecordData(const uint8_t* bytes, int n);
    int EndVoiceFile(int send);

    // The last file name made, relative to the program folder.
    const std::string& VoicePath() const { return m_voicePath; }
    bool Recording() const { return m_recording != 0; }
    uint32_t RecordedBytes() const { return m_recordedBytes; }

  private:
    // False when some byte written did not reach the file.
    bool CloseVoiceFile();
    // Closes the file and, when it did not come out whole, removes it and its name.
    void FinishVoiceFile();
    FILE* CreateVoiceFile();

    voice::IEncodedAudioSource& m_engine;
    voice::IClock& m_clock;
    std::string m_folder;
    voice::IRecordWindow* m_owner = nullptr;
    std::atomic<voice::IRecordWindow*> m_progressWindow{nullptr};
    voice::IVoiceStream* m_stream = nullptr;
    std::unique_ptr<CAmrRecordThread> m_recordThread;
    FILE* m_voiceFile = nullptr;
    std::string m_voicePath;
    int32_t m_recording = 0;
    uint32_t m_recordedBytes = 0;
    bool m_live = false;
    bool m_counting = false;
};

class CAmrRecordThread {
  public:
    CAmrRecordThread(CVoiceRecording& recording, voice::IEncodedAudioSource& engine,
                     voice::IRecordWindow* owner, voice::IClock& clock);
    // Waits for the loop and tells the owner window the thread is gone.
    ~CAmrRecordThread();
    CAmrRecordThread(const CAmrRecordThread&) = delete;
    CAmrRecordThread& operator=(const CAmrRecordThread&) = delete;

    void Start();
    void RequestStop() { m_stop.store(1); }
    // True when the loop has ended within ms.
    bool WaitEnded(int ms);
    void WaitEnded();

    // The recording loop.
    void InitInstance();
    int PumpCapturedAudio(int chunkIndex);

  private:
    CVoiceRecording& m_recording;
    voice::IEncodedAudioSource& m_engine;
    voice::IRecordWindow* m_owner;
    voice::IClock& m_clock;
    std::atomic<int32_t> m_stop{0};
    std::thread m_thread;
    std::mutex m_doneLock;
    std::condition_variable m_doneCond;
    bool m_done = false;
};
