// Incoming messages and the unread list, through a real agent and recording
// chat windows: where each message goes, which ones wait, the sound and the
// blinking, the opening of waiting records oldest first, and each record
// freed once (the suite runs under ASan).
#include "main_test_support.h"

#include "app/agent_session.h"
#include "app/callback_bridge.h"
#include "app/command_ids.h"
#include "main/buddy_list_wnd.h"
#include "uikit/skin_button.h"
#include "vesksrc/vesk_inbox.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

using namespace maintest;

namespace {

// Lets the allocator hand out the blocks freed so far again: the address
// sanitizer holds freed blocks back, which would keep an address from coming
// back soon.
void RecycleFreedBlocks() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
}

// Follows an incoming message from the agent's inbox through the main window. Receive puts a
// message into the agent, Deliver hands it to the window, and the tests then compare the calls
// logged by the chat windows, the sounds played, the unread list and the read mark. New records go
// to the front of the unread list, so the oldest of a sender is the one nearest the back.
// ShowUnreadMessage may open a modal window and block, so AnswerSysMsg has to be called before it.
class Routing : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        LoggedIn();
    }
    // Closes the modal system-message window as soon as it is up.
    void AnswerSysMsg(int result) {
        // The timer fires only when an event loop runs, which here is the loop of the modal window
        // itself. Called after the blocking call, it would come too late.
        QTimer::singleShot(0, qApp, [this, result] { CloseModal(result); });
    }
    void CloseModal(int result) {
        // With no dialog up yet the function falls through to the timer at its end and tries again
        // 10 ms later.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The edit shows line ends as "\n".
            QPlainTextEdit* edit = dialog->findChild<QPlainTextEdit*>();
            // A window without an edit adds an empty string, so the list has one entry for each
            // window closed.
            m_modalTexts.push_back(edit ? edit->toPlainText() : QString());
            // Ends the modal loop with this result, and the blocked ShowUnreadMessage goes on.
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
            m_main->Router().DeleteChatWindows();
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
    m_main->Router().ShowUnreadMessage("10003@vesk");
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
    m_main->Router().ShowUnreadMessage("10005@vesk");
    ASSERT_EQ(m_modalTexts.size(), 1u);
    EXPECT_EQ(m_modalTexts[0], QStringLiteral("陌生人(Talvex号 10005):\n  other"));
    AnswerSysMsg(1);
    m_main->Router().ShowUnreadMessage("10003@vesk");
    EXPECT_EQ(m_modalTexts.back(), QStringLiteral("陌生人(Talvex号 10003):\n  first"));
    EXPECT_TRUE(IsRead(first));
    EXPECT_FALSE(IsRead(second));
    EXPECT_EQ(UnreadSenders(), (std::vector<std::string>{"10003@vesk:second", "vesknews:notice"}));
    // A system notice is shown as such and taken off.
    AnswerSysMsg(2);
    m_main->Router().ShowUnreadMessage("vesknews");
    EXPECT_EQ(m_modalTexts.back(), QStringLiteral("\n  notice"));
    EXPECT_EQ(UnreadSenders(), (std::vector<std::string>{"10003@vesk:second"}));
    // Nothing of that sender: nothing happens.
    m_main->Router().ShowUnreadMessage("10007@vesk");
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
}

TEST_F(Routing, ABuddysStoredRecordsComeBeforeTheNewOne) {
    // Two records of the buddy waited from the stored inbox (loaded at login).
    for (const char* text : {"old1", "old2"}) {
        // Has a sender and a text but no message of the agent, so showing it must not depend on
        // one.
        auto r = std::make_unique<UnreadMessage>();
        r->sender = "10002@vesk";
        r->text = QString::fromLatin1(text);
        // Pushed to the front in order of age: the list reads old2, old1, and showing from the
        // back gives old1, old2 and then the new message.
        theApp().m_unreadList.push_front(std::move(r));
    }
    Deliver(Receive("10002@vesk/vesk", "new"));
    EXPECT_EQ(m_log, (Log{"new chat 10002@vesk", "show 10002@vesk old1", "show 10002@vesk old2",
                          "show 10002@vesk new", "flashing", "mode minimized"}));
    EXPECT_TRUE(theApp().m_unreadList.empty());
}

TEST_F(Routing, NoChatWindowLeavesTheBuddysMessageUnread) {
    // The factory now makes no window. The message must then stay both in the list and unread, or
    // the user would never see it.
    m_factory.m_chatWindows = false;
    vesk_msg* m = Receive("10002@vesk/vesk", "hi");
    Deliver(m);
    EXPECT_EQ(theApp().m_unreadList.size(), 1u);
    EXPECT_FALSE(IsRead(m));
}

TEST_F(Routing, OpeningABuddysRecordsAndTheGroupRecordsFirst) {
    Deliver(Receive("10002@vesk/vesk", "a", "<gsid>10001-7</gsid>"));
    EXPECT_EQ(m_log, (Log{"new multi 10001-7 mine", "multi flush 10001-7", "multi 10001-7 a"}));
    EXPECT_EQ(m_main->Router().MultiChatWindowCount(), 1u);
    m_log.clear();
    // A record of the group waiting at login, and one of the buddy.
    AddUnread(Receive("10002@vesk/vesk", "g", "<gsid>10001-7</gsid>"));
    auto plain = std::make_unique<UnreadMessage>();
    plain->sender = "10002@vesk";
    plain->text = QStringLiteral("p");
    theApp().m_unreadList.push_front(std::move(plain));
    m_main->Router().ShowUnreadMessage("10002@vesk");
    EXPECT_EQ(m_log, (Log{"multi 10001-7 g", "new chat 10002@vesk", "show 10002@vesk p",
                          "mode normal", "focus", "flash"}));
    EXPECT_TRUE(theApp().m_unreadList.empty());
    // A closed group window leaves the registry.
    m_main->Router().FindMultiChatWindow("10001-7")->Widget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_main->Router().MultiChatWindowCount(), 0u);
    // The session of a peer whose number begins with the user's is not his own.
    m_log.clear();
    Deliver(Receive("10002@vesk/vesk", "b", "<gsid>100011-7</gsid>"));
    EXPECT_EQ(m_log.front(), "new multi 100011-7");
}

TEST_F(Routing, AtCloseOnlyBuddiesMessagesStayUnread) {
    vesk_msg* buddy = Receive("10002@vesk/vesk", "b");
    vesk_msg* stranger = Receive("10003@vesk/vesk", "s");
    vesk_msg* notice = Receive("vesknews", "n");
    for (vesk_msg* m : {buddy, stranger, notice})
        AddUnread(m);
    m_main->Router().MarkQueuedUnread();
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_FALSE(IsRead(buddy));
    EXPECT_TRUE(IsRead(stranger));
    EXPECT_TRUE(IsRead(notice));
}

TEST_F(Routing, AMessageGoneBeforeItsEventIsShownFromItsCopy) {
    vesk_msg* m = Receive("10003@vesk/vesk", "gone");
    const InboxMessage copy = Copy(m);
    EXPECT_EQ(theApp().Session().RemoveMessagesOf("10003@vesk"), 1);
    Deliver(copy);
    EXPECT_EQ(UnreadSenders(), (std::vector<std::string>{"10003@vesk:gone"}));
    // Opened, its mark finds nothing to change.
    AnswerSysMsg(1);
    m_main->Router().ShowUnreadMessage("10003@vesk");
    EXPECT_EQ(m_modalTexts.back(), QStringLiteral("陌生人(Talvex号 10003):\n  gone"));
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_FALSE(theApp().Session().Message(copy.id));
}

TEST_F(Routing, ChatWindowsArePlacedInACascade) {
    m_main->OpenChatWindowFor(*theApp().m_roster.FindBuddyById("10002@vesk"));
    // A copy with another identifier is enough for a second window, as windows are told apart by
    // fullId.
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

TEST_F(Routing, AQueuedMessageDeletedBeforeItsEventStaysItselfWhenItsAddressIsReused) {
    // The bridge posts the stranger's message; its event waits in the main
    // window's queue.
    vesk_agent_set_message_cb(m_agent, &OnMessageReceived);
    vesk_msg* first = Receive("10003@vesk/vesk", "first");
    vesk_agent_set_message_cb(m_agent, nullptr);
    ASSERT_NE(first, nullptr);
    const uint64_t firstId = vesk_msg_get_id(first);
    const auto firstAddress = reinterpret_cast<uintptr_t>(first);
    // The history's delete frees the record before the event is handled;
    // a buddy's message then takes the same address.
    EXPECT_EQ(theApp().Session().RemoveMessagesOf("10003@vesk"), 1);
    RecycleFreedBlocks();
    vesk_msg* second = nullptr;
    for (int i = 0; i < 2000 && reinterpret_cast<uintptr_t>(second) != firstAddress; ++i)
        second = Receive("10002@vesk/vesk", "second");
    ASSERT_EQ(reinterpret_cast<uintptr_t>(second), firstAddress) << "the address did not come back";
    ASSERT_NE(vesk_msg_get_id(second), firstId);

    ASSERT_TRUE(testsupport::WaitUntil([&] { return !theApp().m_unreadList.empty(); }));
    EXPECT_EQ(UnreadSenders(), (std::vector<std::string>{"10003@vesk:first"}));
    EXPECT_EQ(theApp().m_unreadList.front()->id, firstId);
    EXPECT_TRUE(m_log.empty()) << "nothing went to the buddy's window";
    // Opened with the new-message button: its own text, and the buddy's
    // message stays unread.
    CSkinButton* button = m_main->Button(kIdNewMessageButton);
    ASSERT_TRUE(button && button->isVisible());
    AnswerSysMsg(1);
    testsupport::ClickAtCentre(button);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_modalTexts.empty(); }));
    EXPECT_EQ(m_modalTexts[0], QStringLiteral("陌生人(Talvex号 10003):\n  first"));
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_FALSE(IsRead(second));
}
