#pragma once
// A web server on 127.0.0.1 for tests: fixed answers by request path, and the
// requests it got; held, it keeps every request waiting until released, so a
// test can look at the program while a download runs. It runs in the test's
// own event loop.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <utility>
#include <vector>

// A web server of fixed answers by path, counting the requests it got.
class TinyHttp : public QObject {
  public:
    TinyHttp() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { OnRequest(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void Answer(const QByteArray& path, QByteArray response) {
        m_answers[path] = std::move(response);
    }
    static QByteArray Response(int status, const QByteArray& body, QByteArray extra = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }
    // While held, requests wait for Release.
    void SetHeld(bool held) { m_held = held; }
    // Answers every waiting request.
    void Release() {
        for (auto& [socket, path] : m_waiting)
            if (socket) Reply(socket, path);
        m_waiting.clear();
    }
    int waiting() const { return int(m_waiting.size()); }
    int requests = 0;
    // Every request as it came, head and body.
    std::vector<QByteArray> received;

  private:
    void OnRequest(QTcpSocket* s) {
        QByteArray& got = m_pending[s];
        got += s->readAll();
        const qsizetype headEnd = got.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // A body is read whole before the answer.
        const QByteArray head = got.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (got.size() < headEnd + 4 + length) return;
        ++requests;
        received.push_back(got);
        QByteArray path = got.split(' ').value(1);
        // Requests through a proxy name the whole address.
        if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
        m_pending.erase(s);
        if (m_held)
            m_waiting.emplace_back(s, path);
        else
            Reply(s, path);
    }
    void Reply(QTcpSocket* s, const QByteArray& path) {
        auto it = m_answers.find(path);
        s->write(it == m_answers.end() ? Response(500, "no") : it->second);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QByteArray, QByteArray> m_answers;
    std::map<QTcpSocket*, QByteArray> m_pending;
    bool m_held = false;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> m_waiting;
};
