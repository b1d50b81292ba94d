/*
 * Turns account lists and settings into bytes and back, and writes and reads small files whole.
 * SerializeAccounts and ParseAccounts share one layout, a little-endian count followed by raw
 * AccountRecord structs, so changing that struct changes the file format; SystemSetting is stored
 * raw as well. Both writers blank passwords on a copy, and both readers accept short input and
 * terminate text fields again. The functions do not call one another across these steps: the
 * caller joins conversion, scrambling and file access.
 */
#include "app/store_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One write may take only part of the data, so this loops until nothing is left. A result of 0
// counts as failure, or the loop could spin forever.
bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// size must be at least 1; a full field loses its last byte to the terminator.
void Terminate(char* field, size_t size) {
    field[size - 1] = '\0';
}

} // namespace

bool WriteFileAtomic(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the old file in one step.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The data is synced before the rename, so the name does not switch to contents that are still
    // unwritten.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes.constData(), size_t(bytes.size())) &&
              ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.constData(), target.constData()) == 0) return true;
    ::unlink(temp.constData());
    return false;
}

bool MakeUserFolder(const QString& path) {
    QDir dir(path);
    // A folder that already exists keeps its mode; only a newly made one gets 0700.
    if (dir.exists()) return true;
    if (!QDir().mkpath(path)) return false;
    ::chmod(QFile::encodeName(dir.absolutePath()).constData(), 0700);
    return true;
}

bool ReadFileBounded(const QString& path, qint64 maxBytes, QByteArray* bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    *bytes = file.read(maxBytes);
    return true;
}

// XOR with a fixed byte undoes itself, so the same call scrambles and restores.
void ScrambleBytes(QByteArray& bytes) {
    for (char& c : bytes)
        c = char(static_cast<unsigned char>(c) ^ kFileScrambleByte);
}

QByteArray SerializeAccounts(const std::vector<AccountRecord>& accounts) {
    QByteArray out;
    const size_t count = accounts.size();
    auto put16 = [&](uint16_t v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    // 0xFFFF marks the long form, so a count of exactly 65535 must use it too: 3 is stored as 03
    // 00, 65535 as FF FF FF FF 00 00.
    if (count < 0xFFFF) {
        put16(uint16_t(count));
    } else {
        put16(0xFFFF);
        const uint32_t v = uint32_t(count);
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    }
    out.reserve(out.size() + qsizetype(count * sizeof(AccountRecord)));
    for (const AccountRecord& r : accounts) {
        AccountRecord copy = r;
        // The password lives in the secret store, never in the file.
        std::memset(copy.password, 0, sizeof copy.password);
        out.append(reinterpret_cast<const char*>(&copy), sizeof copy);
    }
    return out;
}

std::vector<AccountRecord> ParseAccounts(const QByteArray& bytes) {
    std::vector<AccountRecord> out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    if (size < 2) return out;
    size_t at = 2;
    uint64_t count = uint64_t(p[0]) | uint64_t(p[1]) << 8;
    if (count == 0xFFFF) {
        if (size < 6) return out;
        count = uint64_t(p[2]) | uint64_t(p[3]) << 8 | uint64_t(p[4]) << 16 | uint64_t(p[5]) << 24;
        at = 6;
    }
    // Only the records that are there, whatever the count claims.
    const uint64_t present = (size - at) / sizeof(AccountRecord);
    // The division drops a partial record at the end, so the loop never reads past the buffer.
    if (count > present) count = present;
    out.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i, at += sizeof(AccountRecord)) {
        AccountRecord r;
        std::memcpy(&r, p + at, sizeof r);
        Terminate(r.number, sizeof r.number);
        Terminate(r.password, sizeof r.password);
        out.push_back(r);
    }
    return out;
}

// Short input overwrites only the leading bytes and the rest of *setting keeps its values, so the
// caller must fill the struct beforehand.
void ApplySettingsBytes(const QByteArray& bytes, SystemSetting* setting) {
    const size_t n = std::min(size_t(bytes.size()), sizeof(SystemSetting));
    std::memcpy(setting, bytes.constData(), n);
    Terminate(setting->szSocksHost, sizeof setting->szSocksHost);
    Terminate(setting->szSocksUser, sizeof setting->szSocksUser);
    Terminate(setting->szSocksPassword, sizeof setting->szSocksPassword);
    Terminate(setting->szHttpHost, sizeof setting->szHttpHost);
    Terminate(setting->szHttpUser, sizeof setting->szHttpUser);
    Terminate(setting->szHttpPassword, sizeof setting->szHttpPassword);
}

QByteArray SettingsFileBytes(const SystemSetting& setting) {
    SystemSetting copy = setting;
    std::memset(copy.szSocksPassword, 0, sizeof copy.szSocksPassword);
    std::memset(copy.szHttpPassword, 0, sizeof copy.szHttpPassword);
    return QByteArray(reinterpret_cast<const char*>(&copy), sizeof copy);
}
