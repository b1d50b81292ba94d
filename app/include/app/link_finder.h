#pragma once
// Web addresses in received text, found by a small pure scan, and the one
// rule by which an address from a peer is opened: only as http or https.

#include <QString>
#include <QUrl>

#include <vector>

struct TextLink {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Addresses beginning with "http://", "https://" or "www." (any case), up to
// the first character that cannot be part of one; trailing punctuation is
// not taken.
std::vector<TextLink> FindLinks(const QString& text);

// The address to open for a link text: "www." becomes "http://www.", and only
// an http or https address with a host is accepted; anything else is invalid.
QUrl WebLinkUrl(const QString& text);
