// The byte layouts of the settings and accounts files, and the one way files
// are written.
#include "app/store_files.h"

#include "testsupport/tempdir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Lays each part over a zero-filled array at its offset. Whatever a test does not list is
// therefore expected to be zero, so a stray byte in a gap fails the comparison too. The parts must
// end within the size.
QByteArray Bytes(std::initializer_list<std::pair<size_t, QByteArray>> parts, size_t size) {
    QByteArray out(qsizetype(size), '\0');
    for (const auto& [at, bytes] : parts)
        out.replace(qsizetype(at), bytes.size(), bytes);
    return out;
}

// The record starts as all zeros, so bytes behind the copied texts and any flag not given are
// zero. The copies are unbounded: a text must fit its field, which is 127 characters and a
// terminator.
AccountRecord Account(const char* number, const char* password, uint8_t remember, uint8_t autoLogin,
                      uint8_t invisible) {
    AccountRecord r{};
    std::strcpy(r.number, number);
    std::strcpy(r.password, password);
    r.rememberPassword = remember;
    r.autoLogin = autoLogin;
    r.invisibleLogin = invisible;
    return r;
}

// The expected form of one record: 128 bytes of number, 128 of password, then three flag bytes at
// 256, 257 and 258, 259 in all. It takes no password because that range must come out as zeros.
QByteArray RecordBytes(const char* number, uint8_t remember, uint8_t autoLogin, uint8_t invisible) {
    QByteArray r(259, '\0');
    r.replace(0, qsizetype(std::strlen(number)), number);
    r[256] = char(remember);
    r[257] = char(autoLogin);
    r[258] = char(invisible);
    return r;
}

} // namespace

TEST(SettingsFile, DefaultRecordBytes) {
    // Integers are little-endian: 38 04 00 00 at offset 44 is 0x0438, the default port 1080.
    const QByteArray expected = Bytes({{0, QByteArray("\x01\x00\x01\x01\x01", 5)},
                                       {40, QByteArray("\x01\x00\x00\x00", 4)},
                                       {44, QByteArray("\x38\x04\x00\x00", 4)},
                                       {1204, QByteArray("\x02\x00\x00\x00", 4)},
                                       {1208, QByteArray("\x01\x00\x00\x00", 4)}},
                                      1212);
    EXPECT_EQ(SettingsFileBytes(DefaultSystemSetting()), expected);
}

TEST(SettingsFile, PasswordsAreNeverInTheFileAndShortFilesReplaceTheirBytesOnly) {
    SystemSetting s = DefaultSystemSetting();
    std::strcpy(s.szSocksPassword, "socks-secret");
    std::strcpy(s.szHttpPassword, "http-secret");
    std::strcpy(s.szHttpUser, "me");
    const QByteArray file = SettingsFileBytes(s);
    ASSERT_EQ(file.size(), 1212);
    // The two 255-byte password fields, at 367 and 947, are blanked in place. Nothing moves up, so
    // the user name is still at 692.
    EXPECT_EQ(file.mid(367, 255), QByteArray(255, '\0'));
    EXPECT_EQ(file.mid(947, 255), QByteArray(255, '\0'));
    EXPECT_EQ(file.mid(692, 3), QByteArray("me\0", 3));
    EXPECT_STREQ(s.szSocksPassword, "socks-secret"); // the record in memory keeps it

    // 40 bytes: flags and rectangles; the connection fields keep their defaults.
    QByteArray shortFile(40, '\0');
    // Bytes 1 and 3 default to 0 and 1, so the opposite values set here can only show up in the
    // loaded record if the file was applied.
    shortFile[1] = 1;     // always on top
    shortFile[3] = 0;     // no message sound
    shortFile[8] = 0x64;  // rcMain.left = 100
    shortFile[36] = 0x20; // rcDrift.bottom = 32
    SystemSetting loaded = DefaultSystemSetting();
    ApplySettingsBytes(shortFile, &loaded);
    EXPECT_EQ(loaded.bAlwaysOnTop, 1);
    EXPECT_EQ(loaded.bMsgSound, 0);
    EXPECT_EQ(loaded.bAutoStart, 0);
    EXPECT_EQ(loaded.rcMain.left, 100);
    EXPECT_EQ(loaded.rcDrift.bottom, 32);
    // Byte 40 is the first one the short file does not have, so this and the later fields must
    // still hold what DefaultSystemSetting gave them.
    EXPECT_EQ(loaded.nConnType, 1);
    EXPECT_EQ(loaded.nSocksPort, 1080);
    EXPECT_EQ(loaded.nAddPolicy, 2);

    // A file whose text fields are full to their last byte ends them there.
    QByteArray full(1212, 'A');
    // Loading gives up the last byte of a text field for the terminator, so 64 bytes of 'A' become
    // 63 characters and 255 become 254. Without that, reading the text would run on into the next
    // field.
    ApplySettingsBytes(full, &loaded);
    EXPECT_EQ(std::strlen(loaded.szSocksHost), 63u);
    EXPECT_EQ(std::strlen(loaded.szHttpPassword), 254u);
}

TEST(AccountsFile, ArchiveFormWithEmptyPasswords) {
    // An empty list is still a file: a two-byte count of zero.
    EXPECT_EQ(SerializeAccounts({}), QByteArray("\x00\x00", 2));
    const std::vector<AccountRecord> two = {Account("10001", "pw1", 1, 1, 0),
                                            Account("10002", "", 0, 0, 1)};
    EXPECT_EQ(SerializeAccounts({two[0]}),
              QByteArray("\x01\x00", 2) + RecordBytes("10001", 1, 1, 0));
    const QByteArray both = SerializeAccounts(two);
    EXPECT_EQ(both, QByteArray("\x02\x00", 2) + RecordBytes("10001", 1, 1, 0) +
                        RecordBytes("10002", 0, 0, 1));

    // The password given as "pw1" comes back empty because it was never written; the flags survive
    // the round trip.
    const std::vector<AccountRecord> back = ParseAccounts(both);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].number, "10001");
    EXPECT_STREQ(back[0].password, "");
    EXPECT_EQ(back[1].invisibleLogin, 1);

    // 65,535 records and more take the long count form.
    const std::vector<AccountRecord> many(65535, Account("1", "", 0, 0, 0));
    // FF FF in the two-byte count marks the long form, so 65,535 itself cannot use the short one.
    // The real count follows in four bytes: FF FF 00 00.
    const QByteArray long_ = SerializeAccounts(many);
    EXPECT_EQ(long_.left(6), QByteArray("\xFF\xFF\xFF\xFF\x00\x00", 6));
    EXPECT_EQ(ParseAccounts(long_).size(), 65535u);
}

TEST(AccountsFile, OnlyWholeRecordsThatArePresentAreRead) {
    const QByteArray one = RecordBytes("10001", 1, 0, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
        size_t records;
    };
    // The result is the smaller of the declared count and the whole records present. With a count
    // of three and 259 + 100 bytes behind it, one record is read; with a count of one, the second
    // record is ignored. A count that is cut short gives none.
    const Case cases[] = {
        {"empty file", QByteArray(), 0},
        {"half a count", QByteArray("\x01", 1), 0},
        {"count of three, one and a half records", QByteArray("\x03\x00", 2) + one + one.left(100),
         1},
        {"count of one, two records", QByteArray("\x01\x00", 2) + one + one, 1},
        {"long count cut short", QByteArray("\xFF\xFF\x02", 3), 0},
        {"long count of two", QByteArray("\xFF\xFF\x02\x00\x00\x00", 6) + one + one, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAccounts(c.bytes).size(), c.records) << c.name;

    // Unterminated text fields end at their last byte.
    QByteArray raw = QByteArray("\x01\x00", 2) + QByteArray(259, '7');
    const std::vector<AccountRecord> r = ParseAccounts(raw);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::strlen(r[0].number), 127u);
    EXPECT_EQ(std::strlen(r[0].password), 127u);
}

TEST(AccountsFile, ScrambleIsItsOwnInverse) {
    QByteArray bytes("\x00\x01\xA7\xFF", 4);
    ScrambleBytes(bytes);
    // Each byte is XORed with 0xA7: 00 gives A7, 01 gives A6, A7 gives 00 and FF gives 58. Doing
    // it twice restores the input, so one function serves both reading and writing.
    EXPECT_EQ(bytes, QByteArray("\xA7\xA6\x00\x58", 4));
    ScrambleBytes(bytes);
    EXPECT_EQ(bytes, QByteArray("\x00\x01\xA7\xFF", 4));
}

TEST(AtomicWrite, ReplacesTheFileOrLeavesItWhole) {
    testsupport::TempDir dir;
    const QString path = QString::fromStdString((dir / "file").string());
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    ASSERT_TRUE(WriteFileAtomic(path, "second"));
    EXPECT_EQ(testsupport::TempDir::read(dir / "file"), "second");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
    // The mask drops the file type bits. The file must be readable and writable by its owner only,
    // also after replacing an older one.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A write the system refuses (the file size limit) keeps the old bytes and
    // leaves no temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write fail with an error
    // that WriteFileAtomic can report.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old soft limit can be
    // set again without privileges.
    tight.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept in a variable so that the limit is lifted before any check runs; it holds
    // for the whole process, including files the test runner may write.
    const bool written = WriteFileAtomic(path, QByteArray(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(testsupport::TempDir::read(dir / "file"), "second");
    // One entry means the target alone: a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    // No folder: nothing is written, nothing is left.
    EXPECT_FALSE(WriteFileAtomic(QString::fromStdString((dir / "none" / "file").string()), "x"));
}
