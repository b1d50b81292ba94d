#pragma once
// The one application object: it starts the process, owns what lives as long
// as the process (agent, connections, stores, roster, unread list, settings,
// voice engine) and is reached by every window through theApp().

#include "app/account_record.h"
#include "app/chat_char_format.h"
#include "app/roster_model.h"
#include "app/search_page.h"
#include "app/system_setting.h"
#include "app/unread_message.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct vesk_agent;

// Held around every call into the agent, on every thread. Recursive, so a
// callback may call the agent again; a thread that holds it never waits for
// another thread.
using AgentLock = std::lock_guard<std::recursive_mutex>;

class CClientApp : public QApplication {
    Q_OBJECT
  public:
    // Only the defaults: no file, socket or window is touched, so tests can
    // make one without starting the program.
    CClientApp(int& argc, char** argv);
    ~CClientApp() override;

    // Every message box of the program, through the skinned message box.
    int DoMessageBox(const QString& text, unsigned type, unsigned helpId = 0);

    // An agent exists and its own session's status is 1.
    bool IsLoggedIn();

    // The program folder with a trailing '/'; relative paths of the program
    // ("Config/", "SkinBmp/", "ptt/", "data/", "tempdir/") lie under it.
    QString m_appDir;

    vesk_agent* m_pAgent = nullptr;
    std::recursive_mutex m_agentLock;

    SystemSetting m_setting;
    // Remembered accounts, most recently used first.
    std::vector<AccountRecord> m_accountList;
    CRosterModel m_roster;
    UnreadList m_unreadList;
    // Result pages of the search being browsed (UI thread).
    std::vector<SearchPage> g_searchPages;
    // The program's one search results window once the first search made it
    // (windows/); it lives as long as the application object.
    std::unique_ptr<QWidget> m_searchResultWnd;
    ChatCharFormat m_charFormat{};

    // The own profile (the own-profile event and the login fill it).
    QString m_ownJid; // without domain
    QString m_ownNick;
    QString m_ownGender;
    QString m_ownRegion;
    int m_ownAge = 0;
    int m_ownPortrait = 0;
    int m_ownOnline = 0;
    QString m_ownMood;
    QString m_curPassword;
    int m_ownCity = 0;
    QString m_ownBirthday;
    int m_birthYear = 0;
    int m_birthMonth = 0;
    int m_birthDay = 0;
    QString m_ownPortraitPath;

    // Size of an offered update package while its download runs, else -1.
    std::atomic<int64_t> m_upgradeSize{-1};
    // QQ and MSN gateway logged-in flags and their companions.
    uint8_t m_gatewayFlags[4] = {0, 0, 0, 0};
    // Text of the last server error.
    QString m_lastError;
    // Numbers invited by SMS during this run (not stored).
    QStringList m_invitedNumbers;
};

// The application object; valid while one exists.
CClientApp& theApp();
