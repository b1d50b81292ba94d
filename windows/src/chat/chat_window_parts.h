#pragma once
// Pieces both chat windows use around their boxes: the help menu and its
// commands, the font dialog and the keeping of the chosen format, the picked
// emoticon's insertion, the line break of Ctrl+Enter and the input's limit.

#include "app/chat_char_format.h"

#include <QPoint>

#include <functional>

class CChatRichEdit;
class QWidget;

// Help menu commands.
constexpr int kCmdHelpIntroduction = 32804;
constexpr int kCmdHelpPictures = 32805;
constexpr int kCmdHelpVoice = 32806;
constexpr int kCmdHelpGuide = 32809;

// The help menu at a point of the screen; the chosen command goes to command.
void ShowChatHelpMenu(QWidget* owner, QPoint global, const std::function<void(int id)>& command);
// The information dialog of 32804, 32806 and 32805, or the service's help
// guide in the browser (only as http or https) for 32809. False for any
// other command.
bool RunChatHelpCommand(QWidget* owner, int id);

// The font dialog (tests replace it): true with the chosen format.
using ChatFontChooser = std::function<bool(ChatCharFormat* format)>;
void SetChatFontChooser(ChatFontChooser chooser);
// Asks for a chat format, starting from the saved one when it is set; true
// with a format that has a height.
bool ChooseChatFormat(QWidget* parent, const ChatCharFormat& saved, const ChatCharFormat& fallback,
                      ChatCharFormat* chosen);
// Keeps the format in the account's file and in the application, for the
// windows made from now on.
void SaveChatFormat(const ChatCharFormat& format);

// Inserts the open picker's choice into the input box (its code as text when
// the picture cannot be shown) and closes the picker.
void InsertPickedEmoticon(CChatRichEdit* input, bool chosen);
// Ctrl+Enter: a line break at the end of the input.
void InsertInputLineBreak(CChatRichEdit* input);
// Keeps at most limit characters in the box.
void LimitInputLength(CChatRichEdit* input, int limit);
