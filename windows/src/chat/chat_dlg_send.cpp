// The chat window's send path: the input box sent in pieces with the font
// description, the own echo, the font dialog and the emoticon picker.
#include "chat/chat_dlg.h"

#include "app/client_app.h"
#include "chat/attachment_files.h"
#include "chat/chat_text.h"
#include "chat/emoticon_dlg.h"
#include "chat/emoticons.h"
#include "chat/font_description.h"
#include "chat/send_path.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0xFF0000;

} // namespace

void CChatDlg::OnSend() {
    CClientApp& app = theApp();
    CTransferCenter& center = CTransferCenter::Instance();
    QString text = ReadInputText(m_input->document());
    // A recording whose send failed goes again, as a voice message.
    const bool voiceWaits = !m_voicePath.isEmpty() && m_voiceJob == 0;
    if (IsEmptyInput(text) && (m_attachPath.isEmpty() || center.Busy()) && !voiceWaits) {
        if (!m_noticeUp) {
            m_noticeUp = true;
            app.DoMessageBox(QStringLiteral("发送内容不能为空"), kMbOk | kMbIconExclamation);
            m_noticeUp = false;
        }
        FocusInput();
        return;
    }
    text = DropTrailingReturn(text);

    if (!text.isEmpty()) {
        const QByteArray peer = QByteArray::fromStdString(m_peer.fullId);
        {
            AgentLock hold(app.m_agentLock);
            if (app.m_pAgent) {
                vesk_agent_set_chat_mode(app.m_pAgent, nullptr, VESK_CHAT_SELECTED);
                // The text goes to this peer only, whatever another window marked.
                vesk_agent_contacts_clear_flags(app.m_pAgent);
                vesk_agent_contact_mark(app.m_pAgent, peer.constData());
            }
        }
        m_fontDesc =
            BuildFontDescription(IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat);
        const SendPiecesResult sent =
            SendTextPieces(app.m_pAgent, app.m_agentLock, text, m_fontDesc, QString(),
                           [this](const QString& piece, vesk_msg*) {
                               AppendOwnText(piece + QLatin1Char('\r'), nullptr, 0);
                           });
        {
            AgentLock hold(app.m_agentLock);
            if (app.m_pAgent) vesk_agent_contacts_clear_flags(app.m_pAgent);
        }
        if (sent.Failed()) {
            // What did not go out stays in the box for another try.
            app.DoMessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
            m_input->setPlainText(sent.unsent);
            m_input->moveCursor(QTextCursor::End);
            FocusInput();
            return;
        }
    }

    if (voiceWaits) StartVoiceUpload();
    if (!m_attachPath.isEmpty()) {
        if (center.Busy()) {
            m_input->clear();
            FocusInput();
            return;
        }
        if (IsEmptyFile(m_attachPath)) {
            app.DoMessageBox(QStringLiteral("发送的文件不能为空!!!"), kMbOk | kMbIconExclamation);
            DropAttachment();
            m_input->clear();
            FocusInput();
            return;
        }
        StartAttachmentUpload();
    }
    m_input->clear();
    FocusInput();
}

void CChatDlg::AppendOwnHeader() {
    AppendPlain(OwnHeader(theApp().m_own.nick, HeaderTime(QDateTime::currentDateTime())), kBlack);
}

void CChatDlg::AppendOwnText(const QString& text, vesk_msg* message, int kind) {
    AppendOwnHeader();
    if (!message) {
        AppendPicture(QStringLiteral("SmileFace\\0.bmp"), 0);
    } else {
        const MessageView view = ReadMessage(message);
        const uint32_t key = AddItem(message, kind, view.link);
        if (kind == VESK_MSG_KIND_VOICE_COMPLETE) {
            AppendPicture(QStringLiteral("SmileFace\\2.bmp"), key);
        } else if (kind == VESK_MSG_KIND_TEXT) {
            AppendPicture(QStringLiteral("SmileFace\\0.bmp"), key);
        } else {
            AppendPicture(QStringLiteral("SmileFace\\1.bmp"), key);
            AppendPlain(QStringLiteral(" 附件信息[%1]\r\n").arg(AfterLastDot(m_attachName)), kBlue);
        }
    }
    AppendWithEmoticons(text, true);
    ScrollToBottom();
}

void CChatDlg::OnChangeFont() {
    ChangeInputFont(this, m_input, m_defaultFormat, &m_userFormat);
    FocusInput();
}

void CChatDlg::OnEmoticon() {
    OpenPickerFor(this, m_emoticon, [this](bool chosen) { OnEmoticonPicked(chosen); });
}

void CChatDlg::OnEmoticonPicked(bool chosen) {
    InsertPickedEmoticon(m_input, chosen);
    FocusInput();
}
