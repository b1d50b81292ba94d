// The chat window's voice messages: push-to-talk with its 60-second limit,
// the recorded length, sending the recording and the own voice echo.
#include "chat/chat_dlg.h"
#include "chat/chat_palette.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/text_convert.h"
#include "chat/chat_text.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_progress_ctrl.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

using namespace chat_palette;
constexpr int kVoiceLimitMs = 60000;

} // namespace

void CChatDlg::ReleaseTalkButton() {
    // A real release, so the button's face and its signal reset once.
    const QPointF inside(m_talk->width() / 2.0, m_talk->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, m_talk->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_talk, &release);
}

void CChatDlg::OnTalkButtonDown() {
    // Not while an upload of this window runs: the attachment's or the last
    // recording's.
    if (m_uploadJob != 0 || m_voiceJob != 0) return;
    m_talkReleased = false;
    if (!CanTerminalReceive(kMsgKindAmr, m_peer.terminalType) && m_peer.status != 0 &&
        !m_peer.voiceCapable) {
        ReleaseTalkButton();
        m_context.MessageBox(QStringLiteral("不能发送音频，对方终端类型不支持音频!"),
                             kMbOk | kMbIconStop);
        return;
    }
    CVoiceSession* voice = VoiceSession();
    if (!voice) return;
    m_context.Session().AddressChatPeer(m_peer.fullId);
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
    m_context.Session().AddressChatPeer(m_peer.fullId);
    voice->StopRecord();
    voice->m_pttPressed = false;
    m_recording = false;
    voice->SetProgressTarget(nullptr);
    if (!voice->IsLive()) SendVoice();
    m_context.Session().ClearChatAddress();
    m_voiceProgress->hide();
}

void CChatDlg::SendVoice() {
    CVoiceSession* voice = VoiceSession();
    const std::string recorded = voice ? voice->VoicePath() : std::string();
    // No new file (nothing was captured): nothing is sent, least of all the
    // last recording again.
    if (recorded.empty() || recorded == m_previousVoicePath) return;
    m_voicePath = m_context.ProgramFolder() + QString::fromStdString(recorded);
    StartVoiceUpload();
}

void CChatDlg::StartVoiceUpload() {
    CTransferCenter& center = CTransferCenter::Instance();
    // The file is uploaded off the agent lock; its link is sent when it is there.
    auto run = PrepareUpload(m_context.Session(), m_voicePath, center.NextJob());
    m_voiceJob = run ? center.Start(this, TransferKind::VoiceUpload, std::move(run), QString(),
                                    m_voiceLength.toUtf8())
                     : 0;
    // Without a job the recording stays, so Send tries again.
    if (m_voiceJob == 0)
        m_context.MessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
    FocusInput();
    update();
}

void CChatDlg::OnVoiceUploaded(const QByteArray& url, const QString& length) {
    const std::optional<InboxMessage> message =
        url.isEmpty() ? std::nullopt : m_context.Session().SendChatFile({m_peer.fullId}, url);
    if (!message) {
        // The recording stays, so Send tries again.
        m_context.MessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
        update();
        FocusInput();
        return;
    }
    EchoOwnVoice(*message, length);
    m_voicePath.clear();
    m_voiceLength.clear();
    update();
}

void CChatDlg::EchoOwnVoice(const InboxMessage& message, const QString& length) {
    AppendOwnHeader();
    AppendPicture(QStringLiteral("SmileFace\\2.bmp"),
                  AddItem(message.id, kMsgKindVoiceComplete, message.link));
    AppendPlain(QStringLiteral(" 语音信息[%1]\r\n").arg(length), kBlue);
    ScrollToBottom();
}

void CChatDlg::OnRecordProgress(int flag, intptr_t value) {
    if (flag == -1) {
        // The value names the message the library made of the live recording.
        std::optional<InboxMessage> message =
            value ? m_context.Session().Message(static_cast<uint64_t>(value)) : std::nullopt;
        if (message) message->kind = kMsgKindVoiceComplete;
        AppendOwnText(QStringLiteral("语音信息[%1]\r").arg(m_voiceLength),
                      message ? &*message : nullptr);
        m_voiceLength.clear();
        update();
        return;
    }
    if (m_voiceLimitReached) return;
    const int64_t ms = static_cast<int64_t>(value);
    if (ms >= kVoiceLimitMs) {
        m_voiceLimitReached = true;
        ReleaseTalkButton();
        m_context.MessageBox(QStringLiteral("发送语音的最大长度为60秒！"),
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
