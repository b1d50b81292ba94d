#pragma once
// What the dialog tests share: a real agent that records the stanzas it
// sends instead of using a network, answers to the message boxes the dialogs
// raise, finding controls by id, a small roster, and screenshots.

#include "app/client_app.h"
#include "support/message_boxes.h"
#include "testsupport/screen_shot.h"
#include "testsupport/user_input.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dialogtest {

inline std::vector<std::string>* g_sent = nullptr;

inline int Capture(const char*, int, vesk_socket, const void* data, int len, vesk_userdata) {
    if (g_sent) g_sent->emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    return len;
}

// An agent made by vesk_agent_init for the own number 10001, its stream
// open, installed as the application's agent; what it sends is kept.
class RecordingAgent {
  public:
    RecordingAgent() {
        g_sent = &m_sent;
        EXPECT_EQ(vesk_agent_init(&m_agent), 0);
        vesk_agent_set_send_cb(m_agent, Capture);
        EXPECT_EQ(vesk_agent_set_identity(m_agent, "10001", nullptr), 0);
        Feed("<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
             "xmlns='jabber:client' id='1'>");
        m_sent.clear();
        theApp().Session().Install(m_agent);
    }
    ~RecordingAgent() {
        theApp().Session().Release();
        vesk_agent_free(m_agent);
        g_sent = nullptr;
    }
    RecordingAgent(const RecordingAgent&) = delete;
    RecordingAgent& operator=(const RecordingAgent&) = delete;

    vesk_agent* Agent() const { return m_agent; }
    void Feed(const std::string& xml) {
        // The fixture's own agent, also before the session is given it.
        theApp().Session().Call([&](vesk_agent*) {
            vesk_agent_recv(m_agent, xml.data(), static_cast<int>(xml.size()));
        });
    }
    // The stanzas sent since the last call, their packet ids left out.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        for (std::string s : m_sent) {
            const size_t id = s.find(" id='jcl-");
            if (id != std::string::npos) s.erase(id, s.find('\'', id + 9) + 1 - id);
            out.push_back(s);
        }
        m_sent.clear();
        return out;
    }

  private:
    vesk_agent* m_agent = nullptr;
    std::vector<std::string> m_sent;
};

// A roster of groups, each with buddies "fullId:nickname", a trailing '*'
// marking a buddy whose consent is pending.
inline void FillRoster(std::initializer_list<std::pair<QString, QStringList>> groups) {
    CRosterModel& roster = theApp().m_roster;
    roster.ClearRoster();
    for (const auto& [name, buddies] : groups) {
        roster.AddGroup(name, 0);
        for (QString b : buddies) {
            BuddyRecord r;
            r.pending = b.endsWith(QLatin1Char('*'));
            if (r.pending) b.chop(1);
            const QStringList parts = b.split(QLatin1Char(':'));
            r.fullId = parts[0].toStdString();
            r.number = parts[0].section(QLatin1Char('@'), 0, 0);
            r.nickname = parts.value(1, r.number);
            r.groupName = name;
            r.status = 1;
            r.face = 1;
            roster.AddBuddyToGroup(r);
        }
    }
}

// Types the text one character at a time, as a keyboard with an input
// method would (QTest only types ASCII).
inline void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

template <class T> T* Find(QWidget* parent, int id) {
    return parent->findChild<T*>(ControlName(id));
}

// The program folder the build draws the skin into, when it exists.
inline void UseBuiltSkin() {
    SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
}

// Saves a picture of the window under the build tree's shots/ folder: on a
// real X server as the screen shows it (with its shape), else as it paints.
inline QString Shot(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral(VESK_SHOTS_DIR));
    const QString path = QStringLiteral(VESK_SHOTS_DIR "/") + name + QStringLiteral(".png");
    QImage picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && w->isWindow() &&
        QTest::qWaitForWindowExposed(w)) {
        w->raise();
        picture = testsupport::GrabWindowShown(*w);
    } else {
        picture = w->grab().toImage();
    }
    picture.save(path);
    return path;
}

} // namespace dialogtest
