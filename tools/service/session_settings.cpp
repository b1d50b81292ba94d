// What an account changes about itself: its password and its SMS quiet
// period.
#include "hub.h"

namespace svc {

namespace {

constexpr int kPasswordMax = 64;
constexpr qint64 kQuietMax = 366LL * 24 * 3600;

} // namespace

void Session::onPasswordChange(const Node& iq, const Node& query) {
    Account* a = account();
    const QString password = query.childText(QStringLiteral("password"));
    if (!a || password.isEmpty() || password.size() > kPasswordMax) {
        replyError(iq, 406, QStringLiteral("密码不合法"));
        return;
    }
    a->passwordHash = hashPassword(password);
    m_hub.accountsChanged();
    m_hub.log(QStringLiteral("%1 changed the password").arg(m_number));
    reply(iq);
    // The client takes the change as done when the service pushes the new
    // registration to it, as a real service confirms it.
    auto push = makeIq(QStringLiteral("set"));
    push->set(QStringLiteral("from"), QStringLiteral("vesk"));
    Node& q = push->add(QStringLiteral("query"));
    q.set(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:register"));
    q.add(QStringLiteral("username"), bareJid(m_number));
    q.add(QStringLiteral("password"), password);
    send(*push);
}

void Session::onSmsStatus(const Node& iq, const Node& query) {
    bool ok = false;
    const qint64 period = query.childText(QStringLiteral("period")).toLongLong(&ok);
    if (!ok || period < 0 || period > kQuietMax) {
        replyError(iq, 406, QStringLiteral("免打扰时段不合法"));
        return;
    }
    m_hub.log(QStringLiteral("%1 sms quiet period %2 s").arg(m_number).arg(period));
    reply(iq);
}

} // namespace svc
