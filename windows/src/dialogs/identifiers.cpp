/*
 * Converts between QString and UTF-8 std::string around each call to the core's helpers.
 */
#include "dialogs/identifiers.h"

int JidDomainType(const QString& jid) {
    return GetJidDomainType(jid.toStdString());
}

QString AppendJidDomain(const QString& jid) {
    std::string id = jid.toStdString();
    ::AppendJidDomain(id);
    return QString::fromStdString(id);
}
