// The settings file, the remembered accounts and the per-account files of the
// application object, in a program folder of their own, with the passwords
// in a secret store in memory.
#include "app/client_app.h"
#include "app/store_files.h"

#include "platform/secret_store.h"
#include "testsupport/tempdir.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_util.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class Stores : public ::testing::Test {
  protected:
    void SetUp() override {
        // The trailing slash is part of the value: paths are formed by appending straight to
        // m_appDir.
        app().m_appDir = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        app().m_setting = DefaultSystemSetting();
        app().m_accountList.clear();
        app().m_charFormat = ChatCharFormat{};
        auto store = std::make_unique<CMemorySecretStore>();
        // The pointer is taken before ownership moves to the application. It lets a test look into
        // the store and is valid only until the application's store is replaced in TearDown.
        m_store = store.get();
        app().SetSecretStore(std::move(store));
        // Texts are collected instead of shown, so no test waits for a click. The handler captures
        // this and must be removed before the fixture is destroyed.
        app().SetMessageBoxHandler([this](const QString& text, unsigned) {
            m_boxes << text;
            return 1;
        });
    }
    void TearDown() override {
        app().SetMessageBoxHandler(nullptr);
        app().SetSecretStore(nullptr);
        app().m_setting = DefaultSystemSetting();
        app().m_accountList.clear();
    }

    static CClientApp& app() { return theApp(); }
    // What the store keeps for this program folder, by name (without the
    // folder's identifier).
    std::map<QString, QString> Own() const {
        const QString prefix =
            QString::fromStdString(Read("Config/secrets.id")).trimmed() + QLatin1Char('/');
        std::map<QString, QString> own;
        for (const auto& [key, value] : m_store->Entries())
            if (prefix.size() > 1 && key.startsWith(prefix)) own[key.mid(prefix.size())] = value;
        return own;
    }
    std::string Read(const std::string& relative) const {
        return testsupport::TempDir::read(m_dir / relative);
    }
    void Write(const std::string& relative, const QByteArray& bytes) const {
        m_dir.write(relative, bytes.toStdString());
    }
    static QByteArray Scrambled(QByteArray bytes) {
        ScrambleBytes(bytes);
        return bytes;
    }
    static AccountRecord Account(const char* number, const char* password, uint8_t remember) {
        AccountRecord r{};
        std::strcpy(r.number, number);
        std::strcpy(r.password, password);
        r.rememberPassword = remember;
        return r;
    }
    // Logs the agent in as the number, as far as the files care.
    static void UseAccount(const char* number) {
        ASSERT_TRUE(app().CreateVeskAgent());
        app().Session().Call([&](vesk_agent* agent) { vesk_agent_set_config(agent, 0, number); });
    }

    testsupport::TempDir m_dir;
    CMemorySecretStore* m_store = nullptr;
    QStringList m_boxes;
};

} // namespace

TEST_F(Stores, SettingsLoadWithoutAnAccountsFile) {
    SystemSetting s = DefaultSystemSetting();
    s.bAlwaysOnTop = 1;
    s.nConnType = kConnSocks5;
    Write("Config/SystemSetting.conf", SettingsFileBytes(s));
    // The missing accounts file gives -1, yet the settings have been applied by then. Loading them
    // must not depend on the accounts being readable, or a first start without accounts would lose
    // them.
    EXPECT_EQ(app().LoadUserList(), -1);
    EXPECT_TRUE(app().m_accountList.empty());
    EXPECT_EQ(app().m_setting.bAlwaysOnTop, 1);
    EXPECT_EQ(app().m_setting.nConnType, kConnSocks5);
}

TEST_F(Stores, ProxyPasswordsLiveInTheStore) {
    std::strcpy(app().m_setting.szSocksHost, "127.0.0.1");
    std::strcpy(app().m_setting.szSocksPassword, "socks-pw");
    std::strcpy(app().m_setting.szHttpPassword, "http-pw");
    ASSERT_TRUE(app().WriteSystemSetting());
    const std::string file = Read("Config/SystemSetting.conf");
    ASSERT_EQ(file.size(), 1212u);
    EXPECT_EQ(file.substr(367, 255), std::string(255, '\0'));
    EXPECT_EQ(file.substr(947, 255), std::string(255, '\0'));
    EXPECT_EQ(file.find("socks-pw"), std::string::npos);
    EXPECT_EQ(Own().at(QStringLiteral("proxy/socks")), QStringLiteral("socks-pw"));
    EXPECT_EQ(Own().at(QStringLiteral("proxy/http")), QStringLiteral("http-pw"));

    app().m_setting = DefaultSystemSetting();
    app().LoadSystemSetting();
    EXPECT_STREQ(app().m_setting.szSocksHost, "127.0.0.1");
    EXPECT_STREQ(app().m_setting.szSocksPassword, "socks-pw");
    EXPECT_STREQ(app().m_setting.szHttpPassword, "http-pw");

    // A cleared password leaves the store.
    app().m_setting.szHttpPassword[0] = '\0';
    ASSERT_TRUE(app().WriteSystemSetting());
    EXPECT_EQ(Own().count(QStringLiteral("proxy/http")), 0u);
}

TEST_F(Stores, AnOlderSettingsFilesClearPasswordMovesToTheStore) {
    SystemSetting old = DefaultSystemSetting();
    std::strcpy(old.szSocksPassword, "legacy");
    Write("Config/SystemSetting.conf", QByteArray(reinterpret_cast<const char*>(&old), sizeof old));
    app().LoadSystemSetting();
    EXPECT_STREQ(app().m_setting.szSocksPassword, "legacy");
    ASSERT_TRUE(app().WriteSystemSetting());
    EXPECT_EQ(Read("Config/SystemSetting.conf").find("legacy"), std::string::npos);
    EXPECT_EQ(Own().at(QStringLiteral("proxy/socks")), QStringLiteral("legacy"));
}

TEST_F(Stores, WithoutAStoreThePasswordLivesForTheSessionOnly) {
    m_store->SetAvailable(false);
    std::strcpy(app().m_setting.szSocksPassword, "session-only");
    app().m_accountList = {Account("10001", "pw", 1)};
    ASSERT_TRUE(app().WriteSystemSetting());
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_EQ(Read("Config/SystemSetting.conf").find("session-only"), std::string::npos);
    EXPECT_EQ(Read("Config/userconfig.list"),
              Scrambled(SerializeAccounts({Account("10001", "", 1)})).toStdString());
    EXPECT_STREQ(app().m_setting.szSocksPassword, "session-only");
    EXPECT_STREQ(app().m_accountList[0].password, "pw");
    // The user is told, once in the run, that nothing was remembered.
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes[0].contains(QStringLiteral("密码没有被记住")));
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_EQ(m_boxes.size(), 1);
}

TEST_F(Stores, AccountsFileIsScrambledWithEmptyPasswords) {
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_EQ(Read("Config/userconfig.list"), std::string("\xA7\xA7"));

    app().m_accountList = {Account("10001", "pw1", 1), Account("10002", "pw2", 0)};
    ASSERT_EQ(app().SaveUserList(), 0);
    const std::string file = Read("Config/userconfig.list");
    EXPECT_EQ(file, Scrambled(SerializeAccounts({Account("10001", "", 1), Account("10002", "", 0)}))
                        .toStdString());
    EXPECT_EQ(file.find("10001"), std::string::npos); // nothing in clear
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "Config/userconfig.list").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the remembered password is kept, under its account number.
    const auto entries = Own();
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at(QStringLiteral("account/10001")), QStringLiteral("pw1"));

    app().m_accountList.clear();
    EXPECT_EQ(app().LoadUserList(), 0);
    ASSERT_EQ(app().m_accountList.size(), 2u);
    EXPECT_STREQ(app().m_accountList[0].password, "pw1");
    EXPECT_STREQ(app().m_accountList[1].password, "");
}

TEST_F(Stores, AnOlderAccountsFilesClearPasswordIsMigrated) {
    AccountRecord legacy = Account("10001", "clear-pw", 1);
    Write("Config/userconfig.list",
          Scrambled(QByteArray("\x01\x00", 2) +
                    QByteArray(reinterpret_cast<const char*>(&legacy), sizeof legacy)));
    EXPECT_EQ(app().LoadUserList(), 0);
    ASSERT_EQ(app().m_accountList.size(), 1u);
    EXPECT_STREQ(app().m_accountList[0].password, "clear-pw");
    ASSERT_EQ(app().SaveUserList(), 0);
    QByteArray file = QByteArray::fromStdString(Read("Config/userconfig.list"));
    ScrambleBytes(file);
    EXPECT_EQ(file.indexOf("clear-pw"), -1);
    EXPECT_EQ(Own().at(QStringLiteral("account/10001")), QStringLiteral("clear-pw"));
}

TEST_F(Stores, ForgottenPasswordsLeaveTheStore) {
    app().m_accountList = {Account("10001", "a", 1), Account("10002", "b", 1),
                           Account("10003", "c", 1)};
    ASSERT_EQ(app().SaveUserList(), 0);
    ASSERT_EQ(Own().size(), 3u);
    // Unticked, cleared, and gone from the list.
    app().m_accountList[0].rememberPassword = 0;
    app().m_accountList[1].password[0] = '\0';
    app().m_accountList.pop_back();
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_TRUE(Own().empty());
}

TEST_F(Stores, OnlyDigitNumbersNameKeys) {
    app().m_accountList = {Account("../x", "pw", 1), Account("10001@vesk", "pw", 1)};
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_TRUE(Own().empty());
}

TEST_F(Stores, AFailedSaveKeepsTheOldFile) {
    app().m_accountList = {Account("10001", "pw", 1)};
    ASSERT_EQ(app().SaveUserList(), 0);
    const std::string before = Read("Config/userconfig.list");
    app().m_accountList.assign(4, Account("10002", "x", 1));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const int result = app().SaveUserList();
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("对不起，保存用户列表失败")});
    EXPECT_EQ(Read("Config/userconfig.list"), before);
    // The old file and the folder's identifier, nothing left over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir / "Config"),
                            std::filesystem::directory_iterator()),
              2);
    // The store still holds what the old file stands for.
    EXPECT_EQ(Own().count(QStringLiteral("account/10002")), 0u);
}

TEST_F(Stores, ATruncatedAccountsFileGivesTheWholeRecords) {
    QByteArray bytes = SerializeAccounts({Account("10001", "", 0), Account("10002", "", 0)});
    // Of 2 + 2 * 259 = 520 bytes 510 remain, so the second record has 249 of its 259 and is
    // dropped. The load still counts as a success.
    bytes.chop(10);
    Write("Config/userconfig.list", Scrambled(bytes));
    EXPECT_EQ(app().LoadUserList(), 0);
    ASSERT_EQ(app().m_accountList.size(), 1u);
    EXPECT_STREQ(app().m_accountList[0].number, "10001");
}

TEST_F(Stores, AccountFoldersAndTheChatFont) {
    UseAccount("10001");
    app().CreateUserFolders();
    for (const char* folder :
         {"ptt", "ptt/10001", "data", "ptt/10001/data", "ptt/10001/data/SnatchScreen"}) {
        struct stat st {};
        // The loop goes from parent to child and names each folder, so a failure shows where the
        // chain breaks.
        ASSERT_EQ(::stat((m_dir / folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    // Zeroed first, because the whole record is compared byte for byte with the file and with what
    // is loaded.
    ChatCharFormat f{};
    f.cbSize = sizeof f;
    f.dwMask = kCfmBold | kCfmColor | kCfmFace | kCfmSize;
    f.dwEffects = kCfeBold;
    f.yHeight = 200;
    f.crTextColor = 0x000000FF;
    f.bCharSet = 134;
    // Only the four GBK bytes are copied; the terminator is the zero already in the field.
    std::memcpy(f.szFaceName, "\xCB\xCE\xCC\xE5", 4); // 宋体
    ASSERT_EQ(app().SaveCharFormat(&f), 0);
    const std::string file = Read("ptt/10001/charformat.conf");
    EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(&f), sizeof f));
    // Cleared so that the comparison after the load cannot pass on the value left from before.
    app().m_charFormat = ChatCharFormat{};
    ASSERT_EQ(app().LoadCharFormat(), 0);
    EXPECT_EQ(std::memcmp(&app().m_charFormat, &f, sizeof f), 0);

    EXPECT_EQ(app().SaveCharFormat(nullptr), -1);
    // A file of the wrong size is refused as a whole: the load gives -1 and the format loaded
    // earlier stays in use, not half overwritten.
    Write("ptt/10001/charformat.conf", "short");
    EXPECT_EQ(app().LoadCharFormat(), -1);
    EXPECT_EQ(std::memcmp(&app().m_charFormat, &f, sizeof f), 0);

    // A logged-in name that is no number names no folder.
    UseAccount("../../etc");
    // An empty number tells the callers that there is no account folder. Saving the font then
    // fails with -1, while saving the inbox has nothing to do and returns 0.
    EXPECT_EQ(app().AccountNumber(), "");
    EXPECT_EQ(app().SaveCharFormat(&f), -1);
    EXPECT_EQ(app().SaveInbox(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "etc"));
}

TEST_F(Stores, TheInboxSnapshotNeverLandsAfterALaterSaveAndIsWrittenBeforeTheEnd) {
    UseAccount("10001");
    app().CreateUserFolders();
    const std::string path = (m_dir / "ptt/10001/inbox.dat").string();
    auto add = [](const char* body) {
        auto* m = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
        m->kind = 1;
        m->sender = vesk_strdup("10002@vesk");
        m->body = vesk_strdup(body);
        app().Session().Call([&](vesk_agent* agent) {
            ASSERT_EQ(vesk_inbox_add(vesk_agent_get_inbox(agent), m), 1);
        });
    };
    auto stored = [&path] {
        vesk_inbox* inbox = nullptr;
        unsigned char buffer[1024];
        EXPECT_EQ(vesk_inbox_init(&inbox, nullptr), 0);
        EXPECT_EQ(vesk_inbox_load(inbox, buffer, sizeof buffer, path.c_str()), 0);
        const int n = vesk_inbox_count(inbox, VESK_INBOX_MESSAGES);
        vesk_inbox_free(inbox);
        return n;
    };
    add("one");
    app().SaveInboxLater();
    add("two");
    // The snapshot of one message is written first, then this save of two.
    EXPECT_EQ(app().SaveInbox(), 0);
    EXPECT_EQ(stored(), 2);
    add("three");
    app().SaveInboxLater();
    app().ExitInstance();
    EXPECT_EQ(stored(), 3);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(Stores, SafeFilePathsCopyWithoutBlanks) {
    const QString plain = QString::fromStdString(m_dir.write("in/plain.txt", "p").string());
    // Without blanks the path itself comes back: no copy is made and the folder for copies is not
    // even created.
    EXPECT_EQ(app().MakeSafeFilePath(plain), plain);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "tempdir"));

    const QString blank = QString::fromStdString(m_dir.write("in/my file.txt", "new").string());
    const QString copy = app().MakeSafeFilePath(blank);
    // The blank is removed from the name, not replaced, so "my file.txt" becomes "myfile.txt".
    EXPECT_EQ(copy, app().m_appDir + QStringLiteral("tempdir/myfile.txt"));
    EXPECT_EQ(Read("tempdir/myfile.txt"), "new");

    // A copy that fails removes the older one: the send then fails instead of
    // sending that older file.
    const QString gone = app().m_appDir + QStringLiteral("in/my file.txt");
    QFile::remove(gone);
    // The path is returned even though the copy failed, so getting one back does not prove that
    // the file exists.
    EXPECT_EQ(app().MakeSafeFilePath(gone), copy);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "tempdir/myfile.txt"));
}

TEST_F(Stores, FoldersAreRefused) {
    EXPECT_FALSE(app().CheckNotFolder(QString::fromStdString(m_dir.str())));
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("暂时不支持文件夹类型")});
    // Only an existing folder is refused. A missing path passes, so the caller still has to deal
    // with a file that cannot be opened.
    EXPECT_TRUE(app().CheckNotFolder(QString::fromStdString((m_dir / "missing").string())));
    EXPECT_TRUE(app().CheckNotFolder(QString::fromStdString(m_dir.write("f", "x").string())));
    // A folder with further attributes (here: not writable) is a folder all the same.
    std::filesystem::create_directory(m_dir / "ro");
    ::chmod((m_dir / "ro").c_str(), 0500);
    EXPECT_FALSE(app().CheckNotFolder(QString::fromStdString((m_dir / "ro").string())));
    ::chmod((m_dir / "ro").c_str(), 0700);
}

TEST_F(Stores, EachProgramFolderKeepsAndForgetsOnlyItsOwnSecrets) {
    const QString folderA = app().m_appDir;
    testsupport::TempDir otherDir;
    const QString folderB = QString::fromStdString(otherDir.str()) + QLatin1Char('/');
    std::strcpy(app().m_setting.szHttpPassword, "proxy-a");
    app().m_accountList = {Account("10001", "pw-a", 1)};
    ASSERT_TRUE(app().WriteSystemSetting());
    ASSERT_EQ(app().SaveUserList(), 0);
    const auto keptByA = m_store->Entries();
    ASSERT_EQ(keptByA.size(), 2u);

    // Folder B: the same account without its password, no proxy password.
    app().m_appDir = folderB;
    app().m_setting = DefaultSystemSetting();
    app().m_accountList.clear();
    app().LoadUserList();
    app().m_accountList = {Account("10001", "", 0)};
    ASSERT_TRUE(app().WriteSystemSetting());
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_EQ(m_store->Entries(), keptByA);
    EXPECT_NE(Read("Config/secrets.id"), testsupport::TempDir::read(otherDir / "Config/secrets.id"))
        << "every folder has an identifier of its own";

    // Folder A finds its own again.
    app().m_appDir = folderA;
    app().m_setting = DefaultSystemSetting();
    app().m_accountList.clear();
    ASSERT_EQ(app().LoadUserList(), 0);
    ASSERT_EQ(app().m_accountList.size(), 1u);
    EXPECT_STREQ(app().m_accountList[0].password, "pw-a");
    EXPECT_STREQ(app().m_setting.szHttpPassword, "proxy-a");
}

TEST_F(Stores, SecretsOfTheSharedFormAreReadOnceAndMoved) {
    // As a build before the folder identifiers left them.
    m_store->Write(QStringLiteral("account/10001"), QStringLiteral("old-pw"));
    m_store->Write(QStringLiteral("proxy/http"), QStringLiteral("old-proxy"));
    app().m_accountList = {Account("10001", "", 1)};
    ASSERT_EQ(app().SaveUserList(), 0);
    // That save came before any load: the shared keys were not read, and
    // stay where they are.
    EXPECT_EQ(m_store->Entries().count(QStringLiteral("account/10001")), 1u);
    std::filesystem::remove(m_dir / "Config/secrets.id");

    app().m_accountList.clear();
    Write("Config/SystemSetting.conf", SettingsFileBytes(DefaultSystemSetting()));
    ASSERT_EQ(app().LoadUserList(), 0);
    EXPECT_STREQ(app().m_accountList[0].password, "old-pw");
    EXPECT_STREQ(app().m_setting.szHttpPassword, "old-proxy");
    ASSERT_TRUE(app().WriteSystemSetting());
    ASSERT_EQ(app().SaveUserList(), 0);
    EXPECT_EQ(Own(), (std::map<QString, QString>{
                         {QStringLiteral("account/10001"), QStringLiteral("old-pw")},
                         {QStringLiteral("proxy/http"), QStringLiteral("old-proxy")}}));
    EXPECT_EQ(m_store->Entries().size(), 2u) << "the shared keys moved";

    // Once the folder has its identifier the shared names are not read again.
    m_store->Write(QStringLiteral("proxy/socks"), QStringLiteral("someone-elses"));
    ASSERT_EQ(app().LoadUserList(), 0);
    EXPECT_STREQ(app().m_setting.szSocksPassword, "");
}
