// The local service's rules through its request handler and sessions, without
// sockets: dispatch answers, logins, routing between accounts, files.
#include "accounts.h"
#include "frontdoor.h"
#include "hub.h"
#include "voicerelay.h"
#include "xmlnode.h"

#include "testsupport/tempdir.h"
#include "three_accounts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <tuple>

using namespace svc;

namespace {

// argc and argv stand before app because it keeps referring to them. The voice relay tests need
// app for their sockets and for processing events.
int argc = 1;
char arg0[] = "service_session_test";
char* argv[] = {arg0, nullptr};
QCoreApplication app(argc, argv);

struct LocalService : ::testing::Test {
    testsupport::TempDir dir;
    AccountStore store;
    ServiceAddress addr;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<FrontDoor> door;

    void SetUp() override {
        ParseThreeAccounts(store);
        addr.port = 5222;
        addr.altPort = 5223;
        addr.udpPort = 5224;
        hub = std::make_unique<Hub>(store, addr, false);
        door = std::make_unique<FrontDoor>(*hub, QString::fromStdString(dir.str()), QSslCertificate(),
                                           QSslKey());
    }

    // Writes a real request and sends it through HttpReader before the door sees it, so a full
    // address as target and encoded characters are handled as on a connection. It also carries
    // uploads and posts, by way of method.
    HttpResponse get(const QByteArray& target, const QByteArray& body = {},
                     const QByteArray& method = "GET") {
        HttpReader r;
        // The length header is added only for a body; without it the request ends at the empty
        // line.
        QByteArray raw = method + ' ' + target + " HTTP/1.1\r\nHost: x\r\n";
        if (!body.isEmpty())
            raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        raw += "\r\n" + body;
        EXPECT_EQ(r.feed(raw), HttpReader::State::Ready);
        return door->handle(r.take());
    }
};

// A logged-in stream session whose output is collected.
struct Client {
    // Declared before the session so that it outlives it and can take whatever is sent while the
    // session ends.
    QList<NodePtr> got;
    std::unique_ptr<Session> session;
    Client(Hub& hub, const QString& number, const QString& password) {
        // The callback holds this, so a Client has to stay where it was built and must not be
        // moved.
        session = std::make_unique<Session>(hub, Session::Mode::Stream, [this](const QByteArray& b) {
            got.append(parseDocument(b));
        });
        auto auth = std::make_shared<Node>(QStringLiteral("iq"));
        auth->set(QStringLiteral("type"), QStringLiteral("set")).set(QStringLiteral("id"), QStringLiteral("jcl-0"));
        Node& q = auth->add(QStringLiteral("query"));
        q.set(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:auth"));
        q.add(QStringLiteral("username"), number);
        q.add(QStringLiteral("password"), password);
        // The constructor does not check the answer, so a test can log in with a wrong password
        // and look at what came back.
        session->onStanza(auth);
    }
    void send(const QByteArray& xml) { session->onStanza(parseDocument(xml)); }
    // Searches from the newest stanza back and passes over output that did not parse. Nothing is
    // consumed: an old stanza is found again until a newer one of that name arrives or got is
    // cleared.
    NodePtr last(const QString& name) const {
        for (qsizetype i = got.size() - 1; i >= 0; --i)
            if (got[i] && got[i]->name == name)
                return got[i];
        return nullptr;
    }
};

} // namespace

TEST_F(LocalService, DispatchNamesTheServerOrRefusesUnknownNumbers) {
    const struct {
        QByteArray target;
        QByteArray body;
    } cases[] = {
        {"/dispatch.xml?id=10001@vesk&version=1&type=a&source=pc",
         "id=10001@vesk&ip=127.0.0.1:5222&127.0.0.1:5223"},
        {"http://127.0.0.1:80/dispatch.xml?id=10001&version=1&type=a&source=pc",
         "id=10001&ip=127.0.0.1:5222&127.0.0.1:5223"},
        {"/dispatch.xml?id=99999@vesk&version=1&type=a&source=pc", "id=99999@vesk&ip=0.0.0.0:1"},
        // An id that tries to add items of its own comes back encoded.
        {"/dispatch.xml?id=1%26ip%3D6.6.6.6:9&version=1", "id=1%26ip%3D6.6.6.6%3A9&ip=0.0.0.0:1"},
    };
    for (const auto& c : cases) {
        const HttpResponse r = get(c.target);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST_F(LocalService, HttpLoginRefusesOrGivesSessionIdKeyTextAndConfiguration) {
    const HttpResponse wrong = get("/login-sid.xml?jid=10001@vesk&pass=nope&version=1&source=pc");
    EXPECT_TRUE(wrong.body.contains(QStringLiteral("<jerror>密码错误</jerror>").toUtf8()));
    const HttpResponse unknown = get("/login-sid.xml?jid=123@vesk&pass=x&version=1&source=pc");
    EXPECT_TRUE(unknown.body.contains(QStringLiteral("用户名不存在").toUtf8()));

    const HttpResponse ok = get("/login-sid.xml?jid=10001@vesk&pass=111111&version=1&source=pc");
    const NodePtr root = parseDocument(ok.body);
    ASSERT_TRUE(root);
    const QString sid = root->childText(QStringLiteral("sid"));
    EXPECT_FALSE(sid.isEmpty());
    // The session id is kept short, below 16 characters, while the id beside it has 32 or more;
    // they are two separate values.
    EXPECT_LT(sid.size(), 16);
    EXPECT_GE(root->childText(QStringLiteral("id")).size(), 32);
    const Node* iq = root->child(QStringLiteral("iq"));
    ASSERT_TRUE(iq);
    // The settings come in the x element inside the iq; the audio address is built from udpPort.
    EXPECT_EQ(iq->child(QStringLiteral("x"))->childText(QStringLiteral("audio")),
              QStringLiteral("127.0.0.1:5224"));

    // A roster query posted in the session is answered in the same exchange.
    const HttpResponse posted =
        get("/raw.xml?sid=" + sid.toLatin1(),
            "<jabber><iq type='get' id='jcl-1'><query xmlns='jabber:iq:roster'/></iq></jabber>", "POST");
    const NodePtr answer = parseDocument(posted.body);
    ASSERT_TRUE(answer && answer->child(QStringLiteral("iq")));
    // The only item is Bob, from the buddy line in SetUp.
    const Node* item = answer->child(QStringLiteral("iq"))->child(QStringLiteral("query"))->child(QStringLiteral("item"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attr(QStringLiteral("jid")), QStringLiteral("10002@vesk"));

    // The roster answer already went out with the POST, so the poll finds an empty queue and
    // returns the bare element.
    EXPECT_EQ(get("/cache.xml?sid=" + sid.toLatin1()).body, QByteArray("<jabber></jabber>"));
    EXPECT_TRUE(get("/cache.xml?sid=nosuch").body.contains("jerror"));
}

TEST_F(LocalService, StreamLoginRoutesPresenceAndMessagesBetweenAccounts) {
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    ASSERT_TRUE(alice.last(QStringLiteral("iq")));
    EXPECT_EQ(alice.last(QStringLiteral("iq"))->attr(QStringLiteral("type")), QStringLiteral("result"));
    EXPECT_EQ(alice.last(QStringLiteral("iq"))->attr(QStringLiteral("id")), QStringLiteral("jcl-0"));

    // A refused login answers with an error and leaves its session offline, and the right password
    // still works for the same number below.
    Client wrong(*hub, QStringLiteral("10002"), QStringLiteral("x"));
    EXPECT_EQ(wrong.last(QStringLiteral("iq"))->attr(QStringLiteral("type")), QStringLiteral("error"));
    EXPECT_FALSE(wrong.session->online());

    // Sent before Bob is there: what he sees later is the presence the service remembered, given
    // to him when he announces his own.
    alice.send("<presence><show>away</show><status>Online</status></presence>");
    Client bob(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    bob.send("<presence><status>Online</status></presence>");
    // Bob learns Alice is away; Alice learns Bob came online.
    ASSERT_TRUE(bob.last(QStringLiteral("presence")));
    EXPECT_EQ(bob.last(QStringLiteral("presence"))->attr(QStringLiteral("from")), QStringLiteral("10001@vesk/vesk"));
    EXPECT_EQ(bob.last(QStringLiteral("presence"))->childText(QStringLiteral("show")), QStringLiteral("away"));
    ASSERT_TRUE(alice.last(QStringLiteral("presence")));
    EXPECT_EQ(alice.last(QStringLiteral("presence"))->attr(QStringLiteral("from")), QStringLiteral("10002@vesk/vesk"));

    // One message to two receivers; Carol is offline and gets it at her login.
    alice.send("<message to='10002@vesk;10003@vesk'><body>hi</body><style>x</style></message>");
    // The stanza is split up: each receiver gets a copy with only his own address in "to", and
    // elements such as style are passed on unchanged.
    const NodePtr m = bob.last(QStringLiteral("message"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->attr(QStringLiteral("to")), QStringLiteral("10002@vesk"));
    EXPECT_EQ(m->attr(QStringLiteral("from")), QStringLiteral("10001@vesk/vesk"));
    EXPECT_EQ(m->childText(QStringLiteral("style")), QStringLiteral("x"));
    Client carol(*hub, QStringLiteral("10003"), QStringLiteral("333333"));
    // The login alone does not deliver what was kept; the first presence does.
    EXPECT_FALSE(carol.last(QStringLiteral("message")));
    carol.send("<presence/>");
    ASSERT_TRUE(carol.last(QStringLiteral("message")));
    // The message was sent without an x element, so the service added it to the copy it had kept.
    EXPECT_TRUE(carol.last(QStringLiteral("message"))->child(QStringLiteral("x")));

    // Bob leaves: Alice sees him unavailable.
    bob.session->goOffline();
    // last() now finds the newer presence, which has a type, instead of the one from Bob's
    // arrival.
    EXPECT_EQ(alice.last(QStringLiteral("presence"))->attr(QStringLiteral("type")), QStringLiteral("unavailable"));
}

TEST_F(LocalService, GatewayLoginsAndSmsInvitationsAreAnsweredAndLoggedWithoutPasswords) {
    QStringList log;
    // The sink writes to the local list, which is declared before the clients so that it is still
    // there when their sessions end.
    hub->setLogSink([&](const QString& line) { log << line; });
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    Client bob(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    // Drops the lines of the two logins, since the comparison below is with the complete log.
    log.clear();

    alice.send("<iq type='set' id='jcl-5' to='qq.vesk'><query xmlns='jabber:iq:register'>"
               "<username>123456</username><password>qqSecret</password><nick/>"
               "<invisible>yes</invisible><group>yes</group></query></iq>");
    const NodePtr result = alice.last(QStringLiteral("iq"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->attr(QStringLiteral("type")), QStringLiteral("result"));
    EXPECT_EQ(result->attr(QStringLiteral("id")), QStringLiteral("jcl-5"));
    // The answer comes from the gateway's address, not from the service's own.
    EXPECT_EQ(result->attr(QStringLiteral("from")), QStringLiteral("qq.vesk"));
    // The gateway comes online for the session that logged in to it.
    ASSERT_TRUE(alice.last(QStringLiteral("presence")));
    EXPECT_EQ(alice.last(QStringLiteral("presence"))->attr(QStringLiteral("from")),
              QStringLiteral("qq.vesk"));

    alice.send("<iq type='set' id='jcl-6' to='msn.vesk'><query xmlns='jabber:iq:register'>"
               "<username>me@live.example</username><password>msnSecret</password><nick/>"
               "<invisible>yes</invisible></query></iq>");
    alice.send("<iq type='set' id='jcl-7' to='qq.vesk'><query xmlns='jabber:iq:register'>"
               "<username>123456</username><password/><nick/></query></iq>");
    // A gateway login with an empty password is refused, and it leaves no line in the log compared
    // below.
    EXPECT_EQ(alice.last(QStringLiteral("iq"))->attr(QStringLiteral("type")), QStringLiteral("error"));

    alice.send("<message to='13800138000@sms.vesk' smstype='invite'><body>小明</body>"
               "<subject>recommendation</subject></message>");
    // Order and number of lines must match exactly. The MSN login asked for invisible too, but its
    // line shows no flags; the first one lists both of the flags it sent.
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("10001 logged in to qq.vesk as 123456 flags [invisible,group]"),
                       QStringLiteral("10001 logged in to msn.vesk as me@live.example flags []"),
                       QStringLiteral("10001 invited 13800138000 by SMS, signed 小明"),
                   }));
    // Both gateway passwords contain this word, so one search covers the two.
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("Secret")));
    // The invitation reaches no account.
    EXPECT_FALSE(bob.last(QStringLiteral("message")));
}

TEST_F(LocalService, SubscriptionMakesBuddiesOnBothSidesAndBlockedSendersAreDropped) {
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    Client carol(*hub, QStringLiteral("10003"), QStringLiteral("333333"));
    alice.send("<presence><status>Online</status></presence>");
    carol.send("<presence><show>away</show></presence>");
    alice.send("<presence type='subscribe' to='10003@vesk'><status>hello</status></presence>");
    // The request is passed on with its type, from the bare address without a resource.
    const NodePtr ask = carol.last(QStringLiteral("presence"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->attr(QStringLiteral("type")), QStringLiteral("subscribe"));
    EXPECT_EQ(ask->attr(QStringLiteral("from")), QStringLiteral("10001@vesk"));
    // The acceptance is what makes the entries: each roster now holds the other, although only
    // Alice had asked.
    carol.send("<presence type='subscribed' to='10001@vesk'/>");
    ASSERT_TRUE(store.find(QStringLiteral("10001"))->item(QStringLiteral("10003")));
    ASSERT_TRUE(store.find(QStringLiteral("10003"))->item(QStringLiteral("10001")));
    // An iq of type set is the service's push of the changed roster; the answer to the login had
    // type result.
    const NodePtr push = alice.last(QStringLiteral("iq"));
    EXPECT_EQ(push->attr(QStringLiteral("type")), QStringLiteral("set"));
    // The new buddies see each other as they are, without waiting for a change.
    for (const auto& [who, from, show] : {std::tuple{&alice, "10003@vesk/vesk", "away"},
                                          std::tuple{&carol, "10001@vesk/vesk", ""}}) {
        // The presence looked for must be the newest one, after the subscription stanzas, which
        // carry a type. A missing type means available, and Alice's empty show follows from the
        // presence she sent without one.
        const NodePtr seen = who->last(QStringLiteral("presence"));
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->attr(QStringLiteral("from")), QLatin1String(from));
        EXPECT_FALSE(seen->hasAttr(QStringLiteral("type")));
        EXPECT_EQ(seen->childText(QStringLiteral("show")), QLatin1String(show));
    }

    carol.send("<iq type='set' id='jcl-5'><query xmlns='jabber:iq:blacklist'>"
               "<item jid='10001@vesk' status='block'/></query></iq>");
    alice.send("<message to='10003@vesk'><body>still there?</body></message>");
    // Being buddies does not help: the block decides, and the message does not reach Carol.
    EXPECT_FALSE(carol.last(QStringLiteral("message")));

    // Roster and blacklist changes naming ever new numbers are kept only up
    // to a bound.
    for (int i = 0; i < 1100; ++i) {
        // Gives 200000 to 201099, each a new number without an account. That is 1100 entries for a
        // bound of 1000, in the roster and in the blacklist alike.
        const QByteArray n = QByteArray::number(200000 + i);
        carol.send("<iq type='set' id='jcl-6'><query xmlns='jabber:iq:roster'><item jid='" + n +
                   "@vesk'><group>x</group></item></query></iq>");
        carol.send("<iq type='set' id='jcl-7'><query xmlns='jabber:iq:blacklist'><item jid='" + n +
                   "@vesk' status='block'/></query></iq>");
    }
    EXPECT_LE(store.find(QStringLiteral("10003"))->roster.size(), 1000);
    EXPECT_LE(store.find(QStringLiteral("10003"))->blocked.size(), 1000);
}

TEST_F(LocalService, UploadedFilesComeBackByTheirAddressAndOnlyThen) {
    // The encoded name decodes to "../photo.jpg", and only "photo.jpg" is left of it in the
    // address given back.
    const HttpResponse up = get("http://127.0.0.1:5222/j2up.do/..%2Fphoto.jpg", "JPEGDATA", "POST");
    ASSERT_EQ(up.status, 200);
    ASSERT_TRUE(up.body.startsWith("http://127.0.0.1:5222/files/"));
    // Takes off the host and the line end, so that the file is asked for by its plain path.
    const QByteArray path = up.body.trimmed().mid(QByteArray("http://127.0.0.1:5222").size());
    EXPECT_TRUE(path.endsWith("/photo.jpg"));
    EXPECT_EQ(get(path).body, QByteArray("JPEGDATA"));
    // The right file name under another directory finds nothing: the part before the name has to
    // be the one handed out.
    EXPECT_EQ(get("/files/0123456789abcdef/photo.jpg").status, 404);

    // The answer line fits what the client reads of it (127 bytes), and the
    // shortened name still serves the file.
    const QByteArray longName = QUrl::toPercentEncoding(QString(60, QChar(0x6587)) + QStringLiteral(".amr"));
    const HttpResponse cut = get("http://127.0.0.1:5222/j2up.do/" + longName, "AMRDATA", "POST");
    ASSERT_EQ(cut.status, 200);
    // Only the first line is the address, so the cut is made at the first line end.
    const QByteArray url = cut.body.left(cut.body.indexOf("\r\n"));
    EXPECT_LE(url.size(), 127);
    // The name is shortened before its ending, so the type of the file can still be told.
    EXPECT_TRUE(url.endsWith(".amr")) << url.constData();
    EXPECT_EQ(get(url).body, QByteArray("AMRDATA"));
    EXPECT_EQ(get("/files/../../etc/passwd").status, 404);
}

TEST_F(LocalService, PortraitNeedsThePasswordDigest) {
    HttpReader r;
    const QByteArray body = "PNG";
    // The header carries the address and the MD5 digest of the password, separated by a semicolon.
    // Each upload has a reader of its own, and the written length of 3 must match body.
    auto upload = [&](const QByteArray& auth) {
        HttpReader reader;
        reader.feed("POST /portrait HTTP/1.1\r\nVesk-Auth: " + auth +
                    "\r\nVesk-Service:Headimg\r\nContent-Length: 3\r\n\r\n" + body);
        return door->handle(reader.take());
    };
    EXPECT_EQ(upload("10001@vesk;" + md5Hex(QStringLiteral("wrong")).toLatin1()).status, 403);
    EXPECT_EQ(upload("10001@vesk;" + md5Hex(QStringLiteral("111111")).toLatin1()).status, 200);
    EXPECT_EQ(get("/portrait?id=10001@vesk").body, body);
    // Bob's account exists, but he has uploaded no portrait.
    EXPECT_EQ(get("/portrait?id=10002@vesk").status, 404);
}

TEST_F(LocalService, VoiceRelayAsksForMissingFramesWhateverTheEndNumber) {
    VoiceRelay relay(*hub);
    // Port 0 lets the system choose a free port, which relay.port() then gives; fixed numbers
    // could clash with other programs.
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    // The end number is one past the last frame. With frames 1 to 3, an end of 4 leaves nothing
    // out, while an end of 6 means that 4 and 5 are missing.
    const struct {
        quint16 message;
        quint32 frames; // sent as 1..frames
        quint32 end;
        bool asked;
    } cases[] = {
        {1, 3, 4, false},
        {2, 3, 6, true},
        // An end number far beyond what was sent is answered at once.
        {3, 3, 0xFFFFFFF0u, true},
    };
    for (const auto& c : cases) {
        VoicePacket p;
        p.session = 77;
        p.type = 1;
        p.message = c.message;
        // The packet's own sequence is the counter, so each datagram goes out with its number.
        for (p.sequence = 1; p.sequence <= c.frames; ++p.sequence) {
            p.data = QByteArray(13, '\x3c');
            sender.writeDatagram(buildVoicePacket(p), QHostAddress::LocalHost, relay.port());
        }
        // An empty packet carrying the end number closes the message.
        p.sequence = c.end;
        p.data.clear();
        sender.writeDatagram(buildVoicePacket(p), QHostAddress::LocalHost, relay.port());

        VoicePacket ask;
        QElapsedTimer t;
        t.start();
        // Stops at the first valid answer. Where none is expected, 300 ms of silence are enough;
        // where one is, the long wait tells a late answer from a missing one, and the limit of one
        // second is checked below.
        while (!ask.valid && t.elapsed() < (c.asked ? 30000 : 300)) {
            // The relay runs in this same thread, so it reads and answers only while events are
            // being processed here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (sender.hasPendingDatagrams()) {
                QByteArray d(int(sender.pendingDatagramSize()), '\0');
                sender.readDatagram(d.data(), d.size());
                ask = parseVoicePacket(d);
            }
        }
        ASSERT_EQ(ask.valid, c.asked) << c.end;
        if (c.asked) {
            EXPECT_LT(t.elapsed(), 1000) << c.end;
            // The request is a packet of type 2 that repeats the message and the end number it
            // answers.
            EXPECT_EQ(ask.type, 2);
            EXPECT_EQ(ask.message, c.message);
            EXPECT_EQ(ask.sequence, c.end);
            EXPECT_EQ(ask.mode, 1);
        }
    }
}

TEST_F(LocalService, VoiceRelayPassesFramesToListenersButNotOversizedDatagrams) {
    VoiceRelay relay(*hub);
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    QUdpSocket sender, listener;
    ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    VoicePacket p;
    p.session = 78;
    p.message = 1;
    // A type 3 packet without data makes its sender a listener of session 78.
    p.type = 3;
    listener.writeDatagram(buildVoicePacket(p), QHostAddress::LocalHost, relay.port());
    // Lets the relay take in the listener before the first frame is sent; frames relayed earlier
    // would not reach it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    p.type = 1;
    p.sequence = 1;
    p.data = QByteArray(2000, '\x3c'); // beyond the 1024 bytes of a voice datagram
    sender.writeDatagram(buildVoicePacket(p), QHostAddress::LocalHost, relay.port());
    p.sequence = 2;
    p.data = QByteArray(130, '\x3c');
    sender.writeDatagram(buildVoicePacket(p), QHostAddress::LocalHost, relay.port());

    QList<quint32> relayed;
    QElapsedTimer t;
    t.start();
    // Runs the whole half second instead of stopping at the first frame, so that a relayed
    // oversized one would be noticed too.
    while (t.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (listener.hasPendingDatagrams()) {
            QByteArray d(int(listener.pendingDatagramSize()), '\0');
            listener.readDatagram(d.data(), d.size());
            const VoicePacket got = parseVoicePacket(d);
            // Frames go in as type 1 and come out to listeners as type 4.
            if (got.valid && got.type == 4)
                relayed.append(got.sequence);
        }
    }
    EXPECT_EQ(relayed, QList<quint32>({2}));
}

TEST_F(LocalService, AnHttpSessionThatDoesNotPollKeepsABoundedOutbox) {
    const NodePtr login = parseDocument(get("/login-sid.xml?jid=10002@vesk&pass=222222&version=1").body);
    ASSERT_TRUE(login);
    const QByteArray sid = login->childText(QStringLiteral("sid")).toLatin1();
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    // Sixty messages of 102400 bytes make 6144000, well over the bound of 4194304; about forty of
    // them fit.
    const QByteArray big = "<message to='10002@vesk'><body>" + QByteArray(100 * 1024, 'x') + "</body></message>";
    for (int i = 0; i < 60; ++i) // about 6 MB while Bob does not poll
        alice.send(big);
    const QByteArray first = get("/cache.xml?sid=" + sid).body;
    // The 64 bytes leave room for the element around the stanzas. The lower limit on the next line
    // shows that a full outbox keeps what it had and is not emptied.
    EXPECT_LE(first.size(), 4 * 1024 * 1024 + 64);
    EXPECT_GE(first.size(), 3 * 1024 * 1024);
    // Once polled, the session takes stanzas again.
    alice.send("<message to='10002@vesk'><body>after</body></message>");
    // The first poll emptied the outbox, so there is room for a new stanza.
    EXPECT_TRUE(get("/cache.xml?sid=" + sid).body.contains("after"));
}

TEST_F(LocalService, APasswordChangeIsConfirmedByARegistrationPushAndNeverLogged) {
    // A second hub on the same store, which writes its log to stdout, where the test can catch it.
    Hub verbose(store, addr, true);
    Client alice(verbose, QStringLiteral("10001"), QStringLiteral("111111"));
    // Started after the login, so only the output of the password change is caught.
    testing::internal::CaptureStdout();
    alice.send("<iq type='set' id='jcl-9' to='vesk'><query xmlns='jabber:iq:register'>"
               "<username>10001@vesk</username><password>new222</password></query></iq>");
    const std::string log = testing::internal::GetCapturedStdout();
    const NodePtr push = alice.last(QStringLiteral("iq"));
    ASSERT_TRUE(push);
    // The confirmation is a set from the service that contains the new password, not a result to
    // the request's id.
    EXPECT_EQ(push->attr(QStringLiteral("type")), QStringLiteral("set"));
    EXPECT_EQ(push->attr(QStringLiteral("from")), QStringLiteral("vesk"));
    const Node* q = push->child(QStringLiteral("query"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->attr(QStringLiteral("xmlns")), QStringLiteral("jabber:iq:register"));
    EXPECT_EQ(q->childText(QStringLiteral("password")), QStringLiteral("new222"));
    // The change has to be in the log, under the number only; the next line searches the same text
    // for the password.
    EXPECT_NE(log.find("10001 changed the password"), std::string::npos) << log;
    EXPECT_EQ(log.find("new222"), std::string::npos) << log;
    // The new password logs in, the old one no more.
    EXPECT_TRUE(Client(verbose, QStringLiteral("10001"), QStringLiteral("new222")).session->online());
    // Each Client here is a temporary whose session ends with the statement, so the logins do not
    // stand in each other's way.
    EXPECT_FALSE(Client(verbose, QStringLiteral("10001"), QStringLiteral("111111")).session->online());
    // An empty password changes nothing.
    alice.send("<iq type='set' id='jcl-10' to='vesk'><query xmlns='jabber:iq:register'>"
               "<password/></query></iq>");
    EXPECT_EQ(alice.last(QStringLiteral("iq"))->attr(QStringLiteral("type")), QStringLiteral("error"));
    // Had the empty password been stored, new222 would no longer log in.
    EXPECT_TRUE(Client(verbose, QStringLiteral("10001"), QStringLiteral("new222")).session->online());
}

TEST_F(LocalService, QuietPeriodsAreLoggedInSeconds) {
    Hub verbose(store, addr, true);
    Client alice(verbose, QStringLiteral("10001"), QStringLiteral("111111"));
    testing::internal::CaptureStdout();
    alice.send("<iq type='set' id='jcl-3' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
               "<period>259200</period></query></iq>");
    // Kept now, because the second request brings another iq and last() would then return that
    // one.
    const NodePtr answer = alice.last(QStringLiteral("iq"));
    alice.send("<iq type='set' id='jcl-4' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
               "<period>-1</period></query></iq>");
    // The capture ends before the checks, so a failed check prints normally.
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->attr(QStringLiteral("type")), QStringLiteral("result"));
    EXPECT_NE(log.find("10001 sms quiet period 259200 s"), std::string::npos) << log;
    // The negative period is refused with an error and must not appear in the log as if it had
    // been set.
    EXPECT_EQ(log.find("period -1"), std::string::npos) << log;
    EXPECT_EQ(alice.last(QStringLiteral("iq"))->attr(QStringLiteral("type")), QStringLiteral("error"));
}

TEST_F(LocalService, MessagesToSeveralCarryTheOtherReceiversInTheirList) {
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    Client bob(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    Client carol(*hub, QStringLiteral("10003"), QStringLiteral("333333"));
    // Messages are handed over at once only after a presence; until then they are kept, as for
    // Carol in the stream login test.
    for (Client* c : {&alice, &bob, &carol})
        c->send("<presence/>");
    const auto listOf = [](const Client& c) {
        const NodePtr m = c.last(QStringLiteral("message"));
        return m ? m->attr(QStringLiteral("list")) : QStringLiteral("<none>");
    };
    // Asks whether the attribute was written at all, which the text returned by listOf() is not
    // meant to tell.
    const auto hasList = [](const Client& c) {
        const NodePtr m = c.last(QStringLiteral("message"));
        return m && m->hasAttr(QStringLiteral("list"));
    };

    bob.send("<message to='10001@vesk;10003@vesk' list='9@vesk'><body>hi</body>"
             "<gsid>10002-1-1</gsid></message>");
    // The list the sender wrote, 9@vesk, is replaced by the one the service makes from "to".
    EXPECT_EQ(listOf(alice), QStringLiteral("10003@vesk"));
    EXPECT_EQ(listOf(carol), QStringLiteral("10001@vesk"));
    EXPECT_EQ(alice.last(QStringLiteral("message"))->childText(QStringLiteral("gsid")),
              QStringLiteral("10002-1-1"));

    // Each receiver once, himself left out, whatever the sender repeated.
    alice.send("<message to='10002@vesk;10003@vesk/res;10002@vesk;10001@vesk'><body>b</body></message>");
    // Bob is named twice and Carol with a resource. His list holds the others once each, bare and
    // in the order given; Alice is in it because she also addressed herself.
    EXPECT_EQ(listOf(bob), QStringLiteral("10003@vesk;10001@vesk"));
    EXPECT_EQ(listOf(carol), QStringLiteral("10002@vesk;10001@vesk"));

    // A message to one has no list, not even one the sender wrote.
    carol.send("<message to='10002@vesk' list='10001@vesk'><body>one</body></message>");
    EXPECT_FALSE(hasList(bob));
}

TEST_F(LocalService, ASecondLoginEndsTheFirstWithLoggedInElsewhere) {
    // A stream session: the service's stream error with code 600, then the
    // stream's end and the connection closed.
    QByteArray first;
    bool closed = false;
    // A bare Session instead of a Client, because the exact bytes matter here and the stream's end
    // tag is not a document that could be parsed.
    Session streamed(*hub, Session::Mode::Stream, [&](const QByteArray& b) { first += b; });
    streamed.setCloser([&] { closed = true; });
    streamed.onStanza(parseDocument(
        "<iq type='set' id='jcl-0'><query xmlns='jabber:iq:auth'><username>10001</username>"
        "<password>111111</password></query></iq>"));
    ASSERT_TRUE(streamed.online());
    // Forgets the answer to the login, so that the comparison below covers only what the second
    // login causes.
    first.clear();
    Client again(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    EXPECT_TRUE(again.session->online());
    EXPECT_FALSE(streamed.online());
    // The closer was called by the service; the test itself never ends this session.
    EXPECT_TRUE(closed);
    EXPECT_EQ(first, QStringLiteral("<stream:error code='600'>您已在其它地方登录</stream:error>"
                                    "</stream:stream>")
                         .toUtf8());
    // Messages now reach the new session only.
    Client bob(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    bob.send("<message to='10001@vesk'><body>hi</body></message>");
    EXPECT_TRUE(again.last(QStringLiteral("message")));

    // An HTTP session learns it at its next poll.
    const HttpResponse ok = get("/login-sid.xml?jid=10002@vesk&pass=222222&version=1&source=pc");
    // This HTTP login also takes over from Bob's stream session, and the stream login after it
    // takes over from HTTP in turn.
    const QString sid = parseDocument(ok.body)->childText(QStringLiteral("sid"));
    Client bobAgain(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    EXPECT_FALSE(bob.session->online());
    // The session id is still known after the takeover, so the poll gets the reason and not the
    // answer for an unknown session.
    EXPECT_TRUE(get("/cache.xml?sid=" + sid.toLatin1())
                    .body.contains(QStringLiteral("<jerror>您已在其它地方登录</jerror>").toUtf8()));
    // A wrong password takes nothing over.
    Client wrong(*hub, QStringLiteral("10002"), QStringLiteral("x"));
    // Only an accepted login ends the other session, so a failed attempt cannot push a user out.
    EXPECT_TRUE(bobAgain.session->online());
}

TEST_F(LocalService, RoomsAndGatewaysRelayUnderTheirOwnAddresses) {
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    Client bob(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    Client carol(*hub, QStringLiteral("10003"), QStringLiteral("333333"));
    alice.send("<presence to='lobby@conference.vesk/alice'/>");
    bob.send("<presence to='lobby@conference.vesk/vesk1'/>");
    // Not a member: nobody hears it.
    carol.send("<message to='lobby@conference.vesk' type='groupchat'><body>x</body></message>");
    // Alice is in the room and still hears nothing, so Carol's message was stopped by her not
    // having joined.
    EXPECT_EQ(alice.last(QStringLiteral("message")), nullptr);
    bob.send("<message to='lobby@conference.vesk' type='groupchat'><body>hi</body></message>");
    NodePtr got = alice.last(QStringLiteral("message"));
    ASSERT_TRUE(got);
    // The sender appears under the room's address and the name he joined with, not under his
    // number.
    EXPECT_EQ(got->attr(QStringLiteral("from")), QStringLiteral("lobby@conference.vesk/vesk1"));
    EXPECT_EQ(got->attr(QStringLiteral("type")), QStringLiteral("groupchat"));
    EXPECT_EQ(got->childText(QStringLiteral("body")), QStringLiteral("hi"));
    // Once he left, the room is quiet for him.
    alice.send("<presence to='lobby@conference.vesk/alice' type='unavailable'/>");
    // last() would otherwise find the earlier "hi" again and the check for silence would fail.
    alice.got.clear();
    bob.send("<message to='lobby@conference.vesk' type='groupchat'><body>again</body></message>");
    EXPECT_EQ(alice.last(QStringLiteral("message")), nullptr);

    // The stand-in gateway: Carol writes as an MSN user.
    carol.send("<message to='10001@msn.vesk'><body>from msn</body></message>");
    got = alice.last(QStringLiteral("message"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->attr(QStringLiteral("from")), QStringLiteral("10003@msn.vesk"));
    EXPECT_EQ(got->attr(QStringLiteral("to")), QStringLiteral("10001@vesk"));
}

TEST_F(LocalService, WhatWaitsForAnOfflineAccountIsBoundedInBytes) {
    Client alice(*hub, QStringLiteral("10001"), QStringLiteral("111111"));
    const QByteArray big(200 * 1024, 'x');
    for (int i = 0; i < 200; ++i)
        alice.send("<message to='10002@vesk'><body>" + big + "</body></message>");
    Client bob(*hub, QStringLiteral("10002"), QStringLiteral("222222"));
    bob.send("<presence/>");
    qsizetype bytes = 0;
    int messages = 0;
    for (const NodePtr& n : bob.got)
        if (n && n->name == QLatin1String("message")) {
            ++messages;
            bytes += n->toXml().size();
        }
    EXPECT_GT(messages, 40);
    EXPECT_LT(messages, 200);
    EXPECT_LE(bytes, 16 * 1024 * 1024);
}
