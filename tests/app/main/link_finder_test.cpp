/*
 * Runs FindLinks over short texts and compares what it finds with the expected substrings, then
 * checks which link texts WebLinkUrl turns into a valid URL. Links cuts each start and length out
 * of the text again, so a wrong offset shows up as a wrong string.
 */
#include "app/link_finder.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Links(const QString& text) {
    std::vector<std::string> out;
    for (const TextLink& l : FindLinks(text))
        out.push_back(text.mid(l.start, l.length).toStdString());
    return out;
}

TEST(LinkFinder, FindsWebAddresses) {
    const struct {
        QString text;
        std::vector<std::string> links;
    } cases[] = {
        {QStringLiteral("see http://a.b/c?d=1 now"), {"http://a.b/c?d=1"}},
        {QStringLiteral("HTTPS://x.org."), {"HTTPS://x.org"}},
        {QStringLiteral("去www.example.com看看"), {"www.example.com"}},
        {QStringLiteral("(http://a.b/x)"), {"http://a.b/x"}},
        {QStringLiteral("two http://a.b and www.c.d"), {"http://a.b", "www.c.d"}},
        {QStringLiteral("nowww.a.b"), {}},
        {QStringLiteral("http://"), {}},
        {QStringLiteral("ftp://a.b"), {}},
        {QStringLiteral(""), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Links(c.text), c.links) << c.text.toStdString();
}

TEST(LinkFinder, OnlyHttpAndHttpsOpen) {
    EXPECT_EQ(WebLinkUrl(QStringLiteral("www.a.b")).toString(), QStringLiteral("http://www.a.b"));
    EXPECT_EQ(WebLinkUrl(QStringLiteral("https://a.b/x")).toString(),
              QStringLiteral("https://a.b/x"));
    // Refusal is an invalid QUrl, which covers relative paths, a scheme without a host and empty
    // text.
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "data/x.amr", "../Config/SystemSetting.conf",
          "http://", "mailto:a@b", "", "smb://host/share"})
        EXPECT_FALSE(WebLinkUrl(QString::fromUtf8(refused)).isValid()) << refused;
}

} // namespace
