#pragma once
// Asks for the user name and password of an MSN or QQ account for the
// service's gateways, and remembers the last user names and the QQ options of
// the own account in its gateway accounts file. The password is typed at every
// login and never stored.

#include "dialogs/gateway_account.h"
#include "uikit/skin_dialog.h"

#include <QFont>

class IAppContext;
class CSkinCheckBox;
class QLineEdit;

constexpr int kIdGatewayCancel = 1047;
constexpr int kIdGatewayOk = 1048;
constexpr int kIdGatewayUser = 1049;
constexpr int kIdGatewayPassword = 1050;
constexpr int kIdGatewayInvisible = 1109;
constexpr int kIdGatewayGroups = 1110;

class CGatewayLoginDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CGatewayLoginDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CGatewayLoginDlg() override;

    // 1 MSN or 3 QQ; set before the dialog runs.
    int m_gatewayKind = -1;

    void OnOkButton();

    // Read by the caller after OK: the trimmed user name, the password as
    // typed, and for QQ the two options.
    const QString& User() const { return m_user; }
    const QString& Password() const { return m_password; }
    bool Invisible() const { return m_account.qq_invisible != 0; }
    bool Groups() const { return m_account.qq_groups != 0; }
    // Wipes the typed password once the caller has used it.
    void ForgetPassword();

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void CreateControls();
    QString AccountPath() const;

    GatewayAccount m_account;
    QString m_user;
    QString m_password;
    IAppContext& m_context;
    QFont m_font;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    CSkinCheckBox* m_invisible = nullptr;
    CSkinCheckBox* m_groups = nullptr;
};
