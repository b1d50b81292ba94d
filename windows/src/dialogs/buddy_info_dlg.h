#pragma once
// The read-only profile of one person: a service buddy's card as the service
// answers it, a gateway buddy's number and roster name, or the own profile.

#include "uikit/skin_dialog.h"

#include <QPointer>
#include <QString>

class IAppContext;
class QLineEdit;
class QPlainTextEdit;
struct BuddyProfilePayload;

class CBuddyInfoDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CBuddyInfoDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CBuddyInfoDlg() override;

    // Set by the caller before the run: the full identifier with its domain
    // and the buddy's roster group.
    QString m_buddyId;
    QString m_groupName;

    // The answer to a profile request (WM_BUDDY_INFO_RESULT). An answer for
    // another identifier than the one asked for is dropped and the request
    // sent again, since it used up the library's one answer. 0, or -1 for no
    // profile.
    int OnProfileResult(const BuddyProfilePayload* profile);
    // The own profile changed: a dialog of the own number shows it again.
    void OnOwnProfileChanged();

    // The profile window that last asked for a profile, while it exists.
    static CBuddyInfoDlg* Registered();

    // The fields as shown, for the callers' checks.
    QString FieldText(int id) const;
    bool IsOwnNumber() const;

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void LayoutControls();
    void RequestProfile();
    void FillOwnProfile();
    void SendRequest();
    QLineEdit* Field(int id) const;

    QString m_requestId; // the identifier asked for, with "@vesk"
    bool m_waiting = false;
    int m_resends = 0;
    QPlainTextEdit* m_mood = nullptr;

    IAppContext& m_context;
};

// Control ids of the profile dialog.
constexpr int kIdInfoNickname = 1084;
constexpr int kIdInfoNumber = 1088;
constexpr int kIdInfoSex = 1089;
constexpr int kIdInfoAge = 1090;
constexpr int kIdInfoRegion = 1091;
constexpr int kIdInfoMood = 1092;
constexpr int kIdInfoModify = 1093;
constexpr int kIdInfoBack = 1094;
constexpr int kIdInfoBirthday = 1162;
