/*
 * Decides whether a password change may go ahead, from its arguments alone and without any state.
 * The checks run in a fixed order and the first failure is the answer, so a later check can rely
 * on the earlier ones.
 */
#include "dialogs/change_pwd_rules.h"

// Returns true at the first UTF-16 unit outside the three ASCII ranges, so a blank, a Chinese
// character or a full-width digit such as U+FF11 counts as illegal.
bool HasIllegalChar(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool legal =
            (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!legal) return true;
    }
    return false;
}

std::optional<PwdRefusal> CheckPasswordChange(const QString& oldPassword,
                                              const QString& newPassword,
                                              const QString& confirmPassword,
                                              const QString& currentPassword) {
    const QString tooLong = QStringLiteral("密码长度不能大于%1;").arg(kPasswordMaxLength);
    if (oldPassword.isEmpty()) return PwdRefusal{QStringLiteral("旧密码不能为空.")};
    if (newPassword.size() > kPasswordMaxLength) return PwdRefusal{tooLong};
    if (confirmPassword.size() > kPasswordMaxLength) return PwdRefusal{tooLong};
    if (HasIllegalChar(newPassword))
        return PwdRefusal{QStringLiteral("您输入的密码含有不合法字符,请重新输入。")};
    // Comes after the character check: a wrong old password together with the new password "ab c"
    // reports the illegal character first.
    if (oldPassword != currentPassword)
        return PwdRefusal{QStringLiteral("您输入的密码不对"), PwdFocus::Old};
    if (newPassword.isEmpty()) return PwdRefusal{QStringLiteral("新密码不能为空."), PwdFocus::New};
    if (confirmPassword.isEmpty())
        return PwdRefusal{QStringLiteral("确认密码不能为空."), PwdFocus::Confirm};
    // Equality also covers the confirmation's characters, since only the new password was scanned.
    if (newPassword != confirmPassword)
        return PwdRefusal{QStringLiteral("新密码和确认密码不同."), PwdFocus::Confirm};
    return std::nullopt;
}
