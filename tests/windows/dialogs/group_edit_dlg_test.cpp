// The group and nickname dialog in its four modes.
#include "dialog_fixture.h"

#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/group_edit_dlg.h"
#include "uikit/skin_combo_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using dialogtest::Find;
using dialogtest::MessageBoxes;

// The group name matters only when moving a buddy: for the blacklist the first label becomes "号码"
// (number) instead of the nickname label. Only that mode has a third label.
TEST(GroupEditTexts, TitleAndLabelsByMode) {
    const struct {
        int mode;
        const char* group;
        GroupEditTexts texts;
    } cases[] = {
        {kEditRenameGroup, "", {"修改组名", "旧组名", "新组名", ""}},
        {kEditMoveBuddy, "我的好友", {"更换分组", "昵    称", "原分组", "新分组"}},
        {kEditMoveBuddy, "黑名单", {"更换分组", "号码", "原分组", "新分组"}},
        {kEditNickname, "", {"修改昵称", "旧昵称", "新昵称", ""}},
        {kEditCreateGroup, "", {"创建新组", "", "新组名", ""}},
    };
    for (const auto& c : cases) {
        const GroupEditTexts t = GroupEditTextsFor(c.mode, QString::fromUtf8(c.group));
        EXPECT_EQ(t.title, c.texts.title) << c.mode;
        EXPECT_EQ(t.first, c.texts.first) << c.mode;
        EXPECT_EQ(t.second, c.texts.second) << c.mode;
        EXPECT_EQ(t.third, c.texts.third) << c.mode;
    }
}

// The mode decides which input is judged: rename, nickname and create look at the new text, moving
// looks at the chosen group. The unknown mode 7 is treated like a move. A text of spaces counts as
// empty, and the refusal also tells which control gets the focus.
TEST(CheckGroupEdit, EmptyInputByMode) {
    const struct {
        int mode;
        const char* newText;
        const char* group;
        const char* refusal;
        unsigned icon;
        int focus;
    } cases[] = {
        {kEditRenameGroup, "", "x", "对不起，新组名不能为空", kMbIconInformation, kIdEditNew},
        {kEditNickname, "  ", "x", "对不起，新昵称不能为空", kMbIconInformation, kIdEditNew},
        {kEditCreateGroup, "", "", "对不起，新组的组名不能为空", kMbIconInformation, kIdEditNew},
        {kEditMoveBuddy, "我的好友", "", "组名不能为空", kMbIconExclamation, kIdEditGroup},
        {7, "a", "", "组名不能为空", kMbIconExclamation, kIdEditGroup},
        {kEditRenameGroup, "新组", "", nullptr, 0, 0},
        {kEditMoveBuddy, "", "同事", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r =
            CheckGroupEdit(c.mode, QString::fromUtf8(c.newText), QString::fromUtf8(c.group));
        // Stops the test on a mismatch, because the lines below read the refusal.
        ASSERT_EQ(r.has_value(), c.refusal != nullptr) << c.mode << c.newText;
        // An accepted input has no text, icon or focus to compare; the zeros in those rows are not
        // looked at.
        if (!r) continue;
        EXPECT_EQ(r->text, QString::fromUtf8(c.refusal));
        EXPECT_EQ(r->icon, c.icon);
        EXPECT_EQ(r->focusId, c.focus);
    }
}

// Fills the shared roster with two ordinary groups and two special ones, "QQ" and the blacklist,
// so a move has something to leave out.
class GroupEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        dialogtest::FillRoster({{QStringLiteral("我的好友"), {}},
                                {QStringLiteral("同事"), {}},
                                {QStringLiteral("QQ"), {}},
                                {QStringLiteral("黑名单"), {}}});
    }
    // The roster belongs to the application object and outlives the test, so it is emptied for the
    // next one.
    void TearDown() override { theApp().m_roster.ClearRoster(); }
};

// First OK with an empty name, then with one that is too long: the first is refused, the second
// was already cut while typing.
TEST_F(GroupEdit, RenameTakesTwentyCharactersAndRefusesAnEmptyName) {
    MessageBoxes boxes;
    CGroupEditDlg dlg(theApp());
    dlg.m_mode = kEditRenameGroup;
    dlg.m_oldText = QStringLiteral("同事");
    dlg.show();
    auto* newEdit = Find<QLineEdit>(&dlg, kIdEditNew);
    // The old name is shown but cannot be edited, and the group list is hidden because only a move
    // needs it.
    EXPECT_FALSE(Find<QLineEdit>(&dlg, kIdEditOld)->isEnabled());
    EXPECT_FALSE(Find<CSkinComboBox>(&dlg, kIdEditGroup)->isVisible());
    Find<QPushButton>(&dlg, kIdEditOk)->click();
    // The message may appear only after click() has returned, so the test waits for it, at most
    // two seconds.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("对不起，新组名不能为空"));
    EXPECT_TRUE(dlg.isVisible());

    // Types 21 characters, each a single QChar, and the field keeps 20. The limit therefore counts
    // characters and not encoded bytes.
    dialogtest::Type(newEdit, QString(21, QChar(0x7EC4)));
    EXPECT_EQ(newEdit->text().size(), 20);
    dialogtest::Shot(&dlg, QStringLiteral("group_edit_rename"));
    Find<QPushButton>(&dlg, kIdEditOk)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_newText, QString(20, QChar(0x7EC4)));
}

// In this mode m_oldText holds the buddy and m_newText the group the buddy is in now. Both are
// inputs; the answer comes back in m_groupChoice.
TEST_F(GroupEdit, MoveListsOrdinaryGroupsAndLabelsABlockedBuddyByNumber) {
    CGroupEditDlg dlg(theApp());
    dlg.m_mode = kEditMoveBuddy;
    dlg.m_oldText = QStringLiteral("20001");
    dlg.m_newText = QStringLiteral("黑名单");
    dlg.show();
    auto* combo = Find<CSkinComboBox>(&dlg, kIdEditGroup);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(&dlg, kIdEditNew)->isEnabled());
    // Four groups are in the roster, but "QQ" and the blacklist are not offered as targets.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(GroupEditTextsFor(dlg.m_mode, dlg.m_newText).first, QStringLiteral("号码"));
    // The remaining groups keep their roster order, so index 1 is "同事".
    combo->setCurrentIndex(1);
    dialogtest::Shot(&dlg, QStringLiteral("group_edit_move"));
    Find<QPushButton>(&dlg, kIdEditOk)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_groupChoice, QStringLiteral("同事"));
    // The original group is left as it was, so the caller can still compare it with the choice.
    EXPECT_EQ(dlg.m_newText, QStringLiteral("黑名单"));
}

TEST_F(GroupEdit, MoveWithOnlySpecialGroupsRefusesAndCreateHidesTheOldName) {
    MessageBoxes boxes;
    // Replaces the fixture's roster; the empty list below shows that the earlier ordinary groups
    // are gone.
    dialogtest::FillRoster({{QStringLiteral("QQ"), {}}, {QStringLiteral("黑名单"), {}}});
    CGroupEditDlg move(theApp());
    move.m_mode = kEditMoveBuddy;
    move.show();
    EXPECT_EQ(Find<CSkinComboBox>(&move, kIdEditGroup)->count(), 0);
    // With nothing to choose, the group is empty and OK is refused like any other missing group
    // name.
    Find<QPushButton>(&move, kIdEditOk)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("组名不能为空"));
    EXPECT_TRUE(move.isVisible());
    // The refusal left this dialog open, so it is closed before the next one is shown.
    move.reject();

    CGroupEditDlg create(theApp());
    create.m_mode = kEditCreateGroup;
    create.show();
    // A new group has no old name, so the field is hidden here and not merely disabled as in a
    // rename.
    EXPECT_FALSE(Find<QLineEdit>(&create, kIdEditOld)->isVisible());
    // The caret goes to the new name (focus itself needs an active window).
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return create.focusWidget() == Find<QLineEdit>(&create, kIdEditNew); }, 2000));
    dialogtest::Type(Find<QLineEdit>(&create, kIdEditNew), QStringLiteral("新朋友"));
    dialogtest::Shot(&create, QStringLiteral("group_edit_create"));
    Find<QPushButton>(&create, kIdEditOk)->click();
    EXPECT_EQ(create.m_newText, QStringLiteral("新朋友"));

    // Nickname mode is only shown for its picture; its rules are covered by the text and input
    // tests above.
    CGroupEditDlg nick(theApp());
    nick.m_mode = kEditNickname;
    nick.m_oldText = QStringLiteral("小红");
    nick.show();
    dialogtest::Shot(&nick, QStringLiteral("group_edit_nickname"));
}

} // namespace
