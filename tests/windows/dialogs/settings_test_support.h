#pragma once
// What the tests of the settings, gateway, password, SMS and information
// dialogs share besides the dialog fixture: the application object pointed
// at a fresh program folder, a disk that fills up, and a way to act in a
// modal dialog while it runs.

#include "app/client_app.h"
#include "dialog_fixture.h"
#include "support/while_shown.h"
#include "testsupport/tempdir.h"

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

// The application object of the test: a fresh program folder, default
// settings, the own account 10001 with its password, and a recording agent
// of that account.
class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        CClientApp& app = theApp();
        app.m_appDir = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        app.m_setting = DefaultSystemSetting();
        app.m_own.jid = QStringLiteral("10001");
        app.m_curPassword = QStringLiteral("111111");
        app.m_invitedNumbers.clear();
        m_recorder = std::make_unique<dialogtest::RecordingAgent>();
        m_agent = m_recorder->Agent();
    }
    void TearDown() override { m_recorder.reset(); }

    std::vector<std::string> Take() { return m_recorder->Take(); }
    QString AppPath(const QString& relative) const { return theApp().m_appDir + relative; }
    QByteArray ReadFile(const QString& relative) const {
        QFile f(AppPath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<dialogtest::RecordingAgent> m_recorder;
    vesk_agent* m_agent = nullptr;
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

using ::WhileShown;

} // namespace settings_test
