// Identifier suffixes, the terminal capability table, message previews and
// the small text and file helpers the windows share.
#include "app/text_convert.h"

#include "app/agent_session.h"

#include "vesksrc/vesk_msg.h"

#include <QFile>
#include <QFontMetrics>

#include <openssl/evp.h>

#include <cstring>

namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Any other kind, known or not, gets kJidSuffix, the same default that GetJidDomainType falls back
// to.
std::string_view SuffixOfKind(int kind) {
    switch (kind) {
    case kJidKindMsn:
        return kJidSuffixMsn;
    case kJidKindQq:
        return kJidSuffixQq;
    default:
        return kJidSuffix;
    }
}

// The seconds-and-tenths form of a voice length.
QString VoiceLength(int seconds, int tenths) {
    return QStringLiteral("%1.%2 %3").arg(seconds).arg(tenths).arg(QStringLiteral("秒"));
}

} // namespace

// The suffix is searched for anywhere in the identifier, not only at its end, and the order of the
// tests decides when several occur: kJidSuffix wins. An identifier with no suffix at all counts as
// kJidKindVesk.
int GetJidDomainType(std::string_view identifier) {
    if (identifier.find(kJidSuffix) != std::string_view::npos) return kJidKindVesk;
    if (identifier.find(kJidSuffixQq) != std::string_view::npos) return kJidKindQq;
    if (identifier.find(kJidSuffixMsn) != std::string_view::npos) return kJidKindMsn;
    return kJidKindVesk;
}

void AppendJidDomain(std::string& identifier) {
    if (identifier.empty()) return;
    // A gateway identifier holds no "@vesk" but must not get a second suffix.
    if (EndsWith(identifier, kJidSuffixQq) || EndsWith(identifier, kJidSuffixMsn)) return;
    // A suffix in the middle, with more text behind it, also counts as present. The search starts
    // at index 1, so a suffix with nothing in front of it does not count.
    const size_t at = identifier.find(kJidSuffix, 1);
    if (at != std::string::npos) return;
    identifier += kJidSuffix;
}

// Cuts at the first place the suffix occurs, so whatever follows the suffix goes too. An
// identifier without one stays as it is.
void StripJidDomain(std::string& identifier) {
    if (identifier.empty()) return;
    const size_t at = identifier.find(SuffixOfKind(GetJidDomainType(identifier)));
    if (at != std::string::npos) identifier.resize(at);
}

QString StripJidDomain(const QString& identifier) {
    std::string utf8 = identifier.toStdString();
    StripJidDomain(utf8);
    return QString::fromStdString(utf8);
}

// Voice goes to terminal types 1 and 2, pictures and text files to type 2 only. A kind not listed
// here reaches no terminal, so a new one has to be added to a case.
bool CanTerminalReceive(int messageKind, int terminalType) {
    switch (messageKind) {
    case VESK_MSG_KIND_AMR:
    case VESK_MSG_KIND_VOICE:
    case VESK_MSG_KIND_VOICE_COMPLETE:
        return terminalType == 1 || terminalType == 2;
    case VESK_MSG_KIND_GIF:
    case VESK_MSG_KIND_PNG:
    case VESK_MSG_KIND_JPG:
    case VESK_MSG_KIND_BMP:
    case VESK_MSG_KIND_TXT:
        return terminalType == 2;
    default:
        return false;
    }
}

namespace {

// The body is asked for only when the preview is the body.
template <class Body> QString Preview(int kind, int hundredths, const QString& text, Body body) {
    // Tenths are cut, not rounded: 1234 gives 1234 / 100 = 12 and 1234 / 10 % 10 = 3, shown as
    // 12.3.
    if (kind == VESK_MSG_KIND_VOICE || kind == VESK_MSG_KIND_VOICE_COMPLETE)
        return VoiceLength(hundredths / 100, hundredths / 10 % 10);
    if (kind == VESK_MSG_KIND_AMR) {
        // For this kind the text is a path to measure; one that still holds a web address names no
        // local file and gets an empty preview.
        if (text.contains(QLatin1String("http://"))) return QString();
        // A recorded file at 4.75 kbit/s: 130 bytes every 200 ms.
        const uint64_t ms = uint64_t(GetFileLength(text)) * 200 / 130;
        // 1000 bytes give 1000 * 200 / 130 = 1538 ms, shown as 1.5; a file that cannot be opened
        // shows 0.0. The product needs 64 bits, as 32 would overflow from about 21 MB.
        return VoiceLength(int(ms / 1000), int(ms / 100 % 10));
    }
    return body();
}

} // namespace

QString FormatMessagePreview(const vesk_msg* message) {
    if (!message) return QString();
    return Preview(vesk_msg_get_type(message), vesk_msg_get_length(message),
                   QString::fromUtf8(vesk_msg_get_text(message)),
                   [message] { return QString::fromUtf8(vesk_msg_get_body(message)); });
}

QString FormatMessagePreview(const InboxMessage& message) {
    return Preview(message.kind, message.length, message.link, [&message] { return message.body; });
}

// Identifiers are compared byte for byte, so one with its domain suffix does not match the same
// one without it.
bool IsMessageParty(const vesk_msg* message, const char* identifier) {
    if (!message || !identifier) return false;
    if (std::strcmp(vesk_msg_get_sender(message), identifier) == 0) return true;
    const int count = vesk_msg_receiver_count(message);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(vesk_msg_receiver(message, i), identifier) == 0) return true;
    return false;
}

namespace {

// Drops characters from the end until the rest plus the dots fits. Each pass shortens the text, so
// the loop ends; when nothing is left the dots are returned even if they are wider than the width.
QString FitOneLine(const QString& text, const QFontMetrics& metrics, int width) {
    static const QString kDots = QStringLiteral("...");
    if (metrics.horizontalAdvance(text) <= width) return text;
    QString kept = text;
    for (;;) {
        if (kept.isEmpty()) return kDots;
        // A surrogate pair is one character and goes whole.
        int drop = kept.size() >= 2 && kept.at(kept.size() - 1).isLowSurrogate() &&
                           kept.at(kept.size() - 2).isHighSurrogate()
                       ? 2
                       : 1;
        kept.chop(drop);
        const QString candidate = kept + kDots;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
}

} // namespace

// Each line is fitted to the width on its own, and an empty second line adds no line break.
QString FitTextWithEllipsis(const QString& name, const QFontMetrics& metrics, int width,
                            const QString& secondLine) {
    const QString first = FitOneLine(name, metrics, width);
    if (secondLine.isEmpty()) return first;
    return first + QLatin1Char('\n') + FitOneLine(secondLine, metrics, width);
}

// An empty path, a file that does not open and an empty file all give 0, so a caller cannot tell
// them apart. Larger sizes stop at UINT32_MAX instead of wrapping.
uint32_t GetFileLength(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return 0;
    const qint64 size = file.size();
    return size < 0 ? 0 : size > qint64(UINT32_MAX) ? UINT32_MAX : uint32_t(size);
}

// Orders by GBK bytes, taken as unsigned by memcmp, so ASCII sorts before Chinese characters. When
// one text is the start of the other the shorter comes first. Characters GBK lacks become '?', so
// two different texts can compare as 0.
int CompareListItems(const QString& first, const QString& second) {
    const QByteArray a = ToGbk(first);
    const QByteArray b = ToGbk(second);
    const int c = std::memcmp(a.constData(), b.constData(),
                              static_cast<size_t>(std::min(a.size(), b.size())));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

QByteArray Base64Encode(const QByteArray& data) {
    if (data.isEmpty()) return QByteArray();
    // Four characters for every started group of three bytes, plus the terminator that
    // EVP_EncodeBlock writes but does not count: 4 bytes need 4 * 2 + 1 = 9, and the resize below
    // cuts back to 8.
    QByteArray out(static_cast<qsizetype>(4 * ((data.size() + 2) / 3) + 1), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.constData()),
                                  static_cast<int>(data.size()));
    out.resize(n < 0 ? 0 : n);
    return out;
}

// True with an empty line means that no user is set and no header is needed; false means that the
// header would exceed kProxyHeaderLimit. The line is cleared first, so it never keeps an older
// header, and it may be null when only the answer matters.
bool BuildProxyAuthorization(const QByteArray& user, const QByteArray& password, QByteArray* line) {
    if (line) line->clear();
    if (user.isEmpty()) return true;
    const QByteArray value =
        "Proxy-Authorization: Basic " + Base64Encode(user + ':' + password) + "\r\n";
    if (value.size() > kProxyHeaderLimit) return false;
    if (line) *line = value;
    return true;
}

// Accepts 1 to 127 ASCII digits. The settings code asks this before it uses a number in the name
// of a stored secret.
bool IsAccountNumber(std::string_view number) {
    if (number.empty() || number.size() > 127) return false;
    for (char c : number)
        if (c < '0' || c > '9') return false;
    return true;
}
