#include "dialogs/group_edit_dlg.h"

#include "app/app_context.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/dialog_parts.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"

#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace {

constexpr QSize kSize(238, 160);
constexpr std::uint32_t kFrameColor = 0xB5A0A1;
// A QRect made of two points includes both corners: x 81 to 180 is 100 pixels wide and y 59 to 76
// is 18 high.
const QRect kOldFrame(QPoint(81, 59), QPoint(180, 76));
const QRect kNewFrame(QPoint(81, 83), QPoint(180, 100));

} // namespace

CGroupEditDlg::CGroupEditDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintBlit);
}

CGroupEditDlg::~CGroupEditDlg() = default;

bool CGroupEditDlg::OnInitDialog() {
    SetFixedSkinSize(this, kSize);
    CSkinDialog::OnInitDialog();
    const int w = width(), h = height();
    setWindowTitle(GroupEditTextsFor(m_mode, m_newText).title);
    connect(MakeCloseButton(this, {w - 30, 0}), &QPushButton::clicked, this, &QDialog::reject);
    connect(MakeTextButton(this, kIdEditOk, QStringLiteral("确定"), {40, h - 30}),
            &QPushButton::clicked, this, &CGroupEditDlg::OnOK);
    connect(MakeTextButton(this, kIdEditCancel, QStringLiteral("取消"), {150, h - 30}),
            &QPushButton::clicked, this, &QDialog::reject);

    m_oldEdit = new QLineEdit(this);
    m_oldEdit->setObjectName(ControlName(kIdEditOld));
    m_oldEdit->setFrame(false);
    m_oldEdit->setFont(KitFont(14));
    m_oldEdit->setGeometry(kOldFrame.adjusted(1, 1, 0, 0));
    m_oldEdit->setEnabled(false);
    m_oldEdit->setText(m_oldText);
    m_newEdit = new QLineEdit(this);
    m_newEdit->setObjectName(ControlName(kIdEditNew));
    m_newEdit->setFrame(false);
    m_newEdit->setFont(KitFont(14));
    m_newEdit->setGeometry(kNewFrame.adjusted(1, 1, 0, 0));
    SetLimitedText(m_newEdit, m_newText, kGroupNameLimit);

    m_groupCombo = new CSkinComboBox(this);
    m_groupCombo->setObjectName(ControlName(kIdEditGroup));
    m_groupCombo->setGeometry(81, 107, 100, 18);
    m_groupCombo->SetColor(kFrameColor);
    if (m_mode == kEditMoveBuddy) {
        m_newEdit->setEnabled(false);
        m_groupCombo->addItems(SelectableGroups(m_context.Roster()));
        m_groupCombo->setCurrentIndex(m_groupCombo->count() > 0 ? 0 : -1);
        m_groupCombo->setFocus();
    } else {
        m_groupCombo->hide();
        // The new name has the caret when the dialog shows.
        QTimer::singleShot(0, m_newEdit, [edit = m_newEdit] { edit->setFocus(); });
    }
    if (m_mode == kEditCreateGroup) m_oldEdit->hide();
    return true;
}

void CGroupEditDlg::OnOK() {
    m_oldText = m_oldEdit->text();
    if (m_mode != kEditMoveBuddy) m_newText = m_newEdit->text().left(kGroupNameLimit);
    m_groupChoice = m_groupCombo->currentText();
    if (!RefuseInput(m_context, this, CheckGroupEdit(m_mode, m_newText, m_groupChoice))) accept();
}

void CGroupEditDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    const GroupEditTexts texts = GroupEditTextsFor(m_mode, m_newText);
    QPainter p(this);
    p.setFont(KitFont(14));
    p.setPen(Qt::black);
    p.drawText(QRect(70, 37, 80, 16), Qt::AlignCenter, texts.title);
    DrawLabel(p, QRect(15, 60, 60, 16), texts.first);
    DrawLabel(p, QRect(15, 83, 60, 16), texts.second);
    if (m_mode == kEditMoveBuddy) DrawLabel(p, QRect(15, 106, 60, 16), texts.third);
    p.setPen(ColorRef(kFrameColor));
    p.drawRect(kNewFrame);
    // The range test relies on rename, move and nickname being neighbouring mode numbers. Creating
    // a group falls outside it, as its old-name field is hidden.
    if (m_mode >= kEditRenameGroup && m_mode <= kEditNickname) p.drawRect(kOldFrame);
}
