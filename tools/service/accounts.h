#pragma once
// The service's accounts: numbers, hashed passwords, nicknames, rosters and
// blacklists, read from a small text file.

#include "profiles.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace svc {

struct RosterItem {
    QString number;       // buddy's number
    QString name;         // nickname shown to the owner
    QString group;        // empty: the default group
    QString subscription; // "both", "to", "from", "none"
    bool ask = false;     // a subscription request is pending
};

struct Account {
    QString number;
    QString passwordHash; // "sha256:<salt>:<hex of sha256(salt + MD5 hex of password)>"
    QString nickname;
    QList<RosterItem> roster;
    QStringList blocked;
    QByteArray portrait;
    Profile profile;

    RosterItem* item(const QString& buddy);
};

// The upper-case hex MD5 of a password: what the portrait service is given and
// what the stored hash is built over.
QString md5Hex(const QString& password);
QString hashPassword(const QString& password, const QString& salt = {});
bool checkPassword(const QString& stored, const QString& password);
bool checkPasswordMd5(const QString& stored, const QString& md5hex);

class AccountStore {
public:
    // Reads the file; returns false with a message on a malformed line.
    bool load(const QString& path, QString* error);
    bool parse(const QString& text, QString* error);

    Account* find(const QString& number);
    const QHash<QString, Account>& all() const { return m_accounts; }
    // Adds the account or replaces the one of its number.
    void put(Account account) { m_accounts.insert(account.number, std::move(account)); }

private:
    QHash<QString, Account> m_accounts;
};

// "10001@vesk/vesk" -> "10001"; "10001" -> "10001".
QString numberOf(const QString& jid);

} // namespace svc
