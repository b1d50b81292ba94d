/*
 * Checks a password change from its rules up to the finished dialog. The first two tests call
 * CheckPasswordChange and HasIllegalChar directly with tables of input. The fixture tests drive
 * the dialog's own edits and buttons, found by control id: a refusal must leave the window open
 * with no new password, and an accepted change must come back as the factory's return value. The
 * current password sits in the shared application object, so it has to be there before an old
 * password is compared.
 */
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/change_pwd_rules.h"
#include "settings_test_support.h"
#include "uikit/control_ids.h"
#include "windows/vesk_window_factory.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using settings_test::AppFixture;
using settings_test::WhileShown;

// The rows fix the order: an empty old password first, then length and illegal characters, then
// the wrong old password, and only then an empty new one, an empty confirmation and a mismatch. So
// "wrong" with "bad pw" reports the characters, not the old password.
TEST(CheckPasswordChange, TheFirstFailingCheckInOrder) {
    const QString cur = QStringLiteral("Abc123");
    const QString s17(17, QLatin1Char('a'));
    // Sixteen characters is the longest password accepted, seventeen the first refused, in the new
    // password as in the confirmation.
    const QString s16(16, QLatin1Char('a'));
    struct Case {
        QString oldPw, newPw, confirm;
        const char16_t* message; // null: accepted
        PwdFocus focus;
    } cases[] = {
        {"", "", "", u"旧密码不能为空.", PwdFocus::Unchanged},
        {"", "new_1", "new_1", u"旧密码不能为空.", PwdFocus::Unchanged},
        {"wrong", s17, "", u"密码长度不能大于16;", PwdFocus::Unchanged},
        {cur, "ok", s17, u"密码长度不能大于16;", PwdFocus::Unchanged},
        {cur, "new_1", "new_1", u"您输入的密码含有不合法字符,请重新输入。", PwdFocus::Unchanged},
        {"wrong", "bad pw", "bad pw", u"您输入的密码含有不合法字符,请重新输入。",
         PwdFocus::Unchanged},
        {cur, "新密码", "新密码", u"您输入的密码含有不合法字符,请重新输入。", PwdFocus::Unchanged},
        {"wrong", "legal1", "legal1", u"您输入的密码不对", PwdFocus::Old},
        {"abc123", "legal1", "legal1", u"您输入的密码不对", PwdFocus::Old},
        {cur + " ", "legal1", "legal1", u"您输入的密码不对", PwdFocus::Old},
        {cur, "", "x", u"新密码不能为空.", PwdFocus::New},
        {cur, "legal1", "", u"确认密码不能为空.", PwdFocus::Confirm},
        {cur, "legal1", "Legal1", u"新密码和确认密码不同.", PwdFocus::Confirm},
        {cur, "abcdefghijkl", s16, u"新密码和确认密码不同.", PwdFocus::Confirm},
        {cur, "abcdefghijk1", "abcdefghijk1", nullptr, PwdFocus::Unchanged},
        {cur, s16, s16, nullptr, PwdFocus::Unchanged},
    };
    for (const Case& c : cases) {
        const std::optional<PwdRefusal> r = CheckPasswordChange(c.oldPw, c.newPw, c.confirm, cur);
        const std::string what =
            c.oldPw.toStdString() + "/" + c.newPw.toStdString() + "/" + c.confirm.toStdString();
        // An accepted row must give no refusal, and the loop moves on because there is then no
        // message or focus to read.
        if (!c.message) {
            EXPECT_FALSE(r.has_value()) << what;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << what;
        EXPECT_EQ(r->message, QString::fromUtf16(c.message)) << what;
        EXPECT_EQ(r->focus, c.focus) << what;
    }
}

// An empty string passes here, so empty fields are left to the separate checks of
// CheckPasswordChange.
TEST(HasIllegalChar, AsciiLettersAndDigitsOnly) {
    EXPECT_FALSE(HasIllegalChar(QString()));
    EXPECT_FALSE(HasIllegalChar(QStringLiteral("AZaz09")));
    // The full-width ａ, é and 中 are letters in Unicode, so a test by Unicode category would
    // wrongly let them through.
    for (const char16_t* bad : {u"a_b", u"a b", u"ａ", u"é", u"中", u"a-1", u"\t"})
        EXPECT_TRUE(HasIllegalChar(QString::fromUtf16(bad)));
}

class ChangePassword : public AppFixture {
  protected:
    // Must run before Edit, Fill or Ok, which use m_dialog unchecked.
    CChangePwdDlg& Open() {
        theApp().m_curPassword = QStringLiteral("111111");
        m_dialog = std::make_unique<CChangePwdDlg>(theApp());
        m_dialog->show();
        return *m_dialog;
    }
    QLineEdit* Edit(int id) { return m_dialog->findChild<QLineEdit*>(ControlName(id)); }
    void Fill(const QString& oldPw, const QString& newPw, const QString& confirm) {
        Edit(kIdPwdOld)->setText(oldPw);
        Edit(kIdPwdNew)->setText(newPw);
        Edit(kIdPwdConfirm)->setText(confirm);
    }
    void Ok() { m_dialog->findChild<QPushButton*>(ControlName(kIdPwdOk))->click(); }

    std::unique_ptr<CChangePwdDlg> m_dialog;
};

TEST_F(ChangePassword, AWrongOldPasswordKeepsTheDialogAndFocusesIt) {
    Open();
    m_dialog->activateWindow();
    Fill(QStringLiteral("nope"), QStringLiteral("abc123"), QStringLiteral("abc123"));
    // Focus starts in another edit, so the last check passes only if the refusal itself moved it
    // to the old password.
    Edit(kIdPwdConfirm)->setFocus();
    dialogtest::MessageBoxes boxes;
    Ok();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("您输入的密码不对")});
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_dialog->NewPassword().isEmpty());
    EXPECT_EQ(m_dialog->focusWidget(), Edit(kIdPwdOld));
}

TEST_F(ChangePassword, TheEditsTakeTwelveCharactersAndNoBlank) {
    Open();
    // The dropped blank takes up no place: twelve letters remain, not eleven.
    QTest::keyClicks(Edit(kIdPwdNew), QStringLiteral("ab cdefghijklmnop"));
    EXPECT_EQ(Edit(kIdPwdNew)->text(), QStringLiteral("abcdefghijkl"));
    QTest::keyClicks(Edit(kIdPwdConfirm), QStringLiteral("abcdefghijklmnopq"));
    // The confirmation is not cut at twelve, so an overlong one can still reach the length check.
    EXPECT_EQ(Edit(kIdPwdConfirm)->text().size(), 17);
    EXPECT_EQ(Edit(kIdPwdOld)->echoMode(), QLineEdit::Password);
}

TEST_F(ChangePassword, TwelveLettersAndDigitsConfirmedEndWithOk) {
    CVeskWindowFactory factory{theApp()};
    std::optional<QString> result;
    // RunChangePassword returns only once the dialog is closed, so the first lambda fills and ends
    // it while the second is still waiting.
    EXPECT_TRUE(WhileShown<CChangePwdDlg>(
        [](CChangePwdDlg& d) {
            d.findChild<QLineEdit*>(ControlName(kIdPwdOld))->setText(QStringLiteral("111111"));
            d.findChild<QLineEdit*>(ControlName(kIdPwdNew))
                ->setText(QStringLiteral("Abcdef123456"));
            d.findChild<QLineEdit*>(ControlName(kIdPwdConfirm))
                ->setText(QStringLiteral("Abcdef123456"));
            d.OnOkButton();
        },
        [&] { result = factory.RunChangePassword(nullptr); }));
    EXPECT_EQ(result, std::optional<QString>(QStringLiteral("Abcdef123456")));
    // The dialog itself sends nothing.
    EXPECT_TRUE(Take().empty());

    EXPECT_TRUE(WhileShown<CChangePwdDlg>(
        [](CChangePwdDlg& d) { d.findChild<QPushButton*>(ControlName(kIdPwdCancel))->click(); },
        [&] { result = factory.RunChangePassword(nullptr); }));
    // result still held the first run's password, so this shows that Cancel replaced it with no
    // value.
    EXPECT_FALSE(result.has_value());
}

} // namespace
