// Incoming messages and the unread list, through a real agent and recording
// chat windows: where each message goes, which ones wait, the sound and the
// blinking, the opening of waiting records oldest first, and each record
// freed once (the suite runs under ASan).
#include "main_test_support.h"

#include "main/buddy_list_wnd.h"
#include "vesksrc/vesk_inbox.h"

using namespace maintest;

namespace {

class Routing : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        LoggedIn();
    }
    // Closes the modal system-message window as soon as it is up.
    void AnswerSysMsg(int result) {
        QTimer::singleShot(0, qApp, [this, result] { CloseModal(result); });
    }
    void CloseModal(int result) {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The edit shows line ends as "\n".
            QPlainTextEdit* edit = dialog->findChild<QPlainTextEdit*>();
            m_modalTexts.push_back(edit ? edit->toPlainText() : QString());
            dialog->done(result);
            return;
        }
        QTimer::singleShot(10, qApp, [this, result] { CloseModal(result); });
    }
    std::vector<QString> m_modalTexts;
};

} // namespace

TEST_F(Routing, WhereEachMessageGoes) {
    struct Case {
        const char* name;
        const char* from;
        bool refuseStrangers;
        bool windowOnScreen;
        bool unread;
        bool read;
        Log log;
    } cases[] = {
        {"buddy, no window: opened minimised and flashing",
         "10002@vesk/vesk",
         false,
         false,
         false,
         true,
         {"new chat 10002@vesk", "show 10002@vesk hi", "flashing", "mode minimized"}},
        {"buddy, window on screen: shown there",
         "10002@vesk/vesk",
         false,
         true,
         false,
         true,
         {"show 10002@vesk hi", "flash"}},
        {"stranger: waits", "10003@vesk/vesk", false, false, true, false, {}},
        {"stranger refused: dropped and read", "10003@vesk/vesk", true, false, false, true, {}},
        {"buddy who has not answered yet: his window too",
         "10004@vesk/vesk",
         false,
         false,
         false,
         true,
         {"new chat 10004@vesk", "show 10004@vesk hi", "flashing", "mode minimized"}},
        {"system notice: waits", "vesknews", false, false, true, false, {}},
        {"system notice with strangers refused: still waits",
         "vesknews",
         true,
         false,
         true,
         false,
         {}},
    };
    for (const Case& c : cases) {
        theApp().m_unreadList.clear();
        theApp().m_setting.bRefuseStranger = c.refuseStrangers ? 1 : 0;
        if (c.windowOnScreen) {
            m_main->OpenChatWindowFor(*theApp().m_roster.FindBuddyById("10002@vesk"));
            m_factory.m_madeChats.back()->SetOnScreen(true);
        } else {
            m_main->DeleteChatWindows();
        }
        m_log.clear();
        m_sound.played.clear();
        vesk_msg* m = Receive(c.from, "hi");
        ASSERT_NE(m, nullptr) << c.name;
        Deliver(m);
        EXPECT_EQ(m_log, c.log) << c.name;
        EXPECT_EQ(theApp().m_unreadList.size(), c.unread ? 1u : 0u) << c.name;
        EXPECT_EQ(IsRead(m), c.read) << c.name;
        // The sound comes before the routing, also for a refused message.
        EXPECT_EQ(m_sound.played, (std::vector<std::string>{"msg.wav"})) << c.name;
    }
}

TEST_F(Routing, WaitingRecordsBlinkAndTheSoundOptionIsHeard) {
    theApp().m_setting.bMsgSound = 0;
    m_main->hide();
    Deliver(Receive("10003@vesk/vesk", "one"));
    EXPECT_TRUE(m_sound.played.empty());
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::ButtonBlink)) << "the new-message button blinks";
    EXPECT_TRUE(m_main->TimerRunning(MainTimer::TrayBlink))
        << "both windows hidden: the tray blinks";
    EXPECT_TRUE(m_main->NewMessageButtonShown());
    // Opened, the list is empty and both blinks stop at their next tick.
    AnswerSysMsg(1);
    m_main->ShowUnreadMessage("10003@vesk");
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            return !m_main->TimerRunning(MainTimer::ButtonBlink) &&
                   !m_main->TimerRunning(MainTimer::TrayBlink);
        },
        3000));
}

TEST_F(Routing, AStrangersRecordsOpenOldestFirstEachOnce) {
    vesk_msg* first = Receive("10003@vesk/vesk", "first");
    Deliver(first);
    Deliver(Receive("vesknews", "notice"));
    vesk_msg* second = Receive("10003@vesk/vesk", "second");
    Deliver(second);
    Deliver(Receive("10005@vesk/vesk", "other"));
    ASSERT_EQ(UnreadSenders(), (std::vector<std::string>{"10005@vesk:other", "10003@vesk:second",
                                                         "vesknews:notice", "10003@vesk:first"}));
    // The oldest record of that sender, not the oldest of anyone.
    AnswerSysMsg(1);
    m_main->ShowUnreadMessage("10005@vesk");
    ASSERT_EQ(m_modalTexts.size(), 1u);
    EXPECT_EQ(m_modalTexts[0], QStringLiteral("陌生人(Talvex号 10005):\n  other"));
    AnswerSysMsg(1);
    m_main->ShowUnreadMessage("10003@vesk");
    EXPECT_EQ(m_modalTexts.back(), QStringLiteral("陌生人(Talvex号 10003):\n  first"));
    EXPECT_TRUE(IsRead(first));
    EXPECT_FALSE(IsRead(second));
    EXPECT_EQ(UnreadSenders(), (std::vector<std::string>{"10003@vesk:second", "vesknews:notice"}));
    // A system notice is shown as such and taken off.
    AnswerSysMsg(2);
    m_main->ShowUnreadMessage("vesknews");
    EXPECT_EQ(m_modalTexts.back(), QStringLiteral("\n  notice"));
    EXPECT_EQ(UnreadSenders(), (std::vector<std::string>{"10003@vesk:second"}));
    // Nothing of that sender: nothing happens.
    m_main->ShowUnreadMessage("10007@vesk");
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
}

TEST_F(Routing, ABuddysStoredRecordsComeBeforeTheNewOne) {
    // Two records of the buddy waited from the stored inbox (loaded at login).
    for (const char* text : {"old1", "old2"}) {
        auto r = std::make_unique<UnreadMessage>();
        r->sender = "10002@vesk";
        r->text = QString::fromLatin1(text);
        theApp().m_unreadList.push_front(std::move(r));
    }
    Deliver(Receive("10002@vesk/vesk", "new"));
    EXPECT_EQ(m_log, (Log{"new chat 10002@vesk", "show 10002@vesk old1", "show 10002@vesk old2",
                          "show 10002@vesk new", "flashing", "mode minimized"}));
    EXPECT_TRUE(theApp().m_unreadList.empty());
}

TEST_F(Routing, NoChatWindowLeavesTheBuddysMessageUnread) {
    m_factory.m_chatWindows = false;
    vesk_msg* m = Receive("10002@vesk/vesk", "hi");
    Deliver(m);
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
    EXPECT_FALSE(IsRead(m));
}

TEST_F(Routing, OpeningABuddysRecordsAndTheGroupRecordsFirst) {
    Deliver(Receive("10002@vesk/vesk", "a", "<gsid>10001-7</gsid>"));
    EXPECT_EQ(m_log, (Log{"new multi 10001-7 mine", "multi flush 10001-7", "multi 10001-7 a"}));
    EXPECT_EQ(m_main->MultiChatWindowCount(), 1u);
    m_log.clear();
    // A record of the group waiting at login, and one of the buddy.
    auto group = std::make_unique<UnreadMessage>();
    group->sender = "10002@vesk";
    group->text = QStringLiteral("g");
    group->message = Receive("10002@vesk/vesk", "g", "<gsid>10001-7</gsid>");
    theApp().m_unreadList.push_front(std::move(group));
    auto plain = std::make_unique<UnreadMessage>();
    plain->sender = "10002@vesk";
    plain->text = QStringLiteral("p");
    theApp().m_unreadList.push_front(std::move(plain));
    m_main->ShowUnreadMessage("10002@vesk");
    EXPECT_EQ(m_log, (Log{"multi 10001-7 g", "new chat 10002@vesk", "show 10002@vesk p",
                          "mode normal", "focus", "flash"}));
    EXPECT_TRUE(theApp().m_unreadList.empty());
    // A closed group window leaves the registry.
    m_main->FindMultiChatWindow("10001-7")->Widget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_main->MultiChatWindowCount(), 0u);
    // The session of a peer whose number begins with the user's is not his own.
    m_log.clear();
    Deliver(Receive("10002@vesk/vesk", "b", "<gsid>100011-7</gsid>"));
    EXPECT_EQ(m_log.front(), "new multi 100011-7");
}

TEST_F(Routing, AtCloseOnlyBuddiesMessagesStayUnread) {
    vesk_msg* buddy = Receive("10002@vesk/vesk", "b");
    vesk_msg* stranger = Receive("10003@vesk/vesk", "s");
    vesk_msg* notice = Receive("vesknews", "n");
    for (auto [sender, m] :
         {std::pair{"10002@vesk", buddy}, {"10003@vesk", stranger}, {"vesknews", notice}}) {
        auto r = std::make_unique<UnreadMessage>();
        r->sender = sender;
        r->message = m;
        theApp().m_unreadList.push_front(std::move(r));
    }
    m_main->MarkQueuedUnread();
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_FALSE(IsRead(buddy));
    EXPECT_TRUE(IsRead(stranger));
    EXPECT_TRUE(IsRead(notice));
}

TEST_F(Routing, AMessageNoLongerInTheInboxIsDropped) {
    vesk_msg* m = Receive("10003@vesk/vesk", "gone");
    {
        AgentLock lock(theApp().m_agentLock);
        vesk_agent_inbox_remove(m_agent, vesk_agent_inbox_index(m_agent, m));
    }
    Deliver(m);
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_TRUE(m_sound.played.empty());
}

TEST_F(Routing, ChatWindowsArePlacedInACascade) {
    m_main->OpenChatWindowFor(*theApp().m_roster.FindBuddyById("10002@vesk"));
    BuddyRecord other = *theApp().m_roster.FindBuddyById("10002@vesk");
    other.fullId = "10008@vesk";
    m_main->OpenChatWindowFor(other);
    ASSERT_EQ(m_factory.m_madeChats.size(), 2u);
    EXPECT_EQ(m_factory.m_madeChats[1]->Widget()->pos(),
              m_factory.m_madeChats[0]->Widget()->pos() + QPoint(20, 20));
    // A second open finds the same window.
    m_main->OpenChatWindowFor(other);
    EXPECT_EQ(m_main->ChatWindowCount(), 2u);
}
