/*
 * Sets up one main window for each test on the shared application object and takes everything down
 * again in the reverse direction. A test works from two sides: Feed gives the agent XML so that
 * its data changes, and Post or Deliver hands the window the matching event, which is handled
 * before the call returns. The results collect in plain vectors: stanzas in m_sent, box texts in
 * m_boxes, sounds in the player, and window calls in m_log. All fake windows and the factory write
 * to that one log, so its order is the order of the calls across them.
 */
#pragma once
// What the main window's tests share: a real agent whose stanzas are kept, a
// window factory whose chat windows record what the routing asks of them, a
// sound player and message boxes that record, and a main window that runs
// without X server, tray, hot key or sound card, in a program folder of its
// own with the built skin.

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/sound_player.h"
#include "app/window_factory.h"
#include "app/window_messages.h"
#include "main/login_dlg.h"
#include "main/main_dlg.h"
#include "testsupport/tempdir.h"
#include "testsupport/user_input.h"
#include "uikit/bitmap_file.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// GoogleTest finds this by argument-dependent lookup and so prints readable text when a comparison
// of strings fails. It has to stand in the global namespace, where QString is declared.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << text.toStdString();
}

namespace maintest {

// What the windows and boxes were asked, in order.
using Log = std::vector<std::string>;

// Keeps its own copy of the buddy, so a changed roster record shows up here after SetBuddy and not
// before. The log is held by reference and must outlive the window.
class FakeChatWindow : public IChatWindow {
  public:
    FakeChatWindow(const BuddyRecord& buddy, Log& log) : m_buddy(buddy), m_log(log) {
        m_widget.resize(461, 370);
    }
    QWidget* Widget() override { return &m_widget; }
    const std::string& PeerId() const override { return m_buddy.fullId; }
    const BuddyRecord& Buddy() const override { return m_buddy; }
    void SetBuddy(const BuddyRecord& buddy) override { m_buddy = buddy; }
    void ShowReceivedMessage(const UnreadMessage& record) override {
        m_log.push_back("show " + m_buddy.fullId + " " + record.text.toStdString());
    }
    // As the chat window does it: the peer's records, oldest first, shown,
    // marked read and freed; the others stay in their order.
    void FlushPendingMessages() override {
        // New records are put at the front, so the walk runs from the back to meet the oldest
        // first. With C, B, A in the list, A is handled and erased, erase returns the end, and the
        // next step back reaches B. If B has another sender it is passed over and stays before or
        // behind its old neighbours.
        UnreadList& list = theApp().m_unreadList;
        for (auto it = list.end(); it != list.begin();) {
            --it;
            if ((*it)->sender != m_buddy.fullId) continue;
            ShowReceivedMessage(**it);
            // Must come before the erase, which destroys the record that holds the id.
            theApp().Session().MarkRead((*it)->id);
            it = list.erase(it);
        }
    }
    void ShowChatWindow(ChatShowMode mode) override {
        // Minimized and hidden both count as not on screen.
        m_onScreen = mode == ChatShowMode::Normal;
        m_log.push_back(std::string("mode ") + (mode == ChatShowMode::Normal      ? "normal"
                                                : mode == ChatShowMode::Minimized ? "minimized"
                                                                                  : "hidden"));
    }
    void StartFlashing() override { m_log.push_back("flashing"); }
    void Flash() override { m_log.push_back("flash"); }
    void FocusInput() override { m_log.push_back("focus"); }
    bool IsOnScreen() const override { return m_onScreen; }

    // Lets a test change the answer of IsOnScreen without a mode entry in the log.
    void SetOnScreen(bool on) { m_onScreen = on; }

  private:
    QWidget m_widget;
    BuddyRecord m_buddy;
    Log& m_log;
    bool m_onScreen = false;
};

// Lives as long as its widget: closing the widget deletes it, and its destroyed signal then
// deletes this object. Callers hold a plain pointer and must not delete it themselves.
class FakeMultiChat : public IMultiChatWindow {
  public:
    FakeMultiChat(std::string id, Log& log) : m_id(std::move(id)), m_log(log) {
        m_widget = new QWidget;
        m_widget->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(m_widget, &QObject::destroyed, [this] { delete this; });
    }
    QWidget* Widget() override { return m_widget; }
    const std::string& ClusterId() const override { return m_id; }
    // The record may be null, which is logged as a dash.
    void ShowReceivedMessage(const UnreadMessage* record) override {
        m_log.push_back("multi " + m_id + " " + (record ? record->text.toStdString() : "-"));
    }
    void FlushPendingMessages() override { m_log.push_back("multi flush " + m_id); }
    void StartInvite() override { m_log.push_back("invite " + m_id); }

  private:
    std::string m_id;
    Log& m_log;
    QWidget* m_widget;
};

// Stands in for the program's dialogs and windows. Each request is logged first and then answered
// from the public fields, which a test sets beforehand.
class RecordingFactory : public CWindowFactory {
  public:
    explicit RecordingFactory(Log& log) : m_log(log) {}
    std::unique_ptr<IChatWindow> CreateChatWindow(const BuddyRecord& buddy) override {
        m_log.push_back("new chat " + buddy.fullId);
        // The request is in the log even when no window is made, so a test can tell a refused
        // window from one never asked for.
        if (!m_chatWindows) return nullptr;
        auto window = std::make_unique<FakeChatWindow>(buddy, m_log);
        // The caller owns the window; this pointer is for looking at it and is valid only while
        // the window is open.
        m_madeChats.push_back(window.get());
        return window;
    }
    IMultiChatWindow* CreateMultiChatWindow(const std::string& id, bool mine) override {
        m_log.push_back("new multi " + id + (mine ? " mine" : ""));
        return new FakeMultiChat(id, m_log);
    }
    int RunBuddyRequest(const std::string& requester, const QString& text) override {
        m_log.push_back("request " + requester + " " + text.toStdString());
        return m_requestAnswer;
    }
    void OpenChatHistory(const std::string& id) override { m_log.push_back("history " + id); }
    std::optional<GatewayLoginInput> RunGatewayLogin(QWidget*, int kind) override {
        m_log.push_back("gateway login " + std::to_string(kind));
        return std::nullopt;
    }
    // Without a prepared answer the dialog counts as cancelled and the input stays untouched.
    // Otherwise the same text goes into both result fields, so one setting serves whichever of
    // them the caller reads.
    bool RunGroupEdit(GroupEditInput* io) override {
        m_log.push_back("group edit " + std::to_string(io->mode));
        if (!m_groupAnswer) return false;
        io->newText = *m_groupAnswer;
        io->groupChoice = *m_groupAnswer;
        return true;
    }

    bool m_chatWindows = true;
    int m_requestAnswer = -1;
    std::optional<QString> m_groupAnswer;
    std::vector<FakeChatWindow*> m_madeChats;

  private:
    Log& m_log;
};

class RecordingSound : public ISoundPlayer {
  public:
    void Play(const QString& path) override {
        // Keeps the bare file name, so that the expectations don't depend on the folder the sounds
        // are in.
        played.push_back(QFileInfo(path).fileName().toStdString());
    }
    std::vector<std::string> played;
};

// The agent's send callback: the user data is the address of the fixture's m_sent. The text is
// copied by its length, so it needs no terminator, and the full length is returned as for a
// complete send.
inline int KeepStanza(const char*, int, vesk_socket, const void* data, int len, vesk_userdata ud) {
    reinterpret_cast<std::vector<std::string>*>(ud)->emplace_back(static_cast<const char*>(data),
                                                                  size_t(len));
    return len;
}

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        CClientApp& app = theApp();
        // The closing slash is part of the value, because paths are made by appending to it
        // directly, as in the next line.
        app.m_appDir = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        QDir().mkpath(app.m_appDir + QStringLiteral("Config"));
#ifdef VESK_PROGRAM_DIR
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
#endif
        app.m_setting = DefaultSystemSetting();
        // No stream socket in these tests: HTTP-proxy mode keeps the
        // address watch from sending away (its own test turns it on).
        app.m_setting.nConnType = kConnHttpProxy;
        // The application object is shared between tests, so what an earlier one left in the lists
        // and the roster has to go before the window is built.
        app.m_accountList.clear();
        app.m_unreadList.clear();
        app.m_roster.ClearRoster();
        app.m_roster.m_groupStates.clear();
        app.m_roster.m_emptyGroups.clear();
        app.m_own.nick = QStringLiteral("小明");
        app.m_own.mood.clear();
        app.m_own.portrait = 0;
        // The text is recorded before the hook runs. A hook that raises another box therefore
        // leaves the outer text first and the nested one second.
        app.SetMessageBoxHandler([this](const QString& text, unsigned) {
            m_boxes.push_back(text.toStdString());
            if (m_onBox) m_onBox(text);
            return m_boxAnswer;
        });
        InstallWindowFactory(&m_factory);
        InstallSoundPlayer(&m_sound);

        ASSERT_EQ(vesk_agent_init(&m_agent), 0);
        vesk_agent_set_send_cb(m_agent, KeepStanza);
        vesk_agent_set_userdata(m_agent, reinterpret_cast<vesk_userdata>(&m_sent));
        ASSERT_EQ(vesk_agent_set_identity(m_agent, "10001", nullptr), 0);
        vesk_agent_set_config(m_agent, 0, "10001");
        vesk_agent_set_flags(m_agent, 1, 2); // as the login sets them
        // Opens the stream and leaves it open, so that later stanzas arrive as children of a
        // running stream.
        Feed("<stream:stream xmlns='jabber:client' "
             "xmlns:stream='http://etherx.jabber.org/streams' id='s1'>");
        app.Session().Install(m_agent);

        app.m_pLoginDlg = std::make_unique<CLoginDlg>();
        MainDlgOptions options;
        options.hotKey = false;
        options.trayIcon = false;
        options.voiceEngine = false;
        options.autoLogin = false;
        options.restart = [this] { ++m_restarts; };
        // The last chance to change the options, as the window is made from them in the next step.
        // Called from SetUp and not from a constructor, so a derived fixture's version is the one
        // that runs.
        AdjustOptions(options);
        m_main = std::make_unique<CMainDlg>(nullptr, options);
        m_main->OnInitDialog();
        // Whatever the start-up sent is dropped, so a test begins with an empty record.
        m_sent.clear();
    }

    // Changes the main window's options before it is made (its voice
    // engine's devices, for instance).
    virtual void AdjustOptions(MainDlgOptions& options) {
        (void)options;
    }

    // The window goes first, while the session, the agent and the fakes it may still use exist.
    // The session gives up the agent before the agent is freed.
    void TearDown() override {
        CClientApp& app = theApp();
        m_main.reset();
        app.m_pLoginDlg.reset();
        app.m_unreadList.clear();
        // Removed before the roster is cleared, so that clearing can't call back into the
        // destroyed window.
        app.m_roster.SetLayoutChanged(nullptr);
        app.m_roster.ClearRoster();
        app.Session().Release();
        vesk_agent_free(m_agent);
        // The factory and the sound player are members of the fixture, so the installed pointers
        // would dangle once the test object is gone.
        InstallWindowFactory(nullptr);
        InstallSoundPlayer(nullptr);
        app.SetMessageBoxHandler(nullptr);
    }

    void Feed(const std::string& xml) {
        // The fixture's own agent, also before the session is given it.
        theApp().Session().Call(
            [&](vesk_agent*) { vesk_agent_recv(m_agent, xml.data(), int(xml.size())); });
    }
    // The login's roster: 10002 a buddy, 10004 a buddy who has not answered,
    // 10009 blocked; the agent is online.
    void LoggedIn() {
        Feed("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
             "<item jid='10002@vesk' name='Bob' subscription='both'/>"
             "<item jid='10004@vesk' subscription='none' ask='subscribe'/>"
             "</query></iq>");
        Feed("<iq type='set' id='b1'><query xmlns='jabber:iq:blacklist'>"
             "<item jid='10009@vesk' status='block'/></query></iq>");
        // The stanzas above fill the agent only; this event makes the window take the list over
        // and finish its login.
        Post(WM_IM_BUDDYLIST);
        m_sent.clear();
    }
    // A message stanza as the service delivers it; the record the library
    // filed in its inbox.
    vesk_msg* Receive(const std::string& from, const std::string& body,
                      const std::string& extra = "") {
        m_lastMessage = nullptr;
        // The count tells whether the message was filed. With 2 before and 3 after, the new record
        // is at index 2; with no growth the result is null rather than an older message. The body
        // is put into the XML as it is, so it has to be escaped already.
        const int before = Inbox();
        Feed("<message from='" + from + "' to='10001@vesk'><body>" + body + "</body>" + extra +
             "</message>");
        return theApp().Session().Call([&](vesk_agent*) -> vesk_msg* {
            const int after = vesk_agent_inbox_count(m_agent);
            return after > before ? vesk_agent_inbox_get(m_agent, after - 1) : nullptr;
        });
    }
    int Inbox() {
        return theApp().Session().Call(
            [this](vesk_agent*) { return vesk_agent_inbox_count(m_agent); });
    }
    // The copy of an inbox record, as the bridge makes it.
    InboxMessage Copy(const vesk_msg* message) {
        return theApp().Session().Call(
            [message](vesk_agent* agent) { return CAgentSession::CopyMessage(agent, message); });
    }
    // The message event as the bridge posts it, handled at once.
    void Deliver(InboxMessage message) {
        // The event can live on the stack because sendEvent handles it at once and doesn't take it
        // over; a posted event would have to be on the heap.
        auto payload = std::make_unique<MessagePayload>();
        payload->message = std::move(message);
        CAppEvent event(WM_IM_MESSAGE, 0, 0, std::move(payload));
        QCoreApplication::sendEvent(m_main.get(), &event);
    }
    void Deliver(const vesk_msg* message) {
        Deliver(Copy(message));
    }
    // A waiting record of the message, as the login loads it.
    void AddUnread(const vesk_msg* message) {
        // Goes to the front like a newly arrived record, so several messages must be added oldest
        // first.
        theApp().m_unreadList.push_front(MakeUnread(Copy(message)));
    }
    void Post(int id, intptr_t wParam = 0, std::unique_ptr<EventPayload> payload = nullptr) {
        CAppEvent event(id, wParam, 0, std::move(payload));
        QCoreApplication::sendEvent(m_main.get(), &event);
    }
    // A null message counts as unread, so the result of Receive can be passed in directly.
    bool IsRead(vesk_msg* m) const {
        return m && (vesk_msg_get_flag(m) & VESK_MSG_READ);
    }
    // True if any stanza since the last clear contains the part, whatever its position.
    bool Sent(const std::string& part) const {
        for (const std::string& s : m_sent)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    // Gives the list from the front, so the newest record comes first, each as sender, colon and
    // text.
    std::vector<std::string> UnreadSenders() const {
        std::vector<std::string> out;
        for (const auto& r : theApp().m_unreadList)
            out.push_back(r->sender + ":" + r->text.toStdString());
        return out;
    }

    testsupport::TempDir m_dir;
    // Declared before the factory, which binds a reference to it on construction and is destroyed
    // before it.
    Log m_log;
    RecordingFactory m_factory{m_log};
    RecordingSound m_sound;
    std::vector<std::string> m_boxes;
    // Called while a box counts as open, which lets a test make something happen in the middle of
    // a modal box.
    std::function<void(const QString&)> m_onBox;
    int m_boxAnswer = 1;
    int m_restarts = 0;
    std::vector<std::string> m_sent;
    vesk_agent* m_agent = nullptr;
    vesk_msg* m_lastMessage = nullptr;
    std::unique_ptr<CMainDlg> m_main;
};

} // namespace maintest
