#pragma once
// The push-to-talk recording that the main window and every chat window
// share: the application's three recording flags, the recording itself and
// the window its length goes to. The main window's voice glue provides it
// while the voice engine exists.

#include <QObject>

#include <cstdint>
#include <string>

// A window that shows the length of a recording it asked for (UI thread).
class IRecordProgressTarget {
  public:
    virtual ~IRecordProgressTarget() = default;
    // flag 0: value is the recorded length in milliseconds; flag -1: value is
    // the library's id of the voice message made at the end of a live
    // recording (0 for none).
    virtual void OnRecordProgress(int flag, intptr_t value) = 0;
};

class CVoiceSession {
  public:
    virtual ~CVoiceSession() = default;

    // A push-to-talk press was accepted and its release not yet handled.
    bool m_pttPressed = false;
    // An incoming voice stream is being played.
    bool m_voiceIncoming = false;
    // The record thread of an earlier press still runs.
    bool m_recordActive = false;

    // The voice goes out while it is recorded: no HTTP proxy, the UDP voice
    // socket open and an agent.
    virtual bool IsLive() const = 0;
    // The window (a QObject that is an IRecordProgressTarget, or the main
    // window) that gets the length of the recording; null for none. What the
    // recording reports goes to the window that was set when it reported.
    virtual void SetProgressTarget(QObject* window) = 0;
    virtual QObject* ProgressTarget() const = 0;
    virtual void StartRecord() = 0;
    // Waits for the record thread to end; never with the agent lock held.
    virtual void StopRecord() = 0;
    // The last recorded file relative to the program folder, empty when none.
    virtual std::string VoicePath() const = 0;
};

// The program's session; null while no voice engine exists.
CVoiceSession* VoiceSession();
void InstallVoiceSession(CVoiceSession* session);
