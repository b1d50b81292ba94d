#include "dialogs/add_buddy_dlg.h"

#include "app/app_context.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/dialog_parts.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr QSize kSize(238, 160);
constexpr std::uint32_t kLineColor = 0xC69B75;
// Both corner points lie inside the rectangle, so it is 195 - 76 + 1 = 120 wide and 75 - 58 + 1 =
// 18 high.
const QRect kNumberFrame(QPoint(76, 58), QPoint(195, 75));
const QRect kNoteFrame(QPoint(76, 108), QPoint(195, 125));

// The edit starts one pixel right of and below the frame's corner so that it does not cover the
// painted border. Right and bottom need no shift: drawRect puts those lines one past the
// rectangle, at x 196 and y 76 for kNumberFrame.
QLineEdit* MakeEdit(QWidget* parent, int id, const QRect& frame) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(ControlName(id));
    edit->setFrame(false);
    edit->setFont(KitFont(14));
    edit->setGeometry(frame.adjusted(1, 1, 0, 0));
    return edit;
}

} // namespace

CAddBuddyDlg::CAddBuddyDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintBlit);
    setWindowTitle(QStringLiteral("添加好友"));
}

CAddBuddyDlg::~CAddBuddyDlg() = default;

bool CAddBuddyDlg::OnInitDialog() {
    SetFixedSkinSize(this, kSize);
    CSkinDialog::OnInitDialog();
    const int w = width(), h = height();
    connect(MakeCloseButton(this, {w - 30, 0}), &QPushButton::clicked, this, &QDialog::reject);
    connect(MakeTextButton(this, kIdAddOk, QStringLiteral("确定"), {43, h - 30}),
            &QPushButton::clicked, this, &CAddBuddyDlg::OnOK);
    connect(MakeTextButton(this, kIdAddCancel, QStringLiteral("取消"), {152, h - 30}),
            &QPushButton::clicked, this, &QDialog::reject);
    // The template's minimise button stays hidden.
    MakeCaptionButton(this, kIdMinimizeButton, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                      QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                      QStringLiteral("SkinBmp\\titlemin_down.bmp"), {w - 60, 0})
        ->hide();

    m_numberEdit = MakeEdit(this, kIdAddNumber, kNumberFrame);
    SetNumberText(m_numberEdit, m_number, kAddNumberLimit);
    m_noteEdit = MakeEdit(this, kIdAddNote, kNoteFrame);
    SetLimitedText(m_noteEdit, m_note, kAddNoteLimit);

    m_groupCombo = new CSkinComboBox(this);
    m_groupCombo->setObjectName(ControlName(kIdAddGroup));
    m_groupCombo->setGeometry(76, 82, 120, 16);
    m_groupCombo->SetColor(0xB5A0A1);
    m_groupCombo->addItems(SelectableGroups(m_context.Roster()));
    m_groupCombo->setCurrentIndex(m_groupCombo->count() > 0 ? 0 : -1);
    m_numberEdit->setFocus();
    return true;
}

void CAddBuddyDlg::OnOK() {
    m_number = m_numberEdit->text();
    m_group = m_groupCombo->currentText();
    m_note = m_noteEdit->text().left(kAddNoteLimit);
    if (!RefuseInput(m_context, this, CheckAddBuddy(m_number, m_group))) accept();
}

void CAddBuddyDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(KitFont(14));
    p.setPen(Qt::black);
    p.drawText(QRect(0, 40, width(), 16), Qt::AlignCenter, QStringLiteral("添加好友"));
    DrawLabel(p, QRect(20, 59, 50, 16), QStringLiteral("好友号码"));
    DrawLabel(p, QRect(20, 83, 50, 16), QStringLiteral("分        组"));
    DrawLabel(p, QRect(20, 109, 50, 16), QStringLiteral("验证请求"));
    DrawOpenFrame(p, size(), kLineColor);
    p.setPen(ColorRef(kLineColor));
    p.drawRect(kNumberFrame);
    p.drawRect(kNoteFrame);
}
