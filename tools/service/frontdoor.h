#pragma once
// The service's one TCP port: every connection is looked at before it is
// read, and becomes a TLS stream, a plain XML stream, or HTTP (dispatch, the
// HTTP session mode, file upload and download, portraits).

#include "hub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class QTcpSocket;

namespace svc {

// Bounds of an HTTP request: its head, a post of the session mode, any other
// body (files, portraits).
constexpr qsizetype kHeadLimit = 16 * 1024;
constexpr qsizetype kSessionBodyLimit = 4 * 1024 * 1024;
constexpr qsizetype kBodyLimit = 32 * 1024 * 1024;

struct HttpRequest {
    QByteArray method;
    QByteArray target; // origin form; an absolute form has its scheme and host cut off
    QByteArray path;   // target without the query
    QHash<QByteArray, QByteArray> query; // percent-decoded
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray body;
    bool close = false;
    QByteArray toBytes() const;
};

class FrontDoor;

// Polled sessions of the HTTP mode, by session id.
struct HttpSession {
    std::unique_ptr<Session> session;
    QList<QByteArray> outbox;
    qsizetype outboxBytes = 0;
    QElapsedTimer lastSeen;
};

class FrontDoor : public QTcpServer {
    Q_OBJECT
public:
    FrontDoor(Hub& hub, QString dataDir, QSslCertificate cert, QSslKey key);

    HttpResponse handle(const HttpRequest& req);
    Hub& hub() { return m_hub; }
    const QSslCertificate& certificate() const { return m_cert; }
    const QSslKey& key() const { return m_key; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    HttpResponse dispatch(const HttpRequest& req);
    HttpResponse loginSid(const HttpRequest& req);
    HttpResponse poll(const HttpRequest& req, HttpSession& hs);
    HttpResponse post(const HttpRequest& req, HttpSession& hs);
    // A post that broke the stream's rules ends its session with a refusal.
    HttpResponse refuseSession(const HttpRequest& req, HttpSession& hs, StanzaReader::Fault fault,
                               const QString& why);
    HttpResponse upload(const HttpRequest& req);
    HttpResponse download(const HttpRequest& req);
    HttpResponse portrait(const HttpRequest& req);
    HttpResponse jabber(HttpSession& hs);
    void expireSessions();
    QByteArray fileUrl(const QString& token, const QString& name) const;

    Hub& m_hub;
    QDir m_files;
    QSslCertificate m_cert;
    QSslKey m_key;
    QHash<QByteArray, std::shared_ptr<HttpSession>> m_sessions;
    QTimer m_expiry;
};

// Reads HTTP requests off a byte stream; bounded in head and body size.
class HttpReader {
public:
    enum class State { NeedMore, Ready, Bad };
    State feed(const QByteArray& bytes);
    HttpRequest take();
    // Once Bad: the status to answer with and why, in a line for the peer.
    int errorStatus() const { return m_status; }
    const QByteArray& errorText() const { return m_error; }

private:
    State refuse(int status, const QByteArray& why);

    QByteArray m_buffer;
    int m_status = 0;
    QByteArray m_error;
    HttpRequest m_req;
    qsizetype m_bodyLength = -1;
};

// A file name from a request path: one component of safe characters.
QString safeFileName(const QString& raw);

} // namespace svc
