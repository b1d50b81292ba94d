/*
 * Checks the record that remembers a gateway login, first as a file and then through the dialog
 * that fills it in. The record is four 64-byte fields (MSN user, MSN password, QQ user, QQ
 * password) followed by two option bytes, 258 bytes in all, stored scrambled. The file tests write
 * plain bytes, load them into an account, change one login and compare the bytes that a save
 * leaves behind. The dialog tests build on the same fixture: opening a dialog shows what the
 * previous accepted one saved, so their steps depend on order. Passwords go back to the caller but
 * are blank in the saved record.
 */
#include "app/store_files.h"
#include "dialogs/gateway_account.h"
#include "dialogs/gateway_login_dlg.h"
#include "settings_test_support.h"
#include "uikit/control_ids.h"
#include "uikit/small_controls.h"
#include "vesksrc/vesk_requests.h"
#include "windows/vesk_window_factory.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {

using settings_test::AppFixture;
using settings_test::WhileShown;

// The program's file scramble, as the remembered-accounts list uses it.
QByteArray Scramble(QByteArray bytes) {
    // XOR with one fixed byte undoes itself, so this one function both scrambles and unscrambles.
    for (char& c : bytes)
        c = char(static_cast<unsigned char>(c) ^ kFileScrambleByte);
    return bytes;
}

// Builds one 64-byte field, padded with zeros. The text may be at most 64 bytes long, because the
// copy takes its length from the text and not from the field.
QByteArray Field(const char* text) {
    QByteArray f(64, '\0');
    std::memcpy(f.data(), text, std::strlen(text));
    return f;
}

// Gives the file tests one account path, for own number 10001, and a way to write and read that
// file unscrambled.
class GatewayFile : public AppFixture {
  protected:
    QString Path() const { return GatewayAccountPath(theApp().m_appDir, QStringLiteral("10001")); }
    // Puts a file of any length in place, so tests can feed short and overlong records that a save
    // would not produce. The file is closed when f goes out of scope, so a load right after this
    // call sees the bytes. A failed ASSERT here leaves only this helper, not the calling test.
    void PutPlain(const QByteArray& plain) {
        QDir().mkpath(AppPath(QStringLiteral("ptt/10001")));
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Scramble(plain));
    }
    QByteArray Plain() { return Scramble(ReadFile(QStringLiteral("ptt/10001/msnqqinfo.conf"))); }
};

// Pins the stored layout byte by byte, so that a change to the record that would make existing
// files unreadable shows up here.
TEST_F(GatewayFile, GoldenBytesOfALogin) {
    GatewayAccount account = GatewayAccountFromBytes({});
    SetGatewayLogin(&account, kJidKindQq, QStringLiteral("123456"), true, true);
    ASSERT_TRUE(SaveGatewayAccount(Path(), account));
    // The MSN half stays zero because only a QQ login was set, and the QQ password field is zero
    // because SetGatewayLogin takes no password. The last two bytes are the invisible and the
    // groups option, both on.
    const QByteArray expected =
        Field("") + Field("") + Field("123456") + Field("") + QByteArray("\x01\x01", 2);
    EXPECT_EQ(Plain(), expected);
    EXPECT_EQ(ReadFile(QStringLiteral("ptt/10001/msnqqinfo.conf")), Scramble(expected));
    // The mask keeps only the read bits of group and others; an empty result means that neither
    // may read the file.
    EXPECT_EQ(QFile(Path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

// Covers lengths on both sides of the 258-byte record. Bytes that a short file lacks read as zero,
// a field without a terminator ends after 64 characters, and bytes past the record are ignored.
// The "longer file" case, for example, holds option bytes 0 and 1 and then eight more bytes, and
// loads as visible with groups on.
TEST_F(GatewayFile, ReadsWhatIsThereWithinItsBounds) {
    // Option bytes are given with an explicit length, since a plain literal would end at its first
    // zero byte.
    struct Case {
        const char* what;
        QByteArray plain;
        QString msn, qq;
        bool invisible, groups;
    } cases[] = {
        {"short file",
         QByteArray("live@example.com"),
         QStringLiteral("live@example.com"),
         {},
         false,
         false},
        {"unterminated fields", QByteArray(64, 'm') + QByteArray(64, 'p') + QByteArray(64, '7'),
         QString(64, QLatin1Char('m')), QString(64, QLatin1Char('7')), false, false},
        {"whole record",
         Field("a@b") + Field("pw") + Field("42") + Field("pw") + QByteArray("\x01\x00", 2),
         QStringLiteral("a@b"), QStringLiteral("42"), true, false},
        {"longer file",
         Field("a") + Field("") + Field("9") + Field("") + QByteArray("\x00\x01trailing", 10),
         QStringLiteral("a"), QStringLiteral("9"), false, true},
    };
    for (const Case& c : cases) {
        PutPlain(c.plain);
        GatewayAccount account;
        ASSERT_TRUE(LoadGatewayAccount(Path(), &account)) << c.what;
        EXPECT_EQ(GatewayUser(account, kJidKindMsn), c.msn) << c.what;
        EXPECT_EQ(GatewayUser(account, kJidKindQq), c.qq) << c.what;
        EXPECT_EQ(account.qq_invisible != 0, c.invisible) << c.what;
        EXPECT_EQ(account.qq_groups != 0, c.groups) << c.what;
        // A password a file holds is never kept.
        EXPECT_EQ(QByteArray(account.msn_password, 64), QByteArray(64, '\0')) << c.what;
        EXPECT_EQ(QByteArray(account.qq_password, 64), QByteArray(64, '\0')) << c.what;
    }
    GatewayAccount account;
    // A missing file is reported as a failure, and the account still reads as having no user.
    EXPECT_FALSE(LoadGatewayAccount(Path() + QStringLiteral(".missing"), &account));
    EXPECT_EQ(GatewayUser(account, kJidKindQq), QString());
}

// Loading and saving is enough to wipe passwords from a file that still has them. Changing the MSN
// login leaves the QQ number 777 alone, and also both option bytes: the two false arguments have
// no effect for MSN.
TEST_F(GatewayFile, AnOlderFilesPasswordsAreGoneAfterASave) {
    PutPlain(Field("old@msn") + Field("msnsecret") + Field("777") + Field("qqsecret") + "\x01\x01");
    GatewayAccount account;
    ASSERT_TRUE(LoadGatewayAccount(Path(), &account));
    SetGatewayLogin(&account, kJidKindMsn, QStringLiteral("new@msn"), false, false);
    ASSERT_TRUE(SaveGatewayAccount(Path(), account));
    EXPECT_EQ(Plain(), Field("new@msn") + Field("") + Field("777") + Field("") + "\x01\x01");
}

// The own number becomes a directory name, so anything but plain digits gives an empty path.
TEST_F(GatewayFile, PathsOnlyFromDigits) {
    EXPECT_EQ(GatewayAccountPath(QStringLiteral("/p/"), QStringLiteral("10001")),
              QStringLiteral("/p/ptt/10001/msnqqinfo.conf"));
    // The last entry is made of full-width digits, which Unicode also classes as digits; a test
    // such as QChar::isDigit would let them through. The entries with ".." would lead out of the
    // number's own directory.
    for (const char* bad : {"", "../10001", "10001/..", "1 2", "12a", "１２"})
        EXPECT_TRUE(GatewayAccountPath(QStringLiteral("/p/"), QString::fromUtf8(bad)).isEmpty())
            << bad;
    // The empty path that a bad number yields makes the save fail, so callers can pass it on
    // unchecked.
    EXPECT_FALSE(SaveGatewayAccount(QString(), GatewayAccountFromBytes({})));
}

// A save must either replace the file whole or leave it as it was.
TEST_F(GatewayFile, AFailedSaveKeepsTheOldFile) {
    PutPlain(Field("keep@msn"));
    GatewayAccount account = GatewayAccountFromBytes({});
    SetGatewayLogin(&account, kJidKindMsn, QStringLiteral("other"), false, false);
    {
        // No file may grow past 100 bytes: the record's write fails half-way.
        settings_test::FileSizeLimit limit(100);
        // The 258-byte record cannot fit under the limit. The limit lasts only for this block, so
        // it is gone before the file is read back.
        EXPECT_FALSE(SaveGatewayAccount(Path(), account));
    }
    EXPECT_EQ(Plain(), Field("keep@msn"));
    // The failed attempt leaves no partial or temporary file next to the record.
    EXPECT_EQ(QDir(AppPath(QStringLiteral("ptt/10001"))).entryList(QDir::Files),
              QStringList{QStringLiteral("msnqqinfo.conf")});
}

// Adds a real dialog to the file fixture, so each accepted login can be checked both on screen and
// in the stored bytes.
class GatewayDialog : public GatewayFile {
  protected:
    // Opens a fresh dialog, which has to take its values from the file. The kind is set before
    // show(), since title and controls depend on it. The previous dialog is destroyed here, so
    // pointers from Edit or Box must not be kept across calls.
    CGatewayLoginDlg& Open(int kind) {
        m_dialog = std::make_unique<CGatewayLoginDlg>(theApp());
        m_dialog->m_gatewayKind = kind;
        m_dialog->show();
        return *m_dialog;
    }
    QLineEdit* Edit(int id) { return m_dialog->findChild<QLineEdit*>(ControlName(id)); }
    // Gives null when the dialog has no such box, which the MSN case relies on.
    CSkinCheckBox* Box(int id) { return m_dialog->findChild<CSkinCheckBox*>(ControlName(id)); }
    void Ok() { m_dialog->findChild<QPushButton*>(ControlName(kIdGatewayOk))->click(); }

    std::unique_ptr<CGatewayLoginDlg> m_dialog;
};

// Walks through QQ, QQ, MSN and QQ again; each dialog starts from the record that the one before
// it saved.
TEST_F(GatewayDialog, QqOptionsComeBackAsTheyWereLeft) {
    Open(kJidKindQq);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("登录QQ"));
    // The spaces around the number are trimmed, while those around the password belong to it and
    // are kept.
    Edit(kIdGatewayUser)->setText(QStringLiteral(" 123456 "));
    Edit(kIdGatewayPassword)->setText(QStringLiteral(" pass word "));
    Box(kIdGatewayInvisible)->SetChecked(true);
    Box(kIdGatewayGroups)->SetChecked(true);
    Ok();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog->User(), QStringLiteral("123456"));
    EXPECT_EQ(m_dialog->Password(), QStringLiteral(" pass word "));
    // The options start at byte 256, after four fields of 64.
    EXPECT_EQ(Plain().mid(256), QByteArray("\x01\x01", 2));
    EXPECT_FALSE(Plain().contains("pass"));

    Open(kJidKindQq);
    EXPECT_EQ(Edit(kIdGatewayUser)->text(), QStringLiteral("123456"));
    EXPECT_TRUE(Edit(kIdGatewayPassword)->text().isEmpty());
    EXPECT_TRUE(Box(kIdGatewayInvisible)->IsChecked());
    EXPECT_TRUE(Box(kIdGatewayGroups)->IsChecked());
    // The password is not remembered, so one has to be typed again; OK would refuse an empty
    // field.
    Edit(kIdGatewayPassword)->setText(QStringLiteral("x"));
    Box(kIdGatewayGroups)->SetChecked(false);
    Ok();

    // MSN after QQ: the QQ number and options stay; MSN shows no QQ boxes.
    Open(kJidKindMsn);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("登录MSN"));
    EXPECT_EQ(Box(kIdGatewayInvisible), nullptr);
    EXPECT_TRUE(Edit(kIdGatewayUser)->text().isEmpty());
    Edit(kIdGatewayUser)->setText(QStringLiteral("me@live.example"));
    Edit(kIdGatewayPassword)->setText(QStringLiteral("y"));
    Ok();
    // The option bytes 1 and 0 come from the second QQ login, which turned groups off. The MSN
    // login in between must write them back unchanged.
    EXPECT_EQ(Plain(), Field("me@live.example") + Field("") + Field("123456") + Field("") +
                           QByteArray("\x01\x00", 2));

    Open(kJidKindQq);
    EXPECT_EQ(Edit(kIdGatewayUser)->text(), QStringLiteral("123456"));
    EXPECT_TRUE(Box(kIdGatewayInvisible)->IsChecked());
    EXPECT_FALSE(Box(kIdGatewayGroups)->IsChecked());
}

// A user name of spaces only counts as empty. The message for a missing password names the
// service, the one for a missing user does not.
TEST_F(GatewayDialog, EmptyFieldsKeepTheDialogOpen) {
    struct Case {
        int kind;
        const char* user;
        const char* password;
        const char16_t* message;
    } cases[] = {
        {kJidKindQq, "", "pw", u"用户名不能为空"},
        {kJidKindMsn, "   ", "pw", u"用户名不能为空"},
        {kJidKindQq, "123", "", u"QQ密码不能为空"},
        {kJidKindMsn, "a@b", "", u"MSN密码不能为空"},
    };
    for (const Case& c : cases) {
        Open(c.kind);
        Edit(kIdGatewayUser)->setText(QString::fromUtf8(c.user));
        Edit(kIdGatewayPassword)->setText(QString::fromUtf8(c.password));
        // A new recorder for each case, so its list must hold exactly the one message of this
        // case.
        dialogtest::MessageBoxes boxes;
        Ok();
        EXPECT_EQ(boxes.Texts(), QStringList{QString::fromUtf16(c.message)}) << c.user;
        EXPECT_TRUE(m_dialog->isVisible());
        // The refusal leaves the typed text as it was, including the three spaces that count as
        // empty.
        EXPECT_EQ(Edit(kIdGatewayUser)->text(), QString::fromUtf8(c.user));
    }
    EXPECT_TRUE(ReadFile(QStringLiteral("ptt/10001/msnqqinfo.conf")).isEmpty());
}

// With such a number there is no path for the record, so nothing is remembered, yet the login
// itself still goes through.
TEST_F(GatewayDialog, AnOwnNumberThatIsNoNumberTouchesNoFile) {
    theApp().m_own.jid = QStringLiteral("../evil");
    Open(kJidKindMsn);
    Edit(kIdGatewayUser)->setText(QStringLiteral("a@b"));
    Edit(kIdGatewayPassword)->setText(QStringLiteral("pw"));
    Ok();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    // This is where "ptt/../evil" would end up if the number were put into the path as it stands.
    EXPECT_FALSE(QFile::exists(AppPath(QStringLiteral("evil/msnqqinfo.conf"))));
    EXPECT_FALSE(QDir(AppPath(QStringLiteral("ptt"))).exists());
}

// The factory creates its own dialog, so m_dialog and its helpers are not used here. The first
// function works the dialog while it is shown, the second makes the call that shows it.
TEST_F(GatewayDialog, TheFactoryHandsBackTheFlagsAndThePasswordAsTyped) {
    CVeskWindowFactory factory{theApp()};
    std::optional<GatewayLoginInput> login;
    EXPECT_TRUE(WhileShown<CGatewayLoginDlg>(
        [](CGatewayLoginDlg& d) {
            d.findChild<QLineEdit*>(ControlName(kIdGatewayUser))->setText(QStringLiteral("55555"));
            d.findChild<QLineEdit*>(ControlName(kIdGatewayPassword))
                ->setText(QStringLiteral(" a&b "));
            d.findChild<CSkinCheckBox*>(ControlName(kIdGatewayGroups))->SetChecked(true);
            d.findChild<QPushButton*>(ControlName(kIdGatewayOk))->click();
        },
        [&] { login = factory.RunGatewayLogin(nullptr, kJidKindQq); }));
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->user, QStringLiteral("55555"));
    EXPECT_EQ(login->password, QStringLiteral(" a&b "));
    // Exactly one flag: groups was ticked and invisible was not.
    EXPECT_EQ(login->options, VESK_REGISTER_GROUP);
    // The caller registers; the dialog itself sends nothing.
    EXPECT_TRUE(Take().empty());

    EXPECT_TRUE(WhileShown<CGatewayLoginDlg>(
        [](CGatewayLoginDlg& d) { d.reject(); },
        [&] { login = factory.RunGatewayLogin(nullptr, kJidKindMsn); }));
    // Cancelling gives no value at all, which also replaces the login left from the first run.
    EXPECT_FALSE(login.has_value());
}

} // namespace
