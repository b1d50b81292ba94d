// The local service's readers and writers, without sockets.
#include "accounts.h"
#include "frontdoor.h"
#include "voicerelay.h"
#include "xmlnode.h"
#include "hub.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace svc;

TEST(ServiceStanzaReader, CutsAStreamIntoStanzasWhateverThePieces) {
    const QByteArray stream =
        "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
        "xmlns='jabber:client' to='vesk'> <iq type='get' id='jcl-1'><query xmlns='jabber:iq:roster'/></iq>"
        "<!-- between stanzas > --> "
        // Markup characters inside quotes, comments and CDATA end nothing.
        "<message to='10002@vesk' x=\"/> >\"><?pi </body> ?><!-- </message> -->"
        "<body>a &amp; b<![CDATA[ <c/> ]]></body></message></stream:stream>";
    for (int piece : {1, 3, 7, int(stream.size())}) {
        StanzaReader r;
        QList<StanzaReader::Event> events;
        QStringList names;
        for (qsizetype i = 0; i < stream.size(); i += piece) {
            r.feed(stream.mid(i, piece));
            for (auto e = r.next(); e != StanzaReader::Event::None; e = r.next()) {
                events.append(e);
                if (e == StanzaReader::Event::Stanza)
                    names.append(r.stanza()->name + QLatin1Char(':') +
                                 r.stanza()->childText(QStringLiteral("body")));
                if (e == StanzaReader::Event::Error) ADD_FAILURE() << r.errorText().toStdString() << " at " << i;
                if (e == StanzaReader::Event::StreamEnd || e == StanzaReader::Event::Error)
                    break;
            }
        }
        ASSERT_EQ(events.size(), 4) << "piece " << piece;
        EXPECT_EQ(events[0], StanzaReader::Event::StreamStart);
        EXPECT_EQ(events[3], StanzaReader::Event::StreamEnd);
        EXPECT_EQ(names, QStringList({QStringLiteral("iq:"), QStringLiteral("message:a & b <c/> ")}));
        EXPECT_EQ(r.root().attr(QStringLiteral("to")), QStringLiteral("vesk"));
    }
}

TEST(ServiceStanzaReader, RefusesBadXmlAndEndlessStanzas) {
    StanzaReader bad;
    // The wrong end tag does not hide what came before it: the stream start is reported first, the
    // error at the next call.
    bad.feed("<stream:stream><iq></message>");
    EXPECT_EQ(bad.next(), StanzaReader::Event::StreamStart);
    EXPECT_EQ(bad.next(), StanzaReader::Event::Error);

    // The argument bounds the stanza being collected, here to 1024 bytes.
    StanzaReader big(1024);
    big.feed("<s><message><body>");
    EXPECT_EQ(big.next(), StanzaReader::Event::StreamStart);
    StanzaReader::Event e = StanzaReader::Event::None;
    // Each round adds 104 bytes to a message that is never closed, so the bound is passed at about
    // the tenth round. The limit of 100 rounds ends the test if no error comes.
    for (int i = 0; i < 100 && e == StanzaReader::Event::None; ++i) {
        big.feed(QByteArray(100, 'x') + "<b/>");
        e = big.next();
    }
    EXPECT_EQ(e, StanzaReader::Event::Error);
}

TEST(ServiceXml, WritesEscapedAttributesAndText) {
    Node n(QStringLiteral("message"));
    // Attributes are written in single quotes, so an apostrophe in the value has to be escaped or
    // it would end the attribute.
    n.set(QStringLiteral("to"), QStringLiteral("a'b"));
    n.add(QStringLiteral("body"), QStringLiteral("<x&y>"));
    // The add() without text returns the new node, so its attribute is set on the spot; having no
    // content, it is written as one self-closing tag.
    n.add(QStringLiteral("x")).set(QStringLiteral("xmlns"), QStringLiteral("jabber:x:oob"));
    EXPECT_EQ(n.toXml(), QByteArray("<message to='a&apos;b'><body>&lt;x&amp;y&gt;</body>"
                                    "<x xmlns='jabber:x:oob'/></message>"));
    const NodePtr back = parseDocument(n.toXml());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->attr(QStringLiteral("to")), QStringLiteral("a'b"));
    EXPECT_EQ(back->childText(QStringLiteral("body")), QStringLiteral("<x&y>"));
}

TEST(ServiceHttpReader, ReadsRequestsInAnyFormAndPiece) {
    // Two requests back to back on one connection: the first with a full address as its target and
    // an encoded @, the second with spaces around the number in Content-Length.
    const QByteArray two =
        "GET http://127.0.0.1:80/dispatch.xml?id=10001%40vesk&version=1.0&type=a HTTP/1.1\r\n"
        "Host: 127.0.0.1:80\r\nX-Online-Host: 127.0.0.1:80\r\n\r\n"
        "POST /raw.xml?sid=abc HTTP/1.1\r\nContent-Length:          5 \r\n\r\nhello";
    for (int piece : {1, 10, int(two.size())}) {
        HttpReader r;
        QList<HttpRequest> got;
        for (qsizetype i = 0; i < two.size(); i += piece) {
            auto s = r.feed(two.mid(i, piece));
            // take() hands out the finished request, and the empty feed lets the reader look at
            // what it already holds. Without it the second request would stay unread when both
            // arrive in one piece.
            while (s == HttpReader::State::Ready) {
                got.append(r.take());
                s = r.feed({});
            }
            ASSERT_NE(s, HttpReader::State::Bad);
        }
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0].path, QByteArray("/dispatch.xml"));
        EXPECT_EQ(got[0].query.value("id"), QByteArray("10001@vesk"));
        // Header names are looked up in lower case, however they were sent.
        EXPECT_EQ(got[0].headers.value("x-online-host"), QByteArray("127.0.0.1:80"));
        EXPECT_EQ(got[1].method, QByteArray("POST"));
        EXPECT_EQ(got[1].query.value("sid"), QByteArray("abc"));
        EXPECT_EQ(got[1].body, QByteArray("hello"));
    }
}

TEST(ServiceHttpReader, RefusesMalformedAndOversizedRequests) {
    // One fault each: no proper request line, a negative length, a length far too large, a chunked
    // body, and a header of 20000 bytes that never ends. All must be refused at the first feed.
    const QList<QByteArray> bad = {
        "NONSENSE\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: -4\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'),
    };
    for (const QByteArray& b : bad) {
        HttpReader r;
        EXPECT_EQ(r.feed(b), HttpReader::State::Bad) << b.left(40).constData();
    }
}

TEST(ServiceFiles, NamesFromPathsStayOneSafeComponent) {
    // Characters that do not fit are dropped, not replaced, and so are leading dots: "a b;c.amr"
    // becomes "abc.amr". When nothing is left the name is "file".
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etcpasswd")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral(""), QStringLiteral("file")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("a b;c.amr"), QStringLiteral("abc.amr")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeFileName(in), out) << in.toStdString();
    EXPECT_EQ(safeFileName(QString(500, QLatin1Char('a'))).size(), 120);
}

TEST(ServiceVoice, PacketsRoundTripAndShortOnesAreRefused) {
    VoicePacket p;
    p.session = 0x01020304;
    p.sequence = 7;
    p.type = 4;
    p.message = 0x0506;
    p.data = QByteArray("\x3c\x01\x02", 3);
    const QByteArray bytes = buildVoicePacket(p);
    // Numbers are written high byte first: session (4 bytes), sequence (4), type (1), message (2),
    // a zero byte, data length (2), then the data. That is 14 bytes before the data and 17 in all.
    EXPECT_EQ(bytes.toHex(), QByteArray("010203040000000704050600" "0003" "3c0102"));
    const VoicePacket back = parseVoicePacket(bytes);
    ASSERT_TRUE(back.valid);
    EXPECT_EQ(back.session, p.session);
    EXPECT_EQ(back.sequence, 7u);
    EXPECT_EQ(back.message, 0x0506);
    EXPECT_EQ(back.data, p.data);

    // Eleven bytes end before the length field, which starts at offset 12.
    EXPECT_FALSE(parseVoicePacket(bytes.left(11)).valid);
    EXPECT_FALSE(parseVoicePacket(bytes.left(15)).valid); // length says 3, 1 present
    QByteArray wrongType = bytes;
    // Offset 8 is the type, right after the two four-byte numbers.
    wrongType[8] = 9;
    EXPECT_FALSE(parseVoicePacket(wrongType).valid);
}

TEST(ServiceAccounts, PasswordsAreStoredHashedAndChecked) {
    const QString stored = hashPassword(QStringLiteral("secret"));
    EXPECT_FALSE(stored.contains(QStringLiteral("secret")));
    EXPECT_TRUE(checkPassword(stored, QStringLiteral("secret")));
    EXPECT_FALSE(checkPassword(stored, QStringLiteral("Secret")));
    // The same stored value also answers for a login that brings the MD5 digest of the password
    // instead of the password.
    EXPECT_TRUE(checkPasswordMd5(stored, md5Hex(QStringLiteral("secret")).toLower()));
    // A stored text that hashPassword() did not make matches nothing, not even itself.
    EXPECT_FALSE(checkPassword(QStringLiteral("plain"), QStringLiteral("plain")));
}

TEST(ServiceAccounts, ReadsAccountsBuddiesAndBlocks) {
    AccountStore store;
    QString error;
    // arg() replaces both %1, so the two accounts share a password. The nickname is the rest of
    // its line and may hold spaces.
    const QString text = QStringLiteral("# comment\n"
                                        "account 10001 %1 小明\n"
                                        "account 10002 %1 Bob Li\n"
                                        "buddy 10001 10002 同学\n"
                                        "block 10002 13900000000\n")
                             .arg(hashPassword(QStringLiteral("x")));
    ASSERT_TRUE(store.parse(text, &error)) << error.toStdString();
    ASSERT_TRUE(store.find(QStringLiteral("10002")));
    EXPECT_EQ(store.find(QStringLiteral("10002"))->nickname, QStringLiteral("Bob Li"));
    const RosterItem* item = store.find(QStringLiteral("10001"))->item(QStringLiteral("10002"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, QStringLiteral("同学"));
    EXPECT_EQ(item->subscription, QStringLiteral("both"));
    // One buddy line makes an entry on both sides.
    EXPECT_TRUE(store.find(QStringLiteral("10002"))->item(QStringLiteral("10001")));
    EXPECT_EQ(store.find(QStringLiteral("10002"))->blocked, QStringList{QStringLiteral("13900000000")});

    // Each line stands alone in its text, so the buddy line names two accounts that were never
    // declared.
    for (const char* bad : {"account 1 x\n", "buddy 1 2 g\n", "frobnicate\n"}) {
        AccountStore s;
        EXPECT_FALSE(s.parse(QString::fromLatin1(bad), &error)) << bad;
    }
    EXPECT_EQ(numberOf(QStringLiteral("10001@vesk/vesk")), QStringLiteral("10001"));
}

TEST(ServiceClientKey, IsTheMd5OfTheTableCharactersOrNothing) {
    // Table 1 starts with positions 14, 12, 30 …: a text whose characters all
    // differ shows the order taken.
    const QString text = QStringLiteral("1abcdefghijklmnopqrstuvwxyzABCDEF");
    const QByteArray t = text.toLatin1();
    QByteArray material;
    // The list holds each position from 0 to 31 once, so the 33rd character, F, is not used. The
    // material starts with n, l, D, from positions 14, 12 and 30.
    for (int pos : {14, 12, 30, 1, 5, 18, 20, 11, 0, 9, 29, 26, 25, 3, 27, 22,
                    16, 17, 10, 28, 19, 13, 7, 2, 6, 4, 24, 31, 21, 23, 8, 15})
        material += t[pos];
    EXPECT_EQ(expectedClientKey(text),
              QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Md5).toHex().toUpper()));
    // This text is long enough at 41 characters but starts with 4, and gives no key. The next
    // starts with 1 but ends before the positions the table needs.
    EXPECT_EQ(expectedClientKey(QStringLiteral("4") + QString(40, QLatin1Char('x'))), QString());
    EXPECT_EQ(expectedClientKey(QStringLiteral("1short")), QString());
}
