#include "chat/chat_window_parts.h"

#include "app/client_app.h"
#include "app/received_file.h"
#include "app/window_factory.h"
#include "chat/emoticon_dlg.h"
#include "chat/emoticons.h"
#include "chat/font_description.h"
#include "uikit/bitmap_file.h"
#include "uikit/bmp_menu.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QTextCursor>
#include <QTextDocument>

namespace {

ChatFontChooser& FontChooserHook() {
    static ChatFontChooser chooser;
    return chooser;
}

} // namespace

void ShowChatHelpMenu(QWidget* owner, QPoint global, const std::function<void(int)>& command) {
    CBmpMenu menu(owner);
    menu.LoadStripBitmap();
    menu.AddItem(kCmdHelpIntroduction, QStringLiteral("什么是Talvex"));
    menu.AddItem(kCmdHelpVoice, QStringLiteral("如何发送语音"));
    menu.AddItem(kCmdHelpPictures, QStringLiteral("如何发送图片"));
    menu.AddItem(kCmdHelpGuide, QStringLiteral("Talvex使用指南"));
    QObject::connect(&menu, &CBmpMenu::Command, owner, [command](int id) {
        if (command) command(id);
    });
    menu.TrackPopupMenu(0, global.x(), global.y(), owner);
}

bool RunChatHelpCommand(QWidget* owner, int id) {
    switch (id) {
    case kCmdHelpIntroduction:
        WindowFactory().ShowInfo(owner, 0);
        return true;
    case kCmdHelpVoice:
        WindowFactory().ShowInfo(owner, 1);
        return true;
    case kCmdHelpPictures:
        WindowFactory().ShowInfo(owner, 2);
        return true;
    case kCmdHelpGuide:
        OpenWebLink(theApp().m_service.guideUrl);
        return true;
    default:
        return false;
    }
}

void SetChatFontChooser(ChatFontChooser chooser) {
    FontChooserHook() = std::move(chooser);
}

bool ChooseChatFormat(QWidget* parent, const ChatCharFormat& saved, const ChatCharFormat& fallback,
                      ChatCharFormat* chosen) {
    ChatCharFormat format = IsFormatSet(saved) ? saved : ChatCharFormat{};
    bool ok = false;
    if (FontChooserHook()) {
        ok = FontChooserHook()(&format);
    } else {
        const QFont initial = IsFormatSet(saved) ? ToFont(saved) : ToFont(fallback);
        const QFont font = QFontDialog::getFont(&ok, initial, parent);
        if (ok) {
            const QColor start =
                IsFormatSet(saved) ? ColorRef(saved.crTextColor) : QColor(Qt::black);
            const QColor color = QColorDialog::getColor(start, parent);
            format = FromFontChoice(font, color.isValid() ? color : start);
        }
    }
    if (!ok || !IsFormatSet(format)) return false;
    *chosen = format;
    return true;
}

void SaveChatFormat(const ChatCharFormat& format) {
    CClientApp& app = theApp();
    app.SaveCharFormat(&format);
    // New windows copy the application's format, also when no account folder
    // could take the file; open ones keep their own.
    app.m_charFormat = format;
}

void InsertPickedEmoticon(CChatRichEdit* input, bool chosen) {
    CEmoticonDlg* picker = FacePicker();
    if (chosen && picker && picker->SelectedIndex() >= 0) {
        const int index = picker->SelectedIndex();
        // Without its picture the code itself goes into the box.
        if (!input->InsertImageFile(ProgramPath(picker->GetSelectedPath()),
                                    static_cast<uint32_t>(index)))
            input->insertPlainText(EmoticonCodeText(index));
    }
    CloseFacePicker();
}

void InsertInputLineBreak(CChatRichEdit* input) {
    QTextCursor c = input->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    input->setTextCursor(c);
}

void LimitInputLength(CChatRichEdit* input, int limit) {
    QObject::connect(input, &QTextEdit::textChanged, input, [input, limit] {
        QTextDocument* doc = input->document();
        if (doc->characterCount() - 1 <= limit) return;
        QTextCursor c(doc);
        c.setPosition(limit);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
}
