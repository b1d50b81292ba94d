/*
 * Moves the proxy settings between the GBK settings record and the texts of an edit page, checking
 * them both ways. TakeProxyFields first repairs bad values in the record and then copies it out;
 * ApplyProxyFields checks the texts and then writes back the set that belongs to the chosen type.
 */
#include "app/proxy_rules.h"

#include "app/gbk_field.h"
#include "app/text_convert.h"

namespace {

// Relies on the connection type constants being consecutive from kConnDirect to kConnHttpProxy.
bool ValidType(int type) {
    return type >= kConnDirect && type <= kConnHttpProxy;
}

bool ValidPort(int port) {
    return port >= 1 && port <= 65535;
}

// The record's fields are GBK; the page shows them as typed.
QString FieldText(const char* field, size_t size) {
    return FromGbkField(field, size);
}

} // namespace

// The order is fixed: the settings dialog takes a text's index plus one as the connection type.
QStringList ProxyTypeTexts() {
    return {QStringLiteral("使用标准连接方式"), QStringLiteral("使用SOCKS代理"),
            QStringLiteral("使用SOCKS认证代理"), QStringLiteral("使用HTTP代理")};
}

// Returns 0 for a refused text, which works because 0 is no valid port. "8080" grows through 8, 80
// and 808 to 8080; "65536" fails the range check, and a sign or space fails the digit check. The
// limit of five characters keeps the value at 99999 or less, so it cannot overflow.
int ParseProxyPort(const QString& text) {
    if (text.isEmpty() || text.size() > 5) return 0;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return ValidPort(value) ? value : 0;
}

// Changes the record as well as reading it: an invalid type or port is replaced by its default
// first, so the returned type and ports are valid. A null record gives default fields.
ProxyFields TakeProxyFields(SystemSetting* record) {
    ProxyFields f;
    if (!record) return f;
    if (!ValidType(record->nConnType)) record->nConnType = kConnDirect;
    if (!ValidPort(record->nSocksPort)) record->nSocksPort = kDefaultSocksPort;
    if (!ValidPort(record->nHttpPort)) record->nHttpPort = kDefaultHttpPort;
    f.type = record->nConnType;
    f.socksHost = FieldText(record->szSocksHost, sizeof record->szSocksHost);
    f.socksPort = QString::number(record->nSocksPort);
    f.socksUser = FieldText(record->szSocksUser, sizeof record->szSocksUser);
    f.socksPassword = FieldText(record->szSocksPassword, sizeof record->szSocksPassword);
    f.httpHost = FieldText(record->szHttpHost, sizeof record->szHttpHost);
    f.httpPort = QString::number(record->nHttpPort);
    f.httpUser = FieldText(record->szHttpUser, sizeof record->szHttpUser);
    f.httpPassword = FieldText(record->szHttpPassword, sizeof record->szHttpPassword);
    return f;
}

// Returns an empty string on success, otherwise the message to show. User name and password are
// required for kConnSocks5 but may stay empty for an HTTP proxy.
QString ApplyProxyFields(const ProxyFields& f, SystemSetting* record) {
    if (!record) return QStringLiteral("ERROR");
    const bool socks = f.type == kConnSocks4 || f.type == kConnSocks5;
    const bool http = f.type == kConnHttpProxy;
    if (socks || http) {
        const QString& host = socks ? f.socksHost : f.httpHost;
        const QString& port = socks ? f.socksPort : f.httpPort;
        if (host.isEmpty()) return QStringLiteral("地址窗口不能为空!");
        if (port.isEmpty()) return QStringLiteral("端口不能为空!");
        if (!ParseProxyPort(port)) return QStringLiteral("端口必须是1到65535之间的数字!");
    }
    if (f.type == kConnSocks5) {
        if (f.socksUser.isEmpty()) return QStringLiteral("用户名不能为空!");
        if (f.socksPassword.isEmpty()) return QStringLiteral("用户密码不能为空!");
    }

    // Every check passed: only now does the record change.
    if (socks) {
        CopyToGbkField(record->szSocksHost, sizeof record->szSocksHost, f.socksHost);
        record->nSocksPort = ParseProxyPort(f.socksPort);
    }
    if (f.type == kConnSocks5) {
        CopyToGbkField(record->szSocksUser, sizeof record->szSocksUser, f.socksUser);
        CopyToGbkField(record->szSocksPassword, sizeof record->szSocksPassword, f.socksPassword);
    }
    if (http) {
        CopyToGbkField(record->szHttpHost, sizeof record->szHttpHost, f.httpHost);
        record->nHttpPort = ParseProxyPort(f.httpPort);
        CopyToGbkField(record->szHttpUser, sizeof record->szHttpUser, f.httpUser);
        CopyToGbkField(record->szHttpPassword, sizeof record->szHttpPassword, f.httpPassword);
    }
    // Fields of the types not chosen keep their stored values, so a later switch back finds them.
    // An unknown type is stored as direct.
    record->nConnType = ValidType(f.type) ? f.type : kConnDirect;
    return {};
}
