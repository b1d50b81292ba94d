/*
 * Reads the service's account file into accounts with rosters and block lists, and makes and
 * checks the password hashes kept in it. Loading hands the whole text to the parser, which goes
 * line by line, so an account has to stand above the lines that name it. A stored hash is SHA-256
 * over a salt and the upper-case MD5 hex of the password; a client that sends just the MD5 can
 * therefore be checked as well as one that sends the password.
 */
#include "accounts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace svc {

// The result points into the roster, so it must not be kept across changes to the list.
RosterItem* Account::item(const QString& buddy) {
    for (auto& it : roster)
        if (it.number == buddy)
            return &it;
    return nullptr;
}

// Upper case is part of the format, since the hex text itself is hashed again in digest.
QString md5Hex(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

static QString digest(const QString& salt, const QString& md5hex) {
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + md5hex).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// An empty salt is replaced by a random 64-bit number in hex; a given one makes the result
// repeatable. It must not contain a colon, because the check splits the stored text at colons and
// expects three parts.
QString hashPassword(const QString& password, const QString& saltIn) {
    QString salt = saltIn;
    if (salt.isEmpty())
        salt = QString::number(QRandomGenerator::global()->generate64(), 16);
    return QStringLiteral("sha256:%1:%2").arg(salt, digest(salt, md5Hex(password)));
}

// The MD5 is raised to upper case first, so lower-case hex matches too. A stored text of another
// form is refused, not reported.
bool checkPasswordMd5(const QString& stored, const QString& md5hex) {
    const QStringList parts = stored.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("sha256"))
        return false;
    return digest(parts[1], md5hex.toUpper()) == parts[2];
}

bool checkPassword(const QString& stored, const QString& password) {
    return checkPasswordMd5(stored, md5Hex(password));
}

// Cuts the resource and then the domain: "10001@vesk/pc" becomes "10001", and a bare number comes
// back unchanged.
QString numberOf(const QString& jid) {
    QString n = jid;
    const int slash = n.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        n.truncate(slash);
    const int at = n.indexOf(QLatin1Char('@'));
    if (at >= 0)
        n.truncate(at);
    return n;
}

Account* AccountStore::find(const QString& number) {
    auto it = m_accounts.find(number);
    return it == m_accounts.end() ? nullptr : &it.value();
}

// The error pointer is written without a check when something fails, so it must not be null.
bool AccountStore::load(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    return parse(QString::fromUtf8(f.readAll()), error);
}

// Lines: "account NUMBER HASH NICKNAME", "buddy OWNER NUMBER GROUP [NAME]" (both
// directions are added, subscription both), "block OWNER NUMBER". Fields are
// separated by tabs or blanks; "-" stands for an empty group. "profile NUMBER
// FIELD VALUE" sets one vCard field of a known account (profiles.h).
bool AccountStore::parse(const QString& text, QString* error) {
    // The first bad line ends the parsing with its number in the error. What earlier lines added
    // stays in the store.
    int lineNo = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QRegularExpression(QStringLiteral("[ \t]+")));
        auto bad = [&](const char* why) {
            *error = QStringLiteral("line %1: %2").arg(lineNo).arg(QLatin1String(why));
            return false;
        };
        if (f[0] == QLatin1String("account")) {
            if (f.size() < 4)
                return bad("account needs number, hash and nickname");
            Account a;
            a.number = f[1];
            a.passwordHash = f[2];
            // The rest of the line is the nickname, so it may contain blanks, but a run of them
            // has become one.
            a.nickname = f.mid(3).join(QLatin1Char(' '));
            // A second line for the same number replaces the account, together with the roster it
            // had gathered.
            m_accounts.insert(a.number, a);
        } else if (f[0] == QLatin1String("buddy")) {
            if (f.size() < 4)
                return bad("buddy needs owner, number and group");
            Account* owner = find(f[1]);
            Account* other = find(f[2]);
            if (!owner || !other)
                return bad("buddy names an unknown account");
            // Group and name apply to the owner's side. The other side gets no group and the
            // owner's nickname.
            const QString group = f[3] == QLatin1String("-") ? QString() : f[3];
            const QString name = f.size() > 4 ? f.mid(4).join(QLatin1Char(' ')) : other->nickname;
            // An entry that exists is left as it is, so a repeated or reversed line adds no
            // duplicate and changes no group.
            if (!owner->item(other->number))
                owner->roster.append({other->number, name, group, QStringLiteral("both"), false});
            if (!other->item(owner->number))
                other->roster.append(
                    {owner->number, owner->nickname, QString(), QStringLiteral("both"), false});
        } else if (f[0] == QLatin1String("profile")) {
            if (f.size() < 4 || !find(f[1]))
                return bad("profile needs a known account, a field and a value");
            QString why;
            if (!parseProfileLine(*find(f[1]), f[2], f.mid(3).join(QLatin1Char(' ')), &why)) {
                *error = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
                return false;
            }
        } else if (f[0] == QLatin1String("block")) {
            if (f.size() < 3 || !find(f[1]))
                return bad("block needs a known owner and a number");
            // The blocked number is not looked up, so it may belong to no known account.
            find(f[1])->blocked.append(f[2]);
        } else {
            return bad("unknown keyword");
        }
    }
    return true;
}

} // namespace svc
