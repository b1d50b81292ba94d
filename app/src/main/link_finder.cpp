/*
 * Finds web addresses in plain text and turns an address into a URL that can be opened. FindLinks
 * scans once from left to right and returns start and length pairs in text order, without overlap;
 * WebLinkUrl separately checks one address and returns an empty QUrl for anything but http or
 * https with a host.
 */
#include "app/link_finder.h"

namespace {

bool IsUrlChar(QChar c) {
    const char16_t u = c.unicode();
    // Non-ASCII characters end an address, so Chinese text written straight after a link stays out
    // of it.
    if (u >= 0x80) return false;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return QByteArrayView("-._~:/?#[]@!$&'()*+,;=%").contains(static_cast<char>(u));
}

bool IsTrailingPunctuation(QChar c) {
    return QStringView(u".,;:!?)'\"]").contains(c);
}

qsizetype PrefixAt(const QString& text, qsizetype i) {
    static const QLatin1String kPrefixes[] = {QLatin1String("http://"), QLatin1String("https://"),
                                              QLatin1String("www.")};
    for (const QLatin1String& p : kPrefixes)
        if (QStringView(text).mid(i, p.size()).compare(p, Qt::CaseInsensitive) == 0)
            return p.size();
    return 0;
}

} // namespace

std::vector<TextLink> FindLinks(const QString& text) {
    std::vector<TextLink> links;
    qsizetype i = 0;
    while (i < text.size()) {
        // An address starts at a word boundary only.
        const bool boundary =
            i == 0 || !IsUrlChar(text.at(i - 1)) || text.at(i - 1) == QLatin1Char('(');
        const qsizetype prefix = boundary ? PrefixAt(text, i) : 0;
        if (prefix == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + prefix;
        while (end < text.size() && IsUrlChar(text.at(end)))
            ++end;
        while (end > i + prefix && IsTrailingPunctuation(text.at(end - 1)))
            --end;
        if (end > i + prefix) links.push_back({i, end - i});
        i = end > i + prefix ? end : i + prefix;
    }
    return links;
}

QUrl WebLinkUrl(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) t.prepend(QLatin1String("http://"));
    const QUrl url(t, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}
