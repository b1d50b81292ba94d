#pragma once
// What the chat tests share: an agent as the program would hold it, with a
// small roster and no network (every stanza it sends is kept), the
// application object pointed at it, the main window's forwarding of worker
// events, and message boxes answered and recorded instead of shown.

#include "app/app_event.h"
#include "app/client_app.h"
#include "app/roster_records.h"
#include "chat/transfer.h"
#include "testsupport/tempdir.h"
#include "testsupport/user_input.h"
#include "uikit/bitmap_file.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_stanza.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace chat_test {

// Stands in for the main window: the event target that forwards what the
// windows' workers post.
class ForwardTarget : public QObject {
  public:
    std::vector<int> seen;
    CTransferCenter* center = &CTransferCenter::Instance();

  protected:
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        auto* app = static_cast<CAppEvent*>(e);
        seen.push_back(app->Id());
        center->HandleEvent(*app);
        return true;
    }
};

// Answers every message box of the program with the given result (the
// first answer queued, else OK/Yes) and records its text.
class MessageBoxes {
  public:
    MessageBoxes() {
        theApp().SetMessageBoxHandler([this](const QString& text, unsigned type) {
            texts.push_back(text.toStdString());
            types.push_back(type);
            if (m_answers.empty()) return (type & 0xF) == kMbYesNo ? kIdYes : kIdOk;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
    }
    ~MessageBoxes() { theApp().SetMessageBoxHandler(nullptr); }
    void AnswerWith(int result) { m_answers.push_back(result); }
    std::vector<std::string> texts;
    std::vector<unsigned> types;

  private:
    std::deque<int> m_answers;
};

inline std::vector<std::string>* g_sent = nullptr;
inline int g_sendResult = 0;

inline int Capture(const char*, int, vesk_socket, const void* data, int len, vesk_userdata) {
    if (g_sent) g_sent->emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    return g_sendResult == 0 ? len : g_sendResult;
}

// The user 10001 with the buddy 10002 ("Bob") and 10003 ("Carol"); the
// stranger 13900000000. The application object holds the agent; its program
// folder is a fresh temporary folder with "data/"; pictures come from the
// drawn skin.
class ChatAgent : public ::testing::Test {
  protected:
    void SetUp() override {
        g_sent = &sent;
        g_sendResult = 0;
        ASSERT_EQ(vesk_agent_init(&agent), 0);
        vesk_agent_set_send_cb(agent, Capture);
        ASSERT_EQ(vesk_agent_set_identity(agent, "10001", nullptr), 0);
        Roster(
            "<query xmlns='jabber:iq:roster'>"
            "<item jid='10002@vesk' name='Bob' subscription='both'><group>我的好友</group></item>"
            "<item jid='10003@vesk' name='Carol' subscription='both'><group>我的好友</group></item>"
            "</query>");
        Feed("<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
             "xmlns='jabber:client' id='1'>");
        sent.clear();
        CClientApp& app = theApp();
        app.Session().Install(agent);
        app.m_appDir = QString::fromStdString(dir.str()) + QLatin1Char('/');
        app.m_own.nick = QStringLiteral("Me");
        app.m_own.jid = QStringLiteral("10001");
        app.m_unreadList.clear();
        app.m_charFormat = ChatCharFormat{};
        QDir().mkpath(app.m_appDir + QLatin1String("data"));
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        SetEventTarget(&target);
    }
    void TearDown() override {
        CTransferCenter::Instance().StopAll();
        QCoreApplication::sendPostedEvents();
        SetEventTarget(nullptr);
        CClientApp& app = theApp();
        app.m_unreadList.clear();
        app.Session().Release();
        vesk_agent_free(agent);
        g_sent = nullptr;
    }

    void Roster(const std::string& xml) {
        int err = 0;
        iks* q = iks_tree(xml.c_str(), xml.size(), &err);
        ASSERT_EQ(err, IKS_OK);
        ASSERT_EQ(vesk_contacts_update(vesk_agent_get_groups(agent), q, "jabber:iq:roster"), 0);
        iks_delete(q);
    }
    void Feed(const std::string& text) {
        // Under the session's lock, also before the session holds the agent.
        theApp().Session().Call([&](vesk_agent*) {
            vesk_agent_recv(agent, text.data(), static_cast<int>(text.size()));
        });
    }
    // A message of the peer as the receive thread would file it; the record.
    vesk_msg* Receive(const std::string& stanza) {
        const int before = vesk_agent_inbox_count(agent);
        Feed(stanza);
        const int n = vesk_agent_inbox_count(agent);
        return n > before ? vesk_agent_inbox_get(agent, n - 1) : nullptr;
    }
    // The stanzas sent since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }
    std::string DataPath(const std::string& name) const { return dir.str() + "/data/" + name; }

    testsupport::TempDir dir;
    vesk_agent* agent = nullptr;
    std::vector<std::string> sent;
    ForwardTarget target;
};

// The peer of the chat tests: Bob, online on a PC, in "我的好友".
inline BuddyRecord Bob() {
    BuddyRecord b;
    b.nickname = QStringLiteral("Bob");
    b.number = QStringLiteral("10002");
    b.fullId = "10002@vesk";
    b.groupName = QStringLiteral("我的好友");
    b.status = 1;
    b.terminalType = 2;
    return b;
}

} // namespace chat_test
