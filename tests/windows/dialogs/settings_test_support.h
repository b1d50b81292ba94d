#pragma once
// What the tests of the settings, gateway, password, SMS and information
// dialogs share: the application object pointed at a fresh program folder
// with the build's skin, an agent whose sent stanzas are recorded, and a way
// to act in a modal dialog while it runs.

#include "app/client_app.h"
#include "testsupport/tempdir.h"
#include "uikit/bitmap_file.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_inbox.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace settings_test {

inline std::vector<std::string>* g_sent = nullptr;

inline int Capture(const char*, int, vesk_socket, const void* data, int len, vesk_userdata) {
    if (g_sent) g_sent->emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
    return len;
}

// The application object of the test: a fresh program folder, default
// settings, the own account 10001, and an agent of that account on a stream
// whose stanzas are kept in `sent`.
class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        CClientApp& app = theApp();
        app.m_appDir = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        app.m_setting = DefaultSystemSetting();
        app.m_ownJid = QStringLiteral("10001");
        app.m_curPassword = QStringLiteral("111111");
        app.m_invitedNumbers.clear();
        g_sent = &sent;
        ASSERT_EQ(vesk_agent_init(&m_agent), 0);
        vesk_agent_set_send_cb(m_agent, Capture);
        vesk_agent_set_options(m_agent, 1, 0, 2, 0);
        vesk_agent_set_options(m_agent, 0, 0, 0, 3);
        std::snprintf(m_agent->own_jid, sizeof m_agent->own_jid, "10001@vesk");
        std::snprintf(m_agent->user, sizeof m_agent->user, "10001@vesk");
        std::snprintf(m_agent->domain, sizeof m_agent->domain, "vesk");
        vesk_inbox_set_own(m_agent->inbox, m_agent->own_jid);
        const std::string open = "<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
                                 "xmlns='jabber:client' id='1'>";
        vesk_agent_recv(m_agent, open.data(), int(open.size()));
        sent.clear();
        app.m_pAgent = m_agent;
    }
    void TearDown() override {
        theApp().m_pAgent = nullptr;
        vesk_agent_free(m_agent);
        g_sent = nullptr;
    }

    // The stanzas sent since the last call, their packet ids left out.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        for (std::string s : sent) {
            const size_t id = s.find(" id='");
            if (id != std::string::npos) s.erase(id, s.find('\'', id + 5) + 1 - id);
            out.push_back(s);
        }
        sent.clear();
        return out;
    }
    QString AppPath(const QString& relative) const { return theApp().m_appDir + relative; }
    QByteArray ReadFile(const QString& relative) const {
        QFile f(AppPath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    testsupport::TempDir m_dir;
    vesk_agent* m_agent = nullptr;
    std::vector<std::string> sent;
};

// While it lives, no file of the process may grow past `bytes`: a write that
// would fails, as on a full disk (the signal of the limit is ignored).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Acts once in the first visible window of type T that shows while `run`
// runs (a modal dialog's loop included); false when none showed.
template <typename T>
bool WhileShown(const std::function<void(T&)>& act, const std::function<void()>& run) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                acted = true;
                act(*t);
                return;
            }
        }
    });
    poll.start();
    run();
    return acted;
}

} // namespace settings_test
