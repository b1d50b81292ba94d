/*
 * Drives the proxy page through its own widgets and checks three places against each other: what
 * the page shows, the settings record held by theApp(), and Config/SystemSetting.conf in a
 * temporary folder. A test prepares the record first and then calls Open, which builds the page
 * from it; the helpers find the controls by id on that page, so they need Open to have run.
 * Choosing a type changes the page alone, while an accepted apply carries the values on to the
 * record and the file. Refusal and cancel have to leave the record as it was.
 */
#include "../support/message_boxes.h"
#include "app/client_app.h"
#include "app/proxy_setting_dlg.h"
#include "platform/secret_store.h"
#include "testsupport/tempdir.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// theApp() is shared by all tests of the process, so SetUp replaces the folder, the record and the
// secret store each time, and no test sees what another one left.
class ProxyPage : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        // The trailing slash belongs to the value: file paths are made by appending straight to
        // m_appDir.
        theApp().m_appDir = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        theApp().m_setting = DefaultSystemSetting();
        // The passwords go where the desktop keeps them.
        theApp().SetSecretStore(std::make_unique<CMemorySecretStore>());
    }
    void TearDown() override { theApp().SetSecretStore(nullptr); }

    // The page as the login dialog opens it the first time.
    CProxySettingDlg& Open() {
        m_page = std::make_unique<CProxySettingDlg>();
        m_page->show();
        return *m_page;
    }
    // findChild gives null when no child has that name and type. The callers use the result
    // unchecked, so the id must belong to a line edit of the open page.
    QLineEdit* Edit(int id) { return m_page->findChild<QLineEdit*>(ControlName(id)); }
    CSkinComboBox* Combo() { return m_page->findChild<CSkinComboBox*>(ControlName(kIdProxyType)); }
    // setCurrentIndex alone does not send activated, which a combo box emits only for a choice by
    // the user, so the signal is sent by hand.
    void Choose(int index) {
        Combo()->setCurrentIndex(index);
        emit Combo()->activated(index);
    }
    void Press(int id) { m_page->findChild<QPushButton*>(ControlName(id))->click(); }
    // A missing file and an empty one both give an empty array. As each test has a fresh folder,
    // an empty result means that nothing was written.
    QByteArray SettingsFile() {
        QFile f(theApp().m_appDir + QStringLiteral("Config/SystemSetting.conf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before the page, so it is destroyed after it and the folder outlasts the dialog.
    testsupport::TempDir m_dir;
    std::unique_ptr<CProxySettingDlg> m_page;
};

TEST_F(ProxyPage, ShowsTheFieldsOfEachType) {
    Open();
    struct Case {
        // One row for each combo index, with flags in the order host, port, user, password. Row 2
        // expects type 3, all four labels, all four SOCKS edits and no HTTP edit.
        int index;
        bool label[4];
        bool socks[4];
        bool http[4];
    } cases[] = {
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {1, {1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}},
        {2, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}},
    };
    const int labels[4] = {kIdProxyLabelHost, kIdProxyLabelPort, kIdProxyLabelUser,
                           kIdProxyLabelPassword};
    const int socks[4] = {kIdSocksHost, kIdSocksPort, kIdSocksUser, kIdSocksPassword};
    const int http[4] = {kIdHttpHost, kIdHttpPort, kIdHttpUser, kIdHttpPassword};
    for (const Case& c : cases) {
        Choose(c.index);
        EXPECT_EQ(m_page->Type(), c.index + 1);
        for (int i = 0; i < 4; ++i) {
            // isVisible is true only while the page itself is shown, so these checks depend on
            // Open having shown it.
            EXPECT_EQ(m_page->findChild<QLabel*>(ControlName(labels[i]))->isVisible(), c.label[i])
                << c.index << " label " << i;
            EXPECT_EQ(Edit(socks[i])->isVisible(), c.socks[i]) << c.index << " socks " << i;
            EXPECT_EQ(Edit(http[i])->isVisible(), c.http[i]) << c.index << " http " << i;
        }
    }
    // The two sets of edits share their places.
    EXPECT_EQ(Edit(kIdSocksHost)->geometry(), Edit(kIdHttpHost)->geometry());
    EXPECT_EQ(Edit(kIdSocksPassword)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit(kIdHttpPassword)->echoMode(), QLineEdit::Password);
}

TEST_F(ProxyPage, OpensOnTheRecord) {
    SystemSetting& s = theApp().m_setting;
    // 0 is none of the four types, which run from 1 to 4. The page opens on the first entry and
    // turns the record's value into kConnDirect; the port 0 likewise shows as 1080.
    s.nConnType = 0;
    s.nSocksPort = 0;
    std::strcpy(s.szSocksHost, "10.0.0.1");
    Open();
    EXPECT_EQ(Combo()->currentIndex(), 0);
    EXPECT_EQ(s.nConnType, kConnDirect);
    EXPECT_EQ(Edit(kIdSocksHost)->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Edit(kIdSocksPort)->text(), QStringLiteral("1080"));
    EXPECT_EQ(Edit(kIdHttpPort)->text(), QStringLiteral("8080"));
}

TEST_F(ProxyPage, AConnectionTypeFromTheFileOutsideTheFourCountsAsDirect) {
    // 0 and 5 lie just outside the range on either side, and the next two far outside. kConnSocks5
    // is the counter-check that a valid type comes through unchanged.
    for (int type : {0, 5, -3, 0x7FFFFFFF, kConnSocks5}) {
        SystemSetting stored = DefaultSystemSetting();
        stored.nConnType = type;
        // Opening a file for writing does not create its folder.
        QDir().mkpath(theApp().m_appDir + QStringLiteral("Config"));
        QFile f(theApp().m_appDir + QStringLiteral("Config/SystemSetting.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is the plain memory image of the record. WriteOnly truncates, so each round
        // replaces the file of the one before.
        f.write(reinterpret_cast<const char*>(&stored), sizeof stored);
        f.close();
        theApp().LoadSystemSetting();
        EXPECT_EQ(theApp().m_setting.nConnType, type == kConnSocks5 ? kConnSocks5 : kConnDirect)
            << type;
    }
}

TEST_F(ProxyPage, ARefusedApplyFallsBackToDirectAndKeepsTheRecord) {
    SystemSetting& s = theApp().m_setting;
    s.nConnType = kConnSocks5;
    std::strcpy(s.szSocksHost, "socks.example");
    Open();
    Choose(1);
    Edit(kIdSocksHost)->clear();
    // Has to exist before the press, because the message comes up during the click.
    dialogtest::MessageBoxes boxes;
    Press(kIdProxyApply);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("地址窗口不能为空!")});
    EXPECT_EQ(Combo()->currentIndex(), 0);
    EXPECT_EQ(m_page->Type(), kConnDirect);
    // s refers to the live record, so this shows that the refused values never reached it although
    // the page itself fell back to direct.
    EXPECT_EQ(s.nConnType, kConnSocks5);
    EXPECT_STREQ(s.szSocksHost, "socks.example");
    EXPECT_TRUE(m_page->isVisible());
    EXPECT_TRUE(SettingsFile().isEmpty());
}

TEST_F(ProxyPage, CancelGoesBackToTheCommittedTypeAndKeepsTheTexts) {
    theApp().m_setting.nConnType = kConnSocks4;
    Open();
    Choose(3);
    Edit(kIdHttpHost)->setText(QStringLiteral("typed.example"));
    Press(kIdProxyCancel);
    EXPECT_FALSE(m_page->isVisible());
    EXPECT_EQ(Combo()->currentIndex(), 1);
    EXPECT_EQ(m_page->Type(), kConnSocks4);
    // Cancel hides the page without destroying it. The same object is shown again, which is why
    // the typed host is still there while the type has gone back.
    m_page->show();
    EXPECT_EQ(Edit(kIdHttpHost)->text(), QStringLiteral("typed.example"));
    EXPECT_EQ(theApp().m_setting.nConnType, kConnSocks4);
}

TEST_F(ProxyPage, AnAcceptedApplyCommitsAndWritesNoPassword) {
    Open();
    Choose(2);
    Edit(kIdSocksHost)->setText(QStringLiteral("127.0.0.1"));
    Edit(kIdSocksPort)->setText(QStringLiteral("1090"));
    Edit(kIdSocksUser)->setText(QStringLiteral("alice"));
    Edit(kIdSocksPassword)->setText(QStringLiteral("wonderland"));
    dialogtest::MessageBoxes boxes;
    Press(kIdProxyApply);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_FALSE(m_page->isVisible());
    const SystemSetting& s = theApp().m_setting;
    EXPECT_EQ(s.nConnType, kConnSocks5);
    EXPECT_EQ(s.nSocksPort, 1090);
    EXPECT_STREQ(s.szSocksUser, "alice");
    // The password stays in memory for use; only the file has to do without it.
    EXPECT_STREQ(s.szSocksPassword, "wonderland");

    const QByteArray file = SettingsFile();
    ASSERT_EQ(file.size(), qsizetype(sizeof(SystemSetting)));
    // The type is a little-endian int at byte 40, here 3 for kConnSocks5. The length is given
    // because a plain literal would end at its first zero byte.
    EXPECT_EQ(file.mid(40, 4), QByteArray("\x03\0\0\0", 4));
    EXPECT_EQ(file.mid(112, 5), QByteArray("alice"));
    // The password's place starts at 367, 255 bytes after the user name at 112, and has to be zero
    // throughout.
    EXPECT_EQ(file.mid(367, 255), QByteArray(255, '\0'));
    EXPECT_FALSE(file.contains("wonderland"));
}

TEST_F(ProxyPage, PortEditsTakeDigitsOnly) {
    Open();
    QLineEdit* port = Edit(kIdSocksPort);
    port->clear();
    // insert validates the resulting text and drops the whole insertion when it does not pass, so
    // "8a0" leaves nothing, not 80. The edit is cleared first because the new text would otherwise
    // join the port already there.
    port->insert(QStringLiteral("8a0"));
    EXPECT_EQ(port->text(), QString());
    // Six digits are refused as a whole and not cut to the first five.
    port->insert(QStringLiteral("123456"));
    EXPECT_EQ(port->text(), QString());
    port->insert(QStringLiteral("3128"));
    EXPECT_EQ(port->text(), QStringLiteral("3128"));
}

} // namespace
