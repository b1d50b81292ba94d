// Chat text as the windows take it apart: the emoticon scan over a peer's
// text (both line-break rules), the cutter that sends a long text in pieces,
// and the bounded copy under it over raw GBK bytes. The first byte chooses
// how the rest is read: bit 0 clear, UTF-8 as a peer's text arrives; set,
// UTF-16 units as the input box may hold them (lone surrogates included).
// Bits 1 to 7 set the copy's budget.
#include "chat/emoticons.h"
#include "chat/send_path.h"

#include "app/agent_session.h"
#include "app/text_convert.h"
#include "fuzz_support.h"

#include <QString>

#include <cstring>
#include <vector>

namespace {

// The runs are the text: plain runs as they stand, each emoticon its code
// (letter case aside), and only the line break the rule drops is missing.
void CheckEmoticons(const QString& text, EmoticonBreak rule) {
    const std::vector<EmoticonRun> runs = SplitEmoticons(text, rule);
    qsizetype at = 0;
    bool lastPlain = false;
    for (const EmoticonRun& run : runs) {
        if (run.emoticon < 0) {
            // Plain runs are never empty and never two in a row.
            if (run.text.isEmpty() || lastPlain) abort();
            if (text.mid(at, run.text.size()) != run.text) abort();
            at += run.text.size();
            lastPlain = true;
            continue;
        }
        if (run.emoticon >= kEmoticonCount || !run.text.isEmpty()) abort();
        const QString code = EmoticonCodeText(run.emoticon);
        if (text.mid(at, code.size()).compare(code, Qt::CaseInsensitive) != 0) abort();
        at += code.size();
        if (rule == EmoticonBreak::Chat) {
            if (at < text.size() && text.at(at) == QLatin1Char('\n') &&
                ToGbk(text.mid(at, 3)).size() >= 3)
                ++at;
        } else if (at + 2 < text.size() && text.mid(at, 2) == QLatin1String("\r\n")) {
            at += 2;
        }
        lastPlain = false;
    }
    if (at != text.size()) abort();
}

// GBK bytes of one character as the cutter counts them.
qsizetype GbkBytesOf(const QString& character) {
    if (character.size() == 1 && character.at(0).unicode() < 0x80) return 1;
    const qsizetype n = ToGbk(character).size();
    return n > 0 ? n : 1;
}

// The pieces join to the text; each holds whole characters, at most 601 GBK
// bytes, and every piece but the last at least 600.
void CheckPieces(const QString& text) {
    const std::vector<QString> pieces = CAgentSession::CutChatPieces(text);
    QString joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty()) abort();
        if (piece.back().isHighSurrogate() && i + 1 < pieces.size() &&
            pieces[i + 1].front().isLowSurrogate())
            abort();
        qsizetype bytes = 0;
        for (qsizetype k = 0; k < piece.size();) {
            const qsizetype len = piece.at(k).isHighSurrogate() && k + 1 < piece.size() &&
                                          piece.at(k + 1).isLowSurrogate()
                                      ? 2
                                      : 1;
            bytes += GbkBytesOf(piece.mid(k, len));
            k += len;
        }
        if (bytes > 601 || (i + 1 < pieces.size() && bytes < 600)) abort();
        joined += piece;
    }
    if (joined != text) abort();
}

// One bounded copy over raw bytes: a prefix of whole characters within the
// budget, stopping only at the end, the budget, or 600 bytes.
void CheckBoundedCopy(const uint8_t* data, size_t size, int budget) {
    std::vector<char> source(data, data + size);
    source.push_back('\0');
    std::vector<char> dest(static_cast<size_t>(budget));
    int left = budget;
    const int n = CopyGbkBounded(source.data(), dest.data(), &left);
    const size_t length = strlen(source.data());
    if (length == 0) {
        if (n != 0) abort();
        return;
    }
    if (n < 0 || n > 601 || n > budget || left != budget - n) abort();
    if (std::memcmp(dest.data(), source.data(), static_cast<size_t>(n)) != 0) abort();
    // The copy ends on a character boundary of the same reading.
    int at = 0;
    while (at < n)
        at += (source[size_t(at)] & 0x80) && source[size_t(at) + 1] != 0 ? 2 : 1;
    if (at != n) abort();
    if (size_t(n) < length && n < 600) {
        // Stopped early: only because the next character did not fit.
        const int next = (source[size_t(n)] & 0x80) && source[size_t(n) + 1] != 0 ? 2 : 1;
        if (next <= left) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    QString text;
    if (mode & 1) {
        text.resize(static_cast<qsizetype>(n / 2));
        for (size_t i = 0; i + 1 < n; i += 2)
            text[static_cast<qsizetype>(i / 2)] = QChar(char16_t(p[i] | p[i + 1] << 8));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
    }
    CheckEmoticons(text, EmoticonBreak::Chat);
    CheckEmoticons(text, EmoticonBreak::History);
    CheckPieces(text);
    CheckBoundedCopy(p, n, 1 + (mode >> 1) * 5);
    return 0;
}
