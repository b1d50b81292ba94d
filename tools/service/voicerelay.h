#pragma once
// The voice server and relay: takes the audio packets a sender streams, keeps
// every frame of the message, asks the sender for what is missing, and relays
// the frames to every receiver that announced itself.

#include "hub.h"

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QUdpSocket>

namespace svc {

struct VoicePacket {
    quint32 session = 0;
    quint32 sequence = 0;
    quint8 type = 0;
    quint16 message = 0;
    quint8 mode = 0; // request byte for type 2
    QByteArray data; // types 1 and 4
    bool valid = false;
};

VoicePacket parseVoicePacket(const QByteArray& datagram);
QByteArray buildVoicePacket(const VoicePacket& p);

class VoiceRelay : public QObject {
    Q_OBJECT
public:
    explicit VoiceRelay(Hub& hub);
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_socket.localPort(); }

private:
    struct Peer {
        QHostAddress address;
        quint16 port = 0;
        bool operator==(const Peer& o) const { return address == o.address && port == o.port; }
    };
    struct Message {
        QMap<quint32, QByteArray> frames;
        quint32 endSequence = 0; // sequence number of the end packet; 0 while open
        Peer sender;
        QList<Peer> listeners;
        qint64 lastActivity = 0;
    };

    void onReadable();
    void onAudio(const VoicePacket& p, const Peer& from);
    void onListener(const VoicePacket& p, const Peer& from);
    void sendTo(const Peer& to, const VoicePacket& p);
    void sendFrame(const Peer& to, quint32 session, quint16 message, quint32 seq, const QByteArray& data);
    void sendEnd(const Peer& to, quint32 session, quint16 message, quint32 seq);
    void expire();

    Hub& m_hub;
    QUdpSocket m_socket;
    QHash<quint64, Message> m_messages;
};

} // namespace svc
