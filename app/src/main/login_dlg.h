#pragma once
// The login window. For now an empty skinned dialog: the application object
// constructs it at start-up, shows it again after the HTTP proxy's refusal,
// and has it remember the account just used.

#include "uikit/skin_dialog.h"

class CLoginDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Puts the account just used at the head of the remembered accounts.
    void RememberAccount();
};
