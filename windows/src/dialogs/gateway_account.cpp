/*
 * Keeps the gateway login settings as one fixed-size record in a scrambled file. Loading reads,
 * unscrambles and converts the bytes; saving does the reverse, and both conversions blank the
 * passwords. The file is a memory image of GatewayAccount, so changing that struct's layout
 * changes the file format. One ScrambleBytes call serves both directions, so it has to be its own
 * inverse.
 */
#include "dialogs/gateway_account.h"

#include "app/gbk_field.h"
#include "app/store_files.h"
#include "app/text_convert.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

GatewayAccount GatewayAccountFromBytes(const QByteArray& plain) {
    GatewayAccount account;
    // Zeroed first, so a short input leaves the remaining fields zero and an empty one gives a
    // blank account; bytes beyond the struct are ignored.
    std::memset(&account, 0, sizeof account);
    std::memcpy(&account, plain.constData(), std::min(size_t(plain.size()), sizeof account));
    // The password is typed at every login; one an older file kept is never used.
    std::memset(account.msn_password, 0, sizeof account.msn_password);
    std::memset(account.qq_password, 0, sizeof account.qq_password);
    return account;
}

QByteArray GatewayAccountBytes(const GatewayAccount& account) {
    // Works on a copy, so the caller's account keeps its passwords for the running session.
    GatewayAccount copy = account;
    std::memset(copy.msn_password, 0, sizeof copy.msn_password);
    std::memset(copy.qq_password, 0, sizeof copy.qq_password);
    return QByteArray(reinterpret_cast<const char*>(&copy), sizeof copy);
}

QString GatewayUser(const GatewayAccount& account, int kind) {
    if (kind == kJidKindMsn) return FromGbkField(account.msn_user, sizeof account.msn_user);
    if (kind == kJidKindQq) return FromGbkField(account.qq_user, sizeof account.qq_user);
    return {};
}

void SetGatewayLogin(GatewayAccount* account, int kind, const QString& user, bool invisible,
                     bool groups) {
    if (!account) return;
    if (kind == kJidKindMsn) {
        CopyToGbkField(account->msn_user, sizeof account->msn_user, user);
        std::memset(account->msn_password, 0, sizeof account->msn_password);
    } else if (kind == kJidKindQq) {
        CopyToGbkField(account->qq_user, sizeof account->qq_user, user);
        std::memset(account->qq_password, 0, sizeof account->qq_password);
        // The two flags exist only for this kind; for the other one the arguments are ignored.
        account->qq_invisible = invisible ? 1 : 0;
        account->qq_groups = groups ? 1 : 0;
    }
}

// Returns an empty path for an empty folder or a number that fails the check, and both Load and
// Save refuse that. appDir must end with a separator, since "ptt/" is appended directly.
QString GatewayAccountPath(const QString& appDir, const QString& ownNumber) {
    if (appDir.isEmpty() || !IsAccountNumber(ownNumber.toStdString())) return {};
    return appDir + QStringLiteral("ptt/") + ownNumber + QStringLiteral("/msnqqinfo.conf");
}

// The account is blanked before the file is read, so a failed load leaves an empty account, not
// the previous one.
bool LoadGatewayAccount(const QString& path, GatewayAccount* account) {
    if (!account) return false;
    *account = GatewayAccountFromBytes({});
    QByteArray bytes;
    if (path.isEmpty() || !ReadFileBounded(path, qint64(sizeof(GatewayAccount)), &bytes))
        return false;
    // Unscrambled in memory: no clear copy of the file is ever written.
    ScrambleBytes(bytes);
    *account = GatewayAccountFromBytes(bytes);
    return true;
}

bool SaveGatewayAccount(const QString& path, const GatewayAccount& account) {
    if (path.isEmpty() || !MakeUserFolder(QFileInfo(path).absolutePath())) return false;
    QByteArray bytes = GatewayAccountBytes(account);
    ScrambleBytes(bytes);
    return WriteFileAtomic(path, bytes);
}
