#include "chat/send_path.h"

#include "app/text_convert.h"
#include "chat/emoticons.h"
#include "uikit/chat_rich_edit.h"
#include "vesksrc/vesk_requests.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cstring>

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
            for (int i = 0; i < frag.length(); ++i)
                out += EmoticonCodeText(index);
        }
    }
    if (out.isEmpty() || out == QLatin1String("\r\n")) return QString();
    if (!out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\r');
    return out;
}

QString DropTrailingReturn(const QString& text) {
    return text.endsWith(QLatin1Char('\r')) ? text.left(text.size() - 1) : text;
}

std::vector<QString> CutPieces(const QString& text) {
    // The GBK bytes of the text and, for each byte that starts a character,
    // where that character starts in the text.
    QByteArray gbk;
    std::vector<qsizetype> charAt;
    gbk.reserve(text.size() * 2);
    charAt.reserve(static_cast<size_t>(text.size()) * 2 + 1);
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QByteArray bytes = u < 0x80 ? QByteArray(1, static_cast<char>(u)) : ToGbk(text.mid(i, len));
        // A NUL would end the bounded copy's source, and with it the text.
        if (bytes.isEmpty() || bytes.contains('\0')) bytes = QByteArray(1, '?');
        for (qsizetype k = 0; k < bytes.size(); ++k)
            charAt.push_back(i);
        gbk += bytes;
        i += len;
    }
    charAt.push_back(text.size());

    std::vector<QString> pieces;
    char dest[602];
    qsizetype at = 0;
    while (at < gbk.size()) {
        std::memset(dest, 0, sizeof dest);
        int budget = int(sizeof dest);
        const int n = CopyGbkBounded(gbk.constData() + at, dest, &budget);
        if (n <= 0) break;
        const qsizetype from = charAt[static_cast<size_t>(at)];
        at += n;
        const qsizetype to = charAt[static_cast<size_t>(at)];
        pieces.push_back(text.mid(from, to - from));
    }
    return pieces;
}

SendPiecesResult SendTextPieces(vesk_agent* agent, std::recursive_mutex& agentLock,
                                const QString& text, const QString& fontDescription,
                                const QString& sessionId,
                                const std::function<void(const QString&, vesk_msg*)>& echo) {
    SendPiecesResult result;
    const std::vector<QString> pieces = CutPieces(text);
    result.total = int(pieces.size());
    // The library takes at most 1024 bytes of style.
    QByteArray style = fontDescription.toUtf8();
    if (style.size() >= 1024) style.clear();
    const QByteArray session = sessionId.toUtf8();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].toUtf8();
        vesk_msg* record = nullptr;
        bool sent = false;
        {
            std::lock_guard<std::recursive_mutex> hold(agentLock);
            if (agent) {
                vesk_agent_set_string1(agent, style.isEmpty() ? nullptr : style.constData());
                vesk_agent_set_string2(agent, session.isEmpty() ? nullptr : session.constData());
                record = vesk_agent_send_text(agent, piece.constData());
                sent = record != nullptr;
                vesk_agent_set_string1(agent, nullptr);
                vesk_agent_set_string2(agent, nullptr);
            }
        }
        if (!sent) {
            for (size_t k = i; k < pieces.size(); ++k)
                result.unsent += pieces[k];
            break;
        }
        ++result.sent;
        if (echo) echo(pieces[i], record);
    }
    return result;
}
