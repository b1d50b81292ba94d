#include "dialogs/identifiers.h"

#include "app/text_convert.h"

// The dialogs' QString forms of the core's identifier helpers.

int JidDomainType(const QString& jid) { return GetJidDomainType(jid.toStdString()); }

QString AppendJidDomain(const QString& jid) {
    std::string id = jid.toStdString();
    ::AppendJidDomain(id);
    return QString::fromStdString(id);
}
