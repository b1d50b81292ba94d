// The one opener of handed-over web addresses: http and https with a host.
#include "app/web_address.h"

#include <gtest/gtest.h>

#include <QStringList>

// Runs addresses through OpenWebAddress with a launcher that only records them, so no browser
// starts. The return value tells whether an address was passed on.
TEST(WebAddress, OnlyWebPagesOpen) {
    struct Case {
        const char* text;
        bool opens;
    } cases[] = {
        {"http://blog.example/10002", true},
        {"https://blog.example/a?b=c", true},
        {" HTTP://Blog.Example/ ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://x.example/", false},
        {"http://", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {"http:/x", false},
    };
    QStringList opened;
    SetWebAddressLauncher([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    for (const Case& c : cases)
        EXPECT_EQ(OpenWebAddress(QString::fromUtf8(c.text)), c.opens) << c.text;
    SetWebAddressLauncher(nullptr);
    // Just the three accepted rows reached the launcher; a refused address must not get there at
    // all.
    EXPECT_EQ(opened.size(), 3);
}
