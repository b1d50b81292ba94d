/*
 * Makes the login window's decisions as plain functions without widgets: what may be typed,
 * whether a login may start, where the focus goes next and how remembered accounts are kept. The
 * list of accounts is ordered by last use, so its front record is the one looked at for an
 * automatic login. Text moves between QString and the fixed-size fields of a record through the
 * GBK conversion helpers.
 */
#include "main/login_rules.h"

#include "app/client_app.h"
#include "app/text_convert.h"

#include <cstring>

namespace loginrules {

QString DigitsOnly(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

bool IsAccountNumberText(const QString& text) {
    return IsAccountNumber(text.toStdString());
}

InputCheck CheckInput(const QString& number, const QString& password) {
    if (number.isEmpty()) return InputCheck::NoNumber;
    // Full-width digits are dropped by DigitsOnly as well, so they are refused here like letters.
    if (DigitsOnly(number) != number) return InputCheck::NotDigits;
    if (password.isEmpty()) return InputCheck::NoPassword;
    return InputCheck::Ok;
}

QString InputCheckText(InputCheck check) {
    switch (check) {
    case InputCheck::NoNumber:
        return QStringLiteral("请选择或输入一个用户号码");
    case InputCheck::NotDigits:
        return QStringLiteral("用户号码只能包括数字。");
    case InputCheck::NoPassword:
        return QStringLiteral("密码不能为空,请重新输入");
    case InputCheck::Ok:
        break;
    }
    return {};
}

int NextFocus(int current) {
    // 5 wraps to 1, and an index outside the cycle, such as 0, also gives 1.
    return current >= 1 && current < 5 ? current + 1 : 1;
}

AccountRecord MakeAccountRecord(const QString& number, const QString& password, bool remember,
                                bool autoLogin, bool invisible) {
    AccountRecord r{};
    CopyGbkField(number, r.number, sizeof r.number);
    if (remember) CopyGbkField(password, r.password, sizeof r.password);
    r.rememberPassword = remember ? 1 : 0;
    r.autoLogin = autoLogin ? 1 : 0;
    r.invisibleLogin = invisible ? 1 : 0;
    return r;
}

bool RememberAccount(std::vector<AccountRecord>& list, const AccountRecord& record) {
    if (!record.number[0]) return false;
    // A number that fills its whole field has no terminator, so the length is bounded by the field
    // size.
    const size_t n = strnlen(record.number, sizeof record.number);
    for (auto it = list.begin(); it != list.end();) {
        // Comparing the lengths first keeps 100 from matching 1001. The loop goes on after a
        // match, so several old records of the number all go.
        if (strnlen(it->number, sizeof it->number) == n &&
            std::memcmp(it->number, record.number, n) == 0)
            it = list.erase(it);
        else
            ++it;
    }
    list.insert(list.begin(), record);
    return true;
}

QString NumberOf(const AccountRecord& r) {
    return FromGbkField(r.number, sizeof r.number);
}
QString PasswordOf(const AccountRecord& r) {
    return FromGbkField(r.password, sizeof r.password);
}

bool ShouldAutoLogin(const std::vector<AccountRecord>& list, const QStringList& arguments) {
    if (list.empty() || !list.front().autoLogin) return false;
    if (HasNoAutoLoginOption(arguments)) return false;
    return IsAccountNumberText(NumberOf(list.front())) && !PasswordOf(list.front()).isEmpty();
}

} // namespace loginrules
