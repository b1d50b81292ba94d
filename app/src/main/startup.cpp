#include "app/startup.h"

#include "app/client_app.h"
#include "main/login_dlg.h"
#include "main/main_dlg.h"
#include "notify/drift_dlg.h"
#include "uikit/bmp_menu.h"
#include "uikit/skin_message_box.h"
#include "uikit/tip_wnd.h"

#include <new>

bool RunStartup(CClientApp& app) {
    if (!app.InitInstance()) return false;
    std::unique_ptr<CLoginDlg> login(new (std::nothrow) CLoginDlg());
    if (!login) {
        app.DoMessageBox(QStringLiteral("创建登录Talvex服务器窗口失败!"),
                         kMbOk | kMbIconExclamation);
        return false;
    }
    app.m_pLoginDlg = std::move(login);
    std::unique_ptr<CDriftDlg> drift(new (std::nothrow) CDriftDlg());
    if (!drift) {
        app.DoMessageBox(QStringLiteral("创建浮动窗口失败!"), kMbOk | kMbIconExclamation);
        return false;
    }
    app.m_pDriftDlg = std::move(drift);
    app.LoadTitleBitmaps();
    app.m_pPopupMenu = std::make_unique<CBmpMenu>();
    app.m_pPopupMenu->LoadStripBitmap();
    app.m_pTipWnd = std::make_unique<CTipWnd>();

    app.m_pMainDlg = std::make_unique<CMainDlg>();
    return app.m_pMainDlg->OnInitDialog();
}
