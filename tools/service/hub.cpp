#include "hub.h"

#include <QTextStream>
#include <cstdio>
#include <utility>

namespace svc {

namespace {
constexpr qsizetype kOfflineLimit = 1000;
// What waits for one account, in bytes as it will be written to him.
constexpr qsizetype kOfflineBytes = 16 * 1024 * 1024;
}

Hub::Hub(AccountStore& accounts, ServiceAddress address, bool verbose)
    : m_accounts(accounts), m_address(std::move(address)), m_verbose(verbose) {}

Hub::~Hub() {
    if (m_store) {
        m_store->flush();
        m_store->watch(nullptr, nullptr);
    }
}

void Hub::keepIn(DataStore* store, OfflineQueues kept) {
    m_offline = std::move(kept);
    for (auto it = m_offline.cbegin(); it != m_offline.cend(); ++it)
        for (const NodePtr& stanza : *it)
            m_offlineBytes[it.key()] += stanza->toXml().size();
    m_store = store;
    m_store->watch(&m_accounts, &m_offline);
}

void Hub::accountsChanged() {
    if (m_store)
        m_store->accountsChanged();
}

void Hub::portraitChanged(const QString& number) {
    if (m_store)
        m_store->portraitChanged(number);
}

void Hub::log(const QString& line) const {
    // The sink gets the line even when verbose output is off.
    if (m_logSink)
        m_logSink(line);
    if (!m_verbose)
        return;
    QTextStream out(stdout);
    out << line << Qt::endl;
}

void Hub::warn(const QString& line) const {
    if (m_logSink)
        m_logSink(line);
    QTextStream out(stdout);
    out << line << Qt::endl;
}

void Hub::attach(Session* s) { m_online[s->number()].append(s); }

void Hub::detach(Session* s) {
    auto it = m_online.find(s->number());
    if (it == m_online.end())
        return;
    it->removeAll(s);
    // The key goes with its last session, because isOnline and deliver take the mere presence of
    // the key as online.
    if (it->isEmpty())
        m_online.erase(it);
}

bool Hub::isOnline(const QString& number) const { return m_online.contains(number); }

void Hub::deliver(const QString& number, const NodePtr& stanza, bool keepWhenOffline) {
    const auto it = m_online.constFind(number);
    if (it == m_online.constEnd()) {
        if (keepWhenOffline) {
            auto& queue = m_offline[number];
            qsizetype& bytes = m_offlineBytes[number];
            const qsizetype size = stanza->toXml().size();
            if (queue.size() < kOfflineLimit && bytes + size <= kOfflineBytes) {
                queue.append(stanza);
                bytes += size;
                if (m_store)
                    m_store->offlineChanged(number);
            }
        }
        return;
    }
    for (Session* s : *it)
        s->send(*stanza);
}

// Copies the session's presence, drops its attributes except a type, and addresses it anew. A
// session with no presence yet, or one whose show is "iv", is given out as plain unavailable,
// without its children.
NodePtr Hub::presenceOf(const Session* s, const QString& to) const {
    auto p = std::make_shared<Node>(QStringLiteral("presence"));
    const NodePtr& own = s->presence();
    const bool invisible = own && own->childText(QStringLiteral("show")) == QLatin1String("iv");
    if (own && !invisible) {
        *p = *own;
        p->attrs.clear();
        if (own->hasAttr(QStringLiteral("type")))
            p->set(QStringLiteral("type"), own->attr(QStringLiteral("type")));
    } else {
        p->set(QStringLiteral("type"), QStringLiteral("unavailable"));
    }
    p->set(QStringLiteral("from"), s->fullJid());
    p->set(QStringLiteral("to"), bareJid(to));
    return p;
}

void Hub::broadcastPresence(Session* from) {
    const Account* self = m_accounts.find(from->number());
    for (auto it = m_online.cbegin(); it != m_online.cend(); ++it) {
        if (it.key() == from->number())
            continue;
        // The receiver must have the sender in his roster, and a block on either side stops the
        // presence.
        Account* other = m_accounts.find(it.key());
        if (!other || !other->item(from->number()) || other->blocked.contains(from->number()) ||
            (self && self->blocked.contains(it.key())))
            continue;
        const NodePtr p = presenceOf(from, it.key());
        for (Session* s : *it)
            s->send(*p);
    }
}

void Hub::sendBuddyPresences(Session* s) {
    Account* self = m_accounts.find(s->number());
    if (!self)
        return;
    for (const RosterItem& item : self->roster) {
        const auto it = m_online.constFind(item.number);
        if (it == m_online.constEnd() || it->isEmpty() || self->blocked.contains(item.number))
            continue;
        const Session* buddy = it->first();
        if (buddy->presence())
            s->send(*presenceOf(buddy, s->number()));
    }
    // What arrived while the account was away follows its roster and presences.
    const QList<NodePtr> kept = m_offline.take(s->number());
    m_offlineBytes.remove(s->number());
    if (m_store && !kept.isEmpty())
        m_store->offlineChanged(s->number());
    for (const NodePtr& stanza : kept)
        s->send(*stanza);
}

void Hub::exchangePresences(const QString& a, const QString& b) {
    // With a = 1 and b = 2, the first pass sends 1's presence to 2 and the second sends 2's to 1.
    // If either is offline, both passes are skipped.
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        const auto src = m_online.constFind(from);
        const auto dst = m_online.constFind(to);
        if (src == m_online.constEnd() || src->isEmpty() || dst == m_online.constEnd())
            continue;
        const Account* receiver = m_accounts.find(to);
        const Account* sender = m_accounts.find(from);
        if (!receiver || !sender || receiver->blocked.contains(from) ||
            sender->blocked.contains(to))
            continue;
        const Session* s = src->first();
        if (!s->presence())
            continue;
        const NodePtr p = presenceOf(s, to);
        for (Session* t : *dst)
            t->send(*p);
    }
}

void Hub::withdrawRequest(const QString& from, const QString& to) {
    const auto it = m_offline.find(to);
    if (it == m_offline.end())
        return;
    const qsizetype removed = it->removeIf([&](const NodePtr& s) {
        const bool request = s->name == QLatin1String("presence") &&
                             s->attr(QStringLiteral("type")) == QLatin1String("subscribe") &&
                             numberOf(s->attr(QStringLiteral("from"))) == from;
        if (request)
            m_offlineBytes[to] -= s->toXml().size();
        return request;
    });
    if (removed && m_store)
        m_store->offlineChanged(to);
}

void Hub::pushRosterItem(const QString& owner, const RosterItem& item, const QString& ns) {
    auto push = makeIq(QStringLiteral("set"));
    Node& q = push->add(QStringLiteral("query"));
    q.set(QStringLiteral("xmlns"), ns);
    addRosterItem(q, item);
    deliver(owner, push, false);
}

} // namespace svc
