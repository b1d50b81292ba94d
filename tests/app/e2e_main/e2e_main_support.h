#pragma once
// The program as 10001 against the local service: the application object set
// up the way its start-up does it (in a program folder of the test's own), the
// real login dialog and main window, recording chat windows and sound, the
// message boxes answered and kept; the other accounts are harness clients.

#include "../support/program_objects.h"
#include "harness.h"
#include "main_test_support.h"

#include "app/service_config.h"
#include "app/store_files.h"
#include "main/login_dlg.h"
#include "notify/drift_dlg.h"
#include "platform/secret_store.h"
#include "testsupport/user_input.h"
#include "uikit/bmp_menu.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/tip_wnd.h"

#include <QLineEdit>

#include <chrono>
#include <fstream>

namespace e2emain {

using maintest::Log;

class ProgramFixture : public ::testing::Test {
  protected:
    ProgramFixture() = default;
    // A run with more accounts of its own (lines of the accounts file); the
    // service's log is kept.
    explicit ProgramFixture(const std::string& moreAccounts) : m_service(moreAccounts) {}

    void SetUp() override {
        m_oldCwd = QDir::currentPath();
        m_folder = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        QDir().mkpath(m_folder + QStringLiteral("Config"));
        QDir().mkpath(m_folder + QStringLiteral("data"));
        WriteServiceConf();
        CClientApp& app = theApp();
        app.SetSecretStore(std::make_unique<CMemorySecretStore>());
        app.m_accountList.clear();
        app.m_unreadList.clear();
        app.m_setting = DefaultSystemSetting();
        app.SetMessageBoxHandler([this](const QString& text, unsigned) {
            m_boxes.push_back(text.toStdString());
            return 1;
        });
        InstallWindowFactory(&m_factory);
        InstallSoundPlayer(&m_sound);
    }

    void TearDown() override {
        EndProgram();
        InstallWindowFactory(nullptr);
        InstallSoundPlayer(nullptr);
        theApp().SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldCwd);
    }

    // What the run's program made goes, as at the end of a process; the
    // secret store stays.
    void EndProgram() {
        CClientApp& app = theApp();
        app.ExitInstance();
        app.m_accountList.clear();
        app.m_unreadList.clear();
        app.m_roster.SetLayoutChanged(nullptr);
        app.m_roster.ClearRoster();
        app.m_roster.m_groupStates.clear();
        app.m_roster.m_emptyGroups.clear();
        m_main = nullptr;
    }

    void WriteServiceConf() {
        std::ofstream conf((m_dir / "Config/service.conf").string());
        conf << "dispatch_host=127.0.0.1\n"
             << "dispatch_port=" << m_service.port() << "\n"
             << "service_name=vesk\n"
             << "ca_file=" << m_service.caFile() << "\n";
    }

    // The start-up of the application object, in this program folder.
    void Start() {
        CClientApp& app = theApp();
        app.m_appDir = m_folder;
        QDir::setCurrent(m_folder);
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        app.m_service =
            LoadServiceConfig(m_folder + QStringLiteral("Config/service.conf"), m_folder);
        MainDlgOptions options = QuietMainDlgOptions();
        options.quietPeriodMs = m_quietMs;
        options.restart = [this] { m_restarts.push_back(RestartArguments(theApp().arguments())); };
        if (m_adjustOptions) m_adjustOptions(options);
        m_main = StartProgramObjects(options);
        ASSERT_NE(m_main, nullptr);
    }

    CLoginDlg* Login() const { return theApp().m_pLoginDlg.get(); }

    // Types number and password and presses the login button, as a user.
    void TypeLogin(const QString& number, const QString& password) {
        CLoginDlg* login = Login();
        ASSERT_NE(login, nullptr);
        auto* combo = login->findChild<CSkinComboBox*>(ControlName(kIdAccountCombo));
        auto* edit = login->findChild<QLineEdit*>(ControlName(kIdPasswordEdit));
        ASSERT_TRUE(combo && edit);
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), number);
        edit->clear();
        QTest::keyClicks(edit, password);
        PressLogin();
    }
    void PressLogin() {
        auto* button = Login()->findChild<CSkinButton*>(ControlName(kIdLoginButton));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Runs the program's event loop and the harness clients until the
    // condition holds or the time runs out.
    bool Until(const std::function<bool()>& done, int ms = 15000,
               std::initializer_list<e2e::Client*> clients = {}) {
        return testsupport::WaitUntil(
            [&] {
                for (e2e::Client* c : clients)
                    c->step(0);
                return done();
            },
            ms);
    }
    void Spin(int ms, std::initializer_list<e2e::Client*> clients = {}) {
        Until([] { return false; }, ms, clients);
    }
    bool LoggedIn() const { return m_main && m_main->IsLoggedInWindow(); }
    int Played(const std::string& name) const {
        return int(std::count(m_sound.played.begin(), m_sound.played.end(), name));
    }

    testsupport::TempDir m_dir;
    e2e::Service m_service;
    QString m_folder;
    QString m_oldCwd;
    Log m_log;
    maintest::RecordingFactory m_factory{m_log};
    maintest::RecordingSound m_sound;
    std::vector<std::string> m_boxes;
    std::vector<QStringList> m_restarts;
    int m_quietMs = 10000;
    // Changes the main window's options before it is made (the voice engine's
    // devices, for instance).
    std::function<void(MainDlgOptions&)> m_adjustOptions;
    CMainDlg* m_main = nullptr;
};

} // namespace e2emain
