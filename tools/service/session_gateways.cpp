// The session's MSN and QQ gateway registrations and the invitations it is
// asked to send by SMS. The service keeps neither: it answers and logs them,
// and never a password.
#include "hub.h"

namespace svc {

namespace {

constexpr int kMaxLoggedText = 64;

// What a log line may show of a client's text: one line, bounded.
QString loggable(const QString& text) {
    QString out = text.left(kMaxLoggedText);
    for (QChar& c : out)
        if (c.unicode() < 0x20) c = QLatin1Char('?');
    return out;
}

} // namespace

bool Session::isGatewayRegistration(const Node& iq) {
    const QString to = iq.attr(QStringLiteral("to"));
    return to == QLatin1String("qq.vesk") || to == QLatin1String("msn.vesk");
}

void Session::onGatewayRegister(const Node& iq, const Node& query) {
    const QString gateway = iq.attr(QStringLiteral("to"));
    const bool qq = gateway == QLatin1String("qq.vesk");
    const QString user = query.childText(QStringLiteral("username"));
    if (user.isEmpty() || query.childText(QStringLiteral("password")).isEmpty()) {
        replyError(iq, 406, QStringLiteral("Not Acceptable"));
        return;
    }
    QStringList flags;
    if (qq && query.childText(QStringLiteral("invisible")) == QLatin1String("yes"))
        flags << QStringLiteral("invisible");
    if (qq && query.childText(QStringLiteral("group")) == QLatin1String("yes"))
        flags << QStringLiteral("group");
    m_hub.log(QStringLiteral("%1 logged in to %2 as %3 flags [%4]")
                  .arg(m_number, gateway, loggable(user), flags.join(QLatin1Char(','))));
    auto result = makeIq(QStringLiteral("result"), iq.attr(QStringLiteral("id")));
    result->set(QStringLiteral("from"), gateway);
    send(*result);
    // The gateway is now online for this session.
    auto presence = std::make_shared<Node>(QStringLiteral("presence"));
    presence->set(QStringLiteral("from"), gateway).set(QStringLiteral("to"), fullJid());
    send(*presence);
}

bool Session::onSmsMessage(const Node& msg) {
    const QString to = msg.attr(QStringLiteral("to"));
    if (!to.endsWith(QLatin1String("@sms.vesk"))) return false;
    const QString number = to.section(QLatin1Char('@'), 0, 0);
    if (msg.attr(QStringLiteral("smstype")) == QLatin1String("invite"))
        m_hub.log(
            QStringLiteral("%1 invited %2 by SMS, signed %3")
                .arg(m_number, loggable(number), loggable(msg.childText(QStringLiteral("body")))));
    else
        m_hub.log(QStringLiteral("%1 sent an SMS to %2").arg(m_number, loggable(number)));
    return true;
}

} // namespace svc
