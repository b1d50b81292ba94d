/*
 * Supplies the building blocks of a chat window: boxes, buttons, menus, font choice, emoticon
 * picking, key handling and resizable frames. The functions work on the widgets and formats the
 * caller passes in, so the window keeps its own state. Keys of the input box reach the window
 * through the event filter set in MakeChatBoxes, and TakeChatKey turns them into actions. A font
 * choice runs from ChooseChatFormat through the input box to SaveChatFormat. The font chooser hook
 * is the one piece of state shared by all windows here.
 */
#include "chat/chat_window_parts.h"

#include "app/app_context.h"
#include "app/received_file.h"
#include "app/service_config.h"
#include "app/window_factory.h"
#include "chat/chat_layout.h"
#include "chat/emoticon_dlg.h"
#include "chat/emoticons.h"
#include "chat/font_description.h"
#include "uikit/bitmap_file.h"
#include "uikit/bmp_menu.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_dialog.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Created at the first call and empty until SetChatFontChooser assigns through the returned
// reference.
ChatFontChooser& FontChooserHook() {
    static ChatFontChooser chooser;
    return chooser;
}

} // namespace

// The menu lives for this call only, and the handler is set before tracking starts so that a
// choice finds it.
void ShowWindowMenu(QWidget* owner, const std::vector<WindowMenuItem>& items,
                    const std::function<void(int)>& command, QPoint global) {
    CBmpMenu menu(owner);
    menu.LoadStripBitmap();
    for (const WindowMenuItem& item : items)
        menu.AddItem(item.id, item.text);
    menu.SetCommandHandler(command);
    menu.TrackPopupMenu(0, global.x(), global.y(), owner);
}

void ShowChatHelpMenu(QWidget* owner, QPoint global, const std::function<void(int)>& command) {
    ShowWindowMenu(owner,
                   {{kCmdHelpIntroduction, QStringLiteral("什么是Talvex")},
                    {kCmdHelpVoice, QStringLiteral("如何发送语音")},
                    {kCmdHelpPictures, QStringLiteral("如何发送图片")},
                    {kCmdHelpGuide, QStringLiteral("Talvex使用指南")}},
                   command, global);
}

// Returns false for an id that is not a help command, so the caller can handle it itself.
bool RunChatHelpCommand(IAppContext& context, QWidget* owner, int id) {
    switch (id) {
    case kCmdHelpIntroduction:
        WindowFactory().ShowInfo(owner, InfoPage::Introduction);
        return true;
    case kCmdHelpVoice:
        WindowFactory().ShowInfo(owner, InfoPage::VoiceHelp);
        return true;
    case kCmdHelpPictures:
        WindowFactory().ShowInfo(owner, InfoPage::PictureHelp);
        return true;
    case kCmdHelpGuide:
        OpenWebLink(context.Service().guideUrl);
        return true;
    default:
        return false;
    }
}

// An empty chooser brings the standard dialogs back.
void SetChatFontChooser(ChatFontChooser chooser) {
    FontChooserHook() = std::move(chooser);
}

// *chosen is written only on success, so a cancel leaves the caller's format alone. An installed
// chooser replaces both dialogs and starts from the saved format or a blank one; the fallback
// matters only to the font dialog.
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
            // The fallback lends its font but not its colour: without a saved format the colour
            // starts at black.
            const QColor start =
                IsFormatSet(saved) ? ColorRef(saved.crTextColor) : QColor(Qt::black);
            // Cancelling the colour dialog yields an invalid colour. That does not undo the font
            // choice; the start colour is kept with it.
            const QColor color = QColorDialog::getColor(start, parent);
            format = FromFontChoice(font, color.isValid() ? color : start);
        }
    }
    if (!ok || !IsFormatSet(format)) return false;
    *chosen = format;
    return true;
}

void SaveChatFormat(IAppContext& context, const ChatCharFormat& format) {
    context.SaveCharFormat(&format);
    // New windows copy the application's format, also when no account folder
    // could take the file; open ones keep their own.
    context.CharFormat() = format;
}

// userFormat is both the starting point and the result, so it must not be null. After a cancel,
// the box, the saved format and *userFormat all stay as they were.
void ChangeInputFont(IAppContext& context, QWidget* parent, CChatRichEdit* input,
                     const ChatCharFormat& fallback, ChatCharFormat* userFormat) {
    ChatCharFormat chosen;
    if (!ChooseChatFormat(parent, *userFormat, fallback, &chosen)) return;
    // Applies to text typed from here on, and to a selection if there is one; other text in the
    // box keeps its look.
    input->setCurrentCharFormat(ToTextFormat(chosen));
    SaveChatFormat(context, chosen);
    *userFormat = chosen;
}

void OpenPickerFor(IAppContext& context, QWidget* window, QWidget* button,
                   const std::function<void(bool)>& picked) {
    // One picker at a time: while one is open, a further click does nothing.
    if (FacePicker(context)) return;
    // The queued connection runs the handler from the event loop, after the picker's own signal
    // code has returned, because the handler closes the picker. With the window as context, the
    // connection ends when the window is destroyed.
    if (CEmoticonDlg* picker = OpenFacePicker(context, window, button->mapToGlobal(QPoint(0, 0))))
        QObject::connect(picker, &CEmoticonDlg::Picked, window, picked, Qt::QueuedConnection);
}

// Reads the selection before CloseFacePicker, as it is asked of the picker itself. The close comes
// last and also runs when nothing was chosen or the index is negative.
void InsertPickedEmoticon(IAppContext& context, CChatRichEdit* input, bool chosen) {
    CEmoticonDlg* picker = FacePicker(context);
    if (chosen && picker && picker->SelectedIndex() >= 0) {
        const int index = picker->SelectedIndex();
        // Without its picture the code itself goes into the box.
        if (!input->InsertImageFile(ProgramPath(picker->GetSelectedPath()),
                                    static_cast<uint32_t>(index)))
            input->insertPlainText(EmoticonCodeText(index));
    }
    CloseFacePicker(context);
}

// The break goes to the end of the text wherever the caret stood. textCursor() returns a copy, so
// the caret moves only once it is set back.
void InsertInputLineBreak(CChatRichEdit* input) {
    QTextCursor c = input->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    input->setTextCursor(c);
}

// True means the key is used up and must not reach the box. Esc returns true without doing
// anything, and Enter is used up even when no send function was given.
bool TakeChatKey(const QKeyEvent* key, CChatRichEdit* input, const std::function<void()>& send) {
    switch (ClassifyChatKey(key->key(), key->modifiers())) {
    case ChatKey::Send:
        if (send) send();
        return true;
    case ChatKey::NewLine:
        InsertInputLineBreak(input);
        return true;
    case ChatKey::Swallow:
        return true;
    case ChatKey::Pass:
        break;
    }
    return false;
}

// Text is cut from the end, even when the new characters were typed or pasted in the middle.
void LimitInputLength(CChatRichEdit* input, int limit) {
    QObject::connect(input, &QTextEdit::textChanged, input, [input, limit] {
        QTextDocument* doc = input->document();
        // characterCount() includes the document's closing paragraph mark, hence the minus one.
        // With a limit of 5, eight characters count as 9; 8 exceeds 5, so positions 5 to 8 are
        // removed. The removal signals textChanged again, and that nested call stops here.
        if (doc->characterCount() - 1 <= limit) return;
        QTextCursor c(doc);
        c.setPosition(limit);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
}

// The normal picture also fills the fourth slot, so a button needs just three files.
void SkinChatButton(CSkinButton* button, const char* normal, const char* hover, const char* down) {
    SetButtonSkin(button, QString::fromUtf8(normal), QString::fromUtf8(hover),
                  QString::fromUtf8(down), QString::fromUtf8(normal));
}

void SkinCaptionButtons(CSkinButton* minimize, CSkinButton* maximize, CSkinButton* restore,
                        CSkinButton* close) {
    SkinChatButton(minimize, "SkinBmp\\titlemin_normal.bmp", "SkinBmp\\titlemin_on.bmp",
                   "SkinBmp\\titlemin_down.bmp");
    // Both buttons wear the same pictures, so swapping one for the other does not change the
    // caption's look.
    for (CSkinButton* b : {maximize, restore})
        SkinChatButton(b, "SkinBmp\\titlemax_normal.bmp", "SkinBmp\\titlemax_on.bmp",
                       "SkinBmp\\titlemax_down.bmp");
    SkinChatButton(close, "SkinBmp\\titleclose_normal.bmp", "SkinBmp\\titleclose_on.bmp",
                   "SkinBmp\\titleclose_down.bmp");
}

// Without a focus policy, a click leaves the keyboard focus in the input box. The window is the
// parent and deletes the button.
CSkinButton* MakeChatButton(QWidget* window, int id, const QString& caption) {
    auto* b = new CSkinButton(caption, window);
    b->setObjectName(ControlName(id));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Both boxes are children of the window, which deletes them; the returned pointers are for use
// only.
ChatBoxes MakeChatBoxes(QWidget* window, int displayId, int inputId,
                        const ChatCharFormat& inputFormat) {
    QFont verdana;
    verdana.setFamilies({QStringLiteral("Verdana"), QStringLiteral("WenQuanYi Micro Hei")});
    verdana.setPixelSize(16);
    ChatBoxes boxes{new CChatRichEdit(window), new CChatRichEdit(window)};
    boxes.display->setObjectName(ControlName(displayId));
    boxes.display->setReadOnly(true);
    // Nothing to undo in a display: an undo history would keep every line
    // the line cap drops.
    boxes.display->document()->setUndoRedoEnabled(false);
    boxes.display->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Must follow setReadOnly, which sets interaction flags of its own. These let the user select
    // text by mouse and keyboard without editing it.
    boxes.display->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    boxes.input->setObjectName(ControlName(inputId));
    for (CChatRichEdit* box : {boxes.display, boxes.input}) {
        box->setFrameStyle(QFrame::NoFrame);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setFont(verdana);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, Qt::white);
        box->setPalette(pal);
    }
    boxes.input->setCurrentCharFormat(ToTextFormat(inputFormat));
    // The window's eventFilter sees the input's events before the box does, which lets it take
    // Enter and Esc.
    boxes.input->installEventFilter(window);
    LimitInputLength(boxes.input, kChatInputLimit);
    return boxes;
}

void SkinInputButtons(CSkinButton* emoticon, CSkinButton* font, CSkinButton* send) {
    SkinChatButton(emoticon, "SkinBmp\\sendface_normal.bmp", "SkinBmp\\sendface_on.bmp",
                   "SkinBmp\\sendface_down.bmp");
    SkinChatButton(font, "SkinBmp\\changefont_normal.bmp", "SkinBmp\\changefont_on.bmp",
                   "SkinBmp\\changefont_down.bmp");
    SkinChatButton(send, "SkinBmp\\sendim_normal.bmp", "SkinBmp\\sendim_on.bmp",
                   "SkinBmp\\sendim_down.bmp");
}

// Must run before the first Apply, while the dialog still holds the frames to be kept.
void CResizableFrames::Keep(const CSkinDialog& dialog) {
    m_active = dialog.ActiveFrame();
    m_unfocused = dialog.UnfocusedFrame();
}

// Puts the kept frames back before resizing, so each resize starts from them and not from the last
// result. The region is applied last, once the frames have their new size.
void CResizableFrames::Apply(CSkinDialog& dialog) const {
    dialog.SetActiveFrame(m_active);
    dialog.SetUnfocusedFrame(m_unfocused);
    dialog.ResizeFrameBitmaps();
    dialog.ApplyFrameRegion();
}
