#pragma once
// Asks for the old password, a new one and its confirmation, and checks them.
// It sends nothing: the caller sends the new password after OK.

#include "dialogs/change_pwd_rules.h"
#include "uikit/skin_dialog.h"

#include <QFont>

class IAppContext;
class CSkinButton;
class QLineEdit;

constexpr int kIdPwdCancel = 1103;
constexpr int kIdPwdOk = 1104;
constexpr int kIdPwdOld = 1105;
constexpr int kIdPwdNew = 1106;
constexpr int kIdPwdConfirm = 1107;

class CChangePwdDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CChangePwdDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CChangePwdDlg() override;

    void OnOkButton();
    // The new password, read by the caller after OK.
    const QString& NewPassword() const { return m_newPassword; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmPassword;
    IAppContext& m_context;
    QFont m_font;
    QLineEdit* m_edits[3] = {};
};
