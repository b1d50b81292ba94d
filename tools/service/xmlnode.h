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

// What a peer may send: one stanza (from the "<" of its start tag to the ">"
// of its end tag) of at most kStanzaLimit bytes, its elements nested at most
// kDepthLimit deep (the stanza itself is level 1), UTF-8 only. README and
// --help name the same figures.
constexpr qsizetype kStanzaLimit = 256 * 1024;
constexpr int kDepthLimit = 64;

// Reads a Jabber-like stream: the opening tag of the root is reported once,
// then every complete child of the root as a stanza. The bytes are cut into
// stanzas first, so a stanza past the limit is refused before it is all
// held, and only then parsed: what is kept is one stanza and the bytes not
// yet looked at.
class StanzaReader {
public:
    enum class Event { None, StreamStart, Stanza, StreamEnd, Error };
    enum class Fault { None, TooLarge, TooDeep, BadXml };

    explicit StanzaReader(qsizetype limit = kStanzaLimit) : m_limit(limit) { reset(); }
    void reset();
    void feed(const QByteArray& bytes);
    // Next event; None means more bytes are needed. After an Error every
    // call gives Error again.
    Event next();

    const NodePtr& stanza() const { return m_done; }
    const Node& root() const { return m_root; }
    Fault fault() const { return m_fault; }
    // Why the stream was refused, for the log and the stream error.
    QString errorText() const { return m_error; }

private:
    enum class Scan { Text, Markup, StartTag, EndTag, Comment, CData, Pi };
    Event fail(Fault fault, const QString& why);
    Event finishStartTag(qsizetype end);
    Event finishStanza(qsizetype end);
    bool parseStanza(const QByteArray& bytes);

    QByteArray m_buf;        // from the start of the open stanza (or token) on
    qsizetype m_pos = 0;     // next byte of m_buf to look at
    qsizetype m_token = 0;   // where the token being scanned starts
    qsizetype m_stanza = -1; // where the open stanza starts
    Scan m_scan = Scan::Text;
    char m_quote = 0;
    int m_depth = 0; // open elements, the root included
    QList<QByteArray> m_names; // of the open stanza's elements, outermost first
    QXmlStreamReader m_reader;
    Node m_root;
    NodePtr m_done;
    qsizetype m_limit;
    Fault m_fault = Fault::None;
    QString m_error;
};

// Parses one whole document into its root element; null when it is not
// well-formed or past the limit.
NodePtr parseDocument(const QByteArray& bytes, qsizetype limit = 64 * 1024 * 1024);

} // namespace svc
