#pragma once
// The application object's start-up after its folders are set, as
// InitInstance does it, for runs of the program's own objects in a test's or
// a benchmark's process: the remembered accounts and settings, the agent, the
// login and drift windows, the shared pictures and popups, and the main
// window (without hot key, tray icon and voice engine unless the options say
// otherwise), initialised. Null when the agent cannot be made or the main
// window's initialisation fails.

#include "app/client_app.h"
#include "main/login_dlg.h"
#include "main/main_dlg.h"
#include "notify/drift_dlg.h"
#include "uikit/bmp_menu.h"
#include "uikit/tip_wnd.h"

#include <functional>
#include <memory>

inline MainDlgOptions QuietMainDlgOptions() {
    MainDlgOptions options;
    options.hotKey = false;
    options.trayIcon = false;
    options.voiceEngine = false;
    return options;
}

inline CMainDlg* StartProgramObjects(const MainDlgOptions& options) {
    CClientApp& app = theApp();
    app.LoadUserList();
    if (!app.CreateVeskAgent()) return nullptr;
    app.InitServerAddress();
    app.m_pLoginDlg = std::make_unique<CLoginDlg>();
    app.m_pDriftDlg = std::make_unique<CDriftDlg>();
    app.LoadTitleBitmaps();
    app.m_pPopupMenu = std::make_unique<CBmpMenu>();
    app.m_pTipWnd = std::make_unique<CTipWnd>();
    app.m_pMainDlg = std::make_unique<CMainDlg>(nullptr, options);
    return app.m_pMainDlg->OnInitDialog() ? app.m_pMainDlg.get() : nullptr;
}
