// The add-buddy dialog: its group list, its input checks and limits.
#include "dialog_fixture.h"

#include "dialogs/add_buddy_dlg.h"
#include "dialogs/buddy_dialog_rules.h"
#include "uikit/skin_combo_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using dialogtest::Find;
using dialogtest::MessageBoxes;

// Of six groups the first two are left, in roster order. The gateway groups are dropped as well,
// here with msn in small letters, and a roster of special groups alone gives an empty list.
TEST(SelectableGroups, SpecialGroupsAreNeverOffered) {
    dialogtest::FillRoster({{QStringLiteral("我的好友"), {}},
                            {QStringLiteral("同事"), {}},
                            {QStringLiteral("QQ"), {}},
                            {QStringLiteral("msn"), {}},
                            {QStringLiteral("陌生人"), {}},
                            {QStringLiteral("黑名单"), {}}});
    EXPECT_EQ(SelectableGroups(theApp().m_roster),
              (QStringList{QStringLiteral("我的好友"), QStringLiteral("同事")}));
    dialogtest::FillRoster({{QStringLiteral("陌生人"), {}}, {QStringLiteral("黑名单"), {}}});
    EXPECT_TRUE(SelectableGroups(theApp().m_roster).isEmpty());
    // The roster belongs to the shared application object and this test has no fixture to clear
    // it, so it must not be left filled for the next one.
    theApp().m_roster.ClearRoster();
}

TEST(CheckAddBuddy, EmptyNumberThenEmptyGroup) {
    const QString noNumber = QStringLiteral("您没有指定好友的Talvex号码。");
    const QString noGroup = QStringLiteral("您没有指定好友的分组。");
    // The number is checked first: with both fields empty the refusal is about the number. Blanks
    // count as empty in either field. An accepted pair has an empty refusal and a focus that is
    // not looked at.
    const struct {
        const char* number;
        const char* group;
        QString refusal;
        int focus;
    } cases[] = {
        {"", "", noNumber, kIdAddNumber},    {"   ", "我的好友", noNumber, kIdAddNumber},
        {"20001", "", noGroup, kIdAddGroup}, {"20001", "  ", noGroup, kIdAddGroup},
        {"20001", "我的好友", QString(), 0},
    };
    for (const auto& c : cases) {
        const auto r = CheckAddBuddy(QString::fromUtf8(c.number), QString::fromUtf8(c.group));
        // No answer means accepted and is compared as an empty text, so one line covers both
        // outcomes; the focus and icon exist just for a refusal.
        EXPECT_EQ(r ? r->text : QString(), c.refusal) << c.number << "/" << c.group;
        if (r) {
            EXPECT_EQ(r->focusId, c.focus);
            EXPECT_EQ(r->icon, kMbIconExclamation);
        }
    }
}

// Each test starts with two ordinary and two special groups in the shared roster. The dialog's
// group list is filled from it, so the roster has to be ready before a dialog is made.
class AddBuddy : public ::testing::Test {
  protected:
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        dialogtest::FillRoster({{QStringLiteral("我的好友"), {}},
                                {QStringLiteral("同学"), {}},
                                {QStringLiteral("陌生人"), {}},
                                {QStringLiteral("黑名单"), {}}});
    }
    void TearDown() override { theApp().m_roster.ClearRoster(); }
};

TEST_F(AddBuddy, NumberTakesTenDigitsNoteFortyCharacters) {
    CAddBuddyDlg dlg(theApp());
    dlg.show();
    auto* number = Find<QLineEdit>(&dlg, kIdAddNumber);
    auto* note = Find<QLineEdit>(&dlg, kIdAddNote);
    auto* group = Find<CSkinComboBox>(&dlg, kIdAddGroup);
    ASSERT_TRUE(number && note && group);
    // The stranger and blacklist groups are left out of the four, and the first of the rest is
    // selected beforehand.
    EXPECT_EQ(group->count(), 2);
    EXPECT_EQ(group->currentText(), QStringLiteral("我的好友"));

    // Twelve keys: the letter is dropped, ten digits are taken and the last 1 finds the field
    // full.
    QTest::keyClicks(number, QStringLiteral("12a345678901"));
    EXPECT_EQ(number->text(), QStringLiteral("1234567890"));
    number->clear();
    number->insert(QStringLiteral("138-0013 800")); // a paste keeps the digits
    EXPECT_EQ(number->text(), QStringLiteral("1380013800"));
    // The field must be empty here, since the next check expects a refused paste to leave it
    // empty.
    number->clear();
    number->insert(QStringLiteral("138-0013-8000")); // eleven: refused, not cut
    EXPECT_EQ(number->text(), QString());
    number->insert(QStringLiteral("1380013800"));

    // The limit counts characters, not bytes: 41 Chinese characters are cut to 40.
    dialogtest::Type(note, QString(41, QChar(0x4F60)));
    EXPECT_EQ(note->text().size(), 40);
    dialogtest::Shot(&dlg, QStringLiteral("add_buddy"));

    Find<QPushButton>(&dlg, kIdAddOk)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The members are read after OK, which is when the dialog has put the fields' contents into
    // them.
    EXPECT_EQ(dlg.m_number, QStringLiteral("1380013800"));
    EXPECT_EQ(dlg.m_group, QStringLiteral("我的好友"));
    EXPECT_EQ(dlg.m_note.size(), 40);
}

TEST_F(AddBuddy, APrefilledNumberIsShownWhole) {
    CAddBuddyDlg dlg(theApp());
    // Set before show, which is when it reaches the field. The limit of ten digits holds for
    // typing and pasting but not for a number handed in by the caller, so OK gives back all
    // eleven.
    dlg.m_number = QStringLiteral("13800138000"); // eleven digits
    dlg.show();
    EXPECT_EQ(Find<QLineEdit>(&dlg, kIdAddNumber)->text(), QStringLiteral("13800138000"));
    Find<QPushButton>(&dlg, kIdAddOk)->click();
    EXPECT_EQ(dlg.m_number, QStringLiteral("13800138000"));
}

TEST_F(AddBuddy, EmptyInputKeepsTheDialogOpen) {
    // Declared before the dialogs so that it is there to record the boxes of both.
    MessageBoxes boxes;
    CAddBuddyDlg dlg(theApp());
    dlg.show();
    Find<QPushButton>(&dlg, kIdAddOk)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("您没有指定好友的Talvex号码。"));
    EXPECT_TRUE(dlg.isVisible());

    // With only special groups the list is empty and the group is refused.
    dialogtest::FillRoster({{QStringLiteral("陌生人"), {}}, {QStringLiteral("黑名单"), {}}});
    // A second dialog is made because the roster has changed. Its number is filled in, so the
    // check gets past the number and stops at the group.
    CAddBuddyDlg bare(theApp());
    bare.m_number = QStringLiteral("20001");
    bare.show();
    EXPECT_EQ(Find<CSkinComboBox>(&bare, kIdAddGroup)->count(), 0);
    Find<QPushButton>(&bare, kIdAddOk)->click();
    // The first dialog's refusal is still in the list, so the new one makes two.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes.Texts().size() == 2; }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("您没有指定好友的分组。"));
    EXPECT_TRUE(bare.isVisible());
    Find<QPushButton>(&bare, kIdAddCancel)->click();
    EXPECT_EQ(bare.result(), QDialog::Rejected);
}

} // namespace

#include "windows/vesk_window_factory.h"

namespace {

TEST_F(AddBuddy, FactoryRunShowsTheNumberAndHandsBackTheAnswer) {
    CVeskWindowFactory factory{theApp()};
    // RunAddBuddy does not return until its dialog is answered, so the answer is planned before
    // the call and given from inside the dialog's own event loop.
    QTimer::singleShot(20, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* add = qobject_cast<CAddBuddyDlg*>(w); add && add->isVisible()) {
                // The number handed to the factory must be in the field by the time the dialog is
                // visible.
                EXPECT_EQ(Find<QLineEdit>(add, kIdAddNumber)->text(), QStringLiteral("20001"));
                Find<QLineEdit>(add, kIdAddNote)->setText(QStringLiteral("你好"));
                // Ends the run; the fields are then read into the answer that the factory returns.
                add->OnOK();
            }
    });
    const std::optional<AddBuddyInput> input =
        factory.RunAddBuddy(nullptr, QStringLiteral("20001"));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->number, QStringLiteral("20001"));
    EXPECT_EQ(input->group, QStringLiteral("我的好友"));
    EXPECT_EQ(input->note, QStringLiteral("你好"));
    EXPECT_TRUE(input->nickname.isEmpty());

    QTimer::singleShot(20, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* add = qobject_cast<CAddBuddyDlg*>(w); add && add->isVisible()) add->reject();
    });
    // A cancelled dialog gives an empty optional, not an input with empty fields. The number is
    // left out here, so the field starts without one.
    EXPECT_FALSE(factory.RunAddBuddy(nullptr));
}

} // namespace
