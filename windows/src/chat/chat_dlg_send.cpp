// The chat window's send path: the input box sent in pieces with the font
// description, the own echo, the font dialog and the emoticon picker.
#include "chat/chat_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "chat/attachment_files.h"
#include "chat/chat_palette.h"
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

namespace {

using namespace chat_palette;

} // namespace

// Works in a fixed order: text first, then a waiting recording, then the attachment. A text
// failure returns early, so the recording and the attachment keep their paths for the next press.
// With an empty box, a chosen attachment counts as something to send only while the transfer
// center is free.
void CChatDlg::OnSend() {
    CTransferCenter& center = CTransferCenter::Instance();
    QString text = ReadInputText(m_input->document());
    // A recording whose send failed goes again, as a voice message.
    const bool voiceWaits = !m_voicePath.isEmpty() && m_voiceJob == 0;
    if (IsEmptyInput(text) && (m_attachPath.isEmpty() || center.Busy()) && !voiceWaits) {
        // The message box can let a second Send in while it is open; the flag keeps that one from
        // stacking another notice.
        if (!m_noticeUp) {
            m_noticeUp = true;
            m_context.MessageBox(QStringLiteral("发送内容不能为空"), kMbOk | kMbIconExclamation);
            m_noticeUp = false;
        }
        FocusInput();
        return;
    }
    text = DropTrailingReturn(text);

    // Each piece is echoed through the callback as its own entry, with its own header. An empty
    // text skips this block, so an attachment or recording can go alone.
    if (!text.isEmpty()) {
        m_fontDesc =
            BuildFontDescription(IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat);
        // The text goes to this peer only, whatever another window marked.
        const ChatSendResult sent = m_context.Session().SendChatText(
            ChatText{{m_peer.fullId}, text, m_fontDesc, std::string()},
            [this](const QString& piece) { AppendOwnText(piece + QLatin1Char('\r')); });
        // Pieces that went out are already in the display, so only the unsent rest returns to the
        // box and nothing is sent twice.
        if (sent.Failed()) {
            // What did not go out stays in the box for another try.
            m_context.MessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
            m_input->setPlainText(sent.unsent);
            m_input->moveCursor(QTextCursor::End);
            FocusInput();
            return;
        }
    }

    if (voiceWaits) StartVoiceUpload();
    if (!m_attachPath.isEmpty()) {
        // The text has gone by now, so the box is cleared, but m_attachPath stays set and a later
        // Send can take the file.
        if (center.Busy()) {
            m_input->clear();
            FocusInput();
            return;
        }
        if (IsEmptyFile(m_attachPath)) {
            m_context.MessageBox(QStringLiteral("发送的文件不能为空!!!"),
                                 kMbOk | kMbIconExclamation);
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
    AppendPlain(OwnHeader(m_context.Own().nick, HeaderTime(QDateTime::currentDateTime())), kBlack);
}

// Without a message the entry gets the plain text picture and key 0, tied to no item. With one,
// AddItem supplies the key that links the picture to the message's id, kind and link.
void CChatDlg::AppendOwnText(const QString& text, const InboxMessage* message) {
    AppendOwnHeader();
    if (!message) {
        AppendPicture(QStringLiteral("SmileFace\\0.bmp"), 0);
    } else {
        const uint32_t key = AddItem(message->id, message->kind, message->link);
        if (message->kind == kMsgKindVoiceComplete) {
            AppendPicture(QStringLiteral("SmileFace\\2.bmp"), key);
        } else if (message->kind == kMsgKindText) {
            AppendPicture(QStringLiteral("SmileFace\\0.bmp"), key);
        } else {
            AppendPicture(QStringLiteral("SmileFace\\1.bmp"), key);
            // Reads m_attachName, which must therefore still be set when the echo is written:
            // "photo.jpg" shows as "附件信息[jpg]".
            AppendPlain(QStringLiteral(" 附件信息[%1]\r\n").arg(AfterLastDot(m_attachName)), kBlue);
        }
    }
    AppendWithEmoticons(text, true);
    ScrollToBottom();
}

void CChatDlg::OnChangeFont() {
    ChangeInputFont(m_context, this, m_input, m_defaultFormat, &m_userFormat);
    FocusInput();
}

void CChatDlg::OnEmoticon() {
    OpenPickerFor(m_context, this, m_emoticon, [this](bool chosen) { OnEmoticonPicked(chosen); });
}

// Runs for a cancelled picker too, because InsertPickedEmoticon also closes it.
void CChatDlg::OnEmoticonPicked(bool chosen) {
    InsertPickedEmoticon(m_context, m_input, chosen);
    FocusInput();
}
