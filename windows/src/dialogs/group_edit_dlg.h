#pragma once
// One small form in four modes: rename a group, move a buddy to another
// group, change a buddy's nickname, create a group. It only collects and
// checks the input; the caller changes the roster.

#include "uikit/skin_dialog.h"

#include <QString>

class IAppContext;
class CSkinComboBox;
class QLineEdit;

class CGroupEditDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CGroupEditDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CGroupEditDlg() override;

    // Set by the caller before the run; read on OK (m_newText in modes 1, 3
    // and 4, m_groupChoice in mode 2).
    int m_mode = 0;
    QString m_oldText;
    QString m_newText;
    QString m_groupChoice;

    void OnOK();

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLineEdit* m_oldEdit = nullptr;
    QLineEdit* m_newEdit = nullptr;
    CSkinComboBox* m_groupCombo = nullptr;

    IAppContext& m_context;
};

constexpr int kIdEditOk = 1112;
constexpr int kIdEditCancel = 1111;
