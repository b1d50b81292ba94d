#pragma once
// The login dialog's rules: what the account box keeps of typed text, the
// checks before a login, the focus cycle, remembering an account and whether
// the first remembered account logs in by itself.

#include "app/account_record.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace loginrules {

// The text with every character other than '0'-'9' removed.
QString DigitsOnly(const QString& text);
// An account number: 1 to 127 ASCII digits.
bool IsAccountNumberText(const QString& text);

enum class InputCheck { Ok, NoNumber, NotDigits, NoPassword };
InputCheck CheckInput(const QString& number, const QString& password);
QString InputCheckText(InputCheck check);

// Focus indices: 1 account, 2 password, 3 remember, 4 auto login, 5 invisible.
int NextFocus(int current);

// The record the dialog remembers for a login; the password only when it is
// to be remembered. Texts are cut to 127 bytes, never in a character.
AccountRecord MakeAccountRecord(const QString& number, const QString& password, bool remember,
                                bool autoLogin, bool invisible);
// Puts the record at the head of the list, replacing a record of the same
// number. A record without a number is not remembered: false.
bool RememberAccount(std::vector<AccountRecord>& list, const AccountRecord& record);

QString NumberOf(const AccountRecord& record);
QString PasswordOf(const AccountRecord& record);

// The first remembered account logs in by itself: it asks for it, the
// command line does not forbid it, its number is all digits and a password
// is there (from the secret store).
bool ShouldAutoLogin(const std::vector<AccountRecord>& list, const QStringList& arguments);

} // namespace loginrules
