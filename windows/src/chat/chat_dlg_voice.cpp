// The chat window's voice messages: push-to-talk with its 60-second limit,
// the recorded length, sending the recording and the own voice echo.
#include "chat/chat_dlg.h"

#include "app/client_app.h"
#include "app/text_convert.h"
#include "chat/chat_text.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_progress_ctrl.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

constexpr uint32_t kBlue = 0xFF0000;
constexpr int kVoiceLimitMs = 60000;

} // namespace

void CChatDlg::ReleaseTalkButton() {
    // A real release, so the button's face and its signal reset once.
    const QPointF inside(m_talk->width() / 2.0, m_talk->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, m_talk->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_talk, &release);
}

void CChatDlg::MarkPeer() {
    CClientApp& app = theApp();
    const QByteArray peer = QByteArray::fromStdString(m_peer.fullId);
    AgentLock hold(app.m_agentLock);
    if (!app.m_pAgent) return;
    vesk_agent_set_chat_mode(app.m_pAgent, nullptr, VESK_CHAT_SELECTED);
    vesk_agent_contacts_clear_flags(app.m_pAgent);
    vesk_agent_contact_mark(app.m_pAgent, peer.constData());
}

void CChatDlg::ClearMarks() {
    CClientApp& app = theApp();
    AgentLock hold(app.m_agentLock);
    if (app.m_pAgent) vesk_agent_contacts_clear_flags(app.m_pAgent);
}

void CChatDlg::OnTalkButtonDown() {
    // Not while an upload of this window runs: the attachment's or the last
    // recording's.
    if (m_uploadJob != 0 || m_voiceJob != 0) return;
    m_talkReleased = false;
    if (!CanTerminalReceive(VESK_MSG_KIND_AMR, m_peer.terminalType) && m_peer.status != 0 &&
        !m_peer.voiceCapable) {
        ReleaseTalkButton();
        theApp().DoMessageBox(QStringLiteral("不能发送音频，对方终端类型不支持音频!"),
                              kMbOk | kMbIconStop);
        return;
    }
    CVoiceSession* voice = VoiceSession();
    if (!voice) return;
    MarkPeer();
    // A press while a stream plays or the last record thread runs records
    // nothing; its release then sends nothing (never the last recording again).
    if (voice->m_voiceIncoming || voice->m_recordActive || voice->m_pttPressed) return;
    voice->m_pttPressed = true;
    m_recording = true;
    m_previousVoicePath = voice->VoicePath();
    voice->SetProgressTarget(this);
    // A recording kept after a failed send gives way to the new one.
    m_voicePath.clear();
    m_voiceLength.clear();
    m_voiceLimitReached = false;
    voice->StartRecord();
    m_voiceProgress->setValue(0);
    m_voiceProgress->show();
}

void CChatDlg::OnTalkButtonUp() {
    if (m_talkReleased) return;
    m_talkReleased = true;
    CVoiceSession* voice = VoiceSession();
    if (!voice || !m_recording) return;
    // The end of a live message goes to this peer, whatever was marked meanwhile.
    MarkPeer();
    voice->StopRecord();
    voice->m_pttPressed = false;
    m_recording = false;
    voice->SetProgressTarget(nullptr);
    if (!voice->IsLive()) SendVoice();
    ClearMarks();
    m_voiceProgress->hide();
}

void CChatDlg::SendVoice() {
    CVoiceSession* voice = VoiceSession();
    const std::string recorded = voice ? voice->VoicePath() : std::string();
    // No new file (nothing was captured): nothing is sent, least of all the
    // last recording again.
    if (recorded.empty() || recorded == m_previousVoicePath) return;
    m_voicePath = theApp().m_appDir + QString::fromStdString(recorded);
    StartVoiceUpload();
}

void CChatDlg::StartVoiceUpload() {
    CClientApp& app = theApp();
    CTransferCenter& center = CTransferCenter::Instance();
    // The file is uploaded off the agent lock; its link is sent when it is there.
    auto run = PrepareUpload(app.m_pAgent, app.m_agentLock, m_voicePath, center.NextJob());
    m_voiceJob = run ? center.Start(this, TransferKind::VoiceUpload, std::move(run), QString(),
                                    m_voiceLength.toUtf8())
                     : 0;
    // Without a job the recording stays, so Send tries again.
    if (m_voiceJob == 0) app.DoMessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
    FocusInput();
    update();
}

void CChatDlg::OnVoiceUploaded(const QByteArray& url, const QString& length) {
    CClientApp& app = theApp();
    vesk_msg* message = nullptr;
    MarkPeer();
    {
        AgentLock hold(app.m_agentLock);
        if (app.m_pAgent && !url.isEmpty())
            message = vesk_agent_send_file(app.m_pAgent, "", url.constData());
    }
    ClearMarks();
    if (!message) {
        // The recording stays, so Send tries again.
        app.DoMessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
        update();
        FocusInput();
        return;
    }
    EchoOwnVoice(message, length);
    m_voicePath.clear();
    m_voiceLength.clear();
    update();
}

void CChatDlg::EchoOwnVoice(vesk_msg* message, const QString& length) {
    AppendOwnHeader();
    const MessageView view = ReadMessage(message);
    AppendPicture(QStringLiteral("SmileFace\\2.bmp"),
                  view.present ? AddItem(message, VESK_MSG_KIND_VOICE_COMPLETE, view.link) : 0);
    AppendPlain(QStringLiteral(" 语音信息[%1]\r\n").arg(length), kBlue);
    ScrollToBottom();
}

void CChatDlg::OnRecordProgress(int flag, intptr_t value) {
    if (flag == -1) {
        auto* message = reinterpret_cast<vesk_msg*>(value);
        const bool present = MessageInInbox(message);
        AppendOwnText(QStringLiteral("语音信息[%1]\r").arg(m_voiceLength),
                      present ? message : nullptr, VESK_MSG_KIND_VOICE_COMPLETE);
        m_voiceLength.clear();
        update();
        return;
    }
    if (m_voiceLimitReached) return;
    const int64_t ms = static_cast<int64_t>(value);
    if (ms >= kVoiceLimitMs) {
        m_voiceLimitReached = true;
        ReleaseTalkButton();
        theApp().DoMessageBox(QStringLiteral("发送语音的最大长度为60秒！"),
                              kMbOk | kMbIconExclamation);
        raise();
        activateWindow();
        return;
    }
    m_voiceProgress->setValue(static_cast<int>(std::min<int64_t>(ms / 1000, 60)));
    // The attachment line shows the length while recording; a chosen file
    // stays the attachment.
    m_voiceLength = VoiceLengthText(ms);
    update();
}
