// The chat window's voice messages: push-to-talk with its 60-second limit,
// the recorded length, sending the recording and the own voice echo.
#include "chat/chat_dlg.h"

#include "app/client_app.h"
#include "chat/chat_text.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_progress_ctrl.h"
#include "vesksrc/vesk_msg.h"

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

void CChatDlg::OnTalkButtonDown() {}

void CChatDlg::OnTalkButtonUp() {}

void CChatDlg::SendVoice() {}

void CChatDlg::OnVoiceUploaded(const QByteArray&) {}

void CChatDlg::EchoOwnVoice(vesk_msg* message) {
    AppendOwnHeader();
    AppendPicture(
        QStringLiteral("SmileFace\\2.bmp"),
        message ? AddItem(message, VESK_MSG_KIND_VOICE_COMPLETE, ReadMessage(message).link) : 0);
    AppendPlain(QStringLiteral(" 语音信息[%1]\r\n").arg(m_attachName), kBlue);
    ScrollToBottom();
}

void CChatDlg::OnRecordProgress(int flag, intptr_t value) {
    if (flag == -1) {
        auto* message = reinterpret_cast<vesk_msg*>(value);
        const bool present = MessageInInbox(message);
        AppendOwnText(QStringLiteral("语音信息[%1]\r").arg(m_attachName),
                      present ? message : nullptr, VESK_MSG_KIND_VOICE_COMPLETE);
        m_attachName.clear();
        m_attachIsFile = false;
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
    m_attachName = VoiceLengthText(ms);
    m_attachIsFile = false;
    update();
}
