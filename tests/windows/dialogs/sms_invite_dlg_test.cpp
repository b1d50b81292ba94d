#include "dialogs/sms_invite_dlg.h"
#include "dialogs/sms_invite_rules.h"
#include "settings_test_support.h"
#include "uikit/control_ids.h"
#include "windows/vesk_window_factory.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using settings_test::AppFixture;
using settings_test::WhileShown;

// Eleven digits pass, and so do the same eleven behind "86". Length alone is not enough:
// "12345678901" has eleven digits and "1213800138000" has thirteen, yet both fail on how they
// begin.
TEST(SmsRules, NumbersAndNames) {
    struct Case {
        const char* number;
        bool valid;
    } numbers[] = {
        {"13800138000", true},     {"8613800138000", true},  {"15912345678", true},
        {"1380013800", false},     {"138001380001", false},  {"12345678901", false},
        {"8612345678901", false},  {"1213800138000", false}, {"861380013800", false},
        {"13800138000 ", false},   {"1380013800a", false},   {"", false},
        {"86138001380001", false},
    };
    for (const Case& c : numbers)
        EXPECT_EQ(CheckNumber(QString::fromLatin1(c.number)), c.valid) << c.number;

    // The name is optional, and its length is weighted: a Chinese character counts as two Latin
    // letters. Ten of them weigh 20 and pass, eleven weigh 22 and fail, just as 20 letters pass
    // and 21 fail.
    EXPECT_TRUE(CheckName(QString()));
    EXPECT_TRUE(CheckName(QStringLiteral("一二三四五六七八九十")));
    EXPECT_FALSE(CheckName(QStringLiteral("一二三四五六七八九十一")));
    EXPECT_TRUE(CheckName(QString(20, QLatin1Char('a'))));
    EXPECT_FALSE(CheckName(QString(21, QLatin1Char('a'))));

    const QStringList invited{QStringLiteral("13800138000")};
    EXPECT_TRUE(IsInvited(QStringLiteral("13800138000"), invited));
    // The "86" is ignored on either side of the comparison, in the number asked about as well as
    // in the stored one.
    EXPECT_TRUE(IsInvited(QStringLiteral("8613800138000"), invited));
    EXPECT_TRUE(IsInvited(QStringLiteral("13800138000"), {QStringLiteral("8613800138000")}));
    EXPECT_FALSE(IsInvited(QStringLiteral("13800138001"), invited));
    EXPECT_FALSE(IsInvited(QStringLiteral("13800138000"), {}));
}

// The first case breaks both rules at once, an empty number and a name of eleven characters, and
// expects the message about the number. So the number is checked before the name.
TEST(SmsRules, TheChecksInOrder) {
    struct Case {
        const char* number;
        const char16_t* name;
        const char16_t* message;
        SmsFocus focus;
    } cases[] = {
        {"", u"一二三四五六七八九十一", u"您没有输入好友的手机号", SmsFocus::Number},
        {"1380013800", u"", u"您输入的手机号码有误或不是Norvia号码！", SmsFocus::Number},
        {"13800138000", u"一二三四五六七八九十一", u"您的姓名不能超过10个汉字", SmsFocus::Name},
    };
    for (const Case& c : cases) {
        const std::optional<SmsRefusal> r =
            CheckInvitation(QString::fromLatin1(c.number), QString::fromUtf16(c.name));
        ASSERT_TRUE(r.has_value()) << c.number;
        EXPECT_EQ(r->message, QString::fromUtf16(c.message));
        EXPECT_EQ(r->focus, c.focus);
    }
    EXPECT_FALSE(CheckInvitation(QStringLiteral("13800138000"), QString()).has_value());
}

class SmsInvite : public AppFixture {
  protected:
    // Runs the dialog through the factory with the number and name typed and
    // "发送" pressed; the message boxes it showed.
    QStringList Send(const QString& number, const QString& name) {
        dialogtest::MessageBoxes boxes;
        CVeskWindowFactory factory{theApp()};
        bool closed = false;
        EXPECT_TRUE(WhileShown<CSmsInviteDlg>(
            [&](CSmsInviteDlg& d) {
                d.findChild<QLineEdit*>(ControlName(kIdSmsNumber))->setText(number);
                d.findChild<QLineEdit*>(ControlName(kIdSmsName))->setText(name);
                d.OnSend();
                if (d.isVisible())
                    d.reject();
                else
                    closed = true;
            },
            [&] { factory.RunSmsInvite(nullptr); }));
        m_closed = closed;
        return boxes.Texts();
    }
    bool m_closed = false;
};

TEST_F(SmsInvite, TheSameNumberIsInvitedOnce) {
    EXPECT_TRUE(Send(QStringLiteral("13800138000"), QStringLiteral("小明")).isEmpty());
    EXPECT_TRUE(m_closed);
    EXPECT_EQ(Take(), std::vector<std::string>{
                          "<message to='13800138000@sms.vesk' smstype='invite'><body>小明</body>"
                          "<subject>recommendation</subject></message>"});
    // With "86" in front, and again as it was: closed silently, nothing sent.
    EXPECT_TRUE(Send(QStringLiteral("8613800138000"), QStringLiteral("小明")).isEmpty());
    EXPECT_TRUE(Send(QStringLiteral("13800138000"), QString()).isEmpty());
    EXPECT_TRUE(m_closed);
    EXPECT_TRUE(Take().empty());
    // The list keeps the number as it was first typed; the form with "86" adds no second entry.
    EXPECT_EQ(theApp().m_invitedNumbers, QStringList{QStringLiteral("13800138000")});
}

TEST_F(SmsInvite, ARefusedNumberKeepsTheDialogOpen) {
    EXPECT_EQ(Send(QStringLiteral("1380013800"), QString()),
              QStringList{QStringLiteral("您输入的手机号码有误或不是Norvia号码！")});
    EXPECT_FALSE(m_closed);
    EXPECT_EQ(Send(QString(), QString()), QStringList{QStringLiteral("您没有输入好友的手机号")});
    EXPECT_TRUE(Take().empty());
}

TEST_F(SmsInvite, AnInvitationThatDidNotGoOutIsNotCounted) {
    theApp().Session().Release();
    Send(QStringLiteral("13800138000"), QString());
    EXPECT_TRUE(m_closed);
    EXPECT_TRUE(theApp().m_invitedNumbers.isEmpty());
    theApp().Session().Install(m_agent);
    Send(QStringLiteral("13800138000"), QString());
    EXPECT_EQ(Take().size(), 1u);
}

TEST_F(SmsInvite, TheNumberEditTakesDigitsOnly) {
    CSmsInviteDlg dialog(theApp());
    dialog.show();
    auto* number = dialog.findChild<QLineEdit*>(ControlName(kIdSmsNumber));
    // Whatever a paste brings along, only its digits stay.
    number->insert(QStringLiteral("138;x@evil"));
    EXPECT_EQ(number->text(), QStringLiteral("138"));
    number->clear();
    QTest::keyClicks(number, QStringLiteral("86138a0013800099"));
    EXPECT_EQ(number->text(), QStringLiteral("8613800138000"));
    auto* name = dialog.findChild<QLineEdit*>(ControlName(kIdSmsName));
    QTest::keyClicks(name, QString(25, QLatin1Char('n')));
    EXPECT_EQ(name->text().size(), 20);
}

} // namespace
