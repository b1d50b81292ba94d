/*
 * Takes incoming connections and tells TLS streams, plain XML streams and HTTP apart by their
 * first bytes. A Sniffer peeks at them and hands the descriptor to a StreamConnection or an
 * HttpConnection, which reads in bounded pieces. A stream's stanzas go to its Session, whose
 * answers return through a sink that writes to the socket; an HTTP session's sink fills an outbox
 * that the next request with its sid empties. FrontDoor::handle() routes the requests HttpReader
 * has parsed. Connections are children of the door and delete themselves through deleteLater().
 */
#include "frontdoor.h"
#include "writetimes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QUrl>
#include <limits>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace svc {

namespace {

// expireSessions() runs every 10 seconds, so a silent client is dropped about 90 to 100 seconds
// after its last request.
constexpr int kHttpSessionSeconds = 90;
// What may wait for a client that does not read: a stream connection past this
// is closed, and an HTTP session keeps no more until it polls.
constexpr qsizetype kPendingLimit = 4 * 1024 * 1024;
constexpr qsizetype kAnswerLimit = 127;
// Both the socket's read buffer and the size of one read, so a peer that sends faster than it is
// handled is held back by TCP.
constexpr qsizetype kReadPiece = 64 * 1024;
constexpr int kCloseGrace = 5000;

const QByteArray kStreamHeader =
    "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
    "xmlns='jabber:client' from='vesk' id='";

// What a peer that broke the stream's rules is told, as the service's
// connection-lost error, so its client starts over.
QString refusalText(StanzaReader::Fault fault) {
    QString why;
    switch (fault) {
    case StanzaReader::Fault::TooLarge:
        why = QStringLiteral("发送的数据超过 %1 字节").arg(kStanzaLimit);
        break;
    case StanzaReader::Fault::TooDeep:
        why = QStringLiteral("发送的数据嵌套超过 %1 层").arg(kDepthLimit);
        break;
    default:
        why = QStringLiteral("发送的数据不是合法的 XML");
        break;
    }
    return QStringLiteral("与服务器的连接已中断（%1）").arg(why);
}

// Closes the stream element as well, so kStreamHeader must have been sent before it.
QByteArray streamErrorXml(StanzaReader::Fault fault) {
    return "<stream:error code='506'>" + escapeXml(refusalText(fault)).toUtf8() +
           "</stream:error></stream:stream>";
}

// Two digits per byte: 8 bytes make the 16-digit token download() checks for, 6 bytes a 12-digit
// sid.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

// Shuts the service's side of the connection once what was written is out;
// the caller reads and drops what the peer still sends, and the connection is
// aborted after a grace. Closing at once would reset the connection while the
// peer still sends, and could lose the answer on its way.
void closeAfterSending(QTcpSocket* socket) {
    // The socket is the timer's context, so the abort is not called if the socket is deleted
    // before the grace is over.
    QTimer::singleShot(kCloseGrace, socket, &QTcpSocket::abort);
    auto* ssl = qobject_cast<QSslSocket*>(socket);
    const bool encrypted = ssl && ssl->isEncrypted();
    // The TLS layer takes the bytes in before it encrypts and sends them, and
    // says nothing of them then: they are out once at least as many bytes
    // went to the network as waited at this point.
    auto owed = std::make_shared<qint64>(socket->bytesToWrite() + (encrypted ? ssl->encryptedBytesToWrite() : 0));
    // With 300 bytes waiting in the TLS layer, owed starts at 300; a report of 322 encrypted bytes
    // takes it to -22, and if both buffers are empty by then the sending side is shut. On plain
    // TCP, n counts the plain bytes.
    auto onSent = [socket, ssl, encrypted, owed](qint64 n) {
        *owed -= n;
        if (*owed > 0 || socket->bytesToWrite() > 0 || (encrypted && ssl->encryptedBytesToWrite() > 0))
            return;
        *owed = std::numeric_limits<qint64>::max(); // once
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    };
    if (encrypted)
        QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, socket, onSent);
    else
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, onSent);
    socket->flush();
    // Covers the case where nothing was waiting and no signal would come. Being queued, it runs
    // after the caller has finished with the socket.
    QMetaObject::invokeMethod(socket, [onSent] { onSent(0); }, Qt::QueuedConnection);
}

// One XML stream, over TLS or plain TCP.
class StreamConnection : public QObject {
public:
    // A child of the door: no connection outlives the hub it reports to.
    StreamConnection(FrontDoor& door, qintptr handle, bool tls) : QObject(&door), m_door(door) {
        m_socket = new QSslSocket(this);
        // On failure the descriptor is still this object's to close. No signal is connected yet
        // and m_session stays null, so nothing else runs before the deletion.
        if (!m_socket->setSocketDescriptor(handle)) {
            ::close(static_cast<int>(handle));
            deleteLater();
            return;
        }
        m_session = std::make_unique<Session>(
            door.hub(), tls ? Session::Mode::StreamWithKey : Session::Mode::Stream,
            [this](const QByteArray& bytes) {
                if (m_overflowed)
                    return;
                // Counts what the socket has not sent yet. A message that would take it past 4 MiB
                // is not written, and from then on the sink drops everything until the queued
                // abort closes the connection.
                if (m_socket->bytesToWrite() + bytes.size() <= kPendingLimit) {
                    noteWrittenMessages(bytes);
                    m_socket->write(bytes);
                    // Timed, the bytes go out now, not at the next turn of the
                    // event loop.
                    if (writeTimesOn())
                        m_socket->flush();
                    return;
                }
                // Closed later, not here: a sink may be called while the hub
                // walks its sessions.
                m_overflowed = true;
                QMetaObject::invokeMethod(m_socket, &QSslSocket::abort, Qt::QueuedConnection);
            });
        m_session->setCloser([socket = m_socket] {
            // After the bytes already written, and not while the hub walks
            // its sessions.
            QMetaObject::invokeMethod(socket, [socket] { socket->disconnectFromHost(); },
                                      Qt::QueuedConnection);
        });
        m_socket->setReadBufferSize(kReadPiece);
        connect(m_socket, &QSslSocket::readyRead, this, &StreamConnection::onRead);
        connect(m_socket, &QSslSocket::disconnected, this, &StreamConnection::onClosed);
        if (tls) {
            m_socket->setLocalCertificate(door.certificate());
            m_socket->setPrivateKey(door.key());
            m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
                m_door.hub().log(QStringLiteral("stream error: %1").arg(m_socket->errorString()));
            });
            // The Sniffer only peeked, so the client's first TLS bytes are still there for this
            // handshake. The signals are connected before it starts, so its errors reach the log.
            m_socket->startServerEncryption();
        }
    }

private:
    void onRead() {
        // In pieces, so what one read holds stays small whatever the peer sends.
        while (!m_done && m_socket->bytesAvailable() > 0) {
            m_reader.feed(m_socket->read(kReadPiece));
            handleEvents();
        }
        // Left unread, they would fill the bounded buffer, and the socket would stop reading
        // before it saw the peer close.
        if (m_done)
            m_socket->readAll(); // a closing connection's bytes are dropped
    }
    // One piece may hold several stanzas or part of one, so events are taken until the reader has
    // none; a part waits in m_reader for the next piece.
    void handleEvents() {
        for (;;) {
            switch (m_reader.next()) {
            case StanzaReader::Event::None:
                return;
            case StanzaReader::Event::StreamStart:
                m_started = true;
                m_socket->write(kStreamHeader + m_session->serverText().toLatin1() + "'>");
                break;
            case StanzaReader::Event::Stanza:
                m_session->onStanza(m_reader.stanza());
                break;
            case StanzaReader::Event::StreamEnd:
                m_socket->write("</stream:stream>");
                // The session leaves first, because the close may last as long as the grace and no
                // message should go to a peer that has ended its stream.
                m_session->goOffline();
                close();
                return;
            case StanzaReader::Event::Error:
                refuse();
                return;
            }
        }
    }
    // The peer broke the stream's rules: it hears why, the service notes it,
    // and nothing more of it is read or relayed.
    void refuse() {
        // Taken before goOffline(), while the session can still tell whose it is. A peer that is
        // not logged in is named by its address and port.
        const QString who = m_session->online()
                                ? m_session->number()
                                : QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
        m_door.hub().warn(QStringLiteral("stream error to %1: %2; connection closed").arg(who, m_reader.errorText()));
        // The error is an element inside the stream, so a peer that failed before its stream began
        // gets the header first.
        if (!m_started)
            m_socket->write(kStreamHeader + m_session->serverText().toLatin1() + "'>");
        m_socket->write(streamErrorXml(m_reader.fault()));
        m_session->goOffline();
        close();
    }
    void close() {
        // Set before the socket is flushed, so onRead() handles nothing more from this peer.
        m_done = true;
        closeAfterSending(m_socket);
    }
    void onClosed() {
        if (m_session)
            m_session->goOffline();
        // This runs inside a signal of the socket, a child of this object, so the deletion has to
        // wait for the event loop.
        deleteLater();
    }

    FrontDoor& m_door;
    QSslSocket* m_socket = nullptr;
    bool m_overflowed = false;
    bool m_started = false;
    bool m_done = false;
    StanzaReader m_reader;
    // Declared last and so destroyed first: its sink uses m_overflowed and m_socket, which both
    // still exist then. The socket goes later, with the other children.
    std::unique_ptr<Session> m_session;
};

// HTTP requests, one after another, on one connection.
class HttpConnection : public QObject {
public:
    HttpConnection(FrontDoor& door, qintptr handle) : QObject(&door), m_door(door) {
        m_socket = new QTcpSocket(this);
        if (!m_socket->setSocketDescriptor(handle)) {
            ::close(static_cast<int>(handle));
            deleteLater();
            return;
        }
        m_socket->setReadBufferSize(kReadPiece);
        connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onRead);
        // Answers the peer has not taken yet hold back its next requests.
        connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void onRead() {
        // Stops while more than 4 MiB of answers wait, and bytesWritten calls this again as they
        // go out. A piece already read is handled to its end, so its answers may pass that mark.
        while (!m_done && m_socket->bytesToWrite() <= kPendingLimit && m_socket->bytesAvailable() > 0)
            handle(m_reader.feed(m_socket->read(kReadPiece)));
        if (m_done)
            m_socket->readAll();
    }
    void handle(HttpReader::State state) {
        while (state == HttpReader::State::Ready) {
            const HttpRequest req = m_reader.take();
            const HttpResponse resp = m_door.handle(req);
            m_socket->write(resp.toBytes());
            if (resp.close || req.headers.value("connection").toLower() == "close") {
                close();
                return;
            }
            // Requests may come back to back in one piece: feeding nothing checks whether the
            // bytes left over already hold another one.
            state = m_reader.feed({});
        }
        // After a broken request there is no telling where the next one begins, so the connection
        // ends with this answer.
        if (state == HttpReader::State::Bad) {
            HttpResponse bad;
            bad.status = m_reader.errorStatus();
            bad.body = m_reader.errorText() + '\n';
            bad.close = true;
            m_door.hub().warn(QStringLiteral("http error to %1: %2 %3").arg(m_socket->peerAddress().toString()).arg(bad.status).arg(QString::fromLatin1(m_reader.errorText())));
            m_socket->write(bad.toBytes());
            close();
        }
    }
    void close() {
        m_done = true;
        closeAfterSending(m_socket);
    }

    FrontDoor& m_door;
    QTcpSocket* m_socket = nullptr;
    HttpReader m_reader;
    bool m_done = false;
};

// Waits for the first bytes of a connection without reading them, then hands
// the connection to the reader its first bytes call for.
class Sniffer : public QObject {
public:
    Sniffer(FrontDoor& door, qintptr handle) : QObject(&door), m_door(door), m_handle(handle) {
        m_notifier = new QSocketNotifier(handle, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Sniffer::onReadable);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            ::close(static_cast<int>(m_handle));
            deleteLater();
        });
        // A peer that connects and sends nothing is closed after 30 seconds.
        m_timeout.start(30000);
    }

private:
    void onReadable() {
        char head[4] = {};
        // MSG_PEEK leaves the bytes in the kernel, so the connection made below reads its stream
        // or request from the first byte.
        const ssize_t n = ::recv(static_cast<int>(m_handle), head, sizeof head, MSG_PEEK);
        // From here on the descriptor is closed or belongs to another object, so neither the
        // notifier nor the timeout may act on it again.
        m_notifier->setEnabled(false);
        m_timeout.stop();
        if (n <= 0) {
            ::close(static_cast<int>(m_handle));
        } else if (static_cast<unsigned char>(head[0]) == 0x16) {
            // A TLS handshake record begins with 0x16, which neither an HTTP method nor XML text
            // does.
            new StreamConnection(m_door, m_handle, true);
        } else if (n >= 3 && (std::string_view(head, 3) == "GET" || std::string_view(head, 3) == "POS" ||
                              std::string_view(head, 3) == "HEA")) {
            new HttpConnection(m_door, m_handle);
        } else {
            new StreamConnection(m_door, m_handle, false);
        }
        deleteLater();
    }

    FrontDoor& m_door;
    qintptr m_handle;
    QSocketNotifier* m_notifier;
    QTimer m_timeout;
};

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    // Covers a status without a case above, such as the 500 of a failed upload.
    default: return "Error";
    }
}

} // namespace

QByteArray HttpResponse::toBytes() const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    // The connection may stay open for more requests, so the length is what tells the client where
    // this body ends.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

HttpReader::State HttpReader::refuse(int status, const QByteArray& why) {
    // A status other than 0 makes feed() answer Bad from now on, so the first error is the one
    // that is kept.
    m_status = status;
    m_error = why;
    m_buffer.clear();
    m_buffer.squeeze();
    return State::Bad;
}

HttpReader::State HttpReader::feed(const QByteArray& bytes) {
    if (m_status)
        return State::Bad;
    m_buffer += bytes;
    // Below 0 means the head is still to come; otherwise that many bytes of body are awaited and
    // the head is not parsed again.
    if (m_bodyLength < 0) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // Both tests are needed: one stops a head that has no end yet, the other a head that
        // arrived whole but too long.
        if ((end < 0 && m_buffer.size() > kHeadLimit) || end > kHeadLimit)
            return refuse(431, "The request head is larger than " + QByteArray::number(kHeadLimit) + " bytes.");
        if (end < 0)
            return State::NeedMore;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
            return refuse(400, "The request line is not \"METHOD TARGET HTTP/1.x\".");
        m_req = HttpRequest();
        m_req.method = first[0];
        QByteArray target = first[1];
        if (target.startsWith("http://")) {
            const qsizetype slash = target.indexOf('/', 7);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        m_req.target = target;
        const qsizetype q = target.indexOf('?');
        // The path stays percent-encoded; upload() and download() decode the name in it
        // themselves. The query is split before it is decoded, so "id=a%26b" gives the value
        // "a&b".
        m_req.path = q < 0 ? target : target.left(q);
        if (q >= 0)
            for (const QByteArray& pair : target.mid(q + 1).split('&')) {
                const qsizetype eq = pair.indexOf('=');
                const QByteArray k = eq < 0 ? pair : pair.left(eq);
                const QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
                m_req.query.insert(QByteArray::fromPercentEncoding(k), QByteArray::fromPercentEncoding(v));
            }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // A line without a colon, or with nothing before it, is passed over. Names are stored
            // in lower case and have to be looked up that way.
            if (colon <= 0)
                continue;
            m_req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // The end of a body is found by its length alone; a chunked body would be taken for
        // further requests.
        if (m_req.headers.contains("transfer-encoding"))
            return refuse(501, "Bodies are sent with a Content-Length, not a Transfer-Encoding.");
        bool ok = true;
        m_bodyLength = m_req.headers.contains("content-length")
                           ? m_req.headers.value("content-length").toLongLong(&ok)
                           : 0;
        // ok stays true when the header is absent, which means no body. A negative length must not
        // pass, since it would stand for a head still to come.
        if (!ok || m_bodyLength < 0)
            return refuse(400, "The Content-Length is not a number of bytes.");
        // The session mode's stanzas are bounded as a stream's are; files
        // and portraits may be larger.
        const qsizetype limit = m_req.path == "/raw.xml" ? kSessionBodyLimit : kBodyLimit;
        // Tests the announced length, so a body that is too large is refused without being
        // gathered.
        if (m_bodyLength > limit)
            return refuse(413, "The body is larger than " + QByteArray::number(limit) + " bytes.");
        m_buffer.remove(0, end + 4);
    }
    return m_buffer.size() >= m_bodyLength ? State::Ready : State::NeedMore;
}

// To be called once feed() has returned Ready. With a body of 5 bytes and 12 in the buffer, 5 are
// taken and 7 stay as the start of the next request; -1 makes feed() look for a head again.
HttpRequest HttpReader::take() {
    m_req.body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    m_bodyLength = -1;
    return std::move(m_req);
}

// "../../my file.txt" loses its slashes and the space, giving "....myfile.txt", and then the
// leading dots, giving "myfile.txt". Putting a result through again does not change it, which
// download() relies on.
QString safeFileName(const QString& raw) {
    QString name;
    for (QChar c : raw)
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            name += c;
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("file");
    return name.left(120);
}

FrontDoor::FrontDoor(Hub& hub, QString dataDir, QSslCertificate cert, QSslKey key)
    : m_hub(hub), m_files(dataDir + QStringLiteral("/files")), m_cert(std::move(cert)),
      m_key(std::move(key)) {
    m_files.mkpath(QStringLiteral("."));
    QFile::setPermissions(m_files.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    connect(&m_expiry, &QTimer::timeout, this, &FrontDoor::expireSessions);
    m_expiry.start(10000);
}

void FrontDoor::incomingConnection(qintptr handle) { new Sniffer(*this, handle); }

// The first match decides, so the order matters: a POST that fits no other route is an upload, and
// that test has to stay behind the session and portrait routes.
HttpResponse FrontDoor::handle(const HttpRequest& req) {
    m_hub.log(QStringLiteral("http %1 %2").arg(QString::fromLatin1(req.method),
                                              QString::fromLatin1(req.path)));
    if (req.path == "/dispatch.xml")
        return dispatch(req);
    if (req.path == "/login-sid.xml")
        return loginSid(req);
    if (req.path == "/cache.xml" || req.path == "/raw.xml") {
        // A sid that has expired, was ended by refuseSession() or was not given out gets the same
        // answer: the connection is lost.
        auto it = m_sessions.find(req.query.value("sid"));
        if (it == m_sessions.end()) {
            HttpResponse gone;
            gone.contentType = "text/xml";
            gone.body = "<jabber><jerror>" + QStringLiteral("与服务器的连接已中断").toUtf8() +
                        "</jerror></jabber>";
            return gone;
        }
        auto hs = *it; // keeps the session alive while it is served
        hs->lastSeen.restart();
        return req.path == "/cache.xml" ? poll(req, *hs) : post(req, *hs);
    }
    if (req.method == "GET" && req.path == "/portrait")
        return portrait(req);
    // A portrait is known by its header, whatever its path, so without this test it would be
    // stored as an uploaded file.
    if (req.method == "POST" &&
        req.headers.value("vesk-service").trimmed().compare("Headimg", Qt::CaseInsensitive) == 0)
        return portrait(req);
    if (req.method == "GET" && req.path.startsWith("/files/"))
        return download(req);
    if (req.method == "POST")
        return upload(req);
    HttpResponse none;
    none.status = 404;
    return none;
}

HttpResponse FrontDoor::dispatch(const HttpRequest& req) {
    const QString id = QString::fromUtf8(req.query.value("id"));
    const Account* a = m_hub.accounts().find(numberOf(id));
    const ServiceAddress& addr = m_hub.address();
    HttpResponse resp;
    // The id goes back inside an "&"-separated answer: encoded, it cannot add items.
    QByteArray body = "id=" + QUrl::toPercentEncoding(id, "@.");
    if (!a) {
        // An unknown account gets an answer of the same form, with an address that leads nowhere.
        body += "&ip=0.0.0.0:1";
    } else {
        body += "&ip=" + addr.host.toLatin1() + ':' + QByteArray::number(addr.port);
        // An altPort of 0 means there is none; otherwise a second address follows the "&" without
        // a key of its own.
        if (addr.altPort)
            body += '&' + addr.host.toLatin1() + ':' + QByteArray::number(addr.altPort);
    }
    resp.body = body;
    m_hub.log(QStringLiteral("dispatch %1 -> %2").arg(numberOf(id), a ? QStringLiteral("found")
                                                                        : QStringLiteral("unknown")));
    return resp;
}

// Serves polls and posts alike, so the answer to a post also carries replies its own stanzas have
// put in the outbox. The outbox is emptied as the answer is built, and nothing is kept for sending
// again.
HttpResponse FrontDoor::jabber(HttpSession& hs) {
    HttpResponse resp;
    resp.contentType = "text/xml";
    resp.body = "<jabber>";
    for (const QByteArray& s : hs.outbox)
        resp.body += s;
    hs.outbox.clear();
    hs.outboxBytes = 0;
    resp.body += "</jabber>";
    return resp;
}

HttpResponse FrontDoor::loginSid(const HttpRequest& req) {
    auto hs = std::make_shared<HttpSession>();
    // The sink gets a plain pointer. A shared one, held by the session inside this very object,
    // would keep it alive after its removal from m_sessions, and it would not go offline.
    HttpSession* raw = hs.get();
    hs->session = std::make_unique<Session>(m_hub, Session::Mode::Http, [raw](const QByteArray& b) {
        if (raw->outbox.size() < 2000 && raw->outboxBytes + b.size() <= kPendingLimit) {
            // In HTTP mode a stanza is written into the answer of the next poll.
            noteWrittenMessages(b);
            raw->outbox.append(b);
            raw->outboxBytes += b.size();
        }
    });
    hs->lastSeen.start();
    QString refusal;
    HttpResponse resp;
    resp.contentType = "text/xml";
    // A refused session is not put into m_sessions and is destroyed on return. Stanzas that reach
    // an accepted one during login wait in its outbox for the first poll.
    if (!hs->session->loginHttp(QString::fromUtf8(req.query.value("jid")),
                                QString::fromUtf8(req.query.value("pass")), &refusal)) {
        resp.body = "<jabber><jerror>" + escapeXml(refusal).toUtf8() + "</jerror></jabber>";
        return resp;
    }
    const QByteArray sid = randomHex(6);
    resp.body = "<jabber><sid>" + sid + "</sid><id>" + hs->session->serverText().toLatin1() +
                "</id>" + hs->session->loginResult({})->toXml() + "</jabber>";
    m_sessions.insert(sid, hs);
    return resp;
}

HttpResponse FrontDoor::poll(const HttpRequest&, HttpSession& hs) { return jabber(hs); }

HttpResponse FrontDoor::post(const HttpRequest& req, HttpSession& hs) {
    // The body is read as a stream whose root is its "jabber" element, so
    // each stanza in it is held to a stream's bounds.
    StanzaReader reader;
    reader.feed(req.body);
    for (;;) {
        switch (reader.next()) {
        case StanzaReader::Event::StreamStart:
            continue;
        case StanzaReader::Event::Stanza:
            // A stanza is acted on as soon as it is read, so those before a broken one have
            // already taken effect when the body is refused.
            hs.session->onStanza(reader.stanza());
            continue;
        case StanzaReader::Event::StreamEnd:
            return jabber(hs);
        case StanzaReader::Event::None:
            // An empty body counts as a poll. In any other, None means the text ended too early,
            // since all of it was fed at once.
            if (req.body.trimmed().isEmpty())
                return jabber(hs);
            return refuseSession(req, hs, StanzaReader::Fault::BadXml,
                                 QStringLiteral("the body ends inside its document"));
        case StanzaReader::Event::Error:
            return refuseSession(req, hs, reader.fault(), reader.errorText());
        }
    }
}

HttpResponse FrontDoor::refuseSession(const HttpRequest& req, HttpSession& hs, StanzaReader::Fault fault,
                                      const QString& why) {
    m_hub.warn(QStringLiteral("session error to %1: %2; session ended")
                   .arg(hs.session->online() ? hs.session->number() : QStringLiteral("a client"), why));
    hs.session->goOffline();
    m_sessions.remove(req.query.value("sid")); // the caller holds it while it is served
    HttpResponse resp;
    resp.status = 400;
    resp.contentType = "text/xml";
    resp.body = "<jabber><jerror>" + escapeXml(refusalText(fault)).toUtf8() + "</jerror></jabber>";
    return resp;
}

void FrontDoor::expireSessions() {
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if ((*it)->lastSeen.elapsed() > kHttpSessionSeconds * 1000)
            it = m_sessions.erase(it); // the session goes offline as it is destroyed
        else
            ++it;
    }
}

QByteArray FrontDoor::fileUrl(const QString& token, const QString& name) const {
    const ServiceAddress& a = m_hub.address();
    return "http://" + a.host.toLatin1() + ':' + QByteArray::number(a.port) + "/files/" +
           token.toLatin1() + '/' + QUrl::toPercentEncoding(name);
}

HttpResponse FrontDoor::upload(const HttpRequest& req) {
    const QByteArray last = req.path.mid(req.path.lastIndexOf('/') + 1);
    const QString token = QString::fromLatin1(randomHex(8));
    // The client keeps only the first 127 bytes of the answer line: a long
    // or non-ASCII name is shortened, its extension last.
    const QString full = safeFileName(QString::fromUtf8(QByteArray::fromPercentEncoding(last)));
    // "archive.tar.gz" splits into "archive.tar" and ".gz"; a name without a dot has an empty
    // extension.
    const qsizetype dot = full.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? full.left(dot) : full;
    QString ext = dot > 0 ? full.mid(dot) : QString();
    // The encoded form is measured, in which a Chinese character takes 9 bytes. The stem shrinks
    // first, down to one character, then the extension; the loop also ends when neither can shrink
    // further.
    while (fileUrl(token, stem + ext).size() > kAnswerLimit && (stem.size() > 1 || ext.size() > 1)) {
        if (stem.size() > 1)
            stem.chop(1);
        else
            ext.chop(1);
    }
    const QString name = stem + ext;
    HttpResponse resp;
    // A folder per upload keeps equal names apart, and NewOnly refuses to write over a file that
    // is already there.
    QDir dir(m_files.filePath(token));
    QFile f(dir.filePath(name));
    if (!dir.mkpath(QStringLiteral(".")) || !f.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        f.write(req.body) != req.body.size()) {
        resp.status = 500;
        return resp;
    }
    f.close();
    resp.body = fileUrl(token, name) + "\r\n";
    m_hub.log(QStringLiteral("upload %1 (%2 bytes)").arg(name).arg(req.body.size()));
    return resp;
}

HttpResponse FrontDoor::download(const HttpRequest& req) {
    HttpResponse resp;
    // Split before decoding, so an encoded slash ends up inside the name, where the comparison
    // with safeFileName() turns it away.
    const QList<QByteArray> parts = req.path.split('/'); // "", "files", token, name
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16}$"));
    const QString token = QString::fromLatin1(parts.value(2));
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.value(3)));
    QFile f(m_files.filePath(token + QLatin1Char('/') + name));
    // The tests run from left to right with open() last, so a path that fails one of them opens no
    // file.
    if (parts.size() != 4 || !hex.match(token).hasMatch() || safeFileName(name) != name ||
        !f.open(QIODevice::ReadOnly)) {
        resp.status = 404;
        return resp;
    }
    resp.contentType = "application/octet-stream";
    resp.body = f.readAll();
    return resp;
}

HttpResponse FrontDoor::portrait(const HttpRequest& req) {
    HttpResponse resp;
    if (req.method == "GET") {
        const Account* a = m_hub.accounts().find(numberOf(QString::fromUtf8(req.query.value("id"))));
        if (!a || a->portrait.isEmpty()) {
            resp.status = 404;
            return resp;
        }
        resp.contentType = "image/jpeg";
        resp.body = a->portrait;
        return resp;
    }
    // "Vesk-Auth: <user>;<MD5 of the password>"
    const QList<QByteArray> auth = req.headers.value("vesk-auth").split(';');
    Account* a = m_hub.accounts().find(numberOf(QString::fromUtf8(auth.value(0))));
    // The account is tested before its hash is used. A malformed header, an unknown account and a
    // wrong hash get the same answer.
    if (auth.size() != 2 || !a ||
        !checkPasswordMd5(a->passwordHash, QString::fromLatin1(auth.value(1).trimmed()))) {
        resp.status = 403;
        return resp;
    }
    // An empty body clears the portrait, and a GET then answers 404. The hub is told after the
    // change, so it finds the new bytes in the account.
    a->portrait = req.body;
    m_hub.portraitChanged(a->number);
    const ServiceAddress& addr = m_hub.address();
    resp.body = "http://" + addr.host.toLatin1() + ':' + QByteArray::number(addr.port) +
                "/portrait?id=" + bareJid(a->number).toLatin1() + "\r\n";
    return resp;
}

} // namespace svc
