// The whole program as its user runs it, against the local service: the
// login dialog, the main window with its routing and voice glue, and the
// real chat windows and dialogs of the window factory (the emoticon picker,
// the buddy-request dialog); 10002 and 10003 are harness clients. The voice
// engine runs on fake devices.
#include "e2e_main_support.h"

#include "chat/chat_dlg.h"
#include "chat/emoticon_dlg.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_request_dlg.h"
#include "dialogs/group_edit_dlg.h"
#include "fake_devices.h"
#include "main/buddy_list_rules.h"
#include "main/buddy_list_wnd.h"
#include "main/voice_glue.h"
#include "uikit/bmp_menu.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/small_controls.h"
#include "vesksrc/vesk_requests.h"
#include "voice/audio_engine.h"
#include "windows/vesk_window_factory.h"

#include "support/while_shown.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTextDocument>

namespace {

using e2e::Client;
using e2e::Transport;

class ProgramChat : public e2emain::ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        InstallWindowFactory(&factory);
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        InstallWindowFactory(nullptr);
    }
    // The start-up with the engine on the fake devices.
    void StartWithVoice() {
        m_adjustOptions = [this](MainDlgOptions& options) {
            options.voiceEngine = true;
            options.audioDevices = devices;
        };
        Start();
    }
    // 10001 logs in through the login dialog.
    void LogIn() {
        TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
        ASSERT_TRUE(Until([&] { return LoggedIn(); })) << ::testing::PrintToString(m_boxes);
    }
    // Clicks a row of the main window's buddy list, as the user does: the
    // header of a group (opening or closing it) or a buddy (selecting him).
    bool ClickRow(const std::function<bool(const buddylist::Row&)>& which) {
        CBuddyListWnd* list = m_main->BuddyList();
        for (const buddylist::Row& row : list->CurrentLayout().rows) {
            if (!which(row)) continue;
            QTest::mouseClick(list, Qt::LeftButton, {},
                              row.rect.center() - QPoint(0, list->ScrollPosition()));
            QTest::mouseRelease(list, Qt::LeftButton);
            return true;
        }
        return false;
    }
    static bool IsGroup(const buddylist::Row& row, const QString& name) {
        return row.header && theApp().m_roster.m_groupList[row.group]->name == name;
    }
    static bool IsBuddy(const buddylist::Row& row, const std::string& id) {
        return !row.header &&
               theApp().m_roster.m_groupList[row.group]->buddies[row.buddy]->fullId == id;
    }

    // Bob's window, opened as a double-click on him opens it.
    CChatDlg* OpenBobsWindow() {
        const BuddyRecord* buddy = theApp().m_roster.FindBuddyById("10002@vesk");
        if (!buddy || m_main->OpenChatWindowFor(*buddy) != 0) return nullptr;
        return Window();
    }

    CChatDlg* Window() const {
        return dynamic_cast<CChatDlg*>(m_main ? m_main->FindChatWindow("10002@vesk") : nullptr);
    }
    QString Shown() const {
        CChatDlg* w = Window();
        return w ? w->Display()->document()->toPlainText() : QString();
    }

    CVeskWindowFactory factory{theApp()};
    std::shared_ptr<fakes::FakeDevices> devices =
        std::make_shared<fakes::FakeDevices>(voice::SystemClock());
};

TEST_F(ProgramChat, AMessageOpensTheChatWindowAndTheAnswerAndTheVoiceGoBack) {
    StartWithVoice();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    bob.openVoice();

    // Bob's message opens his window, minimised, with the message in it.
    vesk_agent_send_raw(bob.agent(), "<message to='10001@vesk'><body>在吗？ :)</body>"
                                     "<style>&lt;font name='宋体',size='200',color='255',"
                                     "bold='no',italic='no',underline='no',strike-out='no'/&gt;"
                                     "</style></message>");
    ASSERT_TRUE(Until([&] { return Shown().contains(QStringLiteral("在吗？")); }, 10000, {&bob}));
    CChatDlg* window = Window();
    EXPECT_TRUE(window->isMinimized() || !window->IsOnScreen());
    EXPECT_TRUE(theApp().m_unreadList.empty());
    EXPECT_TRUE(Shown().startsWith(QStringLiteral(" ")));
    EXPECT_FALSE(Shown().contains(QStringLiteral(":)")));

    // The answer goes back with the window's font.
    window->ShowChatWindow(ChatShowMode::Normal);
    window->Input()->setPlainText(QStringLiteral("在，请讲"));
    window->OnSend();
    ASSERT_TRUE(Until([&] { return !bob.messages.empty(); }, 10000, {&bob}));
    EXPECT_EQ(bob.messages.back().body, "在，请讲");
    EXPECT_EQ(bob.messages.back().style.rfind("<font name='宋体',size='200'", 0), 0u);

    // Push-to-talk in the window goes out live through the main window's glue.
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 3, 0), 3200);
    window->OnTalkButtonDown();
    ASSERT_TRUE(
        Until([&] { return window->AttachLine() == QStringLiteral("0.6 秒"); }, 10000, {&bob}));
    window->OnTalkButtonUp();
    ASSERT_TRUE(
        Until([&] { return Shown().contains(QStringLiteral("语音信息[0.6 秒]")); }, 10000, {&bob}));
    ASSERT_TRUE(Until([&] { return !bob.voiceFrames.empty(); }, 10000, {&bob}));
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

TEST_F(ProgramChat, AnEmoticonFromThePickerReachesThePeerAsItsCode) {
    Start();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));

    CChatDlg* window = OpenBobsWindow();
    ASSERT_NE(window, nullptr);

    // The emoticon button opens the picker; its second picture is ":D".
    auto* button = window->findChild<CSkinButton*>(ControlName(kIdChatEmoticon));
    ASSERT_NE(button, nullptr);
    button->click();
    CEmoticonDlg* picker = FacePicker(theApp());
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier,
                      emoticon_picker::CellRect(1).center());
    ASSERT_TRUE(Until([] { return FacePicker(theApp()) == nullptr; }, 5000, {&bob}));
    window->Input()->insertPlainText(QStringLiteral("好的"));
    window->OnSend();
    ASSERT_TRUE(Until([&] { return !bob.messages.empty(); }, 10000, {&bob}));
    EXPECT_EQ(bob.messages.back().body, ":D好的");
    // The own echo shows the picture, not the code.
    EXPECT_TRUE(Shown().contains(QStringLiteral("好的")));
    EXPECT_FALSE(Shown().contains(QStringLiteral(":D")));
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

TEST_F(ProgramChat, ABurstIntoTheOpenWindowIsFiledAndShownEachMessageOnceInOrder) {
    Start();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    ASSERT_NE(OpenBobsWindow(), nullptr);

    // Far more messages than the display keeps, sent as fast as Bob can.
    constexpr int kBurst = 3000;
    for (int i = 0; i < kBurst; ++i) {
        const std::string stanza =
            "<message to='10001@vesk'><body>burst " + std::to_string(i) + " :)</body></message>";
        vesk_agent_send_raw(bob.agent(), stanza.c_str());
    }
    const QString last = QStringLiteral("burst %1 ").arg(kBurst - 1);
    ASSERT_TRUE(Until([&] { return Shown().contains(last); }, 120000, {&bob}));
    Spin(200, {&bob});

    // The inbox holds each of them once, in the order sent, read.
    CClientApp& app = theApp();
    std::vector<int> filed;
    int unread = 0;
    for (const InboxMessage& m : app.Session().InboxMessages()) {
        const std::string body = m.body.toStdString();
        if (body.rfind("burst ", 0) != 0) continue;
        filed.push_back(std::atoi(body.c_str() + 6));
        if (!(m.flags & VESK_MSG_READ)) ++unread;
    }
    ASSERT_EQ(filed.size(), size_t(kBurst));
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(filed[size_t(i)], i);
    EXPECT_EQ(unread, 0);
    EXPECT_TRUE(app.m_unreadList.empty());
    // The display ends with the last message, each shown once.
    EXPECT_EQ(Shown().count(last), 1);
    EXPECT_EQ(Shown().count(QStringLiteral("burst %1 ").arg(kBurst - 2)), 1);
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

TEST_F(ProgramChat, ARequestToAddTheUserIsAgreedInItsDialogAndAddsTheRequesterBack) {
    Start();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_EQ(theApp().m_roster.FindBuddyById("10003@vesk"), nullptr);
    Client carol(m_service, "10003", "333333");
    ASSERT_TRUE(carol.login(Transport::Tls));

    // Carol asks with a note; the dialog shows both, and the user agrees and
    // adds her back.
    ASSERT_EQ(vesk_agent_add_contact(carol.agent(), "我的好友", "10001@vesk", "Alice", "我是Carol"),
              0);
    QString requester, note;
    EXPECT_TRUE(WhileShown<CBuddyRequestDlg>(
        [&](CBuddyRequestDlg& d) {
            requester = d.m_requester;
            note = d.MessageLines().first + d.MessageLines().second;
            d.AnswerGroup()->SelectItem(QStringLiteral("同意并添加对方"));
            d.findChild<QPushButton*>(ControlName(kIdRequestOk))->click();
        },
        [&] {
            Until([&] { return theApp().m_roster.FindBuddyById("10003@vesk") != nullptr; }, 10000,
                  {&carol});
        }));
    EXPECT_EQ(requester, QStringLiteral("10003"));
    EXPECT_EQ(note, QStringLiteral("我是Carol"));

    // Carol was granted: she sees the user online.
    EXPECT_TRUE(Until(
        [&] {
            const vesk_contact* c = vesk_agent_find_contact(carol.agent(), "10001@vesk");
            return c && vesk_contact_get_presence(c) > 0;
        },
        10000, {&carol}));
    // The request in return is granted by her side at once, as she asked
    // first: the program's roster holds her as a buddy, online.
    EXPECT_TRUE(Until(
        [&] {
            const BuddyRecord* b = theApp().m_roster.FindBuddyById("10003@vesk");
            return b && !b->pending && b->status == 1;
        },
        10000, {&carol}))
        << m_service.log();
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

TEST_F(ProgramChat, TheMainWindowsTalkButtonSpeaksLiveToTheSelectedBuddy) {
    StartWithVoice();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Client bob(m_service, "10002", "222222");
    ASSERT_TRUE(bob.login(Transport::Tls));
    bob.openVoice();
    CSkinButton* talk = m_main->Button(kIdTalkButton);
    ASSERT_NE(talk, nullptr);

    // Nobody selected: the press is refused and records nothing.
    QTest::mousePress(talk, Qt::LeftButton);
    QTest::mouseRelease(talk, Qt::LeftButton);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"请选择要发送的好友。"});

    // Bob selected in his opened group, the press speaks to him live.
    auto isBob = [](const buddylist::Row& row) { return IsBuddy(row, "10002@vesk"); };
    if (!ClickRow(isBob)) {
        ASSERT_TRUE(ClickRow([](const auto& row) { return IsGroup(row, kGroupMyBuddies); }));
        ASSERT_TRUE(ClickRow(isBob));
    }
    ASSERT_NE(m_main->BuddyList()->SelectedBuddy(), nullptr);
    ASSERT_EQ(m_main->BuddyList()->SelectedBuddy()->fullId, "10002@vesk");
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 3, 0), 3200);
    QTest::mousePress(talk, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return !bob.voiceFrames.empty(); }, 10000, {&bob}));
    QTest::mouseRelease(talk, Qt::LeftButton);
    // Bob gets the recording's frames, the file's header left out.
    CVoiceGlue* glue = m_main->VoiceGlue();
    ASSERT_TRUE(Until([&] { return !glue->m_recordActive; }, 10000, {&bob}));
    const std::string recorded = testsupport::TempDir::read(m_dir / glue->VoicePath());
    ASSERT_GT(recorded.size(), 6u);
    std::string received;
    EXPECT_TRUE(Until(
        [&] {
            received.clear();
            for (const std::string& piece : bob.voiceFrames)
                received += piece;
            return received.size() >= recorded.size() - 6;
        },
        10000, {&bob}));
    EXPECT_EQ(received, recorded.substr(6));
    EXPECT_EQ(m_boxes.size(), 1u) << ::testing::PrintToString(m_boxes);
}

// 移至分组 from the buddy's menu: the dialog names the buddy and his group,
// and its list of groups opens under the combo, the first time too.
TEST_F(ProgramChat, MoveToGroupShowsTheBuddyAndHisGroupAndTheListOpensUnderTheCombo) {
    Start();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(Until([&] { return theApp().m_roster.FindBuddyById("10002@vesk") != nullptr; }));
    CBuddyListWnd* list = m_main->BuddyList();
    if (!theApp().m_roster.FindGroup(kGroupMyBuddies)->expanded) {
        ASSERT_TRUE(ClickRow([](const buddylist::Row& r) { return IsGroup(r, kGroupMyBuddies); }));
    }
    // The buddy's row where it is now: presence and profile answers may still
    // lay the list out again after the login.
    const auto buddyRow = [&] {
        QPoint row;
        for (const buddylist::Row& r : list->CurrentLayout().rows)
            if (IsBuddy(r, "10002@vesk"))
                row = r.rect.center() - QPoint(0, list->ScrollPosition());
        return row;
    };
    ASSERT_FALSE(buddyRow().isNull());

    QString first, second;
    QPoint comboBottomLeft, listTopLeft;
    bool seen = false;
    const bool shown = WhileShown<CGroupEditDlg>(
        [&](CGroupEditDlg& d) {
            seen = true;
            first = d.findChild<QLineEdit*>(ControlName(kIdEditOld))->text();
            second = d.findChild<QLineEdit*>(ControlName(kIdEditNew))->text();
            auto* combo = d.findChild<CSkinComboBox*>(ControlName(kIdEditGroup));
            QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
            QWidget* popup = combo->view()->window();
            if (popup->isVisible()) {
                comboBottomLeft = combo->mapToGlobal(QPoint(0, combo->height()));
                listTopLeft = popup->geometry().topLeft();
                combo->hidePopup();
            }
            QWidget* cancel = d.findChild<QWidget*>(ControlName(kIdEditCancel));
            QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        },
        [&] {
            // A click that a new layout moved off the row opens no menu: it is
            // made again on the row where it now lies.
            for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
                const QPoint row = buddyRow();
                const bool picked = WhileShown<CBmpMenu>(
                    [](CBmpMenu& menu) {
                        for (QAction* a : menu.actions())
                            if (a->text() == QStringLiteral("移至分组")) menu.setActiveAction(a);
                        QTest::keyClick(&menu, Qt::Key_Return);
                    },
                    [&] { QTest::mouseClick(list, Qt::RightButton, {}, row); });
                if (picked) Until([&] { return seen; }, 5000);
            }
        });
    ASSERT_TRUE(shown);
    EXPECT_EQ(first, QStringLiteral("Bob"));
    EXPECT_EQ(second, kGroupMyBuddies);
    ASSERT_FALSE(comboBottomLeft.isNull()) << "the list did not open";
    EXPECT_LE((listTopLeft - comboBottomLeft).manhattanLength(), 2)
        << listTopLeft.x() << "," << listTopLeft.y() << " for " << comboBottomLeft.x() << ","
        << comboBottomLeft.y();
}

} // namespace
