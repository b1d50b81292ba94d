// The invitation dialog: who is offered, the 20-person limit however a buddy
// is ticked, the group pictures, and the answer.
#include "dialog_fixture.h"

#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/invite_buddy_dlg.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using dialogtest::Find;
using dialogtest::MessageBoxes;

QStringList Buddies(int first, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1@vesk:好友%1").arg(first + i);
    return out;
}

class Invite : public ::testing::Test {
  protected:
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        dialogtest::FillRoster(
            {{QStringLiteral("我的好友"),
              {QStringLiteral("20001@vesk:小红"), QStringLiteral("20002@vesk:小刚*"),
               QStringLiteral("20003@vesk:老王")}},
             {QStringLiteral("同事"), Buddies(30001, 3)},
             {QStringLiteral("空组"), {}},
             {QStringLiteral("黑名单"), {QStringLiteral("40001@vesk")}}});
    }
    void TearDown() override { theApp().m_roster.ClearRoster(); }
};

TEST_F(Invite, TreeLeavesOutPendingParticipantsAndTheBlacklist) {
    const auto tree = InviteTree(theApp().m_roster, {"20003@vesk"});
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].name, QStringLiteral("我的好友"));
    ASSERT_EQ(tree[0].buddies.size(), 1u);
    EXPECT_EQ(tree[0].buddies[0].id, "20001@vesk");
    EXPECT_EQ(tree[1].buddies.size(), 3u);
    EXPECT_TRUE(tree[2].buddies.empty());

    // The tree's copies outlive a rebuild of the roster.
    theApp().m_roster.ClearRoster();
    EXPECT_EQ(tree[0].buddies[0].nickname, QStringLiteral("小红"));
}

TEST_F(Invite, LimitHoldsForMouseAndKeyboardAndTheAnswerIsInTreeOrder) {
    MessageBoxes boxes;
    CInviteBuddyDlg dlg(theApp());
    dlg.m_participants = {"20003@vesk"};
    dlg.m_participantCount = 18;
    dlg.show();
    QTreeWidget* tree = dlg.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* mine = tree->topLevelItem(0);
    QTreeWidgetItem* work = tree->topLevelItem(1);
    QTreeWidgetItem* empty = tree->topLevelItem(2);
    ASSERT_EQ(mine->childCount(), 1);
    EXPECT_TRUE(mine->isExpanded());
    EXPECT_FALSE(empty->isExpanded());
    EXPECT_FALSE(mine->flags() & Qt::ItemIsUserCheckable); // a group is never ticked

    // Click on the check box of the first buddy, then Space on the second.
    tree->scrollToItem(mine->child(0));
    const QRect r = tree->visualItemRect(mine->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
    EXPECT_EQ(mine->child(0)->checkState(0), Qt::Checked);
    tree->setCurrentItem(work->child(0));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(work->child(0)->checkState(0), Qt::Checked);

    // 18 + 2: the third tick is refused, however it is made.
    tree->setCurrentItem(work->child(1));
    QTest::keyClick(tree, Qt::Key_Space);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("最多可邀请20位好友！"));
    EXPECT_EQ(work->child(1)->checkState(0), Qt::Unchecked);
    work->child(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(work->child(2)->checkState(0), Qt::Unchecked);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes.Texts().size() == 2; }, 2000));

    // Unticking is always allowed, and frees a place.
    work->child(0)->setCheckState(0, Qt::Unchecked);
    work->child(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(work->child(2)->checkState(0), Qt::Checked);
    dialogtest::Shot(&dlg, QStringLiteral("invite_buddies"));

    // Rebuilding the roster while the dialog runs leaves its answer whole.
    theApp().m_roster.ClearRoster();
    Find<QPushButton>(&dlg, kIdOk)->click();
    ASSERT_EQ(dlg.m_invited.size(), 2u);
    EXPECT_EQ(dlg.m_invited[0].id, "20001@vesk");
    EXPECT_EQ(dlg.m_invited[0].text, QStringLiteral("小红"));
    EXPECT_EQ(dlg.m_invited[1].id, "30001@vesk"); // online buddies are listed newest first
}

TEST_F(Invite, GroupPictureFollowsTheExpandedState) {
    CInviteBuddyDlg dlg(theApp());
    dlg.show();
    QTreeWidgetItem* work = dlg.Tree()->topLevelItem(1);
    const auto picture = [&] { return work->data(0, Qt::UserRole + 1).toInt(); };
    EXPECT_EQ(picture(), kGroupOpenPicture);
    work->setExpanded(false);
    EXPECT_EQ(picture(), kGroupClosedPicture);
    work->setExpanded(false); // no second toggle without a change
    EXPECT_EQ(picture(), kGroupClosedPicture);
    work->setExpanded(true);
    EXPECT_EQ(picture(), kGroupOpenPicture);
    EXPECT_EQ(dlg.Tree()->topLevelItem(2)->data(0, Qt::UserRole + 1).toInt(), kGroupClosedPicture);
}

TEST(CanTickAnother, TwentyInAll) {
    EXPECT_TRUE(CanTickAnother(0, 19));
    EXPECT_FALSE(CanTickAnother(1, 19));
    EXPECT_TRUE(CanTickAnother(19, 0));
    EXPECT_FALSE(CanTickAnother(20, 0));
    EXPECT_FALSE(CanTickAnother(0, 25));
}

} // namespace
