/*
 * Gathers each connection's bytes until the request head is whole, then parks the socket with its
 * path. Release looks the paths up only when it answers, so a body may be handed to Serve after
 * its request came in. All of it runs in socket signals, so the test must run the event loop for
 * requests to arrive.
 */
#pragma once
// A web server on the test's own event loop that keeps every request waiting
// until it is released, so a test can look at the program while a download
// runs.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <utility>
#include <vector>

class HeldHttp : public QObject {
  public:
    HeldHttp() {
        // Port 0 lets the system pick a free port, which Url reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { OnRequest(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    void Serve(const QByteArray& path, const QByteArray& body) { m_files[path] = body; }
    // Answers every waiting request.
    void Release() {
        for (auto& [socket, path] : m_waiting)
            if (socket) Answer(socket, path);
        m_waiting.clear();
    }
    int waiting() const { return int(m_waiting.size()); }

  private:
    void OnRequest(QTcpSocket* s) {
        QByteArray& got = m_pending[s];
        got += s->readAll();
        if (!got.contains("\r\n\r\n")) return;
        QByteArray path = got.split(' ').value(1);
        if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
        m_pending.erase(s);
        m_waiting.emplace_back(s, path);
    }
    void Answer(QTcpSocket* s, const QByteArray& path) {
        const auto it = m_files.find(path);
        const QByteArray body = it == m_files.end() ? QByteArray("no") : it->second;
        s->write("HTTP/1.1 " + QByteArray(it == m_files.end() ? "404" : "200") +
                 " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_pending;
    // The QPointer turns null once a client has hung up and its socket is deleted; Release then
    // skips the entry.
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> m_waiting;
    std::map<QByteArray, QByteArray> m_files;
};
