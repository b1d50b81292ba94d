#pragma once
// Invites a friend to the service by SMS: his mobile number and the user's
// own name, checked, then sent by the dialog itself. A number invited once in
// this run is not invited again.

#include "dialogs/sms_invite_rules.h"
#include "uikit/skin_dialog.h"

#include <QFont>

class IAppContext;
class QLineEdit;

constexpr int kIdSmsNumber = 1119;
constexpr int kIdSmsName = 1120;
constexpr int kIdSmsCancel = 1121;
constexpr int kIdSmsSend = 1122;

class CSmsInviteDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CSmsInviteDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CSmsInviteDlg() override;

    // Checks, sends when the number is new, and closes as cancelled.
    void OnSend();

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_phone;
    QString m_myName;
    IAppContext& m_context;
    QFont m_font;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
};
