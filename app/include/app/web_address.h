#pragma once
// The one way the program opens a web address it was handed (a pushed page,
// a portal): only http and https addresses with a host reach the browser;
// nothing goes through a shell.

#include <QString>
#include <QUrl>

#include <functional>

// The address as it opens, or an invalid address for anything else.
QUrl WebAddressUrl(const QString& text);
// Opens it in the user's browser; false when it is no web address.
bool OpenWebAddress(const QString& text);

// Replaces the browser (tests); null restores it.
using WebAddressLauncher = std::function<bool(const QUrl&)>;
void SetWebAddressLauncher(WebAddressLauncher launcher);
