#pragma once
// The login window: the account number (typed or one of the remembered
// accounts), the password, three options, and the login. The application
// object constructs it at start-up; the main window shows it, learns of it
// through SetMainWnd and runs the login it asks for.

#include "uikit/skin_dialog.h"

#include <QImage>
#include <QPointer>
#include <QString>

class CMainDlg;
class CProxySettingDlg;
class CSkinButton;
class CSkinCheckBox;
class CSkinComboBox;
class QLineEdit;

constexpr int kIdLoginButton = 1000;
constexpr int kIdAccountCombo = 1005;
constexpr int kIdPasswordEdit = 1006;
constexpr int kIdRememberBox = 1100;
constexpr int kIdAutoLoginBox = 1101;
constexpr int kIdInvisibleBox = 1102;
constexpr int kIdPasswordRecovery = 1146;
constexpr int kIdRegisterButton = 1163;
constexpr int kIdProxyButton = 1164;

class CLoginDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    void SetMainWnd(CMainDlg* main) { m_mainWnd = main; }

    // The remembered accounts into the account box; the first one selected
    // with its password and options.
    void FillAccountCombo();
    void OnSelectAccount(int index);
    // The auto-login box was ticked or unticked.
    void OnCheckToggled();
    // The login button.
    void OnLogin();
    // Puts the account just used at the head of the remembered accounts.
    void RememberAccount();
    // The proxy settings button: the proxy page of the connection settings.
    void OnProxySettings();
    CProxySettingDlg* ProxyPage() const { return m_proxyPage; }

    // "正在登录,请稍等......" in the status line, or nothing.
    void SetStatusText(const QString& text);
    const QString& StatusText() const { return m_statusText; }
    // The account box shows the number (first entry replaced and selected).
    void ShowDispatchedNumber(const QString& number);

    QString AccountText() const;
    QString PasswordText() const;
    void SetPassword(const QString& password);
    bool RememberChecked() const;
    bool AutoLoginChecked() const;
    bool InvisibleChecked() const;
    int FocusIndex() const { return m_focus; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void MoveFocusTo(int index);
    void OnAccountEdited(const QString& text);

    CMainDlg* m_mainWnd = nullptr;
    CSkinComboBox* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    CSkinCheckBox* m_remember = nullptr;
    CSkinCheckBox* m_autoLogin = nullptr;
    CSkinCheckBox* m_invisible = nullptr;
    CSkinButton* m_close = nullptr;
    CSkinButton* m_minimize = nullptr;
    CSkinButton* m_login = nullptr;
    CSkinButton* m_register = nullptr;
    CSkinButton* m_recovery = nullptr;
    CSkinButton* m_proxy = nullptr;
    CProxySettingDlg* m_proxyPage = nullptr; // a child, made at first use
    QImage m_background;
    QString m_statusText;
    int m_focus = 1;
    bool m_built = false;
};
