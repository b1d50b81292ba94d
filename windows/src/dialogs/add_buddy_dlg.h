#pragma once
// Asks for the number of a buddy to add, the group to put him in and a
// verification note; the caller checks and sends the request.

#include "uikit/skin_dialog.h"

#include <QString>

class IAppContext;
class CSkinComboBox;
class QLineEdit;

class CAddBuddyDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CAddBuddyDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CAddBuddyDlg() override;

    // The number to show when the dialog opens, and the answer once confirmed.
    QString m_number;
    QString m_group;
    QString m_note;

    void OnOK();

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLineEdit* m_numberEdit = nullptr;
    QLineEdit* m_noteEdit = nullptr;
    CSkinComboBox* m_groupCombo = nullptr;

    IAppContext& m_context;
};

constexpr int kIdAddOk = 1054;
constexpr int kIdAddCancel = 1053;
