#pragma once
// The number and name rules of the SMS invitation.

#include <QString>
#include <QStringList>

#include <optional>

// The number edit takes at most this many digits; the name at most this many characters.
constexpr int kSmsNumberLimit = 13;
constexpr int kSmsNameLimit = 20;

// The three-digit starts of the mobile numbers the service accepts.
const QStringList& AcceptedNumberPrefixes();

// Digits only: 11 beginning with an accepted prefix, or 13 beginning with
// "86" followed by one.
bool CheckNumber(const QString& number);
// At most 20 GBK bytes (ten Chinese characters).
bool CheckName(const QString& name);
// Already invited: the last 11 characters match those of an invited number,
// so "86" and the bare number count as one.
bool IsInvited(const QString& number, const QStringList& invited);

enum class SmsFocus { Number, Name };

struct SmsRefusal {
    QString message;
    SmsFocus focus;
};

// The first check that fails, or nothing when the invitation may go.
std::optional<SmsRefusal> CheckInvitation(const QString& number, const QString& name);
