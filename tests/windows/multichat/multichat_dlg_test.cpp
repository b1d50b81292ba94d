/*
 * Drives the window of a chat with several people, both for a session the user started and for one
 * he joined through a received message. Invitations or the last received message decide the
 * participants, sending turns the input into stanzas that carry the session id and the style, and
 * the tests compare those stanzas with the text shown in the window. Received messages arrive as
 * unread records, which are shown directly or taken from the application's list by session id. The
 * window is tied to the last message by id, so tests can delete that message and see what a reply
 * does.
 */
#include "app/agent_session.h"
#include "app/received_file.h"
#include "chat/emoticons.h"
#include "multichat_test_support.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_requests.h"

#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

namespace {

using namespace chat_test;
using namespace multichat_test;

// One session counts as the user's own, the other as started by Bob. The flag given to Open
// decides which rules apply; the id is what sent stanzas carry.
const char kOwn[] = "10001-1700000000-1";
const char kJoined[] = "10002-1700000000-7";

// The window is created directly for a session id, and the invitation dialog is answered by the
// fixture's factory, so no test waits for a dialog.
class MultiChatWindow : public MultiChatAgent {
  protected:
    void TearDown() override {
        // Must precede the base TearDown, since the window uses the application and agent that it
        // takes down. A window that has closed itself leaves a null pointer, and deleting that
        // does nothing.
        delete window.data();
        MultiChatAgent::TearDown();
    }
    CMultiChatDlg* Open(const std::string& session, bool own) {
        window = new CMultiChatDlg(theApp(), session, own);
        window->show();
        return window.data();
    }
    // The user clicks the window's button at its centre.
    void Click(int id) {
        // Found by its control name, so the test goes through the real button and not through the
        // handler behind it.
        QWidget* button = window->findChild<QWidget*>(ControlName(id));
        ASSERT_NE(button, nullptr) << id;
        testsupport::ClickAtCentre(button);
    }
    void Send() { Click(kIdMultiSend); }
    void Invite(std::vector<BuddyRecord> buddies) {
        // The answer is what the next invitation returns. It is emptied first, or the buddies of
        // an earlier call would be invited again.
        factory.answer.clear();
        for (const BuddyRecord& b : buddies)
            factory.answer.push_back(Candidate(b));
        Click(kIdMultiInvite);
    }
    // The user double-clicks the participant list at the point.
    void DoubleClickList(QPoint at) {
        QWidget* viewport = window->ParticipantList()->viewport();
        // Sends a single click before the double click, as a user's mouse would.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    }
    void Type(const QString& text) { window->Input()->setPlainText(text); }
    bool InviteShown() const {
        // Asks whether the button itself was hidden. Unlike isVisible, this does not depend on
        // whether the parent window is on the screen.
        return !window->findChild<QWidget*>(ControlName(kIdMultiInvite))->isHidden();
    }

    QPointer<CMultiChatDlg> window;
    MessageBoxes boxes;
};

TEST_F(MultiChatWindow, AnOwnSessionSendsToItsInvitedBuddiesWithStyleAndSessionId) {
    Open(kOwn, true);
    // The user opened it: the invitation comes at once, with no participants yet.
    factory.answer = {Candidate(bob), Candidate(carol)};
    window->StartInvite();
    ASSERT_EQ(factory.asked.size(), 1u);
    // The dialog is told who takes part already; for a new session that is no one.
    EXPECT_TRUE(factory.asked[0].empty());
    EXPECT_EQ(ListTexts(*window),
              (std::vector<QString>{QStringLiteral("Bob"), QStringLiteral("Carol")}));
    // The invitation itself sends nothing.
    EXPECT_TRUE(Take().empty());

    Type(QStringLiteral("hi"));
    Send();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    const Stanza s(stanzas[0]);
    // Both receivers share one stanza, joined by a semicolon, instead of one stanza each.
    EXPECT_EQ(s.Attr("to"), "10002@vesk;10003@vesk");
    EXPECT_EQ(s.Child("body"), "hi");
    EXPECT_EQ(s.Child("gsid"), kOwn);
    EXPECT_EQ(s.Child("style"), window->OutgoingFontDescription().toStdString());
    // Without this check, the comparison above would also hold if both styles were empty.
    EXPECT_FALSE(window->OutgoingFontDescription().isEmpty());
    // The own echo has the unpadded time and a blank before "说".
    const QString shown = Shown(*window);
    EXPECT_TRUE(shown.startsWith(QStringLiteral(" Me["))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("] 说: \n\uFFFChi"))) << shown.toStdString();
    EXPECT_TRUE(window->Input()->toPlainText().isEmpty());
    // The send marks its receivers and sets strings in the shared agent. All of it has to be
    // cleared afterwards, or the next message from another window would inherit it.
    EXPECT_EQ(vesk_agent_contacts_count_flagged(agent), 0);
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_get_string2(agent), nullptr);
    // An own session keeps its invitation.
    EXPECT_TRUE(InviteShown());
}

TEST_F(MultiChatWindow, AnOwnSessionNeedsTwoAddressableBuddies) {
    Open(kOwn, true);
    // Stands for an invitation that the user cancels.
    factory.accept = false;
    window->StartInvite();
    EXPECT_TRUE(window->Participants().empty());
    Type(QStringLiteral("hi"));
    Send();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"请邀请两位以上好友！"});
    // The text stays in the input after a refused send, so the user can invite more buddies and
    // try again.
    EXPECT_EQ(window->Input()->toPlainText(), QStringLiteral("hi"));
    EXPECT_EQ(vesk_agent_contacts_count_flagged(agent), 0);

    // One buddy and a blocked user make one addressable participant: still too few.
    factory.accept = true;
    // Two people are listed, but the minimum counts those who can be addressed: Bob alone makes
    // one, so the box appears a second time.
    Invite({bob, Buddy("10009", "Mallory", 2, kGroupBlacklist)});
    Send();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(boxes.texts.size(), 2u);

    // With Carol the two buddies get it; the blocked user is listed, never addressed.
    Invite({carol});
    Send();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    EXPECT_EQ(Stanza(stanzas[0]).Attr("to"), "10002@vesk;10003@vesk");
    EXPECT_EQ(window->Participants().size(), 3u);
}

TEST_F(MultiChatWindow, AJoinedSessionAnswersTheParticipantsOfTheLastMessage) {
    Open(kJoined, false);
    window->StartInvite(); // not the user's own: no invitation
    EXPECT_TRUE(factory.asked.empty());
    vesk_msg* m = FromBob(kJoined, "hello all");
    ASSERT_NE(m, nullptr);
    auto r = Record(m, QStringLiteral("hello all"));
    EXPECT_EQ(window->ShowReceived(r.get()), 0);
    EXPECT_FALSE(InviteShown());
    // The window remembers the message by id, which later tells the reply whom to address.
    EXPECT_EQ(window->LastMessage(), vesk_msg_get_id(m));
    EXPECT_EQ(ListTexts(*window),
              (std::vector<QString>{QStringLiteral("Bob"), QStringLiteral("Carol")}));
    EXPECT_TRUE(Shown(*window).startsWith(QStringLiteral(" Bob["))) << Shown(*window).toStdString();
    // Received text has no blank before the verb, unlike the user's own echo.
    EXPECT_TRUE(Shown(*window).contains(QStringLiteral("]说: \n\uFFFChello all")));

    Type(QStringLiteral("reply"));
    Send();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    const Stanza s(stanzas[0]);
    // The reply goes to the sender and the other receivers; the user's own address is left out.
    EXPECT_EQ(s.Attr("to"), "10002@vesk;10003@vesk");
    EXPECT_EQ(s.Child("gsid"), kJoined);
    EXPECT_EQ(s.Child("body"), "reply");
    // The message being answered must not stay set in the agent after the send.
    EXPECT_EQ(vesk_agent_get_chat_msg(agent), nullptr);
}

TEST_F(MultiChatWindow, ALongSessionIdIsKeptWhole) {
    // The id is 126 characters long: six for the prefix and 120 digits. A shortened copy would
    // fail to match the unread record and would send the reply into another session.
    const std::string session = "10002-" + std::string(120, '7');
    vesk_msg* m = FromBob(session, "long");
    ASSERT_NE(m, nullptr);
    theApp().m_unreadList.push_front(Record(m, QStringLiteral("long")));
    Open(session, false);
    EXPECT_EQ(window->ClusterId(), session);
    window->FlushPendingMessages();
    // An emptied list shows that the record was found by its full session id.
    EXPECT_TRUE(theApp().m_unreadList.empty());
    Type(QStringLiteral("ok"));
    Send();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    EXPECT_EQ(Stanza(stanzas[0]).Child("gsid"), session);
}

TEST_F(MultiChatWindow, ALongTextGoesInPiecesEachWithStyleAndSession) {
    Open(kJoined, false);
    // A joined session takes its participants from a message, so one has to be shown before
    // anything can be sent.
    auto r = Record(FromBob(kJoined, "x"), QStringLiteral("x"));
    window->ShowReceived(r.get());
    // 500 characters hold 1,300 bytes: 400 pictures of a three-byte code and 100 letters.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(window->Input()->InsertImageFile(
            ProgramPath(QString::fromLatin1(g_emoticonTable[4].path)), 4));
    window->Input()->insertPlainText(QString(100, QLatin1Char('a')));
    Send();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 3u);
    // The 1,300 bytes are cut at 600. Each of the first two pieces holds 200 codes of three bytes,
    // which uses up the 400 pictures, and the 100 letters remain for the third. No code is split
    // between two pieces.
    const size_t sizes[] = {600, 600, 100};
    for (size_t i = 0; i < 3; ++i) {
        const Stanza s(stanzas[i]);
        EXPECT_EQ(s.Child("body").size(), sizes[i]) << i;
        EXPECT_EQ(s.Child("body").substr(0, 3), i < 2 ? "(H)" : "aaa") << i;
        EXPECT_EQ(s.Child("gsid"), kJoined) << i;
        EXPECT_FALSE(s.Child("style").empty()) << i;
    }
    // Each piece is echoed as a message of its own, with its own head line.
    EXPECT_EQ(Shown(*window).count(QStringLiteral("] 说: ")), 3) << Shown(*window).toStdString();
}

TEST_F(MultiChatWindow, ADeletedLastMessageMakesTheSendFailWithoutLeakingItsStrings) {
    Open(kJoined, false);
    auto r = Record(FromBob(kJoined, "x"), QStringLiteral("x"));
    window->ShowReceived(r.get());
    // The record is released, so from here on the window has just the id of the message.
    r.reset();
    const uint64_t last = window->LastMessage();
    EXPECT_NE(last, 0u);
    EXPECT_GT(theApp().Session().RemoveMessagesOf("10002@vesk"), 0);
    EXPECT_FALSE(theApp().Session().Message(last));

    Type(QStringLiteral("anyone?"));
    Send();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送失败！"});
    // After a failed send the text stays in the input and is not echoed, so nothing looks sent
    // that was not.
    EXPECT_EQ(window->Input()->toPlainText(), QStringLiteral("anyone?"));
    EXPECT_FALSE(Shown(*window).contains(QStringLiteral("anyone?")));
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_get_string2(agent), nullptr);

    // The next one-to-one message carries no session id of this window.
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    vesk_agent_contact_mark(agent, "10003@vesk");
    ASSERT_NE(vesk_agent_send_text(agent, "to carol"), nullptr);
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    EXPECT_FALSE(Stanza(stanzas[0]).Has("gsid")) << stanzas[0];
}

TEST_F(MultiChatWindow, ARecordWhoseMessageWentIsShownFromTheRecordAlone) {
    Open(kJoined, false);
    vesk_msg* first = FromBob(kJoined, "first");
    ASSERT_NE(first, nullptr);
    auto r1 = Record(first, QStringLiteral("first"));
    window->ShowReceivedMessage(r1.get());
    const uint64_t firstId = window->LastMessage();
    EXPECT_EQ(firstId, vesk_msg_get_id(first));

    // A later message to a stranger too is deleted before its record is shown.
    vesk_msg* gone = FromBob(kJoined, "gone", "10003@vesk;13900000000@vesk");
    ASSERT_NE(gone, nullptr);
    auto r2 = Record(gone, QStringLiteral("gone"));
    // Removed through the library directly, so the record stays and its id no longer leads to a
    // message.
    ASSERT_GE(vesk_agent_inbox_remove(agent, vesk_agent_inbox_index(agent, gone)), 0);
    window->ShowReceivedMessage(r2.get());
    // Its text and sender show; the list and the reply stay with the first.
    EXPECT_TRUE(Shown(*window).contains(QStringLiteral(" Bob["))) << Shown(*window).toStdString();
    EXPECT_TRUE(Shown(*window).contains(QStringLiteral("\uFFFCgone")));
    EXPECT_EQ(ListTexts(*window),
              (std::vector<QString>{QStringLiteral("Bob"), QStringLiteral("Carol")}));
    // A deleted message does not become the one to answer: a reply needs its list of receivers,
    // and the record has no such list to give.
    EXPECT_EQ(window->LastMessage(), firstId);

    // The user types a reply and clicks send: it reaches the first's people.
    window->Input()->setFocus();
    QTest::keyClicks(window->Input(), QStringLiteral("ok"));
    Send();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    // Carol and Bob are the people of the first message; the number from the deleted one does not
    // appear.
    EXPECT_EQ(Stanza(stanzas[0]).Attr("to"), "10002@vesk;10003@vesk");
    EXPECT_EQ(Stanza(stanzas[0]).Child("body"), "ok");
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(MultiChatWindow, PendingRecordsOfTheSessionComeOldestFirstAndOthersStay) {
    CClientApp& app = theApp();
    // Newest at the head: b2, o1, b1, o0 (o: another session).
    vesk_msg* o0 = FromBob("10002-9-9", "other 0");
    vesk_msg* b1 = FromBob(kJoined, "mine 1");
    vesk_msg* o1 = FromBob("10002-9-9", "other 1");
    vesk_msg* b2 = FromBob(kJoined, "mine 2");
    // Each record is pushed to the front, so the list runs from newest to oldest and the window
    // has to read it from the back.
    for (auto [m, text] :
         {std::pair{o0, "other 0"}, {b1, "mine 1"}, {o1, "other 1"}, {b2, "mine 2"}})
        app.m_unreadList.push_front(Record(m, QString::fromUtf8(text)));
    Open(kJoined, false);
    window->FlushPendingMessages();
    const QString shown = Shown(*window);
    EXPECT_LT(shown.indexOf(QStringLiteral("mine 1")), shown.indexOf(QStringLiteral("mine 2")));
    EXPECT_FALSE(shown.contains(QStringLiteral("other")));
    // Showing a record marks its message as read; a message of the other session keeps its unread
    // state.
    EXPECT_EQ(vesk_msg_get_flag(b1) & VESK_MSG_READ, VESK_MSG_READ);
    EXPECT_EQ(vesk_msg_get_flag(b2) & VESK_MSG_READ, VESK_MSG_READ);
    EXPECT_EQ(vesk_msg_get_flag(o0) & VESK_MSG_READ, 0);
    ASSERT_EQ(app.m_unreadList.size(), 2u);
    // The two records left keep their order, with the newer one still at the front.
    EXPECT_EQ(app.m_unreadList.front()->id, vesk_msg_get_id(o1));
    EXPECT_EQ(app.m_unreadList.back()->id, vesk_msg_get_id(o0));
    // After several records the reply follows the newest of them, which is shown last.
    EXPECT_EQ(window->LastMessage(), vesk_msg_get_id(b2));
}

TEST_F(MultiChatWindow, ReceivedTextKeepsItsStyleAndShowsLinksAsText) {
    Open(kOwn, true);
    // The style belongs to the record and is handed through unchanged, in the same form as it is
    // compared below.
    const QString style = QStringLiteral("<font name='Arial',size='240',color='255',bold='yes',"
                                         "italic='no',underline='no',strike-out='no'/>");
    vesk_msg* m =
        Receive("<message from='10002@vesk/pc' to='10001@vesk' list='10003@vesk'>"
                "<body></body><gsid>" +
                std::string(kOwn) +
                "</gsid>"
                "<x xmlns='jabber:x:oob'><url>http://127.0.0.1:9/f/a.jpg</url></x></message>");
    ASSERT_NE(m, nullptr);
    auto r = Record(m, QStringLiteral("<b>x</b> :) http://127.0.0.1:9/f/a.jpg"), style);
    window->ShowReceived(r.get());
    EXPECT_EQ(window->ReceivedFontDescription(), style);
    const QString shown = Shown(*window);
    // Markup in a received text is shown as typed and is not interpreted as formatting.
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b> "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("http://127.0.0.1:9/f/a.jpg")));
    // An own session keeps its invitation; its participants follow the message.
    EXPECT_TRUE(InviteShown());
    // Bob as the sender and Carol from the message's list. No one was invited in this test.
    EXPECT_EQ(window->Participants().size(), 2u);
    // A null record is refused with -1, where a shown one gives 0.
    EXPECT_EQ(window->ShowReceived(nullptr), -1);
}

TEST_F(MultiChatWindow, ABuddyIsShownByTheBuddyListsNameOthersByTheLibrarys) {
    // The user renamed Carol in the buddy list; 10007 is no buddy.
    theApp().m_roster.FindBuddyById("10003@vesk")->nickname = QStringLiteral("老王");
    Open(kJoined, false);
    vesk_msg* m = Receive("<message from='10003@vesk/pc' to='10001@vesk' "
                          "list='10002@vesk;10007@vesk'><body>hi all</body><gsid>" +
                          std::string(kJoined) + "</gsid></message>");
    ASSERT_NE(m, nullptr);
    auto r = Record(m, QStringLiteral("hi all"));
    // The name is looked up by the sender's id, so the record has to name Carol for the renamed
    // entry to be found.
    r->sender = "10003@vesk";
    window->ShowReceived(r.get());
    const QString shown = Shown(*window);
    EXPECT_TRUE(shown.startsWith(QStringLiteral(" 老王["))) << shown.toStdString();
    // The sender stands first and the others follow in the order of the message's list. The last
    // one is missing from the roster and is shown by the name the library has.
    EXPECT_EQ(ListTexts(*window),
              (std::vector<QString>{QStringLiteral("老王"), QStringLiteral("Bob"),
                                    QStringLiteral("10007")}));
}

TEST_F(MultiChatWindow, KeysCommandsAndTheParticipantList) {
    Open(kOwn, true);
    QWidget* input = window->Input();
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A);
    // Return with Control breaks the line, giving two blocks, and Return alone sends.
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(window->Input()->document()->blockCount(), 2);
    QTest::keyClick(input, Qt::Key_Escape);
    // Escape must not close the window, as it would a plain dialog.
    EXPECT_TRUE(window->isVisible());
    window->Input()->clear();
    // The input has just been cleared, so the key reaches the send and ends in the message about
    // empty text.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送内容不能为空"});
    window->OnCommand(kIdMultiFile);
    EXPECT_EQ(boxes.texts.back(), "不能发送文件，对方终端类型不支持!");
    // The mask picks the icon bits out of the box type, so the buttons do not affect the
    // comparison.
    EXPECT_EQ(boxes.types.back() & 0xF0u, unsigned(kMbIconStop));

    Invite({bob});
    window->OnCommand(0);
    QTreeWidget* list = window->ParticipantList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    DoubleClickList(row.center());
    EXPECT_EQ(opened, std::vector<std::string>{"10002@vesk"});
    // Below the last row no one is opened.
    DoubleClickList(QPoint(row.center().x(), row.bottom() + 2 * row.height()));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(MultiChatWindow, TheHelpMenuOfARightClickInTheWindow) {
    Open(kOwn, true);
    QStringList launched;
    // The launcher captures a local list, so it is reset at the end of this test.
    SetUrlLauncher([&](const QUrl& url) {
        launched << url.toString();
        return true;
    });
    const QStringList items = {QStringLiteral("什么是Talvex"), QStringLiteral("如何发送语音"),
                               QStringLiteral("如何发送图片"), QStringLiteral("Talvex使用指南")};
    const struct {
        QString item;
        int page; // the information page shown, or -1 for the guide in the browser
    } cases[] = {{items[0], 0}, {items[1], 1}, {items[2], 2}, {items[3], -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        // Both recorders are emptied for each case, so that the waits below cannot be satisfied by
        // an earlier one.
        factory.infoPages.clear();
        launched.clear();
        // Below the top band, where no control is.
        const testsupport::MenuPick pick = testsupport::PickMenuItem(c.item, [this] {
            testsupport::ClickAt(window.data(), QPoint(5, 120), Qt::RightButton);
        });
        EXPECT_EQ(pick.items, items);
        EXPECT_TRUE(pick.picked);
        if (c.page >= 0) {
            // The page may open only after the menu has closed, so the test waits for it and then
            // checks that exactly one was shown.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !factory.infoPages.empty(); }));
            EXPECT_EQ(factory.infoPages, std::vector<int>{c.page});
        } else {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !launched.isEmpty(); }));
            EXPECT_EQ(launched, QStringList{theApp().m_service.guideUrl});
        }
    }
    // In the top band a right click opens nothing (it would open at once).
    EXPECT_FALSE(
        testsupport::PickMenuItem(
            items[0],
            [this] { testsupport::ClickAt(window.data(), QPoint(5, 10), Qt::RightButton); }, 0)
            .shown);
    SetUrlLauncher(nullptr);
}

TEST_F(MultiChatWindow, TheCloseButtonDestroysTheWindow) {
    Open(kOwn, true);
    window->resize(300, 200);
    // A resize request has no effect; the window keeps its fixed size.
    EXPECT_EQ(window->size(), kMultiChatSize);
    Click(kIdMultiClose);
    // The pointer turns null once the window is really destroyed, not merely hidden. That may need
    // the event loop, so the test waits.
    EXPECT_TRUE(testsupport::WaitUntil([this] { return window.isNull(); }));
}

} // namespace
