#pragma once
// The main window's voice: push-to-talk on its voice button for the buddy
// selected in the list, the recorded length with its 60-second limit, the
// live voice stream of an incoming message played through the engine, and
// playback of a stored voice file. It also holds the recording every
// push-to-talk button of the program shares (CVoiceSession). The main window
// owns it and forwards the voice events to it; everything runs on the UI
// thread and nothing here waits for audio.

#include "app/roster_records.h"
#include "app/unread_message.h"
#include "app/voice_session.h"
#include "voice/amr_record_thread.h"
#include "voice/voice_file_player.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CAgentVoiceStream;
class CAppEvent;
class CAudioEngine;
class QWidget;
struct vesk_msg;

// What the glue needs of the main window.
class IVoiceGlueHost {
  public:
    virtual ~IVoiceGlueHost() = default;
    // The main window: the progress target of its own presses.
    virtual QWidget* Window() = 0;
    // The buddy selected in the buddy list, null when none.
    virtual const BuddyRecord* SelectedBuddy() = 0;
    // Releases the push-to-talk button as a real button release.
    virtual void ReleasePttButton() = 0;
    // The recorded length shown by the window (empty: none); repaints.
    virtual void SetProgressText(const QString& text) = 0;
    // A voice message's unread item, routed like any incoming message.
    virtual void DeliverMessage(std::unique_ptr<UnreadMessage> record) = 0;
};

// Feeds the engine's playback queue in batches of ten frames from the UI
// thread. A refused batch is tried again on a timer (three quarters of its
// playing time later, at most 100 times), never by sleeping.
class CAmrBatchFeeder : public QObject {
  public:
    static constexpr int kMaxTries = 100;
    using Insert = std::function<int(const uint8_t* bytes, int n)>;

    explicit CAmrBatchFeeder(Insert insert);
    // Cuts one piece of frames into batches and queues them.
    void Feed(const QByteArray& frames);
    void Clear();
    size_t Pending() const { return m_batches.size(); }

  private:
    void Pump();

    Insert m_insert;
    std::deque<QByteArray> m_batches;
    int m_tries = 0;
    QTimer m_retry;
};

class CVoiceGlue : public CVoiceSession, public voice::IRecordWindow {
  public:
    static constexpr int kVoiceLimitMs = 60000;

    explicit CVoiceGlue(IVoiceGlueHost& host);
    ~CVoiceGlue() override;
    CVoiceGlue(const CVoiceGlue&) = delete;
    CVoiceGlue& operator=(const CVoiceGlue&) = delete;

    // The engine the main window made (null: none). While one is attached the
    // glue is the program's voice session and the stored-file playback plays
    // through it; Detach stops everything that uses it.
    void AttachEngine(CAudioEngine* engine);
    void DetachEngine();

    // The main window's push-to-talk button.
    void OnPttButtonDown();
    void OnPttButtonUp();
    // The session ends (a server error): a recording that runs, the main
    // window's or a chat window's, stops now.
    void StopRunningRecording();
    // WM_RECORD_THREAD, WM_RECORD_PROGRESS, WM_IM_RECORD_BEGIN, _DATA, _END and
    // WM_PLAY_VOICE_FILE; false for any other event.
    bool HandleEvent(CAppEvent& event);

    void OnRecordThreadState(int state) { m_recordActive = state == 1; }
    // The main window's own recording length.
    void OnRecordProgress(int flag, intptr_t value);
    void OnIMRecordBegin(const std::string& sender);
    void OnIMRecordData(const QByteArray& frames);
    // The complete voice message's copy (null: the stream ended without one).
    void OnIMRecordEnd(const InboxMessage* message);
    // Plays the stored voice file of the message with the id (inside data/ only).
    void PlayVoiceFile(uint64_t id);

    // CVoiceSession
    bool IsLive() const override;
    void SetProgressTarget(QObject* window) override;
    QObject* ProgressTarget() const override { return m_target.data(); }
    void StartRecord() override;
    void StopRecord() override;
    std::string VoicePath() const override;

    // voice::IRecordWindow (the record thread; posts only)
    void PostRecordThread(int state) override;
    void PostRecordProgress(int flag, intptr_t value) override;

    bool IncomingRefused() const { return m_incomingRefused; }
    bool Draining() const { return m_drain.isActive(); }
    CAmrBatchFeeder& Feeder() { return m_feeder; }

  private:
    bool VoiceInOn() const;
    bool IsRefusedStranger(const std::string& sender) const;
    void OnDrainTick();
    void StopIncoming();
    void MarkBuddy(const std::string& fullId, bool clearFirst);
    void DeliverRecordProgress(uint32_t serial, int flag, intptr_t value);

    IVoiceGlueHost& m_host;
    CAudioEngine* m_engine = nullptr;
    std::unique_ptr<CEngineVoiceOutput> m_output;
    std::unique_ptr<CAgentVoiceStream> m_stream;
    std::unique_ptr<CVoiceRecording> m_recording;

    // The progress target and the serial its reports carry: a report is
    // delivered to the window that was the target when it was posted.
    QPointer<QObject> m_target;
    std::atomic<uint32_t> m_targetSerial{0};
    uint32_t m_nextSerial = 1;
    std::map<uint32_t, QPointer<QObject>> m_targets;

    // The main window's press.
    bool m_released = true;
    bool m_limitReached = false;
    bool m_mainRecording = false;
    std::string m_buddyId; // the buddy the main window's press records for

    // The incoming stream.
    bool m_incomingRefused = false;
    CAmrBatchFeeder m_feeder;
    QTimer m_drain;
    QElapsedTimer m_emptySince;
};
