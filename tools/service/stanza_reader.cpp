// The stream reader: a byte scanner that finds where each stanza ends and how
// deep it nests, then the XML parser on that one stanza.
#include "xmlnode.h"

#include <algorithm>

namespace svc {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name of a start or end tag: from after its "<" or "</" to the first
// blank, "/" or ">".
QByteArray tagName(QByteArrayView tag) {
    qsizetype end = 0;
    while (end < tag.size() && !isBlank(tag[end]) && tag[end] != '/' && tag[end] != '>')
        ++end;
    return tag.first(end).toByteArray();
}

} // namespace

void StanzaReader::reset() {
    m_buf.clear();
    m_pos = 0;
    m_token = 0;
    m_stanza = -1;
    m_scan = Scan::Text;
    m_quote = 0;
    m_depth = 0;
    m_names.clear();
    m_root = Node();
    m_done.reset();
    m_fault = Fault::None;
    m_error.clear();
}

void StanzaReader::feed(const QByteArray& bytes) {
    if (m_fault != Fault::None) return;
    // What lies before the open stanza (or token) is done with.
    const qsizetype keep = m_stanza >= 0 ? m_stanza : m_scan == Scan::Text ? m_pos : m_token;
    if (keep > 0) {
        m_buf.remove(0, keep);
        m_pos -= keep;
        if (m_scan != Scan::Text) m_token -= keep;
        if (m_stanza >= 0) m_stanza -= keep;
    }
    // A large stanza's room is given back once it is done with, so an idle
    // connection holds little.
    if (m_buf.size() < kStanzaLimit / 16 && m_buf.capacity() > kStanzaLimit / 2)
        m_buf.squeeze();
    m_buf.append(bytes);
}

StanzaReader::Event StanzaReader::fail(Fault fault, const QString& why) {
    m_fault = fault;
    m_error = why;
    m_buf.clear();
    m_buf.squeeze();
    m_done.reset();
    return Event::Error;
}

StanzaReader::Event StanzaReader::next() {
    if (m_fault != Fault::None) return Event::Error;
    while (m_pos < m_buf.size()) {
        const char* d = m_buf.constData();
        const qsizetype n = m_buf.size();
        switch (m_scan) {
        case Scan::Text: {
            const qsizetype lt = m_buf.indexOf('<', m_pos);
            const qsizetype stop = lt < 0 ? n : lt;
            // Blanks only before the root; text between stanzas is dropped.
            if (m_depth == 0)
                for (qsizetype i = m_pos; i < stop; ++i)
                    if (!isBlank(d[i]))
                        return fail(Fault::BadXml,
                                    QStringLiteral("text before the stream's start"));
            m_pos = stop;
            if (lt >= 0) {
                m_token = lt;
                m_pos = lt + 1;
                m_scan = Scan::Markup;
            }
            break;
        }
        case Scan::Markup: {
            const QByteArrayView rest(d + m_token, n - m_token);
            if (rest.startsWith("</")) {
                m_scan = Scan::EndTag;
                m_pos = m_token + 2;
            } else if (rest.startsWith("<?")) {
                m_scan = Scan::Pi;
                m_pos = m_token + 2;
            } else if (rest.size() >= 2 && rest[1] == '!') {
                static constexpr QByteArrayView comment("<!--"), cdata("<![CDATA[");
                if (rest.startsWith(comment)) {
                    m_scan = Scan::Comment;
                    m_pos = m_token + comment.size();
                } else if (rest.startsWith(cdata) && m_depth >= 2) {
                    m_scan = Scan::CData;
                    m_pos = m_token + cdata.size();
                } else if (rest.size() < cdata.size() &&
                           (comment.startsWith(rest) || cdata.startsWith(rest))) {
                    m_pos = n; // the rest of the marker is still to come
                } else {
                    // A document type declaration could define entities.
                    return fail(Fault::BadXml,
                                QStringLiteral("a declaration where a stanza belongs"));
                }
            } else if (rest.size() >= 2) {
                m_scan = Scan::StartTag;
                m_quote = 0;
                m_pos = m_token + 1;
            } else {
                m_pos = n;
            }
            break;
        }
        case Scan::StartTag: {
            qsizetype i = m_pos;
            for (; i < n; ++i) {
                const char c = d[i];
                if (m_quote) {
                    if (c == m_quote) m_quote = 0;
                } else if (c == '\'' || c == '"') {
                    m_quote = c;
                } else if (c == '>') {
                    break;
                } else if (c == '<') {
                    return fail(Fault::BadXml, QStringLiteral("a \"<\" inside a tag"));
                }
            }
            m_pos = i;
            if (i < n) {
                m_pos = i + 1;
                m_scan = Scan::Text;
                const Event e = finishStartTag(i);
                if (e != Event::None) return e;
            }
            break;
        }
        case Scan::EndTag: {
            const qsizetype gt = m_buf.indexOf('>', m_pos);
            if (gt < 0) {
                m_pos = n;
                break;
            }
            m_pos = gt + 1;
            m_scan = Scan::Text;
            if (m_depth == 0)
                return fail(Fault::BadXml, QStringLiteral("an end tag before the stream's start"));
            if (m_depth >= 2) {
                // A stray end tag is refused when it comes, not when the
                // stanza it leaves open has grown to the limit.
                const QByteArray name = tagName(QByteArrayView(d + m_token + 2, gt - m_token - 2));
                if (name != m_names.last())
                    return fail(Fault::BadXml, QStringLiteral("</%1> where </%2> belongs")
                                                   .arg(QString::fromUtf8(name),
                                                        QString::fromUtf8(m_names.last())));
                m_names.removeLast();
            }
            --m_depth;
            if (m_depth == 0) return Event::StreamEnd;
            if (m_depth == 1) return finishStanza(gt);
            break;
        }
        case Scan::Comment:
        case Scan::CData:
        case Scan::Pi: {
            const QByteArrayView end = m_scan == Scan::Comment ? "-->"
                                       : m_scan == Scan::CData ? "]]>"
                                                               : "?>";
            const qsizetype content = m_token + (m_scan == Scan::Comment ? 4
                                                 : m_scan == Scan::CData ? 9
                                                                         : 2);
            // The end marker may have begun in the bytes looked at last time.
            const qsizetype at = m_buf.indexOf(end, std::max(content, m_pos - (end.size() - 1)));
            if (at < 0) {
                m_pos = n;
                break;
            }
            m_pos = at + end.size();
            m_scan = Scan::Text;
            break;
        }
        }
        if (m_pos < n) continue;
        // Out of bytes: an open stanza (or a token outside one) that already
        // holds the limit cannot end within it.
        const qsizetype from = m_stanza >= 0 ? m_stanza : m_scan == Scan::Text ? n : m_token;
        if (n - from >= m_limit)
            return fail(Fault::TooLarge,
                        QStringLiteral("a stanza of more than %1 bytes").arg(m_limit));
    }
    return Event::None;
}

StanzaReader::Event StanzaReader::finishStartTag(qsizetype end) {
    const bool empty = m_buf[end - 1] == '/';
    if (m_depth == 0) {
        if (end + 1 - m_token > m_limit)
            return fail(Fault::TooLarge,
                        QStringLiteral("a stream header of more than %1 bytes").arg(m_limit));
        // The root stays open; parsed as an empty element for its name and
        // attributes.
        QByteArray tag = m_buf.mid(m_token, end - m_token - (empty ? 1 : 0));
        tag += "/>";
        if (!parseStanza(tag)) return Event::Error;
        m_root = *m_done;
        m_done.reset();
        m_depth = empty ? 0 : 1;
        return Event::StreamStart;
    }
    if (m_depth == 1) m_stanza = m_token;
    if (empty) return m_depth == 1 ? finishStanza(end) : Event::None;
    ++m_depth;
    if (m_depth - 1 > kDepthLimit)
        return fail(Fault::TooDeep,
                    QStringLiteral("elements nested more than %1 deep").arg(kDepthLimit));
    m_names.append(tagName(QByteArrayView(m_buf.constData() + m_token + 1, end - m_token - 1)));
    return Event::None;
}

StanzaReader::Event StanzaReader::finishStanza(qsizetype end) {
    const qsizetype size = end + 1 - m_stanza;
    if (size > m_limit)
        return fail(Fault::TooLarge, QStringLiteral("a stanza of more than %1 bytes").arg(m_limit));
    const QByteArray bytes = m_buf.mid(m_stanza, size);
    m_stanza = -1;
    return parseStanza(bytes) ? Event::Stanza : Event::Error;
}

bool StanzaReader::parseStanza(const QByteArray& bytes) {
    m_reader.clear();
    m_reader.setNamespaceProcessing(false);
    m_reader.addData(bytes);
    QList<NodePtr> open;
    NodePtr top;
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_shared<Node>(m_reader.qualifiedName().toString());
            for (const auto& a : m_reader.attributes())
                node->attrs.append({a.qualifiedName().toString(), a.value().toString()});
            if (!open.isEmpty())
                open.last()->children.append(node);
            else
                top = node;
            open.append(std::move(node));
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.isEmpty()) open.last()->text += m_reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty()) open.removeLast();
            break;
        default:
            break;
        }
    }
    if (m_reader.hasError() || !top) {
        fail(Fault::BadXml,
             m_reader.hasError() ? m_reader.errorString() : QStringLiteral("no element"));
        return false;
    }
    m_done = std::move(top);
    return true;
}

} // namespace svc
