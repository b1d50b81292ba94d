#include "dialogs/change_pwd_dlg.h"

#include "app/app_context.h"
#include "dialogs/dialog_parts.h"
#include "uikit/colorref.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 220;
constexpr int kRowTop[3] = {57, 79, 101};
constexpr std::uint32_t kFrameColor = 0xAE9A8F;
constexpr std::uint32_t kTextColor = 0x5F1001;

// Row 0 runs from x 96 to 196 and y 57 to 75, so 100 by 18; the edit inside it is 98 by 16 after
// MakeFramedEdit takes one pixel off each side.
QRect EditFrame(int row) {
    return Ltrb(96, kRowTop[row], 196, kRowTop[row] + 18);
}

} // namespace

CChangePwdDlg::CChangePwdDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_font(KitFont(14)) {
    setObjectName(QStringLiteral("ChangePwdDlg"));
    setWindowTitle(QStringLiteral("修改密码"));
    SetPaintMode(kPaintBlit);
    SetFixedSkinSize(this, QSize(kWidth, kHeight));
    connect(MakeCloseButton(this, QPoint(width() - 30, 0)), &QPushButton::clicked, this,
            &QDialog::reject);
    const int ids[3] = {kIdPwdOld, kIdPwdNew, kIdPwdConfirm};
    for (int i = 0; i < 3; ++i) {
        m_edits[i] = MakeFramedEdit(this, ids[i], EditFrame(i));
        m_edits[i]->setEchoMode(QLineEdit::Password);
    }
    // No blank can be typed into a password.
    SwallowSpaceBar(this);
    m_edits[0]->setMaxLength(kPasswordEditLimit);
    m_edits[1]->setMaxLength(kPasswordEditLimit);
    connect(MakeTextButton(this, kIdPwdOk, QStringLiteral("确定"), QPoint(49, kHeight - 30)),
            &QPushButton::clicked, this, &CChangePwdDlg::OnOkButton);
    connect(MakeTextButton(this, kIdPwdCancel, QStringLiteral("取消"), QPoint(152, kHeight - 30)),
            &QPushButton::clicked, this, &QDialog::reject);
}

CChangePwdDlg::~CChangePwdDlg() = default;

bool CChangePwdDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // Centring is repeated here because the parent may have been shown or moved since the
    // constructor placed the dialog.
    CentreDialog(this);
    m_edits[0]->setFocus();
    return true;
}

void CChangePwdDlg::OnOkButton() {
    m_oldPassword = m_edits[0]->text();
    m_newPassword = m_edits[1]->text();
    m_confirmPassword = m_edits[2]->text();
    const std::optional<PwdRefusal> refusal = CheckPasswordChange(
        m_oldPassword, m_newPassword, m_confirmPassword, m_context.CurrentPassword());
    if (!refusal) {
        accept();
        return;
    }
    m_newPassword.clear();
    m_context.MessageBox(refusal->message, kMbOk | kMbIconExclamation);
    switch (refusal->focus) {
    case PwdFocus::Old:
        m_edits[0]->setFocus();
        break;
    case PwdFocus::New:
        m_edits[1]->setFocus();
        break;
    case PwdFocus::Confirm:
        m_edits[2]->setFocus();
        break;
    case PwdFocus::Unchanged:
        break;
    }
}

void CChangePwdDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(ColorRef(kTextColor));
    p.drawText(Ltrb(90, 37, 170, 51), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("修 改 密 码"));
    const QString labels[3] = {QStringLiteral("旧  密  码"), QStringLiteral("新  密  码"),
                               QStringLiteral("确认密码")};
    for (int i = 0; i < 3; ++i)
        p.drawText(Ltrb(30, kRowTop[i] + 1, 90, kRowTop[i] + 17), Qt::AlignLeft | Qt::AlignVCenter,
                   labels[i]);
    for (int i = 0; i < 3; ++i)
        DrawFrame(p, EditFrame(i), kFrameColor);
    p.setPen(ColorRef(kFrameColor));
    p.setFont(NoteFont());
    p.drawText(Ltrb(10, 128, kWidth - 10, 228), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("**密码需要为1-12位，字符不能为中文和全角字符。请妥善保管您的密码，"
                              "Norvia不会以任何形式索取您的密码，也不要把您的密码告诉别人."));
}
