/*
 * Serves voice messages over one UDP socket. Each datagram is parsed, then type 1 goes to onAudio
 * and type 3 to onListener. Both work on the entry stored under the session and message numbers,
 * so sender and listeners may turn up in either order: a new frame is forwarded at once, and a new
 * listener is first sent what is already held. Frames leave as type 4, and type 2 asks the sender
 * for gaps. A timer drops idle messages.
 */
#include "voicerelay.h"

#include <QDateTime>
#include <QTimer>
#include <QtEndian>
#include <iterator>
#include <utility>

namespace svc {

namespace {
// Session 4 bytes, sequence 4, type 1, message 2 and mode 1 make 12, all big-endian.
constexpr qsizetype kHeader = 12;
constexpr qsizetype kMaxDatagram = 1024;
constexpr qsizetype kMaxMessages = 256;
constexpr int kMaxFrames = 4096;
constexpr qint64 kMessageLifetimeMs = 10 * 60 * 1000;

// The session is widened before the shift, or its upper bits would be lost. Session 2 with message
// 5 gives 2 * 65536 + 5 = 131077.
quint64 key(quint32 session, quint16 message) { return (quint64(session) << 16) | message; }
} // namespace

// Every early return leaves valid false though some fields may be filled, so callers must check
// valid first.
VoicePacket parseVoicePacket(const QByteArray& d) {
    VoicePacket p;
    if (d.size() < kHeader)
        return p;
    const auto* b = reinterpret_cast<const uchar*>(d.constData());
    p.session = qFromBigEndian<quint32>(b);
    p.sequence = qFromBigEndian<quint32>(b + 4);
    p.type = b[8];
    p.message = qFromBigEndian<quint16>(b + 9);
    p.mode = b[11];
    if (p.type == 1 || p.type == 4) {
        if (d.size() < kHeader + 2)
            return p;
        const quint16 len = qFromBigEndian<quint16>(b + 12);
        // The announced length must fit: 20 bytes can carry 6 bytes of data (12 + 2 + 6), while a
        // length of 7 is rejected. Bytes beyond the length are ignored.
        if (d.size() < kHeader + 2 + len)
            return p;
        p.data = d.mid(kHeader + 2, len);
    }
    p.valid = p.type >= 1 && p.type <= 4;
    return p;
}

// Writes the layout parseVoicePacket reads. The length field has 16 bits, so data must stay below
// 65536 bytes; relayed frames come from datagrams of at most 1024.
QByteArray buildVoicePacket(const VoicePacket& p) {
    QByteArray out(kHeader, '\0');
    auto* b = reinterpret_cast<uchar*>(out.data());
    qToBigEndian<quint32>(p.session, b);
    qToBigEndian<quint32>(p.sequence, b + 4);
    b[8] = p.type;
    qToBigEndian<quint16>(p.message, b + 9);
    b[11] = p.mode;
    if (p.type == 1 || p.type == 4) {
        uchar len[2];
        qToBigEndian<quint16>(static_cast<quint16>(p.data.size()), len);
        out.append(reinterpret_cast<const char*>(len), 2);
        out.append(p.data);
    }
    return out;
}

VoiceRelay::VoiceRelay(Hub& hub) : m_hub(hub) {
    connect(&m_socket, &QUdpSocket::readyRead, this, &VoiceRelay::onReadable);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &VoiceRelay::expire);
    // Checking every 30 seconds means an idle message goes shortly after its ten minutes, not
    // exactly on time.
    timer->start(30000);
}

bool VoiceRelay::listen(const QHostAddress& address, quint16 port) {
    return m_socket.bind(address, port);
}

void VoiceRelay::onReadable() {
    while (m_socket.hasPendingDatagrams()) {
        // A voice datagram is at most 1024 bytes; a larger one is read one
        // byte past that, so it is seen and dropped, not kept.
        QByteArray d(kMaxDatagram + 1, '\0');
        Peer from;
        const qint64 n = m_socket.readDatagram(d.data(), d.size(), &from.address, &from.port);
        if (n < 0)
            break;
        if (n > kMaxDatagram)
            continue;
        d.truncate(n);
        const VoicePacket p = parseVoicePacket(d);
        if (!p.valid)
            continue;
        if (p.type == 1)
            onAudio(p, from);
        else if (p.type == 3)
            onListener(p, from);
    }
}

void VoiceRelay::onAudio(const VoicePacket& p, const Peer& from) {
    const quint64 k = key(p.session, p.message);
    // This must precede the operator[] below, which creates the entry. At the limit, messages
    // already known still accept packets.
    if (!m_messages.contains(k) && m_messages.size() >= kMaxMessages)
        return;
    Message& m = m_messages[k];
    m.sender = from;
    m.lastActivity = QDateTime::currentMSecsSinceEpoch();
    if (!p.data.isEmpty()) {
        // Sequence 0 can't be a frame, since in a listener's packet it means an announcement. A
        // repeated frame keeps its first copy and isn't relayed again.
        if (p.sequence == 0 || m.frames.size() >= kMaxFrames || m.frames.contains(p.sequence))
            return;
        m.frames.insert(p.sequence, p.data);
        for (const Peer& l : m.listeners)
            sendFrame(l, p.session, p.message, p.sequence, p.data);
        return;
    }
    // The end of the message (sent twice by the client).
    if (m.endSequence == p.sequence)
        return;
    m.endSequence = p.sequence;
    // Frames are numbered from 1 and the end follows the last; the sender's
    // number is not trusted to bound a walk over every number below it.
    const auto held = std::distance(m.frames.cbegin(), std::as_const(m.frames).lowerBound(p.sequence));
    // Counts the stored frames below the end number. With an end of 6 and frames 1, 2, 4 and 5
    // held, 4 is less than 5, so the sender is asked. Late frames are still stored and relayed,
    // because the end doesn't close the message.
    if (p.sequence > 1 && quint64(held) < quint64(p.sequence) - 1) {
        VoicePacket ask;
        ask.session = p.session;
        ask.sequence = p.sequence;
        ask.type = 2;
        ask.message = p.message;
        ask.mode = 1; // every missing frame below the sequence number
        sendTo(from, ask);
    }
    // Listeners get the end even while frames are missing.
    for (const Peer& l : m.listeners)
        sendEnd(l, p.session, p.message, p.sequence);
    m_hub.log(QStringLiteral("voice %1_%2: %3 frame packet(s)").arg(p.session).arg(p.message).arg(m.frames.size()));
}

void VoiceRelay::onListener(const VoicePacket& p, const Peer& from) {
    const quint64 k = key(p.session, p.message);
    auto it = m_messages.find(k);
    if (it == m_messages.end()) {
        // A listener may come before any audio; its empty message counts towards the same limit.
        if (m_messages.size() >= kMaxMessages)
            return;
        it = m_messages.insert(k, Message());
    }
    Message& m = *it;
    m.lastActivity = QDateTime::currentMSecsSinceEpoch();
    // Such a request doesn't subscribe the peer, and a frame not held gets no answer.
    if (p.sequence != 0) {
        // A request for one frame.
        if (m.frames.contains(p.sequence))
            sendFrame(from, p.session, p.message, p.sequence, m.frames.value(p.sequence));
        return;
    }
    // A repeated announcement doesn't replay the message.
    if (m.listeners.contains(from))
        return;
    m.listeners.append(from);
    // QMap iterates by key, so the stored frames go out in ascending sequence.
    for (auto f = m.frames.cbegin(); f != m.frames.cend(); ++f)
        sendFrame(from, p.session, p.message, f.key(), f.value());
    if (m.endSequence)
        sendEnd(from, p.session, p.message, m.endSequence);
}

void VoiceRelay::sendTo(const Peer& to, const VoicePacket& p) {
    m_socket.writeDatagram(buildVoicePacket(p), to.address, to.port);
}

void VoiceRelay::sendFrame(const Peer& to, quint32 session, quint16 message, quint32 seq,
                           const QByteArray& data) {
    VoicePacket p;
    p.session = session;
    p.sequence = seq;
    p.type = 4;
    p.message = message;
    p.mode = 0;
    p.data = data;
    sendTo(to, p);
}

void VoiceRelay::sendEnd(const Peer& to, quint32 session, quint16 message, quint32 seq) {
    // An empty frame marks the end, and its sequence is the end number.
    sendFrame(to, session, message, seq, {});
}

void VoiceRelay::expire() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // erase returns the next valid iterator, so the loop must not advance again after it.
    for (auto it = m_messages.begin(); it != m_messages.end();)
        it = now - it->lastActivity > kMessageLifetimeMs ? m_messages.erase(it) : std::next(it);
}

} // namespace svc
