#pragma once
// What both chat windows and the history append to their text boxes: plain
// runs in a colour, pictures of the program folder with a user value, text
// with its emoticons and web addresses, and the scroll rule of received
// headers.

#include "chat/emoticons.h"

#include <QString>
#include <QTextCharFormat>

#include <cstdint>

class CChatRichEdit;

// "\r\n" and a lone "\r" are line breaks of a box.
QString DisplayLines(QString text);

// A plain run at the end, in a COLORREF colour.
void AppendDisplayText(CChatRichEdit* box, const QString& text, uint32_t colorRef);
// A picture at the end ("SmileFace\0.bmp", relative to the program folder)
// with its user value. A missing picture still takes its one character, so
// the places of the words after it stay where their actions look for them.
void AppendDisplayPicture(CChatRichEdit* box, const QString& relative, uint32_t key);
// The text with every emoticon code as its picture and every web address as
// a link, the plain runs in the format.
void AppendDisplayEmoticons(CChatRichEdit* box, const QString& text, const QTextCharFormat& run,
                            EmoticonBreak rule = EmoticonBreak::Chat);
void ScrollDisplayToBottom(CChatRichEdit* box);

// Whether a display follows its end: a received header scrolls it down when
// it was at its end, or when it has never shown a scroll range before.
class CDisplayScroll {
  public:
    void AppendReceivedHeader(CChatRichEdit* box, const QString& header, uint32_t colorRef);
    bool FollowsEnd() const { return m_followEnd; }

  private:
    bool m_followEnd = false;
    bool m_scrollSeen = false;
};
