// The local service under bad input from a peer, over real connections to its
// port: a stanza past the bounds or not well-formed gets a stream error and
// the connection closed, while the service keeps relaying between the others;
// the HTTP session mode and the HTTP head keep the same bounds.
#include "accounts.h"
#include "frontdoor.h"
#include "hub.h"
#include "xmlnode.h"

#include "testsupport/tempdir.h"
#include "three_accounts.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace svc;

namespace {

int argc = 1;
char arg0[] = "service_bounds_test";
char* argv[] = {arg0, nullptr};
QCoreApplication app(argc, argv);

const QByteArray kHeader =
    "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
    "xmlns='jabber:client' to='vesk'>";
const QByteArray kStreamError = "<stream:error code='506'>";

// One peer on a plain stream of the service's port, with everything it got.
struct Peer {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;

    explicit Peer(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool logIn(const QByteArray& number, const QByteArray& password) {
        socket.write(kHeader +
                     "<iq type='set' id='jcl-1'><query xmlns='jabber:iq:auth'><username>" + number +
                     "</username><password>" + password + "</password></query></iq><presence/>");
        return waitFor("<x xmlns='jabber:x:config'>");
    }
    bool waitFor(const QByteArray& text, int ms = 10000) {
        return QTest::qWaitFor([&] { return got.contains(text); }, ms);
    }
    bool waitClosed() {
        return QTest::qWaitFor([&] { return closed; }, 10000);
    }
};

QByteArray message(const QByteArray& to, const QByteArray& body) {
    return "<message to='" + to + "@vesk' type='chat'><body>" + body + "</body></message>";
}

// A message to 10002 of exactly the given number of bytes.
QByteArray messageOfSize(qsizetype size) {
    const qsizetype frame = message("10002", {}).size();
    return message("10002", QByteArray(size - frame, 'x'));
}

struct Bounds : ::testing::Test {
    testsupport::TempDir dir;
    AccountStore store;
    QStringList warnings; // outlives the hub, which writes to it to the end
    std::unique_ptr<Hub> hub;
    std::unique_ptr<FrontDoor> door;

    void SetUp() override {
        ParseThreeAccounts(store);
        hub = std::make_unique<Hub>(store, ServiceAddress(), false);
        hub->setLogSink([this](const QString& line) { warnings.append(line); });
        door = std::make_unique<FrontDoor>(*hub, QString::fromStdString(dir.str()),
                                           QSslCertificate(), QSslKey());
        ASSERT_TRUE(door->listen(QHostAddress::LocalHost, 0));
        hub->address().port = door->serverPort();
    }

    HttpResponse request(const QByteArray& target, const QByteArray& body = {}) {
        HttpReader r;
        QByteArray raw = (body.isEmpty() ? "GET " : "POST ") + target + " HTTP/1.1\r\nHost: x\r\n";
        if (!body.isEmpty()) raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        EXPECT_EQ(r.feed(raw + "\r\n" + body), HttpReader::State::Ready);
        return door->handle(r.take());
    }
    QByteArray httpLogin(const QByteArray& number, const QByteArray& password) {
        const NodePtr root =
            parseDocument(request("/login-sid.xml?jid=" + number + "@vesk&pass=" + password +
                                  "&version=1&source=pc")
                              .body);
        return root ? root->childText(QStringLiteral("sid")).toLatin1() : QByteArray();
    }
};

struct BadInput {
    const char* what;
    QByteArray bytes;
    const char* logged;
};

const BadInput kBadInputs[] = {
    {"invalid UTF-8", message("10002", "caf\xc3\x28 \xff\xfe"), "incorrectly encoded"},
    {"one byte over the limit", messageOfSize(kStanzaLimit + 1), "more than 262144 bytes"},
    {"a 1 MB body", message("10002", QByteArray(1 << 20, 'y')), "more than 262144 bytes"},
    {"20,000-deep nesting",
     "<message to='10002@vesk'>" + QByteArray("<a>").repeated(20000) +
         QByteArray("</a>").repeated(20000) + "</message>",
     "nested more than 64 deep"},
    {"a stray end tag", "<message to='10002@vesk'><body>hi</message>",
     "</message> where </body> belongs"},
    {"an undeclared entity", message("10002", "&nonsense;"), "not declared"},
    {"a document type", "<!DOCTYPE x [<!ENTITY a 'aaaa'>]>", "a declaration"},
};

} // namespace

TEST_F(Bounds, ABadStanzaEndsOnlyItsOwnConnectionWithAStreamError) {
    Peer bob(door->serverPort());
    ASSERT_TRUE(bob.logIn("10002", "222222"));
    Peer carol(door->serverPort());
    ASSERT_TRUE(carol.logIn("10003", "333333"));
    int n = 0;
    for (const BadInput& bad : kBadInputs) {
        SCOPED_TRACE(bad.what);
        Peer alice(door->serverPort());
        ASSERT_TRUE(alice.logIn("10001", "111111"));
        warnings.clear();
        // What follows the bad stanza in the same write is never relayed.
        alice.socket.write(bad.bytes + message("10002", "after " + QByteArray::number(n)));
        EXPECT_TRUE(alice.waitFor(kStreamError +
                                  escapeXml(QStringLiteral("与服务器的连接已中断")).toUtf8()))
            << alice.got.right(200).constData();
        EXPECT_TRUE(alice.got.endsWith("</stream:error></stream:stream>"))
            << alice.got.right(200).constData();
        EXPECT_TRUE(alice.waitClosed());
        EXPECT_TRUE(warnings.filter(QStringLiteral("stream error to 10001"))
                        .filter(QString::fromUtf8(bad.logged))
                        .size() == 1)
            << warnings.join(QLatin1Char('\n')).toStdString();

        // The others go on: Carol's next message reaches Bob, Alice's never did.
        const QByteArray tag = "still here " + QByteArray::number(n++);
        carol.socket.write(message("10002", tag));
        EXPECT_TRUE(bob.waitFor(tag));
        EXPECT_FALSE(bob.got.contains("after "));
        EXPECT_FALSE(bob.closed);
    }
}

TEST_F(Bounds, AStanzaBeforeTheLoginAndAHugeHeaderAreRefusedTheSameWay) {
    for (const QByteArray& bytes : {kHeader + "<iq type='get'>\xff</iq>",
                                    "<stream:stream " + QByteArray(kStanzaLimit, 'a')}) {
        Peer stranger(door->serverPort());
        stranger.socket.write(bytes);
        EXPECT_TRUE(stranger.waitFor(kStreamError));
        // The stream error comes inside a stream the peer was given.
        EXPECT_TRUE(stranger.got.startsWith("<?xml version='1.0'?><stream:stream "));
        EXPECT_TRUE(stranger.waitClosed());
    }
}

TEST_F(Bounds, AMessageAtTheLimitIsRelayedWhole) {
    Peer alice(door->serverPort());
    ASSERT_TRUE(alice.logIn("10001", "111111"));
    Peer bob(door->serverPort());
    ASSERT_TRUE(bob.logIn("10002", "222222"));
    const QByteArray atLimit = messageOfSize(kStanzaLimit);
    ASSERT_EQ(atLimit.size(), kStanzaLimit);
    // Sent in small pieces, as a slow link delivers it.
    for (qsizetype i = 0; i < atLimit.size(); i += 1000) {
        alice.socket.write(atLimit.mid(i, 1000));
        alice.socket.flush();
    }
    const QByteArray body =
        atLimit.mid(atLimit.indexOf("<body>") + 6, kStanzaLimit - message("10002", {}).size());
    EXPECT_TRUE(bob.waitFor("<body>" + body + "</body>"));
    alice.socket.write(message("10002", "next"));
    EXPECT_TRUE(bob.waitFor("<body>next</body>"));
    EXPECT_FALSE(alice.got.contains(kStreamError));
    EXPECT_FALSE(alice.closed);
}

TEST_F(Bounds, ASessionPostPastTheBoundsEndsTheSessionWithARefusal) {
    const QByteArray bob = httpLogin("10002", "222222");
    ASSERT_FALSE(bob.isEmpty());
    for (const BadInput& bad : kBadInputs) {
        SCOPED_TRACE(bad.what);
        const QByteArray alice = httpLogin("10001", "111111");
        ASSERT_FALSE(alice.isEmpty());
        warnings.clear();
        const HttpResponse refused =
            request("/raw.xml?sid=" + alice, "<jabber>" + bad.bytes + "</jabber>");
        EXPECT_EQ(refused.status, 400);
        EXPECT_TRUE(refused.body.startsWith("<jabber><jerror>" +
                                            QStringLiteral("与服务器的连接已中断").toUtf8()))
            << refused.body.left(200).constData();
        EXPECT_EQ(warnings.filter(QStringLiteral("session error to 10001")).size(), 1)
            << warnings.join(QLatin1Char('\n')).toStdString();
        // The session is gone; the other one goes on.
        EXPECT_TRUE(request("/cache.xml?sid=" + alice).body.contains("jerror"));
        EXPECT_FALSE(request("/cache.xml?sid=" + bob).body.contains("jerror"));
    }
    // Stanzas at the limit are relayed, several in one post.
    const QByteArray alice = httpLogin("10001", "111111");
    const QByteArray atLimit = messageOfSize(kStanzaLimit);
    const HttpResponse ok =
        request("/raw.xml?sid=" + alice, "<jabber>" + atLimit + atLimit + "</jabber>");
    EXPECT_EQ(ok.status, 200);
    const QByteArray body =
        "<body>" + QByteArray(kStanzaLimit - message("10002", {}).size(), 'x') + "</body>";
    EXPECT_EQ(request("/cache.xml?sid=" + bob).body.count(body), 2);
}

TEST(ServiceHttpBounds, RefusalsSayWhyWithTheirStatus) {
    const struct {
        QByteArray request;
        int status;
        const char* says;
    } cases[] = {
        {"GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), 431, "larger than 16384"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n", 431, "larger than 16384"},
        {"NONSENSE\r\n\r\n", 400, "request line"},
        {"POST / HTTP/1.1\r\nContent-Length: many\r\n\r\n", 400, "Content-Length"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501, "Transfer-Encoding"},
        {"POST /raw.xml?sid=a HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n", 413,
         "larger than 4194304"},
        {"POST /j2up.do/a.jpg HTTP/1.1\r\nContent-Length: 40000000\r\n\r\n", 413,
         "larger than 33554432"},
    };
    for (const auto& c : cases) {
        HttpReader r;
        EXPECT_EQ(r.feed(c.request), HttpReader::State::Bad) << c.says;
        EXPECT_EQ(r.errorStatus(), c.status) << c.says;
        EXPECT_TRUE(r.errorText().contains(c.says)) << r.errorText().constData();
        EXPECT_EQ(r.feed("GET / HTTP/1.1\r\n\r\n"), HttpReader::State::Bad)
            << "a refused reader stays refused";
    }
    // An upload's body may be larger than a session post's.
    HttpReader upload;
    EXPECT_EQ(upload.feed("POST /j2up.do/a.jpg HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n"),
              HttpReader::State::NeedMore);
}

TEST_F(Bounds, AnOversizedHeadIsAnsweredOverTheConnectionAndClosed) {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, door->serverPort());
    socket.write("GET /dispatch.xml?id=10001 HTTP/1.1\r\nCookie: " + QByteArray(100000, 'c'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_TRUE(got.startsWith("HTTP/1.1 431 ")) << got.left(100).constData();
    EXPECT_TRUE(got.contains("The request head is larger than 16384 bytes."));
}
