#pragma once
// The chat send path that both chat windows use: the input box read back
// with emoticon codes, the text cut into pieces of 600 GBK bytes, and every
// piece sent with the font description (and, in a multi-person session, the
// session id). The receivers are chosen by the caller before the pieces go.

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

class QTextDocument;
struct vesk_agent;
struct vesk_msg;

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

// Cuts text into pieces with CopyGbkBounded over its GBK bytes: a piece ends
// once it holds 600 bytes or more and never splits a character, so every
// piece but the last holds 600 or 601 bytes. The pieces keep the original
// characters, so what GBK cannot hold (an emoji) is still sent as it is.
std::vector<QString> CutPieces(const QString& text);

struct SendPiecesResult {
    int sent = 0;   // pieces that went out
    int total = 0;  // pieces of the text
    QString unsent; // the text of the pieces that did not go out
    bool Failed() const { return sent < total; }
};

// Sends each piece to the receivers the caller chose in the agent, with the
// font description and, when not empty, the session id. The pending style
// and session id are cleared after every attempt, so a failed send never
// leaks them into the next message. Stops at the first piece the library
// refuses. echo gets each piece that went out and its record (may be null),
// outside the agent lock.
SendPiecesResult
SendTextPieces(vesk_agent* agent, std::recursive_mutex& agentLock, const QString& text,
               const QString& fontDescription, const QString& sessionId,
               const std::function<void(const QString& piece, vesk_msg* record)>& echo);
