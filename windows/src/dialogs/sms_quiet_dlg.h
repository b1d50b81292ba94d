#pragma once
// The SMS do-not-disturb dialog: a period during which the service sends no
// SMS copies of offline messages. The caller preselects the remembered choice
// and, after OK, reads the chosen text.

#include "uikit/skin_dialog.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class CSkinButton;
class CSkinRadioGroup;

class CSmsQuietDlg : public CSkinDialog {
    Q_OBJECT
  public:
    static constexpr int kIdChoices = 1300;
    static constexpr int kIdOkButton = 1;
    static constexpr int kIdCancelButton = 2;

    explicit CSmsQuietDlg(QWidget* parent = nullptr);
    ~CSmsQuietDlg() override;

    // The four choices, in their order (periods 0, 86400, 259200, 604800).
    static QStringList Choices();

    // Set before the run; an unknown text selects nothing.
    QString m_choice;
    // The selected text after the run (the preselected one when untouched).
    QString SelectedText() const;
    CSkinRadioGroup* RadioGroup() const { return m_radio; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void CreateControls();

    QFont m_font;
    QRect m_textRect;
    CSkinRadioGroup* m_radio = nullptr;
    CSkinButton* m_ok = nullptr;
    CSkinButton* m_cancel = nullptr;
};
