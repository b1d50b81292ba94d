#pragma once
// Pieces the chat windows use around their boxes: their popup menus, the help
// menu's commands, the font dialog and the keeping of the chosen format, the picked
// emoticon's insertion, the line break of Ctrl+Enter and the input's limit.

#include "app/chat_char_format.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class CChatRichEdit;
class IAppContext;
class CSkinButton;
class CSkinDialog;
class QKeyEvent;
class QWidget;

// Characters the input box of a chat window holds.
constexpr int kChatInputLimit = 500;

// Help menu commands.
constexpr int kCmdHelpIntroduction = 32804;
constexpr int kCmdHelpPictures = 32805;
constexpr int kCmdHelpVoice = 32806;
constexpr int kCmdHelpGuide = 32809;

// One item of a window's own popup menu.
struct WindowMenuItem {
    int id = 0;
    QString text;
};
// Shows a popup of the items for the owner at a point of the screen (the
// cursor for (0, 0)); the chosen command goes to command once the menu has
// closed and the call returned, while the owner exists.
void ShowWindowMenu(QWidget* owner, const std::vector<WindowMenuItem>& items,
                    const std::function<void(int id)>& command, QPoint global = QPoint());
// The help menu at a point of the screen; the chosen command goes to command.
void ShowChatHelpMenu(QWidget* owner, QPoint global, const std::function<void(int id)>& command);
// The information dialog of 32804, 32806 and 32805, or the service's help
// guide in the browser (only as http or https) for 32809. False for any
// other command.
bool RunChatHelpCommand(IAppContext& context, QWidget* owner, int id);

// The font dialog (tests replace it): true with the chosen format.
using ChatFontChooser = std::function<bool(ChatCharFormat* format)>;
void SetChatFontChooser(ChatFontChooser chooser);
// Asks for a chat format, starting from the saved one when it is set; true
// with a format that has a height.
bool ChooseChatFormat(QWidget* parent, const ChatCharFormat& saved, const ChatCharFormat& fallback,
                      ChatCharFormat* chosen);
// Keeps the format in the account's file and in the application, for the
// windows made from now on.
void SaveChatFormat(IAppContext& context, const ChatCharFormat& format);

// The font dialog for a window's input: a chosen format goes to the input,
// is kept by the application and becomes the window's own (userFormat).
void ChangeInputFont(IAppContext& context, QWidget* parent, CChatRichEdit* input,
                     const ChatCharFormat& fallback, ChatCharFormat* userFormat);

// Opens the program's one picker above the button, unless one is open; its
// answer reaches picked, posted, while the window lives.
void OpenPickerFor(IAppContext& context, QWidget* window, QWidget* button,
                   const std::function<void(bool chosen)>& picked);
// Inserts the open picker's choice into the input box (its code as text when
// the picture cannot be shown) and closes the picker.
void InsertPickedEmoticon(IAppContext& context, CChatRichEdit* input, bool chosen);
// Ctrl+Enter: a line break at the end of the input.
void InsertInputLineBreak(CChatRichEdit* input);
// Enter sends, Ctrl+Enter breaks the line, Esc is swallowed: true when the
// key was one of them and has been handled.
bool TakeChatKey(const QKeyEvent* key, CChatRichEdit* input, const std::function<void()>& send);
// Keeps at most limit characters in the box.
void LimitInputLength(CChatRichEdit* input, int limit);

// A button's four faces from skin files; the disabled face is the normal one.
void SkinChatButton(CSkinButton* button, const char* normal, const char* hover, const char* down);
// The caption's minimise, maximise, restore (the maximise faces) and close buttons.
void SkinCaptionButtons(CSkinButton* minimize, CSkinButton* maximize, CSkinButton* restore,
                        CSkinButton* close);

// A skinned button of a chat window with its control id; it takes no focus.
CSkinButton* MakeChatButton(QWidget* window, int id, const QString& caption);

// The display (read-only) and the input box of a chat window: white, without
// frames, in Verdana of 16 pixels; the input starts in the format, takes at
// most 500 characters and reports its keys to the window's event filter.
struct ChatBoxes {
    CChatRichEdit* display = nullptr;
    CChatRichEdit* input = nullptr;
};
ChatBoxes MakeChatBoxes(QWidget* window, int displayId, int inputId,
                        const ChatCharFormat& inputFormat);

// The emoticon, font and send buttons of both chat windows.
void SkinInputButtons(CSkinButton* emoticon, CSkinButton* font, CSkinButton* send);

// The frames of a resizable skinned window as it was made: every resize
// rebuilds them from these, never from a frame already stretched.
class CResizableFrames {
  public:
    void Keep(const CSkinDialog& dialog);
    // After the base's resize handling: the frames to the new size and the
    // window's shape from them.
    void Apply(CSkinDialog& dialog) const;

  private:
    QImage m_active;
    QImage m_unfocused;
};
