#include "app/proxy_setting_dlg.h"

#include "app/client_app.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/gbk_validator.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_message_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 240;
constexpr int kLabelLeft = 20;
constexpr int kEditLeft = 100;
constexpr int kEditWidth = 160;
constexpr int kEditHeight = 18;
constexpr int kRowTop[4] = {80, 108, 136, 164};
constexpr std::uint32_t kTextColor = 0x690514;

// Field capacities of the settings record, less the terminator.
constexpr int kHostBytes = 63;
// A Chinese character takes two bytes in GBK, so 254 bytes hold 127 of them.
constexpr int kUserBytes = 254;

} // namespace

CProxySettingDlg::CProxySettingDlg(QWidget* parent) : CSkinDialog(parent), m_font(KitFont(14)) {
    setObjectName(QStringLiteral("ProxySettingDlg"));
    setWindowTitle(QStringLiteral("网络设置"));
    SetPaintMode(kPaintBlit);
    setFont(m_font);
    CreateControls();
}

CProxySettingDlg::~CProxySettingDlg() = default;

// A maxBytes of 0 marks a port edit, which takes up to five digits instead of a byte limit. The
// validator is a child of the edit and is freed with it.
QLineEdit* CProxySettingDlg::MakeEdit(int id, bool password, int maxBytes) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(ControlName(id));
    edit->setFrame(false);
    edit->setFont(m_font);
    if (password) edit->setEchoMode(QLineEdit::Password);
    if (maxBytes > 0) {
        edit->setValidator(new CGbkLengthValidator(maxBytes, edit));
    } else {
        // Ports: digits only, typed or pasted.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,5}")), edit));
    }
    return edit;
}

void CProxySettingDlg::CreateControls() {
    resize(kWidth, kHeight);
    ResizeFrameBitmaps();
    ApplyFrameRegion();

    m_combo = new CSkinComboBox(this);
    m_combo->setObjectName(ControlName(kIdProxyType));
    m_combo->setGeometry(kLabelLeft, 45, kEditLeft + kEditWidth - kLabelLeft, 20);
    m_combo->SetColor(kTextColor);
    m_combo->addItems(ProxyTypeTexts());
    m_combo->SetEditReadOnly(true);
    connect(m_combo, &QComboBox::activated, this, &CProxySettingDlg::OnTypeChanged);

    const QString labels[4] = {QStringLiteral("服务器地址"), QStringLiteral("服务器端口"),
                               QStringLiteral("用户名称"), QStringLiteral("用户密码")};
    const int labelIds[4] = {kIdProxyLabelHost, kIdProxyLabelPort, kIdProxyLabelUser,
                             kIdProxyLabelPassword};
    const int socksIds[4] = {kIdSocksHost, kIdSocksPort, kIdSocksUser, kIdSocksPassword};
    const int httpIds[4] = {kIdHttpHost, kIdHttpPort, kIdHttpUser, kIdHttpPassword};
    const int limits[4] = {kHostBytes, 0, kUserBytes, kUserBytes};
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, ColorRef(kTextColor));
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(labels[i], this);
        m_labels[i]->setObjectName(ControlName(labelIds[i]));
        m_labels[i]->setFont(m_font);
        m_labels[i]->setPalette(textPalette);
        // The label's line is as tall as its row's edit, level with it.
        m_labels[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_labels[i]->setGeometry(kLabelLeft, kRowTop[i], kEditLeft - kLabelLeft - 4, kEditHeight);
        m_socks[i] = MakeEdit(socksIds[i], i == 3, limits[i]);
        m_http[i] = MakeEdit(httpIds[i], i == 3, limits[i]);
        // The two sets share one place; one of them shows at a time.
        const QRect place(kEditLeft + 1, kRowTop[i] + 1, kEditWidth - 2, kEditHeight - 2);
        m_socks[i]->setGeometry(place);
        m_http[i]->setGeometry(place);
    }

    m_close = new CSkinButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(ControlName(kIdCloseButton));
    SetButtonSkin(m_close, QStringLiteral("SkinBmp\\close_normal.bmp"),
                  QStringLiteral("SkinBmp\\close_on.bmp"),
                  QStringLiteral("SkinBmp\\close_down.bmp"),
                  QStringLiteral("SkinBmp\\close_normal.bmp"));
    m_close->move(kWidth - 30, 0);
    connect(m_close, &QPushButton::clicked, this, &CProxySettingDlg::OnCancel);

    m_apply = new CSkinButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(ControlName(kIdProxyApply));
    m_apply->setGeometry(125, 200, 60, 22);
    m_apply->BuildFaces();
    m_apply->SetCursor(Qt::PointingHandCursor);
    connect(m_apply, &QPushButton::clicked, this, &CProxySettingDlg::OnOK);
    m_cancel = new CSkinButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(ControlName(kIdProxyCancel));
    m_cancel->setGeometry(200, 200, 60, 22);
    m_cancel->BuildFaces();
    m_cancel->SetCursor(Qt::PointingHandCursor);
    connect(m_cancel, &QPushButton::clicked, this, &CProxySettingDlg::OnCancel);
}

bool CProxySettingDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    FillFromRecord();
    return true;
}

void CProxySettingDlg::FillFromRecord() {
    // TakeProxyFields may correct the record in memory. The type it returns is therefore valid,
    // and the combo index below falls within the list.
    const ProxyFields f = TakeProxyFields(&theApp().m_setting);
    m_type = f.type;
    const QString socks[4] = {f.socksHost, f.socksPort, f.socksUser, f.socksPassword};
    const QString http[4] = {f.httpHost, f.httpPort, f.httpUser, f.httpPassword};
    for (int i = 0; i < 4; ++i) {
        m_socks[i]->setText(socks[i]);
        m_http[i]->setText(http[i]);
    }
    m_combo->setCurrentIndex(m_type - 1);
    ShowProxyFields(m_type);
}

// Both sets are returned, the hidden one included; ApplyProxyFields picks by type.
ProxyFields CProxySettingDlg::Fields() const {
    ProxyFields f;
    f.type = m_type;
    f.socksHost = m_socks[0]->text();
    f.socksPort = m_socks[1]->text();
    f.socksUser = m_socks[2]->text();
    f.socksPassword = m_socks[3]->text();
    f.httpHost = m_http[0]->text();
    f.httpPort = m_http[1]->text();
    f.httpUser = m_http[2]->text();
    f.httpPassword = m_http[3]->text();
    return f;
}

// Shows no row for a direct connection, host and port for kConnSocks4, and all four rows
// otherwise. A type out of range changes nothing. Set m_type before calling, because the repaint
// requested here reads m_type and not the argument.
void CProxySettingDlg::ShowProxyFields(int type) {
    if (type < kConnDirect || type > kConnHttpProxy) return;
    const int rows = type == kConnDirect ? 0 : type == kConnSocks4 ? 2 : 4;
    for (int i = 0; i < 4; ++i) {
        m_labels[i]->setVisible(i < rows);
        m_socks[i]->setVisible(i < rows && type != kConnHttpProxy);
        m_http[i]->setVisible(i < rows && type == kConnHttpProxy);
    }
    update();
}

void CProxySettingDlg::OnTypeChanged(int index) {
    m_type = index + 1;
    ShowProxyFields(m_type);
    m_combo->setCurrentIndex(index);
    update();
}

// Changes only the choice on the page; the typed texts and the stored record stay as they are.
void CProxySettingDlg::ResetToDirect() {
    m_type = kConnDirect;
    m_combo->setCurrentIndex(0);
    ShowProxyFields(m_type);
}

void CProxySettingDlg::OnOK() {
    const QString refusal = ApplyProxyFields(Fields(), &theApp().m_setting);
    // After a refusal the record is unchanged and the dialog stays open, set back to a direct
    // connection.
    if (!refusal.isEmpty()) {
        theApp().DoMessageBox(refusal, kMbOk | kMbIconExclamation);
        ResetToDirect();
        return;
    }
    // A failed write is reported, but the dialog still closes as accepted, because m_setting
    // already holds the new values.
    if (!theApp().WriteSystemSetting())
        theApp().DoMessageBox(QStringLiteral("对不起，保存系统设置失败"),
                              kMbOk | kMbIconExclamation);
    done(QDialog::Accepted);
}

void CProxySettingDlg::OnCancel() {
    const int committed = theApp().m_setting.nConnType;
    // Goes back to the stored type, not the one last picked. The range check keeps the combo index
    // valid if the record holds an unknown type.
    m_type = committed >= kConnDirect && committed <= kConnHttpProxy ? committed : kConnDirect;
    m_combo->setCurrentIndex(m_type - 1);
    ShowProxyFields(m_type);
    done(QDialog::Rejected);
}

// Qt calls this for the Escape key and for closing the window, so both take the same path as the
// cancel button. OnCancel ends with done, not reject, which avoids a loop.
void CProxySettingDlg::reject() {
    OnCancel();
}

void CProxySettingDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    if (m_type == kConnDirect) return;
    QPainter p(this);
    p.setPen(ColorRef(kTextColor));
    // The row count has to match ShowProxyFields, or outlines would appear without edits or the
    // other way round.
    const int rows = m_type == kConnSocks4 ? 2 : 4;
    for (int i = 0; i < rows; ++i)
        p.drawRect(QRect(kEditLeft, kRowTop[i], kEditWidth - 1, kEditHeight - 1));
}
