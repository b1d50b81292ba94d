// The login dialog as a user drives it: the account box keeps digits, the
// auto-login box ticks and locks the remember box, the password echoes
// nothing, Tab walks the controls, the checks come in their order, a
// remembered account fills the fields, and one login runs at a time.
#include "main_test_support.h"

#include "main/login_rules.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"
#include "uikit/small_controls.h"

#include <QLineEdit>

using namespace maintest;

namespace {

// Works the controls of the application's own login dialog and reads the outcome back through the
// dialog's accessors, the boxes in m_boxes and the account list in theApp(). SetUp finds the
// controls by the object names made from their identifiers; the pointers are borrowed from the
// dialog. No test lets a login begin: the checks stop OnLogin first.
class LoginDialog : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        m_login = theApp().m_pLoginDlg.get();
        m_combo = m_login->findChild<CSkinComboBox*>(ControlName(kIdAccountCombo));
        m_password = m_login->findChild<QLineEdit*>(ControlName(kIdPasswordEdit));
        m_remember = m_login->findChild<CSkinCheckBox*>(ControlName(kIdRememberBox));
        m_auto = m_login->findChild<CSkinCheckBox*>(ControlName(kIdAutoLoginBox));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // control.
        ASSERT_TRUE(m_combo && m_password && m_remember && m_auto);
    }
    CLoginDlg* m_login = nullptr;
    CSkinComboBox* m_combo = nullptr;
    QLineEdit* m_password = nullptr;
    CSkinCheckBox* m_remember = nullptr;
    CSkinCheckBox* m_auto = nullptr;
};

} // namespace

TEST_F(LoginDialog, TypingAndTheBoxes) {
    QTest::keyClicks(m_combo->lineEdit(), QStringLiteral("12a3"));
    EXPECT_EQ(m_login->AccountText(), QStringLiteral("123"));
    m_combo->lineEdit()->clear();
    m_combo->lineEdit()->insert(QStringLiteral("1x0y0"));
    // Qt emits textEdited only for editing by the user, not for insert(), so the signal is sent by
    // hand to run the digit filter: 1x0y0 becomes 100.
    emit m_combo->lineEdit()->textEdited(m_combo->lineEdit()->text()); // a paste
    EXPECT_EQ(m_login->AccountText(), QStringLiteral("100"));

    EXPECT_EQ(m_password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(m_auto, Qt::LeftButton);
    EXPECT_TRUE(m_auto->IsChecked());
    EXPECT_TRUE(m_remember->IsChecked());
    EXPECT_FALSE(m_remember->isEnabled());
    QTest::mouseClick(m_auto, Qt::LeftButton);
    EXPECT_TRUE(m_remember->isEnabled());
    EXPECT_TRUE(m_remember->IsChecked()) << "still ticked";
}

TEST_F(LoginDialog, TabWalksTheFiveControls) {
    m_login->show();
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(m_login, Qt::Key_Tab);
        seen.push_back(m_login->FocusIndex());
    }
    // The controls count from 1 to 5 and wrap: after 4 come 4 % 5 + 1 = 5 and then 5 % 5 + 1 = 1.
    // Six presses pass the wrap wherever the walk starts. A start at 0 would also satisfy the
    // formula, hence the check on the first.
    const int first = seen.front();
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1] % 5 + 1) << i;
    EXPECT_GE(first, 1);
}

TEST_F(LoginDialog, ChecksInTheirOrder) {
    struct Case {
        const char* number;
        const char* password;
        const char* box;
    } cases[] = {
        {"", "pw", "请选择或输入一个用户号码"},
        {"10001", "", "密码不能为空,请重新输入"},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        m_combo->setEditText(QString::fromUtf8(c.number));
        m_password->setText(QString::fromUtf8(c.password));
        m_login->OnLogin();
        EXPECT_EQ(m_boxes, (std::vector<std::string>{c.box})) << c.number;
        EXPECT_FALSE(m_main->LoginRunning());
    }
}

TEST_F(LoginDialog, ARememberedAccountFillsTheFields) {
    CClientApp& app = theApp();
    app.m_accountList = {
        loginrules::MakeAccountRecord(QStringLiteral("10001"), QStringLiteral("pw1"), true, true,
                                      false),
        loginrules::MakeAccountRecord(QStringLiteral("10002"), QString(), false, false, true)};
    m_login->FillAccountCombo();
    ASSERT_EQ(m_combo->count(), 2);
    EXPECT_EQ(m_login->AccountText(), QStringLiteral("10001"));
    EXPECT_EQ(m_login->PasswordText(), QStringLiteral("pw1"));
    EXPECT_TRUE(m_login->AutoLoginChecked());
    EXPECT_FALSE(m_remember->isEnabled()) << "auto login keeps the password";
    // The second account has no password and no auto login, so whatever the first one filled in or
    // locked must be undone.
    m_combo->setCurrentIndex(1);
    m_login->OnSelectAccount(1);
    EXPECT_EQ(m_login->PasswordText(), QString());
    EXPECT_TRUE(m_login->InvisibleChecked());
    EXPECT_TRUE(m_remember->isEnabled());
    // Remembering puts the account used at the head.
    m_login->RememberAccount();
    EXPECT_EQ(loginrules::NumberOf(app.m_accountList.front()), QStringLiteral("10002"));
    // Still two: the account is moved to the head, not added again.
    EXPECT_EQ(app.m_accountList.size(), 2u);
    // The list belongs to theApp(), not to this fixture, so it is emptied by hand.
    app.m_accountList.clear();
}
