#pragma once
// A small element tree for the stanzas the service reads and writes, and an
// incremental reader that cuts a byte stream into top-level stanzas.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamReader>
#include <memory>
#include <utility>

namespace svc {

struct Node {
    QString name;
    QList<std::pair<QString, QString>> attrs;
    QList<std::shared_ptr<Node>> children;
    QString text; // character data directly inside this element

    explicit Node(QString n = {}) : name(std::move(n)) {}

    QString attr(const QString& key) const;
    bool hasAttr(const QString& key) const;
    Node& set(const QString& key, const QString& value);
    Node* child(const QString& childName) const;
    QString childText(const QString& childName) const;
    Node& add(const QString& childName, const QString& body = {});
    Node& add(std::shared_ptr<Node> node);

    QByteArray toXml() const;
};

using NodePtr = std::shared_ptr<Node>;

QString escapeXml(const QString& text);

// Reads a Jabber-like stream: the opening tag of the root is reported once,
// then every complete child of the root as a stanza.
class StanzaReader {
public:
    enum class Event { None, StreamStart, Stanza, StreamEnd, Error };

    explicit StanzaReader(qsizetype limit = 1 << 20) : m_limit(limit) { reset(); }
    void reset();
    void feed(const QByteArray& bytes);
    // Next event; None means more bytes are needed.
    Event next();

    const NodePtr& stanza() const { return m_done; }
    const Node& root() const { return m_root; }
    QString errorText() const { return m_reader.errorString(); }

private:
    QXmlStreamReader m_reader;
    Node m_root;
    QList<NodePtr> m_open;
    NodePtr m_done;
    qsizetype m_limit;
    qsizetype m_pending = 0;
    bool m_failed = false;
};

// Parses one whole document (an HTTP body) into its root element.
NodePtr parseDocument(const QByteArray& bytes);

} // namespace svc
