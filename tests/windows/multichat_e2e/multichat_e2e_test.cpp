// Multi-person chats and the chat history end to end: the application core
// logs in to the local service as 10001 with the program's windows, 10002 and
// 10003 are harness clients, and a router stands where the main window will:
// the core's share of every event first, the roster rebuilt, a message with a
// session id to its multi-person window (made as the main window makes it),
// the workers' results to the windows.
// Before Qt, whose "slots" keyword the request queue uses as a name.
#include "vesksrc/vesk_session.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/received_file.h"
#include "app/session_name.h"
#include "app/window_messages.h"
#include "chat/chat_dlg.h"
#include "chat/chat_window_parts.h"
#include "chat/emoticons.h"
#include "chat/font_description.h"
#include "dialogs/invite_buddy_dlg.h"
#include "history/chat_history_dlg.h"
#include "main/roster_rebuild.h"
#include "multichat/multichat_dlg.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_list_ctrl.h"
#include "windows/vesk_window_factory.h"

#include "harness.h"
#include "support/core_router.h"
#include "support/core_session.h"
#include "support/tiny_http.h"
#include "testsupport/poll.h"
#include "testsupport/tempdir.h"
#include "testsupport/user_input.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Both peers are buddies of the user and of each other.
const char kMoreAccounts[] = "buddy 10001 10003 -\nbuddy 10002 10003 -\n";

// Stands where the main window will.
class Router : public apptest::CoreRouter {
  public:
    explicit Router(CVeskWindowFactory& windows) : m_windows(windows) {}
    // The multi-person windows by session, as the main window keeps them.
    std::map<std::string, QPointer<CMultiChatDlg>> multi;

    // The main window's multi-person command: a new own session, opened for
    // the user, who invites at once.
    CMultiChatDlg* NewSession() {
        // One byte more than the minimum and zero-filled. The returned length decides how much of
        // the buffer becomes the name, and a length of zero or less opens no window.
        char name[VESK_MAKE_NAME_MIN + 1] = {};
        const int length = theApp().Session().Call(
            [&](vesk_agent* agent) { return vesk_agent_make_name(agent, name, sizeof name); });
        if (length <= 0) return nullptr;
        // The null record tells Open that the user asked for this window, which is why it is shown
        // normally and invites at once.
        return Open(std::string(name, size_t(length)), nullptr);
    }

  protected:
    // Only chat messages are handled here; the windows get every other event that reaches this
    // override, among them the workers' results.
    void Route(CAppEvent& ev) override {
        if (ev.Id() == WM_IM_MESSAGE)
            OnMessage(ev.PayloadAs<MessagePayload>());
        else
            m_windows.ForwardEvent(ev);
    }

  private:
    void OnMessage(const MessagePayload* payload) {
        CClientApp& app = theApp();
        if (!payload) return;
        auto record = MakeUnread(payload->message);
        // The session id is copied out first, because the record is moved away in both branches
        // below. An empty id means a one-to-one message, which goes to the front of the unread
        // list and opens no window.
        const std::string session = record->copy.gsid;
        if (session.empty()) {
            app.m_unreadList.push_front(std::move(record));
            return;
        }
        Open(session, std::move(record));
    }

    // Finds or makes the window of a session and shows the record in it. A null record stands for
    // a session the user has just started.
    CMultiChatDlg* Open(const std::string& session, std::unique_ptr<UnreadMessage> record) {
        CClientApp& app = theApp();
        // A QPointer turns null when its window is destroyed, so a closed window counts as absent
        // and is made anew under the same session. Looking up an unknown session inserts a null
        // entry, which is filled below.
        CMultiChatDlg* window = multi[session].data();
        const bool made = !window;
        if (made) {
            // Ownership follows from the name alone: for account 10001, "10002-1700000000-3" is a
            // joined session.
            const bool own = IsOwnSessionName(session, app.AccountNumber());
            window = static_cast<CMultiChatDlg*>(m_windows.CreateMultiChatWindow(session, own));
            multi[session] = window;
            // Done once, when the window is made, and before the record that caused it is shown.
            window->FlushPendingMessages();
        }
        // The record still belongs to this function and is destroyed when it returns, so the
        // window gets it on loan for this call only.
        window->ShowReceivedMessage(record.get());
        if (record) app.Session().MarkRead(record->id);
        // Only a new window has its state set. A later message leaves an open window minimised or
        // normal, as the user has it.
        if (made) {
            if (record)
                window->showMinimized();
            else
                window->showNormal();
            // The invitation needs both conditions: a message arriving for an own session whose
            // window is gone makes the window again, but does not ask the user to invite. The
            // dialog is answered before this returns, so a caller of NewSession finds the
            // participants already in place.
            if (window->OwnSession() && !record) window->StartInvite();
        }
        return window;
    }

    CVeskWindowFactory& m_windows;
};

// Runs the service, the application core and both peers for one test, in a working folder of its
// own. Nothing moves between them unless Pump is running or a test calls into them directly, so a
// test sends, pumps until the effect shows, and then checks.
class MultiChatSession : public ::testing::Test {
  protected:
    MultiChatSession() : m_service(kMoreAccounts), m_router(m_windows) {}

    void SetUp() override {
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        m_oldCwd = std::filesystem::current_path();
        // The relative paths used here and in the tests, such as data and ptt/10001, resolve in
        // the temporary folder from now on.
        std::filesystem::current_path(m_work.path());
        std::filesystem::create_directories("data");
        // The file has to be on disk before the login further down. A derived fixture therefore
        // fills m_storedInbox in its constructor, which runs before SetUp.
        if (!m_storedInbox.empty()) {
            std::filesystem::create_directories("ptt/10001");
            std::ofstream("ptt/10001/inbox.dat", std::ios::binary) << m_storedInbox;
        }
        theApp().m_appDir = QString::fromStdString(m_work.str()) + QLatin1Char('/');
        ASSERT_TRUE(apptest::PrepareCore(m_service, &m_boxes));
        InstallWindowFactory(&m_windows);
        // The router is installed before the login so that it gets the events the login causes,
        // among them the buddy list awaited below.
        SetEventTarget(&m_router);
        // Notes the path and reports success instead of starting a program on the desktop, so
        // tests can tell what would have been opened.
        SetUrlLauncher([this](const QUrl& url) {
            m_launched.push_back(url.toLocalFile().toStdString());
            return true;
        });

        m_bob = std::make_unique<e2e::Client>(m_service, "10002", "222222");
        ASSERT_TRUE(m_bob->login(e2e::Transport::Tls));
        m_carol = std::make_unique<e2e::Client>(m_service, "10003", "333333");
        ASSERT_TRUE(m_carol->login(e2e::Transport::Tls));
        ASSERT_EQ(apptest::LoginCore("10001", "111111"), 0);
        // The login returning 0 is not enough, since the tests read buddies from the roster. On a
        // timeout the collected message boxes are printed as a hint.
        ASSERT_TRUE(Pump([&] { return m_router.buddyLists > 0; }))
            << m_boxes.join('|').toStdString();
        ASSERT_NE(theApp().m_roster.FindBuddyById("10003@vesk"), nullptr);
    }
    void TearDown() override {
        // Windows go first, while the application and its session still exist. An entry whose
        // window was closed holds null, and deleting null does nothing.
        for (auto& [session, window] : m_router.multi)
            delete window.data();
        delete CChatHistoryDlg::Instance();
        SetChatFontChooser(nullptr);
        SetUrlLauncher(nullptr);
        theApp().m_unreadList.clear();
        theApp().ExitInstance();
        // Delivers what is still queued for the router after the application has shut down, while
        // the router is still the event target and the window factory is still installed.
        QCoreApplication::sendPostedEvents(&m_router);
        SetEventTarget(nullptr);
        InstallWindowFactory(nullptr);
        theApp().m_roster.ClearRoster();
        apptest::ReleaseCore();
        // The process leaves the temporary folder before m_work is destroyed along with the
        // fixture.
        std::filesystem::current_path(m_oldCwd);
    }

    // Drives everything from the test's thread until the condition holds: each round steps the
    // peers, handles Qt events and, when due, ticks the agent. The condition is tested before the
    // deadline, so one that already holds succeeds at once, and one met in the last round still
    // counts. On a timeout it returns false, which the caller has to check.
    bool Pump(const std::function<bool()>& done, milliseconds limit = 10s) {
        const auto deadline = steady_clock::now() + limit;
        while (!done()) {
            if (steady_clock::now() >= deadline) return false;
            for (e2e::Client* peer : {m_bob.get(), m_carol.get()})
                if (peer) peer->step(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // The agent is ticked at most once in 50 ms. The time of the last tick is a member, so
            // the interval also holds across successive calls of Pump.
            if (steady_clock::now() - m_lastTick >= 50ms) {
                m_lastTick = steady_clock::now();
                theApp().Session().Call([](vesk_agent* agent) { return vesk_agent_tick(agent); });
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // The peer's messages from the user since the count given.
    static std::vector<e2e::Message> Since(const e2e::Client& peer, size_t before) {
        // Returns copies, which stay valid when the peer receives more. The count has to come from
        // the same peer earlier on, as it must not exceed the present number of messages.
        return {peer.messages.begin() + long(before), peer.messages.end()};
    }
    static std::string Gsid(const e2e::Message& m) {
        // A message without a record reads as one without a session.
        return m.record ? vesk_msg_get_gsid(m.record) : "";
    }
    // A peer's message to some of the others, with a session id.
    static void PeerSends(e2e::Client& peer, const std::vector<const char*>& to,
                          const std::string& session, const std::string& body) {
        vesk_agent* a = peer.agent();
        // The order matters: the mode makes the send go to marked contacts, the marks pick them,
        // and the session id is set before the text is sent. The flags are cleared last, or the
        // peer's next message would also go to these receivers.
        vesk_agent_set_chat_mode(a, nullptr, VESK_CHAT_SELECTED);
        for (const char* id : to)
            vesk_agent_contact_mark(a, id);
        if (!session.empty()) vesk_agent_set_string2(a, session.c_str());
        vesk_agent_send_text(a, body.c_str());
        vesk_agent_contacts_clear_flags(a);
    }
    // Answers the invitation with the buddies of those numbers, ticked in its tree.
    void InviteWhenShown(std::vector<std::string> ids) {
        // Has to be called before the code that opens the dialog, since that code does not return
        // until the dialog is answered; the timer then fires while it is open. The router owns the
        // timer, which ends it if no dialog ever appears.
        auto* timer = new QTimer(&m_router);
        timer->setInterval(10);
        // The identifiers are captured by value because this function returns before the first
        // tick.
        QObject::connect(timer, &QTimer::timeout, [timer, ids] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<CInviteBuddyDlg*>(w);
                if (!dlg || !dlg->isVisible()) continue;
                // Stopped before the dialog is accepted, so that the timer cannot answer a second
                // time while OnOK runs.
                timer->stop();
                timer->deleteLater();
                QTreeWidget* tree = dlg->Tree();
                // Groups are the top level and buddies their children, each with its identifier
                // under Qt::UserRole. An identifier that matches no item is passed over silently,
                // so a test has to check the resulting participants itself.
                for (int g = 0; g < tree->topLevelItemCount(); ++g)
                    for (int b = 0; b < tree->topLevelItem(g)->childCount(); ++b) {
                        QTreeWidgetItem* item = tree->topLevelItem(g)->child(b);
                        const std::string id = item->data(0, Qt::UserRole).toString().toStdString();
                        if (std::find(ids.begin(), ids.end(), id) != ids.end())
                            item->setCheckState(0, Qt::Checked);
                    }
                dlg->OnOK();
                return;
            }
        });
        timer->start();
    }
    // The user clicks the window's button at its centre.
    static void ClickButton(QWidget* window, int id) {
        QWidget* button = window->findChild<QWidget*>(ControlName(id));
        // This ends only the helper: the test itself continues, with the failure recorded, when
        // the button is missing.
        ASSERT_NE(button, nullptr) << id;
        testsupport::ClickAtCentre(button);
    }
    // Waits for the router to make the window of the session and returns null if none comes within
    // Pump's limit.
    CMultiChatDlg* Joined(const std::string& session) {
        CMultiChatDlg* window = nullptr;
        Pump([&] { return (window = m_router.multi[session].data()) != nullptr; });
        return window;
    }

    e2e::Service m_service;
    // Declared before the router, which keeps a reference to it: members are built in this order
    // and destroyed in reverse.
    CVeskWindowFactory m_windows{theApp()};
    Router m_router;
    // Texts of the message boxes the program would show, in place of a user who reads them.
    QStringList m_boxes;
    std::vector<std::string> m_launched;
    // inbox.dat of 10001 before the login, when not empty.
    std::string m_storedInbox;
    std::unique_ptr<e2e::Client> m_bob;
    std::unique_ptr<e2e::Client> m_carol;

  private:
    testsupport::TempDir m_work;
    std::filesystem::path m_oldCwd;
    steady_clock::time_point m_lastTick;
};

TEST_F(MultiChatSession, OwnAndJoinedSessionsPiecesAndAFailedReplyAfterTheHistoryWent) {
    // An own session: the invitation comes at once; Bob and Carol are ticked.
    InviteWhenShown({"10002@vesk", "10003@vesk"});
    CMultiChatDlg* own = m_router.NewSession();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->OwnSession());
    ASSERT_EQ(own->Participants().size(), 2u);
    const std::string ownSession = own->ClusterId();
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(ownSession.rfind("10001-", 0), 0u) << ownSession;

    // Counts are taken before each send, so that the waits and checks below concern new messages
    // only.
    size_t bobBefore = m_bob->messages.size(), carolBefore = m_carol->messages.size();
    own->Input()->setPlainText(QStringLiteral("hi"));
    ClickButton(own, kIdMultiSend);
    ASSERT_TRUE(Pump([&] {
        return m_bob->messages.size() > bobBefore && m_carol->messages.size() > carolBefore;
    }));
    for (const e2e::Client* peer : {m_bob.get(), m_carol.get()}) {
        const e2e::Message& m = peer->messages.back();
        EXPECT_EQ(m.from, "10001@vesk");
        EXPECT_EQ(m.body, "hi");
        EXPECT_EQ(m.style, own->OutgoingFontDescription().toStdString());
        EXPECT_EQ(Gsid(m), ownSession);
    }

    // Bob writes to the user and Carol in a session of his: one joined
    // window, minimised, with both of them and no invitation.
    const std::string joinedSession = "10002-1700000000-3";
    carolBefore = m_carol->messages.size();
    PeerSends(*m_bob, {"10001@vesk", "10003@vesk"}, joinedSession, "hello both");
    CMultiChatDlg* joined = Joined(joinedSession);
    ASSERT_NE(joined, nullptr);
    EXPECT_FALSE(joined->OwnSession());
    EXPECT_TRUE(joined->isMinimized());
    EXPECT_TRUE(joined->findChild<QWidget*>(ControlName(kIdMultiInvite))->isHidden());
    // The sender comes first and the other receiver second. The user is among the receivers as
    // well but is not listed.
    ASSERT_EQ(joined->Participants().size(), 2u);
    EXPECT_EQ(joined->Participants()[0].id, "10002@vesk");
    EXPECT_EQ(joined->Participants()[1].id, "10003@vesk");
    EXPECT_TRUE(
        joined->Display()->document()->toPlainText().contains(QStringLiteral("hello both")));
    EXPECT_EQ(m_router.multi.size(), 2u);

    // The user brings it up; its reply reaches both.
    joined->showNormal();
    bobBefore = m_bob->messages.size();
    carolBefore = m_carol->messages.size();
    joined->Input()->setPlainText(QStringLiteral("reply to all"));
    ClickButton(joined, kIdMultiSend);
    // Carol's count alone would not do: Bob's "hello both" goes to her too and may arrive after
    // the count was taken. Her wait therefore looks at the text of the last message.
    ASSERT_TRUE(Pump([&] {
        return m_bob->messages.size() > bobBefore && !m_carol->messages.empty() &&
               m_carol->messages.back().body == "reply to all";
    }));
    EXPECT_EQ(m_bob->messages.back().body, "reply to all");
    EXPECT_EQ(Gsid(m_bob->messages.back()), joinedSession);
    EXPECT_EQ(m_carol->messages.back().body, "reply to all");
    EXPECT_EQ(Gsid(m_carol->messages.back()), joinedSession);

    // 1,300 bytes in 500 characters arrive as 600, 600 and 100.
    bobBefore = m_bob->messages.size();
    // Each emoticon is one character in the input box but three bytes in the message: 400 of them
    // make 1,200 bytes, and the 100 letters bring it to 1,300. The first two pieces hold 200
    // emoticons each and the last one the letters.
    for (int i = 0; i < 400; ++i)
        joined->Input()->InsertImageFile(ProgramPath(QString::fromLatin1(g_emoticonTable[4].path)),
                                         4);
    joined->Input()->insertPlainText(QString(100, QLatin1Char('a')));
    ClickButton(joined, kIdMultiSend);
    ASSERT_TRUE(Pump([&] { return m_bob->messages.size() >= bobBefore + 3; }));
    const auto pieces = Since(*m_bob, bobBefore);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].body.size(), 600u);
    EXPECT_EQ(pieces[1].body.size(), 600u);
    EXPECT_EQ(pieces[2].body.size(), 100u);
    for (const e2e::Message& m : pieces)
        EXPECT_EQ(Gsid(m), joinedSession);

    // A chat window with Carol, then a bold font in the joined window.
    const BuddyRecord carol = *theApp().m_roster.FindBuddyById("10003@vesk");
    // Open before the bold font is chosen, so that the end of the test can show that the choice
    // stayed in the joined window.
    auto chat = std::make_unique<CChatDlg>(theApp(), carol);
    SetChatFontChooser([](ChatCharFormat* f) {
        *f = DefaultChatFormat();
        f->dwEffects |= kCfeBold;
        return true;
    });
    ClickButton(joined, kIdMultiFont);

    // Bob's history goes: the joined window's last message with it.
    m_windows.OpenChatHistory("10002@vesk");
    ASSERT_NE(CChatHistoryDlg::Instance(), nullptr);
    CChatHistoryDlg::Instance()->OnCommand(kCmdDeleteHistory);
    // The window still remembers the id of its last message, but the session no longer finds a
    // message under it. The reply below has no one to take its receivers from.
    EXPECT_FALSE(theApp().Session().Message(joined->LastMessage()));
    bobBefore = m_bob->messages.size();
    carolBefore = m_carol->messages.size();
    joined->Input()->setPlainText(QStringLiteral("still there?"));
    // Emptied so that the comparison below sees only what this click causes. The failure is
    // reported during the click itself, hence no pumping in between.
    m_boxes.clear();
    ClickButton(joined, kIdMultiSend);
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("发送失败！")});
    // A failed send leaves the text in the box for the user to try again.
    EXPECT_EQ(joined->Input()->toPlainText(), QStringLiteral("still there?"));

    // The next one-to-one message to Carol has its own style and no session.
    chat->Input()->setPlainText(QStringLiteral("only you"));
    chat->OnSend();
    ASSERT_TRUE(Pump([&] { return m_carol->messages.size() > carolBefore; }));
    const e2e::Message& last = m_carol->messages.back();
    EXPECT_EQ(last.body, "only you");
    // The group reply that failed must leave nothing behind: no bold style, no session id and no
    // marked receiver. Carol gets exactly one message and Bob none.
    EXPECT_EQ(last.style, chat->OutgoingFontDescription().toStdString());
    EXPECT_EQ(last.style.find("bold='yes'"), std::string::npos) << last.style;
    EXPECT_EQ(Gsid(last), "");
    EXPECT_EQ(Since(*m_carol, carolBefore).size(), 1u);
    EXPECT_EQ(m_bob->messages.size(), bobBefore);
}

// The user's stored inbox holds a message of Carol's whose file lies outside
// the program's data folder.
class HistoryFiles : public MultiChatSession {
  protected:
    HistoryFiles() {
        const std::string text = "data/../outside.txt";
        const std::string sender = "10003@vesk";
        const std::string receiver = "10001@vesk";
        // Two bytes, the high one first: 10 is written as 00 0A.
        auto u16 = [](std::string& out, unsigned v) {
            out += char(v >> 8);
            out += char(v & 0xFF);
        };
        // A string is its length in two bytes followed by its characters, without a terminator.
        // The path has 19 characters and so begins with 00 13; an empty string is just 00 00.
        auto str = [&](std::string& out, const std::string& s) {
            u16(out, unsigned(s.size()));
            out += s;
        };
        // Appends straight to the fixture's member, which SetUp later writes to inbox.dat.
        std::string& b = m_storedInbox;
        u16(b, 0), u16(b, 2), u16(b, 1);
        b += char(15), b += char(4), u16(b, 0), str(b, text), u16(b, 0), u16(b, 0), u16(b, 0);
        str(b, sender), str(b, ""), u16(b, 0), u16(b, 1), u16(b, 0), u16(b, 1), u16(b, 1);
        u16(b, 0), u16(b, 0), str(b, receiver);
    }
};

TEST_F(HistoryFiles, AFileOfTheHistoryIsFetchedOffTheLockAndOpenedOnlyWhenSafe) {
    // The file does exist, so the refusal checked below cannot come from a missing file.
    // "data/../outside.txt" begins with the data folder but leads to this file beside it.
    std::ofstream("outside.txt") << "not ours";
    TinyHttp web;
    // Answers are held back until Release, which keeps each download in progress for as long as
    // the checks need.
    web.SetHeld(true);
    web.Answer("/f/notes.txt", TinyHttp::Response(200, "some notes"));
    web.Answer("/f/run.desktop",
               TinyHttp::Response(200, "[Desktop Entry]\nType=Application\nExec=sh -c id\n"));
    web.Answer("/f/tool", TinyHttp::Response(200, "#!/bin/sh\necho hi\n"));
    const size_t before = theApp().m_unreadList.size();
    // Each file message needs its own mark, because the flags are cleared after every send.
    for (const char* path : {"/f/notes.txt", "/f/run.desktop", "/f/tool"}) {
        vesk_agent* a = m_carol->agent();
        vesk_agent_set_chat_mode(a, nullptr, VESK_CHAT_SELECTED);
        vesk_agent_contact_mark(a, "10001@vesk");
        const QByteArray url = web.Url(QString::fromLatin1(path)).toUtf8();
        ASSERT_NE(vesk_agent_send_file(a, "", url.constData()), nullptr);
        vesk_agent_contacts_clear_flags(a);
    }
    ASSERT_TRUE(Pump([&] { return theApp().m_unreadList.size() == before + 3; }));

    m_windows.OpenChatHistory("10003@vesk");
    CChatHistoryDlg* history = CChatHistoryDlg::Instance();
    ASSERT_NE(history, nullptr);
    // Row 0 is the stored message, and the three files just sent follow it.
    ASSERT_EQ(history->List()->topLevelItemCount(), 4);
    // The stored file outside data/ is refused without a transfer.
    history->OpenMessage(0);
    // Job 0 means that no transfer is under way.
    EXPECT_EQ(history->DownloadJob(), 0u);
    for (int row = 1; row < 4; ++row) {
        history->OpenMessage(row);
        ASSERT_TRUE(Pump([&] { return web.waiting() == 1; })) << row;
        // The download runs while nobody holds the agent lock: another
        // thread gets it.
        std::atomic<bool> free{false};
        // Call returns only once the agent lock was obtained, so the flag shows that the download
        // doesn't hold it. The probe needs a thread of its own, as the test would hang here if the
        // lock were taken.
        std::thread probe(
            [&] { theApp().Session().Call([&](vesk_agent*) { return free = true; }); });
        // An EXPECT and not an ASSERT: leaving the test here would destroy a thread that was not
        // joined, which terminates the program.
        EXPECT_TRUE(testsupport::PollUntil([&] { return free.load(); }, 2000)) << row;
        // One transfer at a time: a second request meanwhile is dropped.
        history->OpenMessage(row);
        // Released before the join. If the download did hold the lock, the probe could finish only
        // after it, and joining first would never end.
        web.Release();
        probe.join();
        // The end of the transfer reaches the window through the event loop, so the job number
        // returns to 0 only while pumping. Waiting for it also keeps the next row from being
        // dropped as a second request.
        ASSERT_TRUE(Pump([&] { return history->DownloadJob() == 0; })) << row;
    }
    // Each file landed in data/; only the text went to the desktop's handler.
    for (const char* name : {"notes.txt", "run.desktop", "tool"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path("data") / name)) << name;
    ASSERT_EQ(m_launched.size(), 1u);
    // The launched path is compared in resolved, absolute form; canonical needs the file to exist,
    // which the loop above has checked.
    EXPECT_EQ(m_launched[0], std::filesystem::canonical("data/notes.txt").string());
}

TEST_F(HistoryFiles, AFileFetchedForOpeningIsOpenedAfterTheWindowIsClosed) {
    TinyHttp web;
    web.SetHeld(true);
    web.Answer("/f/late.txt", TinyHttp::Response(200, "comes late"));
    const size_t before = theApp().m_unreadList.size();
    vesk_agent* a = m_carol->agent();
    vesk_agent_set_chat_mode(a, nullptr, VESK_CHAT_SELECTED);
    vesk_agent_contact_mark(a, "10001@vesk");
    const QByteArray url = web.Url(QStringLiteral("/f/late.txt")).toUtf8();
    ASSERT_NE(vesk_agent_send_file(a, "", url.constData()), nullptr);
    vesk_agent_contacts_clear_flags(a);
    ASSERT_TRUE(Pump([&] { return theApp().m_unreadList.size() == before + 1; }));

    m_windows.OpenChatHistory("10003@vesk");
    // Closing destroys the window, and the QPointer then reads null; a plain pointer would dangle.
    QPointer<CChatHistoryDlg> history = CChatHistoryDlg::Instance();
    ASSERT_NE(history, nullptr);
    CSkinListCtrl* list = history->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // A double click on the file's row fetches it.
    const QPoint row = list->visualItemRect(list->topLevelItem(1)).center();
    // Item rectangles are in the coordinates of the viewport, so the clicks are sent there and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    // The request has arrived but its answer is held, so the window is closed in the middle of the
    // transfer.
    ASSERT_TRUE(Pump([&] { return web.waiting() == 1; }));
    QWidget* close = history->findChild<QWidget*>(ControlName(kIdHistoryClose));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    // The window is really gone before the answer is released, so opening the file cannot depend
    // on it.
    ASSERT_TRUE(Pump([&] { return history.isNull(); }));

    web.Release();
    ASSERT_TRUE(Pump([&] { return !m_launched.empty(); }));
    // Comparing the whole list also shows that the file was opened once and nothing else with it.
    EXPECT_EQ(m_launched,
              std::vector<std::string>{std::filesystem::canonical("data/late.txt").string()});
}

} // namespace
