/*
 * Lays out two framed edits and two text buttons, and turns a press of the send button into at
 * most one call to the session. OnSend reads both edits and lets CheckInvitation decide: a refusal
 * shows its message, puts the focus on the edit concerned and keeps the dialog open, anything else
 * ends in closing. The list of invited numbers belongs to the context, so a later dialog object
 * still sees what this one sent. The frames are painted around the edits from the same rectangles
 * that place them.
 */
#include "dialogs/sms_invite_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "dialogs/dialog_parts.h"
#include "uikit/colorref.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kWidth = 238;
constexpr int kHeight = 160;
const QRect kNumberFrame = Ltrb(77, 64, 207, 82);
const QRect kNameFrame = Ltrb(77, 88, 207, 106);
constexpr std::uint32_t kFrameColor = 0xB5A0A1;

} // namespace

CSmsInviteDlg::CSmsInviteDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_font(KitFont(14)) {
    setObjectName(QStringLiteral("SmsInviteDlg"));
    setWindowTitle(QStringLiteral("邀请"));
    SetPaintMode(kPaintBlit);
    SetFixedSkinSize(this, QSize(kWidth, kHeight));
    connect(MakeCloseButton(this, QPoint(width() - 30, 0)), &QPushButton::clicked, this,
            &QDialog::reject);
    MakeMinimizeButton(this, QPoint(width() - 58, 0));
    m_number = MakeFramedEdit(this, kIdSmsNumber, kNumberFrame);
    // Digits only, typed or pasted: nothing but a number can reach the address.
    SetNumberText(m_number, QString(), kSmsNumberLimit);
    m_name = MakeFramedEdit(this, kIdSmsName, kNameFrame);
    // This limit counts characters, while CheckName counts GBK bytes: twenty Chinese characters
    // fit the edit but make 40 bytes and are refused.
    m_name->setMaxLength(kSmsNameLimit);
    connect(MakeTextButton(this, kIdSmsSend, QStringLiteral("发送"), QPoint(45, kHeight - 40)),
            &QPushButton::clicked, this, &CSmsInviteDlg::OnSend);
    connect(MakeTextButton(this, kIdSmsCancel, QStringLiteral("取消"), QPoint(152, kHeight - 40)),
            &QPushButton::clicked, this, &QDialog::reject);
}

CSmsInviteDlg::~CSmsInviteDlg() = default;

bool CSmsInviteDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    CentreDialog(this);
    m_number->setFocus();
    return true;
}

void CSmsInviteDlg::OnSend() {
    m_phone = m_number->text();
    m_myName = m_name->text();
    if (const std::optional<SmsRefusal> refusal = CheckInvitation(m_phone, m_myName)) {
        m_context.MessageBox(refusal->message, kMbOk | kMbIconExclamation);
        (refusal->focus == SmsFocus::Number ? m_number : m_name)->setFocus();
        return;
    }
    // Taken by reference, because the append below has to reach the context's own list.
    QStringList& invited = m_context.InvitedNumbers();
    // Only an invitation that went out counts as made.
    if (!IsInvited(m_phone, invited) &&
        m_context.Session().SendSmsInvitation(m_phone.toStdString(), m_myName.toStdString()))
        invited.append(m_phone);
    // Reached after a sent, a failed and a repeated invitation alike, so the dialog's result does
    // not tell whether a message went out.
    reject();
}

void CSmsInviteDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    DrawFrame(p, kNumberFrame, kFrameColor);
    DrawFrame(p, kNameFrame, kFrameColor);
    p.setFont(m_font);
    p.setPen(Qt::black);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    p.drawText(Ltrb(100, 37, 180, 53), left, QStringLiteral("邀请好友"));
    p.drawText(Ltrb(15, 65, 75, 81), left, QStringLiteral("手机号码"));
    p.drawText(Ltrb(15, 88, 75, 104), left, QStringLiteral("我的姓名"));
}
