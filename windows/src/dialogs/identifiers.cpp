#include "dialogs/identifiers.h"

namespace {

const QString kVesk = QStringLiteral("@vesk");
const QString kMsn = QStringLiteral("@msn.vesk");
const QString kQq = QStringLiteral("@qq.vesk");

} // namespace

int JidDomainType(const QString& jid) {
    if (jid.contains(kVesk)) return kJidVesk;
    if (jid.contains(kQq)) return kJidQq;
    if (jid.contains(kMsn)) return kJidMsn;
    return kJidVesk;
}

QString StripJidDomain(const QString& jid) {
    const int kind = JidDomainType(jid);
    const QString& suffix = kind == kJidQq ? kQq : kind == kJidMsn ? kMsn : kVesk;
    const qsizetype at = jid.indexOf(suffix);
    return at < 0 ? jid : jid.left(at);
}

QString AppendJidDomain(const QString& jid) {
    // A gateway identifier has its domain already.
    if (jid.isEmpty() || jid.indexOf(kVesk, 1) > 0 || jid.endsWith(kQq) || jid.endsWith(kMsn))
        return jid;
    return jid + kVesk;
}
