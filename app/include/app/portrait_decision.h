#pragma once
// What a portrait pane makes of an answer of the portrait service, and which
// proxy its fetches take. Pure rules, so the pane's widget stays thin.

#include "app/system_setting.h"

#include <QByteArray>
#include <QImage>
#include <QNetworkProxy>
#include <QUrl>

// Replies are read up to this many bytes; a longer one shows nothing.
constexpr qint64 kPortraitReplyLimit = 1024 * 1024;

enum class PortraitOutcome {
    Picture,         // the answer is a picture: show it
    DefaultPortrait, // the account has no portrait: show the default one
    Nothing,         // anything else: the pane stays empty
};

// status: the HTTP status, 0 when none came; oversized: the reply passed the limit.
// A picture decoded from the body is left in *picture.
PortraitOutcome DecidePortrait(int status, const QByteArray& body, bool oversized, QImage* picture);

// Only web addresses are fetched; a local file or a resource never is.
bool PortraitAddressAllowed(const QUrl& address);

// The proxy of the portrait fetches for the connection settings: none for a
// direct connection (or a proxy without a host), SOCKS5 for both SOCKS types
// (with the user and password of type 3), the HTTP proxy for type 4.
QNetworkProxy PortraitProxyFor(const SystemSetting& setting);
