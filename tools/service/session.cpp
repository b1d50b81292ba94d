#include "hub.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace svc {

namespace {

const QString kRoster = QStringLiteral("jabber:iq:roster");
const QString kBlacklist = QStringLiteral("jabber:iq:blacklist");
// Clients name any number they like; what one account keeps stays bounded.
constexpr qsizetype kListLimit = 1000;

QString randomServerText() {
    // Begins with 1, 2 or 3 so the client derives a key from it.
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    auto* rng = QRandomGenerator::global();
    QString text = QString::number(1 + rng->bounded(3));
    while (text.size() < 40)
        text += QLatin1Char(digits[rng->bounded(36)]);
    return text;
}

// Finds the first child with a non-empty xmlns, whatever the child is called. *query points into
// iq and lives no longer than it; with no such child it is null and the returned text is empty.
QString firstQueryNs(const Node& iq, Node** query) {
    for (const auto& c : iq.children)
        if (!c->attr(QStringLiteral("xmlns")).isEmpty()) {
            *query = c.get();
            return c->attr(QStringLiteral("xmlns"));
        }
    *query = nullptr;
    return {};
}

} // namespace

NodePtr makeIq(const QString& type, const QString& id) {
    auto iq = std::make_shared<Node>(QStringLiteral("iq"));
    iq->set(QStringLiteral("type"), type);
    if (!id.isEmpty())
        iq->set(QStringLiteral("id"), id);
    return iq;
}

QString bareJid(const QString& number) { return number + QStringLiteral("@vesk"); }

void addRosterItem(Node& query, const RosterItem& item) {
    Node& n = query.add(QStringLiteral("item"));
    n.set(QStringLiteral("jid"), bareJid(item.number));
    if (!item.name.isEmpty())
        n.set(QStringLiteral("name"), item.name);
    n.set(QStringLiteral("subscription"), item.subscription);
    if (item.ask)
        n.set(QStringLiteral("ask"), QStringLiteral("subscribe"));
    if (!item.group.isEmpty())
        n.add(QStringLiteral("group"), item.group);
}

Session::Session(Hub& hub, Mode mode, Sink sink)
    : m_hub(hub), m_mode(mode), m_sink(std::move(sink)), m_serverText(randomServerText()) {}

// The hub holds plain pointers to online sessions, so the session has to leave its table before it
// is gone. The hub must therefore outlive its sessions.
Session::~Session() { goOffline(); }

Account* Session::account() const { return m_hub.accounts().find(m_number); }

void Session::send(const Node& stanza) { m_sink(stanza.toXml()); }

void Session::goOffline() {
    if (!m_online)
        return;
    if (m_available) {
        m_available = false;
        // The hub builds the outgoing presence from m_presence, so the unavailable one has to be
        // in place before the broadcast. A session that is not available has nothing to take back.
        m_presence = std::make_shared<Node>(QStringLiteral("presence"));
        m_presence->set(QStringLiteral("type"), QStringLiteral("unavailable"));
        m_hub.broadcastPresence(this);
    }
    m_online = false;
    m_hub.leaveRooms(m_number);
    m_hub.detach(this);
    m_hub.log(QStringLiteral("%1 offline").arg(m_number));
}

NodePtr Session::loginResult(const QString& id) const {
    auto iq = makeIq(QStringLiteral("result"), id);
    Node& x = iq->add(QStringLiteral("x"));
    x.set(QStringLiteral("xmlns"), QStringLiteral("jabber:x:config"));
    // audio names the UDP port, while http and url both name the main TCP port, so the hub's
    // address has to be complete before anyone logs in.
    const auto& a = m_hub.address();
    x.add(QStringLiteral("audio"), QStringLiteral("%1:%2").arg(a.host).arg(a.udpPort));
    x.add(QStringLiteral("http"), QStringLiteral("%1:%2").arg(a.host).arg(a.port));
    x.add(QStringLiteral("url"), QStringLiteral("http://%1:%2/").arg(a.host).arg(a.port));
    x.add(QStringLiteral("clustername"), QStringLiteral("cluster.vesk"));
    return iq;
}

// The number is set first, since attach files the session under number(). The account's other
// sessions are ended before this one is added to the hub.
void Session::finishLogin(const Account& account) {
    m_number = account.number;
    m_hub.endOtherSessions(this);
    m_online = true;
    m_hub.attach(this);
    m_hub.log(QStringLiteral("%1 logged in").arg(m_number));
}

// Sends nothing to this client itself: a refusal is handed back as text, written only on failure,
// and on success the session is already online.
bool Session::loginHttp(const QString& jid, const QString& password, QString* refusal) {
    const Account* a = m_hub.accounts().find(numberOf(jid));
    if (!a) {
        *refusal = QStringLiteral("用户名不存在");
        return false;
    }
    if (!checkPassword(a->passwordHash, password)) {
        *refusal = QStringLiteral("密码错误");
        return false;
    }
    finishLogin(*a);
    return true;
}

void Session::reply(const Node& iq, NodePtr result) {
    if (!result)
        result = makeIq(QStringLiteral("result"), iq.attr(QStringLiteral("id")));
    send(*result);
}

void Session::replyError(const Node& iq, int code, const QString& text) {
    auto err = makeIq(QStringLiteral("error"), iq.attr(QStringLiteral("id")));
    err->add(QStringLiteral("error"), text).set(QStringLiteral("code"), QString::number(code));
    send(*err);
}

void Session::onAuth(const Node& iq) {
    const Node* query = iq.child(QStringLiteral("query"));
    const QString user = query ? query->childText(QStringLiteral("username")) : QString();
    const QString password = query ? query->childText(QStringLiteral("password")) : QString();
    const Account* a = m_hub.accounts().find(numberOf(user));
    if (!a) {
        replyError(iq, 401, QStringLiteral("用户名不存在"));
        return;
    }
    if (!checkPassword(a->passwordHash, password)) {
        replyError(iq, 401, QStringLiteral("密码错误"));
        return;
    }
    // A client that was given a server text must answer with the key it
    // derives from it.
    const QString id = iq.attr(QStringLiteral("id"));
    // The iq's id doubles as the key. Only StreamWithKey compares it, and an id that begins with
    // "jcl-" is not compared. The password has been checked by now, so a wrong key gets 403 rather
    // than 401.
    if (m_mode == Mode::StreamWithKey && !id.startsWith(QLatin1String("jcl-")) &&
        id != expectedClientKey(m_serverText)) {
        replyError(iq, 403, QStringLiteral("客户端校验失败"));
        return;
    }
    finishLogin(*a);
    send(*loginResult(id));
}

void Session::onStanza(const NodePtr& stanza) {
    const QString& name = stanza->name;
    // Before login an auth query of type set is the one thing accepted. Other iqs get a 401, so
    // the client is not left waiting; messages and presences are dropped.
    if (!m_online) {
        if (name == QLatin1String("iq") &&
            stanza->attr(QStringLiteral("type")) == QLatin1String("set")) {
            Node* query = nullptr;
            if (firstQueryNs(*stanza, &query) == QLatin1String("jabber:iq:auth")) {
                onAuth(*stanza);
                return;
            }
        }
        if (name == QLatin1String("iq"))
            replyError(*stanza, 401, QStringLiteral("未登录"));
        return;
    }
    if (name == QLatin1String("iq"))
        onIq(*stanza);
    else if (name == QLatin1String("message"))
        onMessage(*stanza);
    else if (name == QLatin1String("presence"))
        onPresence(stanza);
}

// A blocked number appears in the blacklist and is left out of the roster, so the two answers do
// not share a number. With no account the query comes back empty.
NodePtr Session::rosterResult(const Node& iq, bool blacklist) const {
    auto result = makeIq(QStringLiteral("result"), iq.attr(QStringLiteral("id")));
    Node& q = result->add(QStringLiteral("query"));
    q.set(QStringLiteral("xmlns"), blacklist ? kBlacklist : kRoster);
    const Account* a = account();
    if (!a)
        return result;
    if (blacklist) {
        for (const QString& n : a->blocked)
            q.add(QStringLiteral("item"))
                .set(QStringLiteral("jid"), bareJid(n))
                .set(QStringLiteral("status"), QStringLiteral("block"));
        return result;
    }
    for (const RosterItem& it : a->roster) {
        if (a->blocked.contains(it.number))
            continue;
        addRosterItem(q, it);
    }
    return result;
}

// An unknown namespace still gets an empty result, so the client's request does not hang. Types
// other than get and set, such as a client's results for pushed changes, are ignored.
void Session::onIq(const Node& iq) {
    const QString type = iq.attr(QStringLiteral("type"));
    Node* query = nullptr;
    const QString ns = firstQueryNs(iq, &query);
    if (type == QLatin1String("get")) {
        if (ns == kRoster)
            send(*rosterResult(iq, false));
        else if (ns == kBlacklist)
            send(*rosterResult(iq, true));
        else if (ns == QLatin1String("vcard-temp"))
            send(*vcardResult(iq));
        else if (ns == QLatin1String("jabber:iq:newsearch") && query)
            onSearch(iq, *query);
        else
            reply(iq);
        return;
    }
    if (type != QLatin1String("set"))
        return;
    // jabber:iq:register has two uses: the gateway test comes first, then a stanza addressed to
    // "vesk" changes the password, and anything else falls through to the empty result.
    if (ns == kRoster)
        onRosterSet(iq);
    else if (ns == kBlacklist)
        onBlacklistSet(iq);
    else if (ns == QLatin1String("jabber:iq:newgroup"))
        onRenameGroup(iq);
    else if (ns == QLatin1String("vcard-temp") && query)
        onVcardSet(iq, *query);
    else if (ns == QLatin1String("jabber:iq:register") && query && isGatewayRegistration(iq))
        onGatewayRegister(iq, *query);
    else if (ns == QLatin1String("jabber:iq:register") && query &&
             iq.attr(QStringLiteral("to")) == QLatin1String("vesk"))
        onPasswordChange(iq, *query);
    else if (ns == QLatin1String("jabber:iq:smsstatus") && query)
        onSmsStatus(iq, *query);
    else
        reply(iq);
}

void Session::onRosterSet(const Node& iq) {
    Account* a = account();
    const Node* query = iq.child(QStringLiteral("query"));
    if (!a || !query)
        return;
    for (const auto& c : query->children) {
        if (c->name != QLatin1String("item"))
            continue;
        const QString buddy = numberOf(c->attr(QStringLiteral("jid")));
        if (buddy.isEmpty() || buddy == m_number)
            continue;
        RosterItem* it = a->item(buddy);
        if (!it) {
            if (a->roster.size() >= kListLimit)
                continue;
            a->roster.append({buddy, {}, {}, QStringLiteral("none"), true});
            it = &a->roster.last();
        }
        if (c->hasAttr(QStringLiteral("name")))
            it->name = c->attr(QStringLiteral("name"));
        it->group = c->childText(QStringLiteral("group"));
        m_hub.pushRosterItem(m_number, *it, kRoster);
    }
    m_hub.accountsChanged();
    reply(iq);
}

void Session::onBlacklistSet(const Node& iq) {
    Account* a = account();
    const Node* query = iq.child(QStringLiteral("query"));
    if (!a || !query)
        return;
    for (const auto& c : query->children) {
        const QString buddy = numberOf(c->attr(QStringLiteral("jid")));
        if (c->name != QLatin1String("item") || buddy.isEmpty())
            continue;
        const bool block = c->attr(QStringLiteral("status")) == QLatin1String("block");
        if (block && !a->blocked.contains(buddy)) {
            if (a->blocked.size() >= kListLimit)
                continue;
            a->blocked.append(buddy);
        }
        if (!block)
            a->blocked.removeAll(buddy);
        auto push = makeIq(QStringLiteral("set"));
        Node& q = push->add(QStringLiteral("query"));
        q.set(QStringLiteral("xmlns"), kBlacklist);
        q.add(QStringLiteral("item"))
            .set(QStringLiteral("jid"), bareJid(buddy))
            .set(QStringLiteral("status"), block ? QStringLiteral("block") : QStringLiteral("unblock"));
        m_hub.deliver(m_number, push, false);
    }
    m_hub.accountsChanged();
    reply(iq);
}

void Session::onRenameGroup(const Node& iq) {
    Account* a = account();
    const Node* query = iq.child(QStringLiteral("query"));
    const Node* item = query ? query->child(QStringLiteral("item")) : nullptr;
    if (!a || !item)
        return;
    const QString from = item->attr(QStringLiteral("oldgroup"));
    const QString to = item->attr(QStringLiteral("newgroup"));
    for (RosterItem& it : a->roster)
        if (it.group == from)
            it.group = to;
    auto push = makeIq(QStringLiteral("set"));
    Node& q = push->add(QStringLiteral("query"));
    q.set(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:newgroup"));
    q.add(QStringLiteral("item"))
        .set(QStringLiteral("oldgroup"), from)
        .set(QStringLiteral("newgroup"), to);
    m_hub.deliver(m_number, push, false);
    m_hub.accountsChanged();
    reply(iq);
}

// Text-message and relay addresses are tried first; a true from either means the message is dealt
// with, even if nobody got it.
void Session::onMessage(const Node& msg) {
    if (onSmsMessage(msg) || onRelayMessage(msg))
        return;
    // Receivers are separated by ";"; each gets a copy addressed to him alone.
    const QStringList receivers =
        msg.attr(QStringLiteral("to")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    int delivered = 0;
    for (const QString& to : receivers) {
        const QString number = numberOf(to.trimmed());
        // An unknown receiver, or one who has blocked the sender, is skipped and the sender is not
        // told.
        const Account* target = m_hub.accounts().find(number);
        if (!target || target->blocked.contains(m_number))
            continue;
        // Each receiver needs his own node: the address and the receiver list differ, and the hub
        // may keep the pointer in its offline queue.
        auto copy = std::make_shared<Node>(msg);
        copy->set(QStringLiteral("from"), fullJid());
        copy->set(QStringLiteral("to"), bareJid(number));
        setReceiverList(*copy, otherReceivers(receivers, number));
        // The stamp is added before queueing, since the hub sends kept stanzas unchanged; it
        // records when the message was sent, not when it is read.
        if (!m_hub.isOnline(number)) {
            Node& delay = copy->add(QStringLiteral("x"));
            delay.set(QStringLiteral("xmlns"), QStringLiteral("jabber:x:delay"));
            delay.set(QStringLiteral("stamp"),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddTHH:mm:ss")));
        }
        m_hub.deliver(number, copy, true);
        ++delivered;
    }
    m_hub.log(QStringLiteral("message %1 -> %2 receiver(s)").arg(m_number).arg(delivered));
}

void Session::onPresence(const NodePtr& pres) {
    const QString type = pres->attr(QStringLiteral("type"));
    // subscribe, subscribed and the like are presences with other types; only an empty type and
    // "unavailable" speak of the client's own state.
    if (!type.isEmpty() && type != QLatin1String("unavailable")) {
        onSubscription(*pres, type);
        return;
    }
    const QString to = pres->attr(QStringLiteral("to"));
    if (!to.isEmpty()) {
        // A room's presence; any other directed one (a block) reaches nobody.
        onRoomPresence(*pres);
        return;
    }
    // Remembered so that only the change to available brings the buddies' presences and the kept
    // stanzas; a mere status change does not send them again.
    const bool wasAvailable = m_available;
    m_available = type.isEmpty();
    // Set before the broadcast, which reads it through presenceOf.
    m_presence = pres;
    m_hub.broadcastPresence(this);
    if (m_available && !wasAvailable)
        m_hub.sendBuddyPresences(this);
}

void Session::onSubscription(const Node& pres, const QString& type) {
    const QString target = numberOf(pres.attr(QStringLiteral("to")));
    Account* self = account();
    if (!self || target.isEmpty() || target == m_number)
        return;
    if (type == QLatin1String("unsubscribe")) {
        removeBuddy(*self, target);
        return;
    }
    Account* other = m_hub.accounts().find(target);
    if (!other)
        return;
    auto forward = std::make_shared<Node>(pres);
    forward->set(QStringLiteral("from"), bareJid(m_number));
    forward->set(QStringLiteral("to"), bareJid(target));

    if (type == QLatin1String("subscribe")) {
        if (other->blocked.contains(m_number))
            return;
        // The request is pending on the asker's roster until it is answered
        // or he deletes it; only then may an answer make the two buddies.
        RosterItem* mine = self->item(target);
        if (!mine && self->roster.size() < kListLimit) {
            self->roster.append({target, other->nickname, {}, QStringLiteral("none"), true});
            m_hub.pushRosterItem(m_number, self->roster.last(), kRoster);
            m_hub.accountsChanged();
        } else if (mine && mine->subscription != QLatin1String("both") && !mine->ask) {
            mine->ask = true;
            m_hub.accountsChanged();
        }
        m_hub.deliver(target, forward, true);
    } else if (type == QLatin1String("subscribed")) {
        // An answer to a request the asker has deleted makes nobody a buddy.
        RosterItem* theirs = other->item(m_number);
        if (!theirs)
            return;
        RosterItem* mine = self->item(target);
        if (!mine) {
            self->roster.append({target, other->nickname, {}, QStringLiteral("both"), false});
            mine = &self->roster.last();
        }
        mine->subscription = QStringLiteral("both");
        mine->ask = false;
        theirs->subscription = QStringLiteral("both");
        theirs->ask = false;
        m_hub.pushRosterItem(m_number, *mine, kRoster);
        m_hub.pushRosterItem(target, *theirs, kRoster);
        m_hub.deliver(target, forward, true);
        m_hub.exchangePresences(m_number, target);
        m_hub.accountsChanged();
    } else if (type == QLatin1String("unsubscribed")) {
        if (RosterItem* theirs = other->item(m_number); theirs && theirs->ask) {
            for (qsizetype i = 0; i < other->roster.size(); ++i)
                if (other->roster[i].number == m_number) {
                    other->roster.removeAt(i);
                    break;
                }
            m_hub.accountsChanged();
        }
        m_hub.deliver(target, forward, true);
    }
}

void Session::removeBuddy(Account& self, const QString& target) {
    // The pair goes on both sides; a pending request may name a number that
    // is no account, and one still waiting for its receiver is withdrawn.
    Account* other = m_hub.accounts().find(target);
    for (Account* a : {&self, other}) {
        if (!a)
            continue;
        const QString gone = a == &self ? target : m_number;
        for (qsizetype i = 0; i < a->roster.size(); ++i)
            if (a->roster[i].number == gone) {
                RosterItem removed = a->roster.takeAt(i);
                removed.subscription = QStringLiteral("none");
                removed.ask = false;
                m_hub.pushRosterItem(a->number, removed, kRoster);
                break;
            }
    }
    m_hub.withdrawRequest(m_number, target);
    m_hub.accountsChanged();
}

} // namespace svc
