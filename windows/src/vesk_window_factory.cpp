#include "windows/vesk_window_factory.h"

#include "app/client_app.h"
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/gateway_login_dlg.h"
#include "dialogs/info_dlg.h"
#include "dialogs/setting_dlg.h"
#include "dialogs/sms_invite_dlg.h"
#include "vesksrc/vesk_requests.h"

#include <openssl/crypto.h>

CVeskWindowFactory::CVeskWindowFactory() = default;

CVeskWindowFactory::~CVeskWindowFactory() = default;

bool CVeskWindowFactory::RunSettings(int page, QWidget* parent) {
    CSettingDlg dialog(parent);
    dialog.m_page = page;
    return dialog.exec() == QDialog::Accepted;
}

bool CVeskWindowFactory::RunGatewayLogin(int kind, QWidget* parent) {
    (void)parent; // owned by the desktop, like the drift window that asks for it
    CGatewayLoginDlg dialog(nullptr);
    dialog.m_gatewayKind = kind;
    if (dialog.exec() != QDialog::Accepted) return false;
    const QByteArray user = dialog.User().toUtf8();
    // Straight to the registration: no fixed field can cut the password.
    QByteArray password = dialog.Password().toUtf8();
    dialog.ForgetPassword();
    int options = 0;
    if (kind == kGatewayQq) {
        if (dialog.Invisible()) options |= VESK_REGISTER_INVISIBLE;
        if (dialog.Groups()) options |= VESK_REGISTER_GROUP;
    }
    int sent = -1;
    {
        CClientApp& app = theApp();
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent)
            sent = vesk_agent_register(app.m_pAgent, user.constData(), password.constData(), kind,
                                       options);
    }
    OPENSSL_cleanse(password.data(), size_t(password.size()));
    return sent == 0;
}

QString CVeskWindowFactory::RunChangePassword(QWidget* parent) {
    CChangePwdDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.NewPassword();
}

void CVeskWindowFactory::RunSmsInvite(QWidget* parent) {
    CSmsInviteDlg dialog(parent);
    dialog.exec();
}

void CVeskWindowFactory::ShowInfo(int mode, QWidget* parent) {
    CInfoDlg dialog(parent);
    dialog.m_mode = mode;
    dialog.exec();
}
