#pragma once
// The update progress dialog: the progress of the update download, and the
// button that stops the upgrade after a question.

#include "app/window_factory.h"
#include "uikit/skin_dialog.h"

class IAppContext;
class CSkinButton;
class CSkinProgressCtrl;
class QLabel;

class CUpdateProgressDlg : public CSkinDialog, public IUpdateProgressDialog {
    Q_OBJECT
  public:
    static constexpr int kIdCancelUpdate = 1179;
    static constexpr int kIdProgress = 1182;

    explicit CUpdateProgressDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CUpdateProgressDlg() override;

    int Run() override;
    void SetProgress(int64_t done, int64_t total) override;
    void Finish() override;

    // Button 1179: asks, and stops the upgrade only when the user confirms.
    void OnCancelUpdate();
    int Position() const;
    bool IsAsking() const { return m_asking; }

    // Escape asks like the button does.
    void reject() override;

  protected:
    bool OnInitDialog() override;

  private:
    void Build();

    CSkinProgressCtrl* m_progress = nullptr;
    CSkinButton* m_cancel = nullptr;
    QLabel* m_text = nullptr;
    bool m_asking = false;
    bool m_finished = false;

    IAppContext& m_context;
};
