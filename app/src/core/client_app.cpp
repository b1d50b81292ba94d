#include "app/client_app.h"

#include "main/popup_menus.h"
#include "notify/notify_dlg.h"

#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"

CClientApp::CClientApp(int& argc, char** argv)
    : QApplication(argc, argv), m_setting(DefaultSystemSetting()) {}

CClientApp::~CClientApp() = default;

int CClientApp::DoMessageBox(const QString& text, unsigned type, unsigned helpId) {
    return SkinMessageBox(text, type, helpId);
}

bool CClientApp::IsLoggedIn() {
    AgentLock lock(m_agentLock);
    return m_pAgent && vesk_agent_get_im_status(m_pAgent, 0) == 1;
}

CClientApp& theApp() { return *static_cast<CClientApp*>(QCoreApplication::instance()); }
