#pragma once
// The system-message window: a system notice or a message from someone not in
// the buddy list, shown modally as plain text with OK and Cancel.

#include "uikit/skin_dialog.h"

#include <QFont>
#include <QString>

class CSkinButton;
class QPlainTextEdit;

class CSysMsgDlg : public CSkinDialog {
    Q_OBJECT
  public:
    static constexpr int kIdTextEdit = 1144;
    static constexpr int kIdOkButton = 1145;
    static constexpr int kIdCancelButton = 1178;

    explicit CSysMsgDlg(QWidget* parent = nullptr);
    ~CSysMsgDlg() override;

    void SetText(const QString& text) { m_text = text; }
    const QString& Text() const { return m_text; }
    // Runs modally: 1 (IDOK) for OK, 2 (IDCANCEL) for Cancel and close.
    int DoModal();

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QFont m_font;
    QPlainTextEdit* m_edit = nullptr;
    CSkinButton* m_close = nullptr;
    CSkinButton* m_ok = nullptr;
    CSkinButton* m_cancel = nullptr;
};
