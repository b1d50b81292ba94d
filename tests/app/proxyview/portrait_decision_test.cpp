/*
 * Checks the three decisions around fetching a portrait: what an HTTP answer amounts to, which
 * addresses may be fetched and which proxy the request takes. They are plain functions of their
 * arguments, so tables of inputs and direct calls cover them without a network. An answer ends as
 * a picture, as the default portrait or as nothing, and the caller's image is filled in the first
 * case alone.
 */
#include "app/portrait_decision.h"

#include "../support/test_pictures.h"

#include <gtest/gtest.h>

namespace {

// The order of the checks shows in the rows that combine conditions. An oversized answer gives
// nothing even with status 404, and a 404 gives the default portrait even when a picture comes
// with it. A 404 page sent with status 200 is recognised by its text, while other markup gives
// nothing.
TEST(DecidePortrait, StatusAndBody) {
    const QByteArray png = PngBytes(40, 30, Qt::blue);
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        bool oversized;
        PortraitOutcome outcome;
    } cases[] = {
        {"picture", 200, png, false, PortraitOutcome::Picture},
        {"404 status", 404, QByteArray(), false, PortraitOutcome::DefaultPortrait},
        {"404 status with a picture", 404, png, false, PortraitOutcome::DefaultPortrait},
        {"404 page", 200, "<html><h1>HTTP Status 404 - </h1></html>", false,
         PortraitOutcome::DefaultPortrait},
        {"a page that is no picture", 200, "<html><img src='file:///etc/passwd'></html>", false,
         PortraitOutcome::Nothing},
        {"server error", 500, png, false, PortraitOutcome::Nothing},
        {"redirect", 302, png, false, PortraitOutcome::Nothing},
        {"no answer", 0, QByteArray(), false, PortraitOutcome::Nothing},
        {"oversized", 200, png, true, PortraitOutcome::Nothing},
        {"oversized 404", 404, QByteArray(), true, PortraitOutcome::Nothing},
    };
    for (const Case& c : cases) {
        QImage picture;
        EXPECT_EQ(DecidePortrait(c.status, c.body, c.oversized, &picture), c.outcome) << c.what;
        // The image must stay null unless the outcome is Picture, so a caller cannot show a
        // leftover.
        EXPECT_EQ(picture.isNull(), c.outcome != PortraitOutcome::Picture) << c.what;
    }
    QImage picture;
    DecidePortrait(200, png, false, &picture);
    EXPECT_EQ(picture.size(), QSize(40, 30));
}

TEST(PortraitAddressAllowed, WebAddressesOnly) {
    for (const char* ok : {"http://127.0.0.1:8000/portrait?id=10001@vesk",
                           "https://portrait.example/portrait?id=1", "HTTP://host/x"})
        EXPECT_TRUE(PortraitAddressAllowed(QUrl(QString::fromLatin1(ok)))) << ok;
    for (const char* bad : {"file:///etc/passwd", "qrc:/pages/portrait.html", "ftp://host/x",
                            "javascript:alert(1)", "", "http://", "res://vesk/186", "/tmp/a.png"})
        EXPECT_FALSE(PortraitAddressAllowed(QUrl(QString::fromLatin1(bad)))) << bad;
}

TEST(PortraitProxyFor, FollowsTheConnectionSettings) {
    // Both proxies are filled in with different values, so the connection type alone decides which
    // one is used and a mix-up would show.
    SystemSetting s = DefaultSystemSetting();
    std::strcpy(s.szSocksHost, "socks.example");
    s.nSocksPort = 1081;
    std::strcpy(s.szSocksUser, "alice");
    std::strcpy(s.szSocksPassword, "pw");
    std::strcpy(s.szHttpHost, "http.example");
    s.nHttpPort = 3128;
    std::strcpy(s.szHttpUser, "bob");
    std::strcpy(s.szHttpPassword, "pw2");

    s.nConnType = kConnDirect;
    EXPECT_EQ(PortraitProxyFor(s).type(), QNetworkProxy::NoProxy);

    s.nConnType = kConnSocks4;
    QNetworkProxy p = PortraitProxyFor(s);
    // Qt has no separate SOCKS4 type, so the SOCKS5 one is used. The stored user and password are
    // left out, although the record holds them.
    EXPECT_EQ(p.type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(p.hostName(), QStringLiteral("socks.example"));
    EXPECT_EQ(p.port(), 1081);
    EXPECT_TRUE(p.user().isEmpty());
    EXPECT_TRUE(p.password().isEmpty());

    s.nConnType = kConnSocks5;
    p = PortraitProxyFor(s);
    EXPECT_EQ(p.type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(p.user(), QStringLiteral("alice"));
    EXPECT_EQ(p.password(), QStringLiteral("pw"));

    s.nConnType = kConnHttpProxy;
    p = PortraitProxyFor(s);
    EXPECT_EQ(p.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(p.hostName(), QStringLiteral("http.example"));
    EXPECT_EQ(p.port(), 3128);
    EXPECT_EQ(p.user(), QStringLiteral("bob"));

    // A proxy that cannot be reached as configured is no proxy at all.
    s.szHttpHost[0] = '\0';
    EXPECT_EQ(PortraitProxyFor(s).type(), QNetworkProxy::NoProxy);
    // A type outside the known ones falls back to a direct connection.
    s.nConnType = 9;
    EXPECT_EQ(PortraitProxyFor(s).type(), QNetworkProxy::NoProxy);
}

} // namespace
