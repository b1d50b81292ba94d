#pragma once
// The settings window: the personal page (the own profile, sent as a vCard,
// and the portrait upload), the system page with four program options and the
// permission page with the stranger and add-buddy options.

#include "dialogs/setting_rules.h"
#include "uikit/skin_dialog.h"

#include <QFont>

class IAppContext;
class CPortraitComboBox;
class CSkinButton;
class CSkinCheckBox;
class CSkinComboBox;
class CSkinRadioGroup;
class CVeskHtmlView;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

constexpr int kIdSettingPersonalTab = 1035;
constexpr int kIdSettingSystemTab = 1037;
constexpr int kIdSettingPermissionTab = 1244;
constexpr int kIdSettingCancel = 1041;
constexpr int kIdSettingOk = 1042;
constexpr int kIdSettingNickname = 1043;
constexpr int kIdSettingNumber = 1044;
constexpr int kIdSettingSex = 1095;
constexpr int kIdSettingRegion = 1096;
constexpr int kIdSettingMood = 1099;
constexpr int kIdSettingPortrait = 1135;
constexpr int kIdSettingBirthday = 1159;
constexpr int kIdSettingUpload = 1234;
constexpr int kIdSettingAutoStart = 1305;
constexpr int kIdSettingOnTop = 1306;
constexpr int kIdSettingMsgSound = 1308;
constexpr int kIdSettingOnlineSound = 1309;
constexpr int kIdSettingRefuseStranger = 1310;
constexpr int kIdSettingAddPolicy = 1311;
constexpr int kIdSettingPortraitView = 11010;

class CSettingDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CSettingDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CSettingDlg() override;

    // 1 personal or 3 system; set before the window runs.
    int m_page = 0;

    void OnPersonalPage();
    void OnSystemPage();
    void OnPermissionPage();
    // OK: checks, sends the profile when the personal page shows, stores the
    // options and writes the settings; the window ends only when that worked.
    void OnApply();
    // Picks a picture and uploads it as the own portrait.
    void OnUploadPortrait();
    // The upload of a chosen picture: refused at 102,400 bytes or more.
    void UploadPortraitFile(const QString& path);

    CVeskHtmlView* PortraitView() const { return m_portraitView; }
    // The user went from the page the window opened on to another one.
    bool LeftOpeningPage() const { return m_leftOpeningPage; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_leftOpeningPage = false;
    void CreateControls();
    void CreatePersonalControls();
    void CreateOptionControls();
    void FillPersonalPage();
    void ShowOwnPortrait();
    void SwitchTo(int page);
    void SkinTabs();
    void ShowPersonalControls(bool show);
    void ShowSystemControls(bool show);
    void ShowPermissionControls(bool show);
    void OnMoodChanged();
    void PaintPersonalPage(QPainter& p);
    void PaintPageFrame(QPainter& p);

    IAppContext& m_context;
    QFont m_font;
    bool m_filling = false;
    bool m_dateTouched = false;
    CSkinButton* m_tabs[3] = {};
    QLineEdit* m_number = nullptr;
    QLineEdit* m_nickname = nullptr;
    CSkinComboBox* m_sex = nullptr;
    CSkinComboBox* m_region = nullptr;
    QDateEdit* m_birthday = nullptr;
    QPlainTextEdit* m_mood = nullptr;
    CPortraitComboBox* m_portrait = nullptr;
    CSkinButton* m_upload = nullptr;
    CVeskHtmlView* m_portraitView = nullptr;
    CSkinCheckBox* m_autoStart = nullptr;
    CSkinCheckBox* m_onTop = nullptr;
    CSkinCheckBox* m_msgSound = nullptr;
    CSkinCheckBox* m_onlineSound = nullptr;
    CSkinCheckBox* m_refuseStranger = nullptr;
    CSkinRadioGroup* m_addPolicy = nullptr;
};
