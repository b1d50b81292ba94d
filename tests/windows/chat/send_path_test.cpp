#include "app/text_convert.h"
#include "chat/emoticons.h"
#include "chat/send_path.h"
#include "chat_test_support.h"
#include "uikit/chat_rich_edit.h"
#include "vesksrc/vesk_requests.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using namespace chat_test;

TEST(ReadInput, PicturesBecomeCodesAndLinesEndInReturn) {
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
    EXPECT_TRUE(IsEmptyInput(QStringLiteral("\r")));
    EXPECT_EQ(DropTrailingReturn(QStringLiteral("ab\r")), QStringLiteral("ab"));
    EXPECT_EQ(DropTrailingReturn(QStringLiteral("ab\r\r")), QStringLiteral("ab\r"));
}

std::vector<int> GbkSizes(const std::vector<QString>& pieces) {
    std::vector<int> sizes;
    for (const QString& p : pieces)
        sizes.push_back(int(ToGbk(p).size()));
    return sizes;
}

TEST(CutPieces, SixHundredGbkBytesAPiece) {
    const QString latin(1300, QLatin1Char('a'));
    EXPECT_EQ(GbkSizes(CutPieces(latin)), (std::vector<int>{600, 600, 100}));
    // A double-byte character that starts at byte 599 stays whole.
    const QString lead =
        QString(599, QLatin1Char('a')) + QStringLiteral("中") + QStringLiteral("bc");
    EXPECT_EQ(GbkSizes(CutPieces(lead)), (std::vector<int>{601, 2}));
    const QString chinese(500, QChar(0x4E2D));
    EXPECT_EQ(GbkSizes(CutPieces(chinese)), (std::vector<int>{600, 400}));
    EXPECT_TRUE(CutPieces(QString()).empty());
    // What GBK cannot hold (an emoji) counts one byte and is sent as it is.
    const QString emoji = QString(599, QLatin1Char('a')) + QStringLiteral("😀x");
    const auto pieces = CutPieces(emoji);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(pieces[0].endsWith(QStringLiteral("😀")));
    EXPECT_EQ(pieces[1], QStringLiteral("x"));
    // Nothing is lost or doubled.
    QString joined;
    for (const QString& p : CutPieces(lead + emoji + chinese))
        joined += p;
    EXPECT_EQ(joined, lead + emoji + chinese);
}

TEST(CutPieces, ANulCharacterEndsNoText) {
    // The bounded copy stops at a NUL byte: a NUL character counts one byte,
    // like a character GBK cannot hold, and what follows it is still cut.
    const QString texts[] = {QString(1, QChar(0)), QString(1, QChar(0)) + QStringLiteral("ab"),
                             QString(700, QLatin1Char('a')) + QChar(0) + QStringLiteral("中")};
    for (const QString& text : texts) {
        QString joined;
        for (const QString& p : CutPieces(text))
            joined += p;
        EXPECT_EQ(joined, text) << text.size();
    }
}

class SendPieces : public ChatAgent {
  protected:
    void Mark(const char* who) {
        AgentLock hold(theApp().m_agentLock);
        vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
        vesk_agent_contacts_clear_flags(agent);
        vesk_agent_contact_mark(agent, who);
    }
    std::vector<QString> echoed;
    SendPiecesResult Send(const QString& text, const QString& session = QString()) {
        return SendTextPieces(agent, theApp().m_agentLock, text, QStringLiteral("<font name='x'/>"),
                              session,
                              [this](const QString& p, vesk_msg*) { echoed.push_back(p); });
    }
};

TEST_F(SendPieces, EveryPieceCarriesTheStyle) {
    Mark("10002@vesk");
    const QString text = QString(500, QChar(0x4E2D));
    const SendPiecesResult r = Send(text, QStringLiteral("g1"));
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.sent, 2);
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 2u);
    for (const std::string& s : stanzas) {
        EXPECT_NE(s.find("to='10002@vesk'"), std::string::npos) << s;
        EXPECT_NE(s.find("<style>&lt;font name=&apos;x&apos;/&gt;</style>"), std::string::npos)
            << s;
        EXPECT_NE(s.find("<gsid>g1</gsid>"), std::string::npos) << s;
    }
    EXPECT_NE(stanzas[0].find(QString(300, QChar(0x4E2D)).toStdString()), std::string::npos);
    EXPECT_NE(stanzas[1].find(QString(200, QChar(0x4E2D)).toStdString()), std::string::npos);
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_EQ(echoed[0] + echoed[1], text);
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_get_string2(agent), nullptr);
}

TEST_F(SendPieces, AFailedPieceIsNotEchoedAndLeaksNothing) {
    // Nobody marked: the library refuses, and the pending style and session id
    // do not stay for the next message.
    {
        AgentLock hold(theApp().m_agentLock);
        vesk_agent_contacts_clear_flags(agent);
    }
    const QString text = QString(700, QLatin1Char('z'));
    const SendPiecesResult r = Send(text, QStringLiteral("g2"));
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(r.unsent, text);
    EXPECT_TRUE(echoed.empty());
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_get_string2(agent), nullptr);
    Mark("10002@vesk");
    {
        AgentLock hold(theApp().m_agentLock);
        ASSERT_NE(vesk_agent_send_text(agent, "plain"), nullptr);
    }
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    EXPECT_EQ(stanzas[0].find("<style>"), std::string::npos);
    EXPECT_EQ(stanzas[0].find("<gsid>"), std::string::npos);
}

TEST_F(SendPieces, TheRestStaysWhenAPieceFailsMidway) {
    Mark("10002@vesk");
    const QString text = QString(1300, QLatin1Char('q'));
    int calls = 0;
    const SendPiecesResult r = SendTextPieces(agent, theApp().m_agentLock, text, QString(),
                                              QString(), [&](const QString&, vesk_msg*) {
                                                  // The connection fails after the first piece.
                                                  if (++calls == 1) {
                                                      AgentLock hold(theApp().m_agentLock);
                                                      vesk_agent_contacts_clear_flags(agent);
                                                  }
                                              });
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.unsent, QString(700, QLatin1Char('q')));
}

} // namespace
