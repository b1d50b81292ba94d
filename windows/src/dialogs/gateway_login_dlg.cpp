#include "dialogs/gateway_login_dlg.h"

#include "app/app_context.h"
#include "dialogs/dialog_parts.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/gbk_validator.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kWidth = 238;
constexpr int kHeight = 153;
// These two rectangles place both the edits in CreateControls and the frames in paintEvent, so a
// change moves them together.
const QRect kUserFrame = Ltrb(73, 35, 203, 53);
const QRect kPasswordFrame = Ltrb(73, 61, 203, 79);
constexpr std::uint32_t kFrameColor = 0xB5A0A1;
// A name fits its 64-byte field with the terminator.
constexpr int kFieldBytes = 63;

} // namespace

CGatewayLoginDlg::CGatewayLoginDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_font(KitFont(14)) {
    setObjectName(QStringLiteral("GatewayLoginDlg"));
    SetPaintMode(kPaintBlit);
    m_account = GatewayAccountFromBytes({});
}

// The child edits are deleted later, in the QWidget destructor, so ForgetPassword can still reach
// the password edit here.
CGatewayLoginDlg::~CGatewayLoginDlg() {
    ForgetPassword();
}

QString CGatewayLoginDlg::AccountPath() const {
    return GatewayAccountPath(m_context.ProgramFolder(), m_context.Own().jid);
}

bool CGatewayLoginDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The load comes before CreateControls because the QQ check boxes take their first state from
    // m_account.
    const bool loaded = LoadGatewayAccount(AccountPath(), &m_account);
    SetFixedSkinSize(this, QSize(kWidth, kHeight));
    if (m_gatewayKind == kJidKindQq)
        setWindowTitle(QStringLiteral("登录QQ"));
    else if (m_gatewayKind == kJidKindMsn)
        setWindowTitle(QStringLiteral("登录MSN"));
    CreateControls();
    // A validator does not stop setText, so the stored name is cut here: a field without
    // terminator can hold 64 bytes, one more than the edit accepts. Without a file the caret goes
    // to the empty user field, otherwise to the password.
    if (loaded)
        m_userEdit->setText(CutToGbkBytes(GatewayUser(m_account, m_gatewayKind), kFieldBytes));
    (loaded ? m_passwordEdit : m_userEdit)->setFocus();
    CentreDialog(this);
    return true;
}

// Needs the window size already fixed, since the close button is placed from width().
void CGatewayLoginDlg::CreateControls() {
    connect(MakeCloseButton(this, QPoint(width() - 30, 0)), &QPushButton::clicked, this,
            &QDialog::reject);
    m_userEdit = MakeFramedEdit(this, kIdGatewayUser, kUserFrame);
    m_userEdit->setValidator(new CGbkLengthValidator(kFieldBytes, m_userEdit));
    m_passwordEdit = MakeFramedEdit(this, kIdGatewayPassword, kPasswordFrame);
    m_passwordEdit->setValidator(new CGbkLengthValidator(kFieldBytes, m_passwordEdit));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // Only QQ has the two options. For MSN both pointers stay null, which OnOkButton tests before
    // it reads them.
    if (m_gatewayKind == kJidKindQq) {
        m_invisible = new CSkinCheckBox(this);
        m_invisible->setObjectName(ControlName(kIdGatewayInvisible));
        m_invisible->SetText(QStringLiteral("隐身登录"));
        m_invisible->SetChecked(m_account.qq_invisible != 0);
        m_invisible->setGeometry(Ltrb(15, 86, 100, 104));
        m_groups = new CSkinCheckBox(this);
        m_groups->setObjectName(ControlName(kIdGatewayGroups));
        m_groups->SetText(QStringLiteral("登录QQ群"));
        m_groups->SetChecked(m_account.qq_groups != 0);
        m_groups->setGeometry(Ltrb(128, 86, 213, 104));
    }
    connect(
        MakeTextButton(this, kIdGatewayCancel, QStringLiteral("取消"), QPoint(40, kHeight - 40)),
        &QPushButton::clicked, this, &QDialog::reject);
    connect(MakeTextButton(this, kIdGatewayOk, QStringLiteral("确定"), QPoint(150, kHeight - 40)),
            &QPushButton::clicked, this, &CGatewayLoginDlg::OnOkButton);
}

void CGatewayLoginDlg::OnOkButton() {
    const QString user = m_userEdit->text().trimmed();
    // The password goes to the gateway exactly as typed.
    const QString password = m_passwordEdit->text();
    if (user.isEmpty()) {
        m_context.MessageBox(QStringLiteral("用户名不能为空"), kMbOk | kMbIconExclamation);
        return;
    }
    if (password.isEmpty()) {
        m_context.MessageBox(m_gatewayKind == kJidKindQq ? QStringLiteral("QQ密码不能为空")
                                                         : QStringLiteral("MSN密码不能为空"),
                             kMbOk | kMbIconExclamation);
        return;
    }
    m_user = user;
    m_password = password;
    SetGatewayLogin(&m_account, m_gatewayKind, user, m_invisible && m_invisible->IsChecked(),
                    m_groups && m_groups->IsChecked());
    // A failed save is silent: the login goes ahead with what was typed.
    SaveGatewayAccount(AccountPath(), m_account);
    accept();
}

// The characters are overwritten before clear(), which by itself would only release the buffer.
// The edit is null until CreateControls has run, and the destructor also calls this for a dialog
// that was never shown.
void CGatewayLoginDlg::ForgetPassword() {
    m_password.fill(QChar(0));
    m_password.clear();
    if (m_passwordEdit) m_passwordEdit->clear();
}

// The labels are painted, not child widgets, so the base class must paint its background first.
void CGatewayLoginDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(Qt::black);
    // "MSN号码" is a little wider than its place; it may reach the edit's frame.
    const auto left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    p.drawText(Ltrb(15, 36, 69, 52), left,
               m_gatewayKind == kJidKindQq ? QStringLiteral("QQ号码") : QStringLiteral("MSN号码"));
    p.drawText(Ltrb(15, 62, 69, 78), left, QStringLiteral("密   码"));
    DrawFrame(p, kUserFrame, kFrameColor);
    DrawFrame(p, kPasswordFrame, kFrameColor);
}
