#pragma once
// Shows somebody's request to add this user as a buddy and takes the answer:
// agree, refuse, or agree and add him back.

#include "uikit/skin_dialog.h"

#include <QString>

class IAppContext;
class CSkinRadioGroup;

class CBuddyRequestDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CBuddyRequestDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CBuddyRequestDlg() override;

    // Set by the caller: the requester's number without domain and his text.
    QString m_requester;
    QString m_message;

    // The chosen answer ("同意", "拒绝", "同意并添加对方").
    QString Answer() const;
    CSkinRadioGroup* AnswerGroup() const { return m_answers; }
    // Where a click opens the requester's profile (line 1 but its rightmost
    // 185 pixels).
    QRect ProfileLinkRect() const;
    // Lines 3 and 4 as painted.
    std::pair<QString, QString> MessageLines() const;

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QRect LineRect(int line) const;

    CSkinRadioGroup* m_answers = nullptr;
    IAppContext& m_context;
};

constexpr int kIdRequestAnswers = 1251;
constexpr int kIdRequestOk = 1131;
