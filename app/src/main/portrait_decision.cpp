/*
 * Sorts portrait replies into outcomes and settles which addresses may be fetched and through
 * which proxy. PortraitAddressAllowed judges the address, PortraitProxyFor maps the saved
 * connection settings to a Qt proxy, and DecidePortrait sorts the finished reply. They share no
 * state.
 */
#include "app/portrait_decision.h"

#include "app/text_convert.h"
#include "uikit/bitmap_file.h"

PortraitOutcome DecidePortrait(int status, const QByteArray& body, bool oversized,
                               QImage* picture) {
    if (oversized) return PortraitOutcome::Nothing;
    // The portrait server answers an account without portrait with a 404, as
    // a status or as its error page.
    if (status == 404 || body.contains("HTTP Status 404")) return PortraitOutcome::DefaultPortrait;
    // Must follow the 404 test: an error page sent with status 200 would pass here, fail to decode
    // and end as Nothing instead of DefaultPortrait.
    if (status < 200 || status > 299) return PortraitOutcome::Nothing;
    QImage image = DecodePictureBytes(body);
    if (image.isNull()) return PortraitOutcome::Nothing;
    // The picture is written only for this outcome; a null pointer asks for the outcome alone.
    if (picture) *picture = std::move(image);
    return PortraitOutcome::Picture;
}

bool PortraitAddressAllowed(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkProxy PortraitProxyFor(const SystemSetting& s) {
    const auto field = [](const char* f, size_t size) { return FromGbkField(f, size); };
    // An invalid port becomes 0, which the cases below take as not set. A bare cast would wrap
    // 70000 to 4464.
    const auto port = [](int p) { return quint16(p >= 1 && p <= 65535 ? p : 0); };
    switch (s.nConnType) {
    case kConnSocks4:
    case kConnSocks5: {
        const QString host = field(s.szSocksHost, sizeof s.szSocksHost);
        if (host.isEmpty() || !port(s.nSocksPort)) break;
        QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, host, port(s.nSocksPort));
        if (s.nConnType == kConnSocks5) {
            proxy.setUser(field(s.szSocksUser, sizeof s.szSocksUser));
            proxy.setPassword(field(s.szSocksPassword, sizeof s.szSocksPassword));
        }
        return proxy;
    }
    case kConnHttpProxy: {
        const QString host = field(s.szHttpHost, sizeof s.szHttpHost);
        if (host.isEmpty() || !port(s.nHttpPort)) break;
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, host, port(s.nHttpPort));
        proxy.setUser(field(s.szHttpUser, sizeof s.szHttpUser));
        proxy.setPassword(field(s.szHttpPassword, sizeof s.szHttpPassword));
        return proxy;
    }
    default:
        break;
    }
    // Also reached for a proxy with an empty host or invalid port. NoProxy is named because a
    // default-constructed QNetworkProxy would follow the application's proxy.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}
