/*
 * Converts between XML bytes and trees of elements. For reading, feed() only queues bytes, and
 * next() pulls tokens from them until it has an event to report, so a caller feeds and then calls
 * next() repeatedly until it answers None. Between calls the unfinished elements wait in m_open,
 * innermost last, which lets a stanza arrive in pieces. For writing, toXml() walks a tree
 * recursively and escapes text and attribute values.
 */
#include "xmlnode.h"

namespace svc {

QString Node::attr(const QString& key) const {
    for (const auto& [k, v] : attrs)
        if (k == key)
            return v;
    // A missing attribute looks like an empty one here; hasAttr() tells them apart.
    return {};
}

bool Node::hasAttr(const QString& key) const {
    for (const auto& kv : attrs)
        if (kv.first == key)
            return true;
    return false;
}

Node& Node::set(const QString& key, const QString& value) {
    for (auto& kv : attrs)
        if (kv.first == key) {
            kv.second = value;
            return *this;
        }
    attrs.append({key, value});
    return *this;
}

// Searches direct children only and returns the first match. The pointer is borrowed: the tree
// still owns the element.
Node* Node::child(const QString& childName) const {
    for (const auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

QString Node::childText(const QString& childName) const {
    const Node* c = child(childName);
    return c ? c->text : QString();
}

Node& Node::add(const QString& childName, const QString& body) {
    auto node = std::make_shared<Node>(childName);
    node->text = body;
    children.append(node);
    return *node;
}

// The node must not be null, since it is dereferenced for the result. It is shared, not copied.
Node& Node::add(NodePtr node) {
    children.append(node);
    return *node;
}

QString escapeXml(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// Names go out unescaped, so they must already be valid XML names. Text is written before the
// children: content read as "a", a child, then "c" comes back as "ac" followed by the child.
static void write(const Node& n, QString& out) {
    out += QLatin1Char('<') + n.name;
    for (const auto& [k, v] : n.attrs)
        out += QLatin1Char(' ') + k + QLatin1String("='") + escapeXml(v) + QLatin1Char('\'');
    if (n.children.isEmpty() && n.text.isEmpty()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    out += escapeXml(n.text);
    for (const auto& c : n.children)
        write(*c, out);
    out += QLatin1String("</") + n.name + QLatin1Char('>');
}

QByteArray Node::toXml() const {
    QString out;
    write(*this, out);
    return out.toUtf8();
}

void StanzaReader::reset() {
    m_reader.clear();
    m_reader.setNamespaceProcessing(false);
    m_root = Node();
    m_open.clear();
    m_done.reset();
    m_pending = 0;
    m_failed = false;
}

void StanzaReader::feed(const QByteArray& bytes) {
    m_pending += bytes.size();
    m_reader.addData(bytes);
}

StanzaReader::Event StanzaReader::next() {
    if (m_failed)
        return Event::Error;
    while (!m_reader.atEnd()) {
        const auto token = m_reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            if (m_root.name.isEmpty()) {
                m_root.name = m_reader.qualifiedName().toString();
                for (const auto& a : m_reader.attributes())
                    m_root.attrs.append({a.qualifiedName().toString(), a.value().toString()});
                return Event::StreamStart;
            }
            auto node = std::make_shared<Node>(m_reader.qualifiedName().toString());
            for (const auto& a : m_reader.attributes())
                node->attrs.append({a.qualifiedName().toString(), a.value().toString()});
            // A top-level stanza is not attached to m_root, so finished stanzas do not pile up
            // there over a long stream.
            if (!m_open.isEmpty())
                m_open.last()->children.append(node);
            m_open.append(node);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text may come in several tokens, hence the append. Text between stanzas is dropped.
            if (!m_open.isEmpty())
                m_open.last()->text += m_reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (m_open.isEmpty())
                return Event::StreamEnd;
            if (m_open.size() == 1) {
                m_done = m_open.takeLast();
                m_pending = 0;
                return Event::Stanza;
            }
            m_open.removeLast();
            break;
        default:
            break;
        }
        // 64 open elements pass and the 65th fails. The failure sticks until reset().
        if (m_open.size() > 64 || m_pending > m_limit) {
            m_failed = true;
            return Event::Error;
        }
    }
    // A premature end only means the bytes ran out mid-stream; reading resumes after the next
    // feed().
    if (m_reader.hasError() && m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        m_failed = true;
        return Event::Error;
    }
    return Event::None;
}

NodePtr parseDocument(const QByteArray& bytes) {
    // Wrap the body so its root element arrives as a stanza of a dummy stream.
    StanzaReader reader;
    // The wrapper's 11 bytes count towards the reader's default limit of 1048576, leaving 1048565
    // for the body.
    reader.feed("<doc>" + bytes + "</doc>");
    if (reader.next() != StanzaReader::Event::StreamStart)
        return nullptr;
    // An empty body gives StreamEnd here, hence null. Content after the first element is not
    // examined.
    if (reader.next() != StanzaReader::Event::Stanza)
        return nullptr;
    return reader.stanza();
}

} // namespace svc
