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

NodePtr parseDocument(const QByteArray& bytes, qsizetype limit) {
    // The document's root element arrives as the one stanza of a dummy stream.
    StanzaReader reader(limit);
    reader.feed("<doc>" + bytes + "</doc>");
    if (reader.next() != StanzaReader::Event::StreamStart)
        return nullptr;
    if (reader.next() != StanzaReader::Event::Stanza)
        return nullptr;
    return reader.stanza();
}

} // namespace svc
