#pragma once
// The rules of the proxy page, apart from its widgets: what the page shows of
// the settings record when it opens, and the check and commit of what the
// user typed.

#include "app/system_setting.h"

#include <QString>
#include <QStringList>

// The connection types in the order of the page's combo: item i is type i + 1.
QStringList ProxyTypeTexts();

// The texts of the page's edits and the chosen type.
struct ProxyFields {
    int type = kConnDirect;
    QString socksHost;
    QString socksPort;
    QString socksUser;
    QString socksPassword;
    QString httpHost;
    QString httpPort;
    QString httpUser;
    QString httpPassword;
};

constexpr int kDefaultSocksPort = 1080;
constexpr int kDefaultHttpPort = 8080;

// The page as it opens on the record. A type outside 1..4 counts as direct and
// a port outside 1..65535 takes its default; both are corrected in the record.
ProxyFields TakeProxyFields(SystemSetting* record);

// Checks every field the type asks for, in the page's order, and only when all
// pass copies them and the type into the record. Returns the message of the
// first failing check, or an empty text when the record was changed.
QString ApplyProxyFields(const ProxyFields& fields, SystemSetting* record);

// A port text of digits whose value is 1..65535, or 0.
int ParseProxyPort(const QString& text);
