/*
 * Accepts a web address only when it parses strictly, uses http or https and has a host, then
 * hands it to the installed launcher or, without one, to the desktop.
 */
#include "app/web_address.h"

#include <QDesktopServices>

namespace {
WebAddressLauncher& Launcher() {
    // Function-local, so it is ready even when set during static initialisation.
    static WebAddressLauncher launcher;
    return launcher;
}
} // namespace

QUrl WebAddressUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}

bool OpenWebAddress(const QString& text) {
    const QUrl url = WebAddressUrl(text);
    if (!url.isValid()) return false;
    if (Launcher()) return Launcher()(url);
    return QDesktopServices::openUrl(url);
}

void SetWebAddressLauncher(WebAddressLauncher launcher) {
    Launcher() = std::move(launcher);
}
