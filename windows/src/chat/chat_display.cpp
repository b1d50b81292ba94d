/*
 * Turns message text into runs, pictures and links at the end of a rich text box. Emoticons are
 * split off first, and only the text between them is searched for links. CDisplayScroll decides
 * from the scroll bar whether a new header pulls the view down.
 */
#include "chat/chat_display.h"

#include "app/link_finder.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"

#include <QScrollBar>

QString DisplayLines(QString text) {
    // Pairs go first; otherwise "a\r\nb" would become two line breaks instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void AppendDisplayText(CChatRichEdit* box, const QString& text, uint32_t colorRef) {
    box->AppendText(DisplayLines(text), ColorRef(colorRef));
}

void AppendDisplayPicture(CChatRichEdit* box, const QString& relative, uint32_t key) {
    if (!box->AppendImageFile(ProgramPath(relative), key))
        box->AppendBlankPicture(QSize(16, 16), key);
}

void AppendDisplayEmoticons(CChatRichEdit* box, const QString& text, const QTextCharFormat& run,
                            EmoticonBreak rule) {
    for (const EmoticonRun& piece : SplitEmoticons(text, rule)) {
        if (piece.emoticon >= 0) {
            AppendDisplayPicture(box, EmoticonPicture(piece.emoticon), 0);
            continue;
        }
        const QString lines = DisplayLines(piece.text);
        qsizetype at = 0;
        // Link positions count in the converted text, so all pieces are cut from lines; at marks
        // the end of what has been appended.
        for (const TextLink& link : FindLinks(lines)) {
            if (link.start > at) box->AppendFormatted(lines.mid(at, link.start - at), run);
            QTextCharFormat anchor = run;
            anchor.setAnchor(true);
            anchor.setAnchorHref(lines.mid(link.start, link.length));
            anchor.setFontUnderline(true);
            anchor.setForeground(QColor(Qt::blue));
            box->AppendFormatted(lines.mid(link.start, link.length), anchor);
            at = link.start + link.length;
        }
        if (at < lines.size()) box->AppendFormatted(lines.mid(at), run);
    }
}

void ScrollDisplayToBottom(CChatRichEdit* box) {
    box->ScrollToEnd();
}

void CDisplayScroll::AppendReceivedHeader(CChatRichEdit* box, const QString& header,
                                          uint32_t colorRef) {
    QScrollBar* bar = box->verticalScrollBar();
    // Read before the header is appended, since appending moves the maximum. A maximum below 1
    // means that everything fits, which counts as being at the end.
    bool atEnd = bar->maximum() < 1 || bar->value() >= bar->maximum();
    if (!m_scrollSeen && bar->maximum() >= 1) {
        m_scrollSeen = true;
        atEnd = true;
    }
    m_followEnd = atEnd;
    AppendDisplayText(box, header, colorRef);
    if (m_followEnd) ScrollDisplayToBottom(box);
}
