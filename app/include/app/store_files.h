#pragma once
// The byte layouts of the program's stored files and the one way they are
// written: a temporary file beside the target, every write checked, then a
// rename over the old one, so a failed save keeps the old file whole.

#include "app/account_record.h"
#include "app/system_setting.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Writes the bytes to path (mode 0600) through a temporary file and a rename.
// False, with the old file untouched and no temporary file left, on any failure.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes);
// Makes a folder (and the folders on the way) for user data, mode 0700.
bool MakeUserFolder(const QString& path);
// At most maxBytes of a file; false when it cannot be opened.
bool ReadFileBounded(const QString& path, qint64 maxBytes, QByteArray* bytes);

// The program's one-byte file scramble, for "Config/userconfig.list" and the
// gateway accounts file; the same call takes it off again.
constexpr unsigned char kFileScrambleByte = 0xA7;
void ScrambleBytes(QByteArray& bytes);

// The remembered-accounts list in the archive form: the count (16-bit
// little-endian, or 0xFFFF and 32 bits for 65,535 and more), then each
// record's 259 bytes. The password fields are written empty.
QByteArray SerializeAccounts(const std::vector<AccountRecord>& accounts);
// Reads only the whole records that are present, whatever the count says, and
// terminates every text field.
std::vector<AccountRecord> ParseAccounts(const QByteArray& bytes);

// The settings file's bytes over a record: a shorter file replaces only its
// first bytes; every text field ends terminated.
void ApplySettingsBytes(const QByteArray& bytes, SystemSetting* setting);
// The record as the file holds it: the password fields empty.
QByteArray SettingsFileBytes(const SystemSetting& setting);
