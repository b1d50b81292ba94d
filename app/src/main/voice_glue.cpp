#include "main/voice_glue.h"

#include "app/app_event.h"
#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/received_file.h"
#include "app/sound_player.h"
#include "app/text_convert.h"
#include "app/window_messages.h"
#include "main/buddy_list_rules.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"
#include "voice/agent_voice_stream.h"
#include "voice/amr_split.h"
#include "voice/audio_engine.h"

#include <QWidget>

namespace {

// Not owned; set by AttachEngine and reset by DetachEngine.
CVoiceSession* g_session = nullptr;

// What a report of the record thread carries: the target it was meant for.
struct RecordTargetPayload : EventPayload {
    uint32_t serial = 0;
};

// Cuts to tenths without rounding: 12380 ms gives 12 and 380 / 100 = 3, so "12.3 秒".
QString LengthText(int64_t ms) {
    return QStringLiteral("%1.%2 %3")
        .arg(ms / 1000)
        .arg((ms % 1000) / 100)
        .arg(QStringLiteral("秒"));
}

} // namespace

CVoiceSession* VoiceSession() {
    return g_session;
}
void InstallVoiceSession(CVoiceSession* session) {
    g_session = session;
}

// The insert callback reports success with a value above 0; anything else makes Pump wait and try
// the same batch again.
CAmrBatchFeeder::CAmrBatchFeeder(Insert insert) : m_insert(std::move(insert)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CAmrBatchFeeder::Pump);
}

void CAmrBatchFeeder::Feed(const QByteArray& frames) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(frames.constData());
    voice::CutAmrBatches(
        bytes, static_cast<size_t>(frames.size()), [this](const uint8_t* b, size_t n) {
            // Each batch is copied, so the caller's frames need not outlive the call.
            m_batches.emplace_back(reinterpret_cast<const char*>(b), static_cast<qsizetype>(n));
        });
    // While a retry is pending the new batches just queue up behind the refused one, which keeps
    // the order and the waiting time.
    if (!m_retry.isActive()) Pump();
}

void CAmrBatchFeeder::Clear() {
    // The timer stops along with the queue, so no late retry runs into the next stream, and that
    // stream starts with a fresh try count.
    m_retry.stop();
    m_batches.clear();
    m_tries = 0;
}

// Hands over batches from the front until the queue is empty or one is refused. A refused batch
// stays in front for the timer's next call, up to kMaxTries refusals.
void CAmrBatchFeeder::Pump() {
    while (!m_batches.empty()) {
        const QByteArray& batch = m_batches.front();
        const int n = int(batch.size());
        if (m_insert && m_insert(reinterpret_cast<const uint8_t*>(batch.constData()), n) > 0) {
            m_batches.pop_front();
            m_tries = 0;
            continue;
        }
        if (++m_tries >= kMaxTries) {
            // The queue keeps refusing: the batch goes, the stream goes on.
            m_batches.pop_front();
            m_tries = 0;
            continue;
        }
        // Three quarters of the batch's playing time: 15 ms a frame.
        const int frames = std::max(1, std::min(voice::kAmrBatchFrames, n / 13));
        // The batch size is taken as 13 bytes a frame, with at least one frame: 13 bytes wait 15
        // ms.
        m_retry.start(frames * 15);
        return;
    }
}

CVoiceGlue::CVoiceGlue(IVoiceGlueHost& host)
    : m_host(host), m_feeder([this](const uint8_t* b, int n) {
          // Without an engine the batch counts as taken, so the feeder empties itself instead of
          // retrying.
          return m_engine ? m_engine->InsertExternalAudioData(b, n) : n;
      }) {
    m_drain.setInterval(30);
    QObject::connect(&m_drain, &QTimer::timeout, [this] { OnDrainTick(); });
}

CVoiceGlue::~CVoiceGlue() {
    DetachEngine();
}

void CVoiceGlue::AttachEngine(CAudioEngine* engine) {
    DetachEngine();
    if (!engine) return;
    CClientApp& app = theApp();
    m_engine = engine;
    m_output = std::make_unique<CEngineVoiceOutput>(engine);
    m_stream = std::make_unique<CAgentVoiceStream>(
        [](const std::function<void(vesk_agent*)>& call) { theApp().Session().Call(call); },
        [] {
            const CClientApp& a = theApp();
            return a.ConnectionMode() != kConnHttpProxy && a.HasVoiceSocket();
        });
    QString folder = app.m_appDir;
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    m_recording =
        std::make_unique<CVoiceRecording>(*engine, voice::SystemClock(), folder.toStdString());
    m_recording->SetOwnerWindow(this);
    m_recording->SetVoiceStream(m_stream.get());
    VoicePlayback().SetOutput(m_output.get());
    InstallVoiceSession(this);
}

void CVoiceGlue::DetachEngine() {
    // Makes a second call harmless, such as the destructor's after an explicit detach.
    if (!m_engine) return;
    if (VoiceSession() == this) InstallVoiceSession(nullptr);
    // Nothing may use the engine after this: the record thread, the stored
    // file's playback and the incoming stream end first.
    if (m_recording) m_recording->StopRecord();
    VoicePlayback().SetOutput(nullptr);
    m_feeder.Clear();
    m_drain.stop();
    // The recording holds a pointer to the stream, so it goes first. The output goes after
    // playback has let go of it above.
    m_recording.reset();
    m_stream.reset();
    m_output.reset();
    m_engine = nullptr;
    m_pttPressed = false;
    m_voiceIncoming = false;
}

bool CVoiceGlue::IsLive() const {
    return m_stream && m_stream->IsLive();
}

// Chooses the window that gets the recording progress; null ends the reports. Each call with a
// window takes a new serial, so reports already posted for an earlier target still go to that one
// and not to the new window.
void CVoiceGlue::SetProgressTarget(QObject* window) {
    m_target = window;
    uint32_t serial = 0;
    if (window) {
        serial = m_nextSerial++;
        // 0 stands for no target, so the counter skips it when it wraps round.
        if (m_nextSerial == 0) m_nextSerial = 1;
        // Targets that are gone are forgotten.
        for (auto it = m_targets.begin(); it != m_targets.end();)
            it = it->second ? std::next(it) : m_targets.erase(it);
        m_targets[serial] = window;
    }
    m_targetSerial = serial;
    // The recorder reports to the glue, not to the window, so that the serial can be added on the
    // way.
    if (m_recording) m_recording->SetProgressWindow(window ? this : nullptr);
}

void CVoiceGlue::StartRecord() {
    if (m_recording) m_recording->StartRecord();
}

void CVoiceGlue::StopRecord() {
    if (m_recording) m_recording->StopRecord();
}

std::string CVoiceGlue::VoicePath() const {
    return m_recording ? m_recording->VoicePath() : std::string();
}

void CVoiceGlue::PostRecordThread(int state) {
    PostAppEvent(WM_RECORD_THREAD, state, 0);
}

void CVoiceGlue::PostRecordProgress(int flag, intptr_t value) {
    // Reads just the serial here; the window behind it is looked up later, when the event is
    // handled.
    const uint32_t serial = m_targetSerial.load();
    if (serial == 0) return;
    auto payload = std::make_unique<RecordTargetPayload>();
    payload->serial = serial;
    PostAppEvent(WM_RECORD_PROGRESS, flag, value, std::move(payload));
}

// A serial without a target, or one whose window has been destroyed meanwhile, drops the report.
// The main window's progress is handled here, other windows get it through IRecordProgressTarget.
void CVoiceGlue::DeliverRecordProgress(uint32_t serial, int flag, intptr_t value) {
    const auto it = m_targets.find(serial);
    QObject* target = it == m_targets.end() ? nullptr : it->second.data();
    if (!target) return;
    if (target == m_host.Window()) {
        OnRecordProgress(flag, value);
        return;
    }
    if (auto* window = dynamic_cast<IRecordProgressTarget*>(target))
        window->OnRecordProgress(flag, value);
}

void CVoiceGlue::MarkBuddy(const std::string& fullId, bool clearFirst) {
    theApp().Session().Call([&](vesk_agent* agent) {
        if (!agent) return;
        vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
        if (clearFirst) vesk_agent_contacts_clear_flags(agent);
        vesk_agent_contact_mark(agent, fullId.c_str());
    });
}

void CVoiceGlue::OnPttButtonDown() {
    CClientApp& app = theApp();
    // Rearms the release, which works once per press.
    m_released = false;
    const BuddyRecord* buddy = m_host.SelectedBuddy();
    if (!buddy) {
        app.DoMessageBox(QStringLiteral("请选择要发送的好友。"), kMbOk | kMbIconExclamation);
        m_host.ReleasePttButton();
        return;
    }
    if (buddy->groupName == kGroupBlacklist) {
        app.DoMessageBox(QStringLiteral("该用户在黑名单中，不能向他发送信息"),
                         kMbOk | kMbIconExclamation);
        return;
    }
    if (buddy->pending) {
        app.DoMessageBox(QStringLiteral("尚未通过对方验证，不能向他发送信息"),
                         kMbOk | kMbIconExclamation);
        return;
    }
    // The terminal type counts only while the buddy's status is not 0; with status 0 the recording
    // is allowed whatever the type.
    if (!CanTerminalReceive(VESK_MSG_KIND_AMR, buddy->terminalType) && buddy->status != 0) {
        m_host.ReleasePttButton();
        app.DoMessageBox(QStringLiteral("不能发送音频，对方终端类型不支持音频!"),
                         kMbOk | kMbIconStop);
        return;
    }
    // The live stream goes to the marked contacts.
    m_buddyId = buddy->fullId;
    MarkBuddy(m_buddyId, true);
    // A press while a stream plays or the last record thread runs records
    // nothing, and its release sends nothing either.
    if (!m_recording || m_voiceIncoming || m_recordActive) return;
    m_pttPressed = true;
    m_mainRecording = true;
    // Set before the recording starts, so that its first progress report already carries a valid
    // serial.
    SetProgressTarget(m_host.Window());
    m_limitReached = false;
    StartRecord();
}

void CVoiceGlue::OnPttButtonUp() {
    if (m_released) return;
    m_released = true;
    if (!m_pttPressed || !m_mainRecording) return;
    // The end of a live message goes to the buddy again, whatever was marked
    // meanwhile.
    if (!m_buddyId.empty()) MarkBuddy(m_buddyId, true);
    StopRecord();
    m_pttPressed = false;
    m_mainRecording = false;
    SetProgressTarget(nullptr);
    theApp().Session().Call([](vesk_agent* agent) {
        if (agent) vesk_agent_contacts_clear_flags(agent);
    });
}

void CVoiceGlue::StopRunningRecording() {
    if (m_pttPressed && m_mainRecording) {
        // As the button's release: the recording ends and the marks go.
        m_released = false;
        OnPttButtonUp();
        return;
    }
    StopRecord();
}

void CVoiceGlue::OnRecordProgress(int flag, intptr_t value) {
    // -1 takes the length text away; other flags carry the recorded time in milliseconds.
    if (flag == -1) {
        m_host.SetProgressText(QString());
        return;
    }
    if (m_limitReached) return;
    const int64_t ms = static_cast<int64_t>(value);
    if (ms >= kVoiceLimitMs) {
        // Set before the message box, so that reports arriving from now on stop at the check above
        // and the box shows once per recording.
        m_limitReached = true;
        m_host.ReleasePttButton();
        theApp().DoMessageBox(QStringLiteral("发送语音的最大长度为60秒！"),
                              kMbOk | kMbIconExclamation);
        if (QWidget* w = m_host.Window()) {
            w->raise();
            w->activateWindow();
        }
        return;
    }
    m_host.SetProgressText(LengthText(ms));
}

bool CVoiceGlue::VoiceInOn() const {
    return theApp().m_setting.bVoiceIn != 0;
}

bool CVoiceGlue::IsRefusedStranger(const std::string& sender) const {
    const CClientApp& app = theApp();
    return app.m_setting.bRefuseStranger && buddylist::IsStrangerSender(app.m_roster, sender);
}

void CVoiceGlue::OnIMRecordBegin(const std::string& sender) {
    // A refused stranger's stream is not played.
    m_incomingRefused = IsRefusedStranger(sender);
    if (m_incomingRefused) return;
    if (theApp().m_setting.bMsgSound) PlaySoundFile(QStringLiteral("Sound\\msg.wav"));
    if (!VoiceInOn() || !m_engine) return;
    // A stream that starts while the last one drains keeps the player going.
    m_drain.stop();
    m_feeder.Clear();
    m_voiceIncoming = true;
    m_engine->ClearPlaybackQueue();
    m_engine->StartPlayback();
}

void CVoiceGlue::OnIMRecordData(const QByteArray& frames) {
    if (m_incomingRefused || !VoiceInOn() || !m_engine) return;
    // Set here as well, so a stream whose beginning was skipped, for example with incoming voice
    // still off, is drained properly at its end.
    m_voiceIncoming = true;
    m_feeder.Feed(frames);
}

// Stops the player after a full second without audio, counted from the first tick that finds both
// queues empty. At 30 ms a tick that is about the 34th tick after it, at 1020 ms. Audio that turns
// up meanwhile restarts the count.
void CVoiceGlue::OnDrainTick() {
    if (!m_engine) {
        StopIncoming();
        return;
    }
    if (m_engine->GetPlaybackQueueLength() > 0 || m_feeder.Pending() > 0) {
        m_emptySince.invalidate();
        return;
    }
    if (!m_emptySince.isValid()) {
        m_emptySince.start();
        return;
    }
    if (m_emptySince.elapsed() >= 1000) StopIncoming();
}

void CVoiceGlue::StopIncoming() {
    m_drain.stop();
    m_feeder.Clear();
    if (m_engine) {
        m_engine->ClearPlaybackQueue();
        m_engine->StopPlayback();
    }
    m_voiceIncoming = false;
}

void CVoiceGlue::OnIMRecordEnd(const InboxMessage* message) {
    CClientApp& app = theApp();
    std::unique_ptr<UnreadMessage> record;
    if (message) {
        record = MakeUnread(*message);
        record->text = QStringLiteral("语音信息[%1.%2 %3]")
                           .arg(message->length / 100)
                           .arg((message->length % 100) / 10)
                           .arg(QStringLiteral("秒"));
    }
    const bool refused = m_incomingRefused || (record && IsRefusedStranger(record->sender));
    m_incomingRefused = false;
    if (!refused && VoiceInOn() && m_engine && m_voiceIncoming) {
        // The player stops once its queue is empty and a second has passed,
        // measured by a timer: the UI thread never waits for audio.
        m_emptySince.invalidate();
        m_drain.start();
    }
    if (!record) return;
    if (refused) {
        // It leaves no unread item and does not come back at the next login.
        app.Session().MarkRead(record->id);
        return;
    }
    m_host.DeliverMessage(std::move(record));
}

void CVoiceGlue::PlayVoiceFile(uint64_t id) {
    CClientApp& app = theApp();
    const std::optional<InboxMessage> message = app.Session().Message(id);
    if (!message) return;
    const QString& path = message->link;
    if (path.isEmpty() || path.startsWith(QLatin1String("http://"))) return;
    const auto local = ConfineToData(app.m_appDir, path);
    if (local) VoicePlayback().Play(local->toStdString());
}

bool CVoiceGlue::HandleEvent(CAppEvent& event) {
    switch (event.Id()) {
    case WM_RECORD_THREAD:
        OnRecordThreadState(static_cast<int>(event.WParam()));
        return true;
    case WM_RECORD_PROGRESS: {
        const auto* payload = event.PayloadAs<RecordTargetPayload>();
        if (payload)
            DeliverRecordProgress(payload->serial, static_cast<int>(event.WParam()),
                                  event.LParam());
        return true;
    }
    case WM_IM_RECORD_BEGIN: {
        const auto* payload = event.PayloadAs<MessagePayload>();
        OnIMRecordBegin(payload ? payload->message.sender : std::string());
        return true;
    }
    case WM_IM_RECORD_DATA: {
        if (const auto* payload = event.PayloadAs<VoiceFramePayload>())
            OnIMRecordData(payload->frame);
        return true;
    }
    case WM_IM_RECORD_END: {
        const auto* payload = event.PayloadAs<MessagePayload>();
        OnIMRecordEnd(payload ? &payload->message : nullptr);
        return true;
    }
    case WM_PLAY_VOICE_FILE:
        PlayVoiceFile(uint64_t(event.WParam()));
        return true;
    default:
        return false;
    }
}
