#pragma once
// The input box of both chat windows as it is sent: read back with emoticon
// codes (the session's SendChatText cuts and sends it).

#include <QString>

class QTextDocument;

// The input box's text with every emoticon picture turned back into its
// code, line breaks as "\r\n". Empty for an empty box or a lone line break;
// otherwise "\r" is added unless the text ends with "\n".
QString ReadInputText(const QTextDocument* input);
// Empty as the send path counts it: "" or "\r".
inline bool IsEmptyInput(const QString& text) {
    return text.isEmpty() || text == QLatin1String("\r");
}
// Drops one trailing "\r".
QString DropTrailingReturn(const QString& text);
