/*
 * Turns the input box's document back into message text: it walks the blocks and their fragments
 * in order, joins blocks with "\r\n" and replaces pictures by their codes.
 */
#include "chat/send_path.h"

#include "chat/emoticons.h"
#include "uikit/chat_rich_edit.h"

#include <QTextBlock>
#include <QTextDocument>

QString ReadInputText(const QTextDocument* input) {
    QString out;
    if (!input) return out;
    for (QTextBlock b = input->begin(); b.isValid(); b = b.next()) {
        if (b != input->begin()) out += QLatin1String("\r\n");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat()) {
                QString text = frag.text();
                text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
                out += text;
                continue;
            }
            // One placeholder character per picture; its user value is the
            // emoticon's index.
            const int index = frag.charFormat().property(uikit::kPictureUserValue).value<quint32>();
            // Neighbouring pictures of the same format can share one fragment, so the code is
            // added once for each character.
            for (int i = 0; i < frag.length(); ++i)
                out += EmoticonCodeText(index);
        }
    }
    if (out.isEmpty() || out == QLatin1String("\r\n")) return QString();
    // The text "hi" becomes "hi\r", which DropTrailingReturn turns back into "hi".
    if (!out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\r');
    return out;
}

QString DropTrailingReturn(const QString& text) {
    return text.endsWith(QLatin1Char('\r')) ? text.left(text.size() - 1) : text;
}
