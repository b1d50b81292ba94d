/*
 * Sorts identifiers by their domain, derives the texts shown for them and matches answers to
 * requests, without keeping state. For a service identifier ProfileTargetOf prepares the requestId
 * that the dialog later passes to IsAnswerFor with each answer; for a gateway buddy it gives the
 * number, and GatewayNickname the name.
 */
#include "dialogs/buddy_info_rules.h"

#include "dialogs/identifiers.h"

namespace {

// The labels' full-width blanks (GBK 0xA3A0, which glibc's GBK does not map).
const QString kWideBlanks = QStringLiteral("\u3000\u3000");

// Drops everything from the first slash: "123@vesk/pc" becomes "123@vesk".
QString BareAddress(const QString& jid) {
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    return slash < 0 ? jid : jid.left(slash);
}

} // namespace

ProfileTarget ProfileTargetOf(const QString& buddyId) {
    ProfileTarget t;
    if (buddyId.isEmpty()) return t;
    switch (JidDomainType(buddyId)) {
    case kJidKindMsn: {
        QString address = buddyId.left(buddyId.indexOf(QStringLiteral("@msn.vesk")));
        // The roster spells the MSN address with '%' in place of its '@'.
        const qsizetype percent = address.indexOf(QLatin1Char('%'));
        if (percent > 0) address[percent] = QLatin1Char('@');
        t.number = address;
        return t;
    }
    case kJidKindQq:
        t.number = buddyId.left(buddyId.indexOf(QStringLiteral("@qq.vesk")));
        return t;
    default:
        t.ask = true;
        t.requestId = AppendJidDomain(buddyId);
        return t;
    }
}

QString GatewayNickname(const QString& buddyId, const QString& rosterName) {
    return rosterName.isEmpty() || rosterName == buddyId ? StripJidDomain(buddyId) : rosterName;
}

// Any other group name, the empty one included, gets the Talvex label.
QStringList ProfileLabels(const QString& groupName) {
    QString number = QStringLiteral("Talvex号码:");
    if (groupName == QLatin1String("QQ"))
        number = QStringLiteral("QQ号码");
    else if (groupName == QLatin1String("MSN"))
        number = QStringLiteral("MSN号码");
    return {QStringLiteral("昵") + kWideBlanks + QStringLiteral("称:"),
            number,
            QStringLiteral("性") + kWideBlanks + QStringLiteral("别:"),
            QStringLiteral("年") + kWideBlanks + QStringLiteral("龄:"),
            QStringLiteral("地") + kWideBlanks + QStringLiteral("区:"),
            QStringLiteral("出生日期:"),
            QStringLiteral("心情短语:")};
}

// The part before '@' must match exactly, the domain in any case: "123@vesk" accepts
// "123@VESK/home", since both have '@' at 3. Different positions already mean different numbers,
// and two addresses without '@' give -1 and are refused.
bool IsAnswerFor(const QString& requestId, const QString& answerId) {
    const QString asked = BareAddress(requestId);
    const QString answer = BareAddress(answerId);
    const qsizetype at1 = asked.indexOf(QLatin1Char('@'));
    const qsizetype at2 = answer.indexOf(QLatin1Char('@'));
    if (asked.isEmpty() || at1 != at2 || at1 < 0) return false;
    return asked.left(at1) == answer.left(at2) &&
           asked.mid(at1).compare(answer.mid(at2), Qt::CaseInsensitive) == 0;
}
