#pragma once
// The checks of the change-password dialog, in the order the user meets them.

#include <QString>

#include <optional>

// The old and the new password edits take at most this many characters.
constexpr int kPasswordEditLimit = 12;
// Longer passwords are refused with their own message.
constexpr int kPasswordMaxLength = 16;

enum class PwdFocus { Unchanged, Old, New, Confirm };

struct PwdRefusal {
    QString message;
    PwdFocus focus = PwdFocus::Unchanged;
};

// Every character is an ASCII digit or letter; an empty text is legal.
bool HasIllegalChar(const QString& text);

// The first check that fails, or nothing when the change may be sent. The
// comparisons are exact; nothing is trimmed.
std::optional<PwdRefusal> CheckPasswordChange(const QString& oldPassword,
                                              const QString& newPassword,
                                              const QString& confirmPassword,
                                              const QString& currentPassword);
