// The login dialog's rules.
#include "main/login_rules.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace loginrules;

namespace {
// Ties the remember flag to the password: an empty one gives a record that is not remembered,
// whatever autoLogin says.
AccountRecord Account(const char* number, const char* password, bool autoLogin) {
    AccountRecord r = MakeAccountRecord(QString::fromUtf8(number), QString::fromUtf8(password),
                                        *password != 0, autoLogin, false);
    return r;
}
} // namespace

TEST(LoginInput, DigitsAndChecksInOrder) {
    EXPECT_EQ(DigitsOnly(QStringLiteral("12a3")), QStringLiteral("123"));
    // QChar::isDigit accepts the full-width 1 as well, so a filter built on it would give three
    // digits here instead of 23.
    EXPECT_EQ(DigitsOnly(QStringLiteral("１2 3")), QStringLiteral("23")); // full-width digits too
    // Rows with two faults show the order: an empty number is reported before an empty password,
    // and so is the letter in 12a.
    struct Case {
        const char* number;
        const char* password;
        InputCheck check;
    } cases[] = {
        {"", "", InputCheck::NoNumber},
        {"12a", "", InputCheck::NotDigits},
        {"10001", "", InputCheck::NoPassword},
        {"10001", "x", InputCheck::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckInput(QString::fromUtf8(c.number), QString::fromUtf8(c.password)), c.check)
            << c.number;
    EXPECT_EQ(InputCheckText(InputCheck::NoNumber), QStringLiteral("请选择或输入一个用户号码"));
    EXPECT_EQ(InputCheckText(InputCheck::NotDigits), QStringLiteral("用户号码只能包括数字。"));
    EXPECT_EQ(InputCheckText(InputCheck::NoPassword), QStringLiteral("密码不能为空,请重新输入"));
}

TEST(LoginInput, FocusCycle) {
    EXPECT_EQ(NextFocus(1), 2);
    EXPECT_EQ(NextFocus(4), 5);
    EXPECT_EQ(NextFocus(5), 1);
    // Zero lies outside the cycle of 1 to 5 and leads to its start, just as 5 does.
    EXPECT_EQ(NextFocus(0), 1);
}

TEST(RememberedAccounts, HeadOfTheListAndNoEmptyNumber) {
    // 10002 starts with the password b and the new login brings pw, but with the remember flag off
    // neither is left in the list.
    std::vector<AccountRecord> list{Account("10001", "a", false), Account("10002", "b", false)};
    // Logging in with the second moves it to the head; the password only
    // when it is remembered.
    EXPECT_TRUE(RememberAccount(list, MakeAccountRecord(QStringLiteral("10002"),
                                                        QStringLiteral("pw"), false, false, true)));
    // Still two entries: the old record of 10002 is replaced, not kept as a duplicate further
    // down.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(NumberOf(list[0]), QStringLiteral("10002"));
    EXPECT_EQ(PasswordOf(list[0]), QString());
    EXPECT_EQ(list[0].invisibleLogin, 1);
    EXPECT_EQ(NumberOf(list[1]), QStringLiteral("10001"));
    EXPECT_FALSE(RememberAccount(
        list, MakeAccountRecord(QString(), QStringLiteral("x"), true, false, false)));
    EXPECT_EQ(list.size(), 2u);
}

TEST(RememberedAccounts, FieldsCutWholeCharacters) {
    QString longText;
    for (int i = 0; i < 100; ++i)
        longText += QStringLiteral("密"); // 200 GBK bytes
    const AccountRecord r = MakeAccountRecord(QStringLiteral("1"), longText, true, false, false);
    // Each character takes two bytes in GBK. With 127 bytes free for text, 63 characters fill 126
    // and the last byte stays unused, because half of a 64th would be an unreadable character.
    EXPECT_EQ(strnlen(r.password, sizeof r.password), 126u); // 63 characters, the terminator kept
    EXPECT_EQ(r.password[127], '\0');
}

TEST(AutoLogin, OnlyForADigitNumberWithAPassword) {
    const QStringList plain{QStringLiteral("vesk")};
    EXPECT_TRUE(ShouldAutoLogin({Account("10001", "pw", true)}, plain));
    // One entry in the argument list is enough to switch automatic login off, even for a complete
    // record.
    EXPECT_FALSE(ShouldAutoLogin({Account("10001", "pw", true)},
                                 {QStringLiteral("vesk"), QStringLiteral("do not auto login")}));
    EXPECT_FALSE(ShouldAutoLogin({Account("10001", "pw", false)}, plain));
    EXPECT_FALSE(ShouldAutoLogin({Account("10001", "", true)}, plain)); // nothing in the store
    EXPECT_FALSE(ShouldAutoLogin({Account("1000x", "pw", true)}, plain));
    // An empty list has no first record to read and gives false.
    EXPECT_FALSE(ShouldAutoLogin({}, plain));
    // Only the first record counts.
    EXPECT_FALSE(
        ShouldAutoLogin({Account("10001", "pw", false), Account("10002", "pw", true)}, plain));
}
