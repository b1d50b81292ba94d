/*
 * Follows typed chat text from the input box to the outgoing stanzas. The document is read into
 * plain text with emoticon codes, cut into pieces of about 600 GBK bytes, and sent piece by piece,
 * each sent piece being handed to a callback for display. Receivers are held as marks on the
 * agent's contacts while a send runs, so the tests also check that marks, style and session id are
 * gone afterwards. File sends go through the same session but accept only a link.
 */
#include "app/agent_session.h"
#include "app/text_convert.h"
#include "chat/emoticons.h"
#include "chat/send_path.h"
#include "chat_test_support.h"
#include "uikit/chat_rich_edit.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_requests.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using namespace chat_test;

// A picture is stored in the document with its table index, and reading turns that index back into
// the code, such as ":)" for index 0. Line breaks inside the text become "\r\n", and a last line
// that holds text ends in a single "\r". A document with nothing but a line break reads as empty.
TEST(ReadInput, PicturesBecomeCodesAndLinesEndInReturn) {
    // Must come before the cases run, because their picture paths are resolved against this
    // folder.
    SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
    struct Case {
        const char* name;
        std::function<void(CChatRichEdit&)> fill;
        QString text;
    };
    const Case cases[] = {
        {"empty", [](CChatRichEdit&) {}, QString()},
        {"a lone line break", [](CChatRichEdit& e) { e.textCursor().insertBlock(); }, QString()},
        {"a, smile, b",
         [](CChatRichEdit& e) {
             e.insertPlainText(QStringLiteral("a"));
             // A failed ASSERT leaves only this lambda, not the test. The text comparison in the
             // loop still runs and then fails under the name of the case.
             ASSERT_TRUE(
                 e.InsertImageFile(ProgramPath(QString::fromLatin1(g_emoticonTable[0].path)), 0));
             e.insertPlainText(QStringLiteral("b"));
         },
         QStringLiteral("a:)b\r")},
        {"two pictures in a row",
         [](CChatRichEdit& e) {
             ASSERT_TRUE(
                 e.InsertImageFile(ProgramPath(QString::fromLatin1(g_emoticonTable[24].path)), 24));
             ASSERT_TRUE(
                 e.InsertImageFile(ProgramPath(QString::fromLatin1(g_emoticonTable[9].path)), 9));
         },
         QStringLiteral("(6)8-|\r")},
        {"lines",
         [](CChatRichEdit& e) {
             e.insertPlainText(QStringLiteral("一"));
             e.textCursor().insertBlock();
             e.insertPlainText(QStringLiteral("二"));
         },
         QStringLiteral("一\r\n二\r")},
        {"ends with a line break",
         [](CChatRichEdit& e) {
             // The empty last line adds no "\r" of its own, so the result is "x\r\n" and not
             // "x\r\n\r".
             e.insertPlainText(QStringLiteral("x"));
             e.textCursor().insertBlock();
         },
         QStringLiteral("x\r\n")},
    };
    for (const Case& c : cases) {
        CChatRichEdit edit;
        c.fill(edit);
        EXPECT_EQ(ReadInputText(edit.document()), c.text) << c.name;
    }
    EXPECT_TRUE(IsEmptyInput(QString()));
    // A lone return counts as no input, so the closing "\r" that reading adds can't make a blank
    // message look filled.
    EXPECT_TRUE(IsEmptyInput(QStringLiteral("\r")));
    EXPECT_EQ(DropTrailingReturn(QStringLiteral("ab\r")), QStringLiteral("ab"));
    // One return is dropped, not all of them, so a return that belongs to the text survives.
    EXPECT_EQ(DropTrailingReturn(QStringLiteral("ab\r\r")), QStringLiteral("ab\r"));
}

// Measures pieces in GBK bytes, the unit of the limit, where a Chinese character counts two.
// QString lengths would hide an error in the cut.
std::vector<int> GbkSizes(const std::vector<QString>& pieces) {
    std::vector<int> sizes;
    for (const QString& p : pieces)
        sizes.push_back(int(ToGbk(p).size()));
    return sizes;
}

TEST(CutPieces, SixHundredGbkBytesAPiece) {
    const QString latin(1300, QLatin1Char('a'));
    EXPECT_EQ(GbkSizes(CAgentSession::CutChatPieces(latin)), (std::vector<int>{600, 600, 100}));
    // A double-byte character that starts at byte 599 stays whole.
    const QString lead =
        QString(599, QLatin1Char('a')) + QStringLiteral("中") + QStringLiteral("bc");
    // The character 中 takes bytes 599 and 600, so the first piece grows to 601 bytes and "bc" is
    // left for the second. The limit may therefore be passed by one byte.
    EXPECT_EQ(GbkSizes(CAgentSession::CutChatPieces(lead)), (std::vector<int>{601, 2}));
    const QString chinese(500, QChar(0x4E2D));
    // 500 characters are 1000 bytes: 300 characters fill the first piece and 200 remain.
    EXPECT_EQ(GbkSizes(CAgentSession::CutChatPieces(chinese)), (std::vector<int>{600, 400}));
    EXPECT_TRUE(CAgentSession::CutChatPieces(QString()).empty());
    // What GBK cannot hold (an emoji) counts one byte and is sent as it is.
    const QString emoji = QString(599, QLatin1Char('a')) + QStringLiteral("😀x");
    const auto pieces = CAgentSession::CutChatPieces(emoji);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(pieces[0].endsWith(QStringLiteral("😀")));
    EXPECT_EQ(pieces[1], QStringLiteral("x"));
    // Nothing is lost or doubled.
    QString joined;
    for (const QString& p : CAgentSession::CutChatPieces(lead + emoji + chinese))
        joined += p;
    EXPECT_EQ(joined, lead + emoji + chinese);
}

// The third text puts the NUL after 700 letters, so it falls in the second piece and not at the
// start of the text.
TEST(CutPieces, ANulCharacterEndsNoText) {
    // The bounded copy stops at a NUL byte: a NUL character counts one byte,
    // like a character GBK cannot hold, and what follows it is still cut.
    const QString texts[] = {QString(1, QChar(0)), QString(1, QChar(0)) + QStringLiteral("ab"),
                             QString(700, QLatin1Char('a')) + QChar(0) + QStringLiteral("中")};
    for (const QString& text : texts) {
        QString joined;
        for (const QString& p : CAgentSession::CutChatPieces(text))
            joined += p;
        // The message prints the length, since a text with a NUL would not print in full.
        EXPECT_EQ(joined, text) << text.size();
    }
}

// Runs sends through the application's session and collects in echoed the pieces reported as sent.
// Agent state that the tests prepare or inspect through the session goes through Call().
class SendPieces : public ChatAgent {
  protected:
    CAgentSession& Session() { return theApp().Session(); }
    void ClearMarks() {
        Session().Call([](vesk_agent* a) { vesk_agent_contacts_clear_flags(a); });
    }
    std::vector<QString> echoed;
    // To the receivers given, or (none given) to those marked beforehand.
    ChatSendResult Send(const QString& text, const std::string& session = std::string(),
                        std::vector<std::string> receivers = {"10002@vesk"}) {
        // The callback runs once for each piece that went out, before the next piece is sent. One
        // of the tests uses that moment to break the send halfway.
        return Session().SendChatText(
            ChatText{std::move(receivers), text, QStringLiteral("<font name='x'/>"), session},
            [this](const QString& p) { echoed.push_back(p); });
    }
    // Counts marks on all contacts, so a zero after a send also rules out marks set for somebody
    // else.
    int Marked() {
        return Session().Call([](vesk_agent* a) { return vesk_agent_contacts_count_flagged(a); });
    }
};

TEST_F(SendPieces, EveryPieceCarriesTheStyle) {
    // Another window's mark is not a receiver of this text.
    Session().Call([](vesk_agent* a) { vesk_agent_contact_mark(a, "10003@vesk"); });
    // This is 1000 GBK bytes, enough for two pieces, so the test can see that style and session id
    // are repeated on the second.
    const QString text = QString(500, QChar(0x4E2D));
    const ChatSendResult r = Send(text, "g1");
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.sent, 2);
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 2u);
    for (const std::string& s : stanzas) {
        EXPECT_NE(s.find("to='10002@vesk'"), std::string::npos) << s;
        EXPECT_EQ(s.find("10003@vesk"), std::string::npos) << s;
        // The style is itself markup, so it travels escaped as text inside its element.
        EXPECT_NE(s.find("<style>&lt;font name=&apos;x&apos;/&gt;</style>"), std::string::npos)
            << s;
        EXPECT_NE(s.find("<gsid>g1</gsid>"), std::string::npos) << s;
    }
    EXPECT_NE(stanzas[0].find(QString(300, QChar(0x4E2D)).toStdString()), std::string::npos);
    EXPECT_NE(stanzas[1].find(QString(200, QChar(0x4E2D)).toStdString()), std::string::npos);
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_EQ(echoed[0] + echoed[1], text);
    // The style and session id wait in these two agent strings during a send. Left behind, they
    // would be attached to the next message.
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_get_string2(agent), nullptr);
    // The marks do not outlive the send.
    EXPECT_EQ(Marked(), 0);
}

TEST_F(SendPieces, TheCallersOwnAddressingIsKeptForTheSend) {
    Session().Call([](vesk_agent* a) {
        vesk_agent_set_chat_mode(a, nullptr, VESK_CHAT_SELECTED);
        vesk_agent_contact_mark(a, "10002@vesk");
        vesk_agent_contact_mark(a, "10003@vesk");
    });
    // The empty receiver list selects the marks already on the agent instead of replacing them.
    EXPECT_FALSE(Send(QStringLiteral("both"), "g3", {}).Failed());
    const auto stanzas = Take();
    ASSERT_FALSE(stanzas.empty());
    // The stanzas are joined before the search, so the test holds whether the two receivers share
    // a stanza or get one each.
    std::string all;
    for (const std::string& s : stanzas)
        all += s;
    EXPECT_NE(all.find("10002@vesk"), std::string::npos) << all;
    EXPECT_NE(all.find("10003@vesk"), std::string::npos) << all;
    EXPECT_EQ(Marked(), 0);
}

TEST_F(SendPieces, AFailedPieceIsNotEchoedAndLeaksNothing) {
    // Nobody marked: the library refuses, and the pending style and session id
    // do not stay for the next message.
    ClearMarks();
    const QString text = QString(700, QLatin1Char('z'));
    const ChatSendResult r = Send(text, "g2", {});
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.sent, 0);
    // The text would make two pieces, 600 and 100. When the first fails, the whole text comes
    // back, not just the failed piece.
    EXPECT_EQ(r.unsent, text);
    EXPECT_TRUE(echoed.empty());
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_get_string2(agent), nullptr);
    Session().Call([](vesk_agent* a) {
        vesk_agent_contact_mark(a, "10002@vesk");
        // Sends directly through the library, so a style or session id left on the agent would
        // appear in this stanza.
        ASSERT_NE(vesk_agent_send_text(a, "plain"), nullptr);
    });
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    EXPECT_EQ(stanzas[0].find("<style>"), std::string::npos);
    EXPECT_EQ(stanzas[0].find("<gsid>"), std::string::npos);
}

TEST_F(SendPieces, TheRestStaysWhenAPieceFailsMidway) {
    const QString text = QString(1300, QLatin1Char('q'));
    int calls = 0;
    const ChatSendResult r = Session().SendChatText(
        ChatText{{"10002@vesk"}, text, QString(), std::string()}, [&](const QString&) {
            // The connection fails after the first piece.
            if (++calls == 1) ClearMarks();
        });
    // Clearing the marks leaves the second piece without a receiver, even though the receiver was
    // named in the call. The total still counts all three pieces of 600, 600 and 100, and the 700
    // letters not sent come back as one text, ready for another try.
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.unsent, QString(700, QLatin1Char('q')));
}

TEST_F(SendPieces, AFileGoesOnlyAsALink) {
    // What an upload answered goes out as the link it is; anything else
    // would be a file of this machine.
    struct Case {
        const char* url;
        bool sent;
    };
    for (const Case& c : {Case{"http://127.0.0.1:9/f/a.doc", true}, Case{"/etc/passwd", false},
                          Case{"data/x.amr", false}, Case{"", false}}) {
        // Empties the stanzas collected so far, so the count below belongs to this case alone.
        Take();
        const std::optional<InboxMessage> m = Session().SendChatFile({"10002@vesk"}, c.url);
        EXPECT_EQ(m.has_value(), c.sent) << c.url;
        const auto stanzas = Take();
        EXPECT_EQ(stanzas.size(), c.sent ? 1u : 0u) << c.url;
        if (m) {
            EXPECT_NE(m->id, 0u);
            EXPECT_EQ(m->link, QString::fromLatin1(c.url));
            EXPECT_NE(stanzas[0].find("to='10002@vesk'"), std::string::npos) << stanzas[0];
        }
        // Checked for refused links too: a refusal must not leave the receiver marked.
        EXPECT_EQ(Marked(), 0) << c.url;
    }
}

} // namespace
