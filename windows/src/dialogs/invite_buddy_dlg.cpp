#include "dialogs/invite_buddy_dlg.h"

#include "app/app_context.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/dialog_parts.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QPainter>
#include <QTreeWidget>

namespace {

constexpr QSize kSize(218, 300);
constexpr std::uint32_t kLineColor = 0xC69B75;
constexpr int kIdRole = Qt::UserRole; // the buddy's identifier
constexpr int kPictureRole = Qt::UserRole + 1;

} // namespace

CInviteBuddyDlg::CInviteBuddyDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintBlit);
    setWindowTitle(QStringLiteral("邀请好友加入"));
    for (const char* file : {"SkinBmp\\vesk-online.bmp", "SkinBmp\\male-S.bmp",
                             "SkinBmp\\female-S.bmp", "SkinBmp\\vesk-offline.bmp",
                             "SkinBmp\\groupfolder_open.bmp", "SkinBmp\\groupfolder_close.bmp"})
        m_images.AddFile(QString::fromLatin1(file), 0xFFFFFF);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(ControlName(kIdInviteTree));
    m_tree->setHeaderHidden(true);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setFont(KitFont(14));
    m_tree->setUniformRowHeights(true);
    m_tree->setIconSize(m_images.Size().isEmpty() ? QSize(16, 16) : m_images.Size());
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: #F0F7FF; }"
                                         "QTreeWidget::item { height: 20px; }"));
    connect(m_tree, &QTreeWidget::itemChanged, this, &CInviteBuddyDlg::OnItemChanged);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &CInviteBuddyDlg::OnExpandedChanged);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &CInviteBuddyDlg::OnExpandedChanged);
}

CInviteBuddyDlg::~CInviteBuddyDlg() = default;

bool CInviteBuddyDlg::OnInitDialog() {
    SetFixedSkinSize(this, kSize);
    CSkinDialog::OnInitDialog();
    const int w = width(), h = height();
    CSkinButton* close = MakeCloseButton(this, {w - 30, 0});
    close->setObjectName(ControlName(kIdInviteClose));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(MakeTextButton(this, kIdOk, QStringLiteral("确定"), {40, h - 32}),
            &QPushButton::clicked, this, &CInviteBuddyDlg::OnOK);
    connect(MakeTextButton(this, kIdCancel, QStringLiteral("取消"), {120, h - 32}),
            &QPushButton::clicked, this, &QDialog::reject);
    // In the 218 by 300 window the tree covers x 15 to 201 and y 60 to 258, which leaves room for
    // the title above and the buttons below.
    m_tree->setGeometry(QRect(QPoint(15, 60), QPoint(w - 16, h - 41)));
    FillTree();
    return true;
}

void CInviteBuddyDlg::FillTree() {
    m_filling = true;
    m_tree->clear();
    for (const InviteGroup& group : InviteTree(m_context.Roster(), m_participants)) {
        auto* root = new QTreeWidgetItem(m_tree, {group.name});
        root->setFlags(Qt::ItemIsEnabled); // a group is never ticked
        for (const InviteBuddy& buddy : group.buddies) {
            auto* child = new QTreeWidgetItem(root, {buddy.nickname});
            child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            child->setCheckState(0, Qt::Unchecked);
            child->setData(0, kIdRole, QString::fromStdString(buddy.id));
            child->setData(0, kPictureRole, buddy.face);
            // A portrait number outside the list shows no picture.
            child->setIcon(0, m_images.Picture(buddy.face));
        }
        root->setExpanded(!group.buddies.empty());
        OnExpandedChanged(root);
    }
    if (m_tree->topLevelItemCount() > 0) m_tree->scrollToItem(m_tree->topLevelItem(0));
    m_filling = false;
}

// Counts children only, since group rows carry no check box.
int CInviteBuddyDlg::TickedCount() const {
    int n = 0;
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* root = m_tree->topLevelItem(g);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->checkState(0) == Qt::Checked) ++n;
    }
    return n;
}

void CInviteBuddyDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0 || !item->parent() || item->checkState(0) != Qt::Checked) return;
    m_tree->setCurrentItem(item);
    // The tick just made is counted already; whatever way it came (mouse or
    // keyboard), the limit holds.
    if (CanTickAnother(TickedCount() - 1, m_participantCount)) return;
    m_filling = true;
    item->setCheckState(0, Qt::Unchecked);
    m_filling = false;
    m_context.MessageBox(QStringLiteral("最多可邀请20位好友！"), kMbIconExclamation);
}

void CInviteBuddyDlg::OnExpandedChanged(QTreeWidgetItem* item) {
    // Only top-level rows are groups; a buddy row keeps its portrait.
    if (item->parent()) return;
    // The picture follows the group's state, however it changed.
    const int picture = item->isExpanded() ? kGroupOpenPicture : kGroupClosedPicture;
    item->setData(0, kPictureRole, picture);
    item->setIcon(0, m_images.Picture(picture));
}

// Clears the old answer first, so a second run does not add to it. With nothing ticked the dialog
// is still accepted and m_invited is empty.
void CInviteBuddyDlg::OnOK() {
    m_invited.clear();
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* root = m_tree->topLevelItem(g);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* child = root->child(i);
            if (child->checkState(0) != Qt::Checked) continue;
            const int picture = child->data(0, kPictureRole).toInt();
            // The portrait number fills the first two fields of the entry alike.
            m_invited.push_back({picture, picture, child->text(0),
                                 child->data(0, kIdRole).toString().toStdString()});
        }
    }
    accept();
}

void CInviteBuddyDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setFont(KitFont(14));
    p.setPen(Qt::black);
    p.drawText(QRect(0, 40, width(), 20), Qt::AlignCenter, QStringLiteral("邀请好友加入"));
    DrawOpenFrame(p, size(), kLineColor);
    p.setPen(ColorRef(kLineColor));
    // The frame runs just outside the tree: with the tree at x 15 to 201 its lines fall on 14 and
    // 202, so the child widget does not cover them.
    p.drawRect(m_tree->geometry().adjusted(-1, -1, 0, 0));
}
