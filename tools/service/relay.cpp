// Messages that do not go from one service account to another: the group chat
// of a room of "conference.vesk", and the stand-in MSN and QQ gateways, which
// link the service's own accounts as if they were users of those networks (a
// message to "<number>@msn.vesk" reaches that account from
// "<sender>@msn.vesk"). Enough for a client to see such senders.
#include "hub.h"

namespace svc {

namespace {

const QString kConference = QStringLiteral("@conference.vesk");
constexpr qsizetype kNicknameMax = 64;
constexpr qsizetype kRoomMembersMax = 200;

// "<room>@conference.vesk" of an address, or empty.
QString roomOf(const QString& address) {
    const QString bare = address.section(QLatin1Char('/'), 0, 0);
    return bare.endsWith(kConference) && bare.size() > kConference.size() ? bare : QString();
}

// The gateway domain of an address ("msn.vesk", "qq.vesk"), or empty.
QString gatewayOf(const QString& address) {
    const QString domain = address.section(QLatin1Char('@'), 1).section(QLatin1Char('/'), 0, 0);
    return domain == QLatin1String("msn.vesk") || domain == QLatin1String("qq.vesk") ? domain
                                                                                     : QString();
}

} // namespace

void Hub::joinRoom(const QString& room, const QString& number, const QString& nickname) {
    auto& members = m_rooms[room];
    if (!members.contains(number) && members.size() >= kRoomMembersMax) return;
    members.insert(number, nickname);
}

void Hub::leaveRoom(const QString& room, const QString& number) {
    auto it = m_rooms.find(room);
    if (it == m_rooms.end()) return;
    it->remove(number);
    if (it->isEmpty()) m_rooms.erase(it);
}

void Hub::leaveRooms(const QString& number) {
    for (const QString& room : m_rooms.keys())
        leaveRoom(room, number);
}

bool Session::onRoomPresence(const Node& pres) {
    const QString to = pres.attr(QStringLiteral("to"));
    const QString room = roomOf(to);
    if (room.isEmpty()) return false;
    const QString nickname = to.section(QLatin1Char('/'), 1);
    if (pres.attr(QStringLiteral("type")) == QLatin1String("unavailable")) {
        m_hub.leaveRoom(room, m_number);
    } else if (!nickname.isEmpty() && nickname.size() <= kNicknameMax) {
        m_hub.joinRoom(room, m_number, nickname);
        m_hub.log(QStringLiteral("%1 joined %2").arg(m_number, room));
    }
    return true;
}

bool Session::onRelayMessage(const Node& msg) {
    const QString to = msg.attr(QStringLiteral("to"));
    if (const QString room = roomOf(to); !room.isEmpty()) {
        const QHash<QString, QString> members = m_hub.roomMembers(room);
        // Only a member speaks in a room, under his nickname there.
        if (!members.contains(m_number)) return true;
        const QString from = room + QLatin1Char('/') + members.value(m_number);
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            auto copy = std::make_shared<Node>(msg);
            copy->set(QStringLiteral("from"), from);
            copy->set(QStringLiteral("to"), bareJid(it.key()));
            copy->set(QStringLiteral("type"), QStringLiteral("groupchat"));
            m_hub.deliver(it.key(), copy, false);
        }
        m_hub.log(QStringLiteral("groupchat %1 in %2").arg(m_number, room));
        return true;
    }
    if (const QString gateway = gatewayOf(to); !gateway.isEmpty()) {
        const QString number = numberOf(to);
        if (!m_hub.accounts().find(number)) return true;
        auto copy = std::make_shared<Node>(msg);
        copy->set(QStringLiteral("from"), m_number + QLatin1Char('@') + gateway);
        copy->set(QStringLiteral("to"), bareJid(number));
        m_hub.deliver(number, copy, true);
        m_hub.log(QStringLiteral("message %1 -> %2 through %3").arg(m_number, number, gateway));
        return true;
    }
    return false;
}

} // namespace svc
