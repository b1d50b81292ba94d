// The local service's stream reader, which faces every peer: any bytes as a
// client's stream, fed in pieces (the first byte: the piece size, 0 whole;
// its top bit a small byte limit, so the bound is reached). The reader stops
// for good after an error, holds no stanza deeper than its bound, and every
// stanza it gives, written by the service's own writer, reads back the same
// (line ends and tabs as XML reads them).
#include "xmlnode.h"

#include "fuzz_support.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

// The writer puts line ends and tabs out as they are, not as character
// references: the clients' parser does not decode those. An XML reader
// takes them in as the standard says, so a line end reads back as "\n" and,
// in an attribute, a line end or tab as a blank.
QString AsReadBack(QString text, bool attribute) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (attribute) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    return text;
}

// b is a read back as the service's writer wrote it.
bool Same(const svc::Node& a, const svc::Node& b) {
    if (a.name != b.name || a.attrs.size() != b.attrs.size() ||
        AsReadBack(a.text, false) != b.text || a.children.size() != b.children.size())
        return false;
    for (qsizetype i = 0; i < a.attrs.size(); ++i)
        if (a.attrs[i].first != b.attrs[i].first ||
            AsReadBack(a.attrs[i].second, true) != b.attrs[i].second)
            return false;
    for (qsizetype i = 0; i < a.children.size(); ++i)
        if (!Same(*a.children[i], *b.children[i])) return false;
    return true;
}

int Depth(const svc::Node& n) {
    int deepest = 0;
    for (const auto& c : n.children)
        deepest = std::max(deepest, Depth(*c));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const qsizetype limit = (data[0] & 0x80) ? 512 : (1 << 20);
    const size_t piece = (data[0] & 0x7F) ? (data[0] & 0x7F) : size;
    svc::StanzaReader reader(limit);
    bool failed = false;
    bool ended = false;
    for (size_t at = 1; at < size && !failed; at += piece) {
        const size_t n = std::min(piece, size - at);
        reader.feed(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        for (;;) {
            const svc::StanzaReader::Event e = reader.next();
            if (e == svc::StanzaReader::Event::None) break;
            if (e == svc::StanzaReader::Event::Error) {
                failed = true;
                // An error is final: the connection is closed after it.
                if (reader.next() != svc::StanzaReader::Event::Error) abort();
                break;
            }
            if (e == svc::StanzaReader::Event::StreamEnd) {
                ended = true;
                continue;
            }
            if (e != svc::StanzaReader::Event::Stanza) continue;
            const svc::NodePtr stanza = reader.stanza();
            if (!stanza || Depth(*stanza) > 64) abort();
            // What the service would forward reads back as what it read.
            const svc::NodePtr again = svc::parseDocument(stanza->toXml());
            if (!again || !Same(*stanza, *again)) abort();
        }
    }
    fuzzsupport::sink(ended);
    return 0;
}
