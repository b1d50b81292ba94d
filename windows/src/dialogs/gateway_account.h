#pragma once
// The gateway accounts file "ptt/<number>/msnqqinfo.conf": the last MSN and QQ
// user names and the two QQ options of one own account, in one 258-byte
// record scrambled like the remembered-accounts list. No password is ever
// kept: both password fields stay in the layout, and are zero in every write.

#include "app/text_convert.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct GatewayAccount {
    char msn_user[64];
    char msn_password[64]; // zero in every file this program writes
    char qq_user[64];
    char qq_password[64]; // zero in every file this program writes
    uint8_t qq_invisible;
    uint8_t qq_groups;
};
#pragma pack(pop)

static_assert(sizeof(GatewayAccount) == 258);
static_assert(offsetof(GatewayAccount, qq_user) == 128);
static_assert(offsetof(GatewayAccount, qq_invisible) == 256);
static_assert(offsetof(GatewayAccount, qq_groups) == 257);

// The record of the plain bytes of a file: a shorter file fills only the start
// and the rest stays zero; a password read is dropped at once.
GatewayAccount GatewayAccountFromBytes(const QByteArray& plain);
// The 258 plain bytes of the record, both password fields zero.
QByteArray GatewayAccountBytes(const GatewayAccount& account);

// The stored user name of a gateway; a field without terminator is read
// within its 64 bytes. Empty for another kind.
QString GatewayUser(const GatewayAccount& account, int kind);
// Remembers the login of one gateway (the options only for QQ); the other
// gateway's fields keep what they hold.
void SetGatewayLogin(GatewayAccount* account, int kind, const QString& user, bool invisible,
                     bool groups);

// appDir + "ptt/<number>/msnqqinfo.conf", or an empty path unless the number
// is ASCII digits only.
QString GatewayAccountPath(const QString& appDir, const QString& ownNumber);

// Reads and unscrambles the file in memory; false (and a zero record) when it
// cannot be read.
bool LoadGatewayAccount(const QString& path, GatewayAccount* account);
// Scrambles in memory and writes through a temporary file renamed over the
// old one; false when it could not be written (the old file is then kept).
bool SaveGatewayAccount(const QString& path, const GatewayAccount& account);
