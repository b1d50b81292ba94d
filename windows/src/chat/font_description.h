#pragma once
// The text form of a chat font that travels with every piece of chat text:
// "<font name='%s',size='%d',color='%d',bold='%s',italic='%s',underline='%s',strike-out='%s'/>"
// with the face, the height in twips, the colour (0x00BBGGRR as a signed
// number) and yes or no for the four styles. Both chat windows write and
// read it through these functions.

#include "app/chat_char_format.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

// Largest height a received text is shown with: 72 points.
constexpr int kMaxShownHeight = 72 * 20;

// The window's default: "宋体" 10 points, black, no styles.
ChatCharFormat DefaultChatFormat();
// The saved format counts as set when its height is nonzero.
inline bool IsFormatSet(const ChatCharFormat& f) {
    return f.yHeight != 0;
}

QString FaceName(const ChatCharFormat& f);
void SetFaceName(ChatCharFormat* f, const QString& face);

// The description of a format; its mask is not consulted.
QString BuildFontDescription(const ChatCharFormat& f);

// Reads a description by the fixed cuts of the template; nothing outside the
// text is read. An empty description gives defaultFormat. A missing marker
// gives an empty value, numbers saturate at the 32-bit limits, and only an
// exact "yes" turns a style on (with its mask bit).
ChatCharFormat ParseFontDescription(const QString& description,
                                    const ChatCharFormat& defaultFormat);
// The format a received text is shown in: the parsed description, the default
// when its height is not positive, at most 72 points.
ChatCharFormat ReceivedFormat(const QString& description, const ChatCharFormat& defaultFormat);

// A run format for the display or the input box. The mask decides which
// properties are applied.
QTextCharFormat ToTextFormat(const ChatCharFormat& f);
// The format chosen in the font dialog.
ChatCharFormat FromFontChoice(const QFont& font, const QColor& color);
QFont ToFont(const ChatCharFormat& f);
