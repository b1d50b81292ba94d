/*
 * Checks the rules between the proxy page's text fields and the stored connection settings, in
 * both directions. TakeProxyFields reads the record into texts and corrects unusable values in the
 * record on the way; ApplyProxyFields checks the typed texts and writes them back, or returns a
 * message and leaves the record alone. ParseProxyPort is checked on its own at the end. The two
 * helpers give the tests an old record and new input with different values, so it is visible which
 * side a result came from.
 */
#include "app/proxy_rules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The stored state before an edit. Its values differ from those in Typed, so an untouched field
// can be told from a written one.
SystemSetting Record() {
    SystemSetting s = DefaultSystemSetting();
    std::strcpy(s.szSocksHost, "old.socks");
    std::strcpy(s.szSocksUser, "olduser");
    std::strcpy(s.szSocksPassword, "oldpw");
    std::strcpy(s.szHttpHost, "old.http");
    s.nHttpPort = 3128;
    s.nConnType = kConnHttpProxy;
    return s;
}

// Valid input for each proxy type, with both the SOCKS and the HTTP fields filled in. The HTTP
// user and password stay empty, which is allowed.
ProxyFields Typed(int type) {
    ProxyFields f;
    f.type = type;
    f.socksHost = QStringLiteral("socks.example");
    f.socksPort = QStringLiteral("1081");
    f.socksUser = QStringLiteral("alice");
    f.socksPassword = QStringLiteral("s3cret");
    f.httpHost = QStringLiteral("proxy.example");
    f.httpPort = QStringLiteral("8888");
    return f;
}

TEST(ApplyProxyFields, ChecksEveryFieldBeforeTheRecordChanges) {
    struct Case {
        const char* what;
        int type;
        // Spoils the valid input in the way the row describes. The lambdas capture nothing, so
        // they convert to a plain function pointer.
        void (*edit)(ProxyFields&);
        const char16_t* message; // null: accepted
    } cases[] = {
        {"socks without host", kConnSocks4, [](ProxyFields& f) { f.socksHost.clear(); },
         u"地址窗口不能为空!"},
        {"socks without port", kConnSocks4, [](ProxyFields& f) { f.socksPort.clear(); },
         u"端口不能为空!"},
        {"port 0", kConnSocks4, [](ProxyFields& f) { f.socksPort = QStringLiteral("0"); },
         u"端口必须是1到65535之间的数字!"},
        {"port 65536", kConnSocks5, [](ProxyFields& f) { f.socksPort = QStringLiteral("65536"); },
         u"端口必须是1到65535之间的数字!"},
        {"port 99999", kConnHttpProxy, [](ProxyFields& f) { f.httpPort = QStringLiteral("99999"); },
         u"端口必须是1到65535之间的数字!"},
        {"port 1", kConnSocks4, [](ProxyFields& f) { f.socksPort = QStringLiteral("1"); }, nullptr},
        {"port 65535", kConnHttpProxy, [](ProxyFields& f) { f.httpPort = QStringLiteral("65535"); },
         nullptr},
        {"socks5 without user", kConnSocks5, [](ProxyFields& f) { f.socksUser.clear(); },
         u"用户名不能为空!"},
        {"socks5 without password", kConnSocks5, [](ProxyFields& f) { f.socksPassword.clear(); },
         u"用户密码不能为空!"},
        {"host checked before the user", kConnSocks5,
         [](ProxyFields& f) {
             // With both fields empty the message is about the host, which fixes the order of the
             // checks.
             f.socksHost.clear();
             f.socksUser.clear();
         },
         u"地址窗口不能为空!"},
        {"http without host", kConnHttpProxy, [](ProxyFields& f) { f.httpHost.clear(); },
         u"地址窗口不能为空!"},
        {"http without user or password", kConnHttpProxy, [](ProxyFields&) {}, nullptr},
        {"direct asks nothing", kConnDirect,
         [](ProxyFields& f) {
             // A direct connection uses neither host, so empty ones must not stop the user from
             // choosing it.
             f.socksHost.clear();
             f.httpHost.clear();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SystemSetting record = Record();
        const SystemSetting before = record;
        ProxyFields f = Typed(c.type);
        c.edit(f);
        const QString message = ApplyProxyFields(f, &record);
        if (c.message) {
            EXPECT_EQ(message, QString::fromUtf16(c.message)) << c.what;
            // Compares the whole record and not just the faulty field: a host written before the
            // port was refused would show here.
            EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.what;
        } else {
            EXPECT_TRUE(message.isEmpty()) << c.what << ": " << message.toStdString();
            EXPECT_EQ(record.nConnType, c.type) << c.what;
        }
    }
}

// The same record goes through the three types in turn, so every step also shows what the one
// before it left behind.
TEST(ApplyProxyFields, CommitsOnlyTheFieldsOfTheType) {
    SystemSetting record = Record();
    ASSERT_TRUE(ApplyProxyFields(Typed(kConnSocks4), &record).isEmpty());
    EXPECT_STREQ(record.szSocksHost, "socks.example");
    EXPECT_EQ(record.nSocksPort, 1081);
    // SOCKS4 asks for no user: the stored one stays, so does the HTTP proxy.
    EXPECT_STREQ(record.szSocksUser, "olduser");
    EXPECT_STREQ(record.szSocksPassword, "oldpw");
    EXPECT_STREQ(record.szHttpHost, "old.http");
    EXPECT_EQ(record.nConnType, kConnSocks4);

    ASSERT_TRUE(ApplyProxyFields(Typed(kConnSocks5), &record).isEmpty());
    EXPECT_STREQ(record.szSocksUser, "alice");
    EXPECT_STREQ(record.szSocksPassword, "s3cret");

    ASSERT_TRUE(ApplyProxyFields(Typed(kConnHttpProxy), &record).isEmpty());
    EXPECT_STREQ(record.szHttpHost, "proxy.example");
    EXPECT_EQ(record.nHttpPort, 8888);
    // The HTTP user and password may be empty, and empty they are stored.
    EXPECT_STREQ(record.szHttpUser, "");
    EXPECT_STREQ(record.szHttpPassword, "");
    EXPECT_EQ(record.nConnType, kConnHttpProxy);
}

TEST(ApplyProxyFields, LongTextsEndTerminatedWithinTheirFields) {
    SystemSetting record = Record();
    ProxyFields f = Typed(kConnSocks5);
    // The host field has 64 bytes, so 63 of the 100 letters fit beside the terminator. Overlong
    // text is shortened and accepted, not refused.
    f.socksHost = QString(100, QLatin1Char('h'));
    f.socksUser = QString(200, QChar(0x7528)); // 400 GBK bytes
    ASSERT_TRUE(ApplyProxyFields(f, &record).isEmpty());
    EXPECT_EQ(std::strlen(record.szSocksHost), 63u);
    // Whole characters only: 127 of them, 254 bytes.
    EXPECT_EQ(std::strlen(record.szSocksUser), 254u);
    // The password still begins with its own first letter, so the long user name did not spill
    // over it.
    EXPECT_EQ(record.szSocksPassword[0], 's');
}

// Corrections go into the record as well as into the returned fields. Each port is judged by
// itself: 70000 becomes 1080 for SOCKS and -5 becomes 8080 for HTTP, while 65535 and 1 are kept as
// the ends of the range. An unknown type such as 7 or -1 becomes a direct connection, but its
// valid ports stay.
TEST(TakeProxyFields, CorrectsWhatCannotBeUsed) {
    struct Case {
        int type, socksPort, httpPort;
        int wantType, wantSocks, wantHttp;
    } cases[] = {
        {0, 0, 0, kConnDirect, 1080, 8080},
        {7, 1081, 3128, kConnDirect, 1081, 3128},
        {-1, 70000, -5, kConnDirect, 1080, 8080},
        {kConnSocks5, 65535, 1, kConnSocks5, 65535, 1},
    };
    for (const Case& c : cases) {
        SystemSetting record = Record();
        record.nConnType = c.type;
        record.nSocksPort = c.socksPort;
        record.nHttpPort = c.httpPort;
        const ProxyFields f = TakeProxyFields(&record);
        EXPECT_EQ(f.type, c.wantType) << c.type;
        EXPECT_EQ(record.nConnType, c.wantType) << c.type;
        EXPECT_EQ(record.nSocksPort, c.wantSocks) << c.socksPort;
        EXPECT_EQ(record.nHttpPort, c.wantHttp) << c.httpPort;
        EXPECT_EQ(f.socksPort, QString::number(c.wantSocks));
        // Correcting the numbers must leave the texts as they were stored.
        EXPECT_EQ(f.socksHost, QStringLiteral("old.socks"));
        EXPECT_EQ(f.socksPassword, QStringLiteral("oldpw"));
    }
}

TEST(TakeProxyFields, ReadsAnUnterminatedFieldWithinItsBounds) {
    SystemSetting record = Record();
    // Fills all 64 bytes and leaves no terminator. Reading has to stop at the size of the field,
    // or it would run on into the data behind it.
    std::memset(record.szSocksHost, 'x', sizeof record.szSocksHost);
    EXPECT_EQ(TakeProxyFields(&record).socksHost, QString(64, QLatin1Char('x')));
}

// 0 means refused, which is unambiguous because 0 is not a usable port. Leading zeros are
// accepted, but a sign, a space or a trailing letter is not, and the text is not trimmed first.
TEST(ParseProxyPort, DigitsInRangeOnly) {
    EXPECT_EQ(ParseProxyPort(QStringLiteral("1080")), 1080);
    EXPECT_EQ(ParseProxyPort(QStringLiteral("01080")), 1080);
    for (const char* bad : {"", "0", "65536", "-1", "12a", " 80", "123456"})
        EXPECT_EQ(ParseProxyPort(QString::fromLatin1(bad)), 0) << bad;
}

} // namespace
