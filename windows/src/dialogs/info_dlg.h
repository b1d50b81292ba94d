#pragma once
// A small window with one fixed text: the introduction of the service, the
// voice and picture help, the about text or the promotion.

#include "dialogs/info_texts.h"
#include "uikit/skin_dialog.h"

#include <QFont>

class IAppContext;
class CSkinButton;

constexpr int kIdInfoReturn = 1139;

class CInfoDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CInfoDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CInfoDlg() override;

    // Set before the dialog runs.
    int m_mode = kInfoIntroduction;
    const QString& ShownText() const { return m_text; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    IAppContext& m_context;
    QFont m_font;
    CSkinButton* m_back = nullptr;
};
