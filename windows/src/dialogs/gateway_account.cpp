#include "dialogs/gateway_account.h"

#include "app/gbk_field.h"
#include "app/text_convert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

// The program's one-byte file scramble, shared with the remembered-accounts list.
constexpr char kScramble = char(0x5A);

QByteArray Scrambled(QByteArray bytes) {
    for (char& c : bytes)
        c ^= kScramble;
    return bytes;
}

bool DigitsOnly(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

} // namespace

GatewayAccount GatewayAccountFromBytes(const QByteArray& plain) {
    GatewayAccount account;
    std::memset(&account, 0, sizeof account);
    std::memcpy(&account, plain.constData(), std::min(size_t(plain.size()), sizeof account));
    // The password is typed at every login; one an older file kept is never used.
    std::memset(account.msn_password, 0, sizeof account.msn_password);
    std::memset(account.qq_password, 0, sizeof account.qq_password);
    return account;
}

QByteArray GatewayAccountBytes(const GatewayAccount& account) {
    GatewayAccount copy = account;
    std::memset(copy.msn_password, 0, sizeof copy.msn_password);
    std::memset(copy.qq_password, 0, sizeof copy.qq_password);
    return QByteArray(reinterpret_cast<const char*>(&copy), sizeof copy);
}

QString GatewayUser(const GatewayAccount& account, int kind) {
    if (kind == kGatewayMsn) return FromGbkField(account.msn_user, sizeof account.msn_user);
    if (kind == kGatewayQq) return FromGbkField(account.qq_user, sizeof account.qq_user);
    return {};
}

void SetGatewayLogin(GatewayAccount* account, int kind, const QString& user, bool invisible,
                     bool groups) {
    if (!account) return;
    if (kind == kGatewayMsn) {
        CopyToGbkField(account->msn_user, sizeof account->msn_user, user);
        std::memset(account->msn_password, 0, sizeof account->msn_password);
    } else if (kind == kGatewayQq) {
        CopyToGbkField(account->qq_user, sizeof account->qq_user, user);
        std::memset(account->qq_password, 0, sizeof account->qq_password);
        account->qq_invisible = invisible ? 1 : 0;
        account->qq_groups = groups ? 1 : 0;
    }
}

QString GatewayAccountPath(const QString& appDir, const QString& ownNumber) {
    if (appDir.isEmpty() || !DigitsOnly(ownNumber)) return {};
    return appDir + QStringLiteral("ptt/") + ownNumber + QStringLiteral("/msnqqinfo.conf");
}

bool LoadGatewayAccount(const QString& path, GatewayAccount* account) {
    if (!account) return false;
    *account = GatewayAccountFromBytes({});
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    *account = GatewayAccountFromBytes(Scrambled(file.read(qint64(sizeof(GatewayAccount)))));
    return true;
}

bool SaveGatewayAccount(const QString& path, const GatewayAccount& account) {
    if (path.isEmpty()) return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    QSaveFile file(path);
    // Unbuffered, so a short write shows in the count (a buffered one can pass
    // unnoticed to the commit).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = Scrambled(GatewayAccountBytes(account));
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
