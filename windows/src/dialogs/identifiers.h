#pragma once
// Identifier suffixes as the dialogs need them: "@vesk" for the service's own
// accounts (kind 0), "@msn.vesk" (1) and "@qq.vesk" (3) for gateway buddies.

#include <QString>

constexpr int kJidVesk = 0;
constexpr int kJidMsn = 1;
constexpr int kJidQq = 3;

int JidDomainType(const QString& jid);
// The identifier cut at its kind's suffix (app/text_convert.h).
QString StripJidDomain(const QString& jid);
// "@vesk" appended unless the text holds it after its first character or
// ends in a gateway suffix.
QString AppendJidDomain(const QString& jid);
