#pragma once
// The core's identifier helpers (app/text_convert.h) in the QString forms the
// dialogs use.

#include "app/text_convert.h"

#include <QString>

int JidDomainType(const QString& jid);
// "@vesk" appended unless the text holds it after its first character or
// ends in a gateway suffix.
QString AppendJidDomain(const QString& jid);
