#pragma once
// The page on which the user chooses how the program reaches the service:
// directly, through a SOCKS proxy with or without a password, or through an
// HTTP proxy. The login dialog makes it once and shows and hides it; the page
// edits the settings record of the application object and writes it.

#include "app/proxy_rules.h"
#include "uikit/skin_dialog.h"

#include <QFont>

class CSkinButton;
class CSkinComboBox;
class QLabel;
class QLineEdit;

constexpr int kIdProxyType = 1165;
constexpr int kIdProxyLabelHost = 1169;
constexpr int kIdProxyLabelPort = 1170;
constexpr int kIdProxyLabelUser = 1171;
constexpr int kIdProxyLabelPassword = 1172;
constexpr int kIdSocksHost = 1173;
constexpr int kIdSocksPort = 1166;
constexpr int kIdSocksUser = 1167;
constexpr int kIdSocksPassword = 1168;
constexpr int kIdHttpHost = 1191;
constexpr int kIdHttpPort = 1190;
constexpr int kIdHttpUser = 1189;
constexpr int kIdHttpPassword = 1188;
constexpr int kIdProxyApply = 1;
constexpr int kIdProxyCancel = 2;

class CProxySettingDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CProxySettingDlg(QWidget* parent = nullptr);
    ~CProxySettingDlg() override;

    // The type whose fields are shown (1..4); committed only by a successful apply.
    int Type() const { return m_type; }

    void OnTypeChanged(int index);
    void ShowProxyFields(int type);
    // "应用": checks, commits and writes the settings, then hides the page.
    void OnOK();
    // "取消" and the close button: back to the committed type, then hidden.
    void OnCancel();

    // The texts of the edits and the shown type.
    ProxyFields Fields() const;

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

  private:
    void CreateControls();
    void FillFromRecord();
    void ResetToDirect();
    QLineEdit* MakeEdit(int id, bool password, int maxBytes);

    int m_type = kConnDirect;
    QFont m_font;
    CSkinComboBox* m_combo = nullptr;
    QLabel* m_labels[4] = {};
    QLineEdit* m_socks[4] = {}; // host, port, user, password
    QLineEdit* m_http[4] = {};
    CSkinButton* m_apply = nullptr;
    CSkinButton* m_cancel = nullptr;
    CSkinButton* m_close = nullptr;
};
