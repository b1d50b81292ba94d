/*
 * Decides whether an SMS invitation may go, working on plain strings with no dialog or network.
 * CheckInvitation runs the number and name checks in turn and returns the first refusal with the
 * field to focus. IsInvited is a separate question that the caller asks afterwards.
 */
#include "dialogs/sms_invite_rules.h"

#include "uikit/gbk_length.h"

#include <algorithm>

namespace {

bool DigitsOnly(const QString& text) {
    // Compares with ASCII digits, so full-width digits fail. An empty text passes here and is
    // refused by the length tests in CheckNumber.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

const QStringList& AcceptedNumberPrefixes() {
    static const QStringList prefixes = {
        QStringLiteral("134"), QStringLiteral("135"), QStringLiteral("136"), QStringLiteral("137"),
        QStringLiteral("138"), QStringLiteral("139"), QStringLiteral("147"), QStringLiteral("150"),
        QStringLiteral("151"), QStringLiteral("152"), QStringLiteral("157"), QStringLiteral("158"),
        QStringLiteral("159"), QStringLiteral("182"), QStringLiteral("183"), QStringLiteral("187"),
        QStringLiteral("188"),
    };
    return prefixes;
}

bool CheckNumber(const QString& number) {
    if (!DigitsOnly(number)) return false;
    if (number.size() == 11) return AcceptedNumberPrefixes().contains(number.left(3));
    if (number.size() == 13)
        return number.startsWith(QStringLiteral("86")) &&
               AcceptedNumberPrefixes().contains(number.mid(2, 3));
    return false;
}

bool CheckName(const QString& name) {
    // A Chinese character takes two GBK bytes and a Latin letter one, so eight Chinese characters
    // and four letters just fit.
    return GbkByteLength(name) <= kSmsNameLimit;
}

bool IsInvited(const QString& number, const QStringList& invited) {
    // A text shorter than 11 characters is compared whole.
    const QString tail = number.right(11);
    return std::any_of(invited.begin(), invited.end(),
                       [&](const QString& done) { return done.right(11) == tail; });
}

std::optional<SmsRefusal> CheckInvitation(const QString& number, const QString& name) {
    // Tested before CheckNumber, which would also refuse an empty text but with the message for a
    // wrong number.
    if (number.isEmpty())
        return SmsRefusal{QStringLiteral("您没有输入好友的手机号"), SmsFocus::Number};
    if (!CheckNumber(number))
        return SmsRefusal{QStringLiteral("您输入的手机号码有误或不是Norvia号码！"),
                          SmsFocus::Number};
    if (!CheckName(name))
        return SmsRefusal{QStringLiteral("您的姓名不能超过10个汉字"), SmsFocus::Name};
    return std::nullopt;
}
