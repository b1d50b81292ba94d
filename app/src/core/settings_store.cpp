// The settings record and the remembered accounts on disk, with their
// passwords in the secret store.
#include "app/client_app.h"

#include "app/store_files.h"
#include "app/text_convert.h"
#include "notify/drift_dlg.h"

#include "platform/secret_store.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_port.h"

#include <QWidget>

#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr char kSettingsFile[] = "Config/SystemSetting.conf";
constexpr char kAccountsFile[] = "Config/userconfig.list";
// Every record a 16-bit or 32-bit count can name, with room to spare.
constexpr qint64 kAccountsFileLimit = 32 * 1024 * 1024;

const QString kSocksKey = QStringLiteral("proxy/socks");
const QString kHttpKey = QStringLiteral("proxy/http");

QString AccountKey(const std::string& number) {
    return QStringLiteral("account/") + QString::fromLatin1(number.c_str());
}

RectRecord ClientRect(const QWidget* w) {
    const QPoint tl = w->mapToGlobal(QPoint(0, 0));
    return {tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
}

// A password field from the store, when the file left it empty.
void ReadSecretInto(ISecretStore* store, const QString& key, char* field, size_t size) {
    if (!store || field[0]) return;
    QString secret;
    if (store->Read(key, &secret) == ISecretStore::ReadResult::Found)
        CopyGbkField(secret, field, size);
}

void StoreSecretOf(ISecretStore* store, const QString& key, const char* field, size_t size) {
    if (!store) return;
    if (field[0])
        store->Write(key, FromGbkField(field, size));
    else
        store->Remove(key);
}

} // namespace

void CClientApp::SetSecretStore(std::unique_ptr<ISecretStore> store) {
    m_secretStore = std::move(store);
}

int CClientApp::LoadUserList() {
    QByteArray bytes;
    const bool present = ReadFileBounded(m_appDir + kAccountsFile, kAccountsFileLimit, &bytes);
    if (present) {
        ScrambleBytes(bytes);
        m_accountList = ParseAccounts(bytes);
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        LoadAccountSecrets();
    }
    // The settings are read even without an accounts file, so the close does
    // not write the defaults over them.
    LoadSystemSetting();
    return present ? 0 : -1;
}

void CClientApp::LoadAccountSecrets() {
    m_secretAccounts.clear();
    ISecretStore* store = m_secretStore.get();
    bool reachable = store != nullptr;
    for (AccountRecord& r : m_accountList) {
        const std::string number(r.number);
        if (!r.rememberPassword) {
            std::memset(r.password, 0, sizeof r.password);
            continue;
        }
        // A file written before keeps the password in the record; it is kept
        // and goes to the store with the next save.
        if (!r.password[0] && reachable && IsAccountNumber(number)) {
            QString secret;
            const auto result = store->Read(AccountKey(number), &secret);
            if (result == ISecretStore::ReadResult::Found)
                CopyGbkField(secret, r.password, sizeof r.password);
            reachable = result != ISecretStore::ReadResult::Unavailable;
        }
        if (IsAccountNumber(number)) m_secretAccounts.insert(number);
    }
}

void CClientApp::StoreAccountSecrets() {
    ISecretStore* store = m_secretStore.get();
    if (!store) return;
    std::set<std::string> kept;
    std::set<std::string> listed;
    for (const AccountRecord& r : m_accountList) {
        const std::string number(r.number);
        if (!IsAccountNumber(number)) continue;
        listed.insert(number);
        if (r.rememberPassword && r.password[0]) {
            store->Write(AccountKey(number), FromGbkField(r.password, sizeof r.password));
            kept.insert(number);
        } else if (!kept.count(number)) {
            // Cleared or unticked: the store forgets it.
            store->Remove(AccountKey(number));
        }
    }
    for (const std::string& number : m_secretAccounts)
        if (!listed.count(number)) store->Remove(AccountKey(number));
    m_secretAccounts = std::move(kept);
}

int CClientApp::SaveUserList() {
    MakeUserFolder(m_appDir + QStringLiteral("Config"));
    // Scrambled in memory: the records never reach the disk in clear.
    QByteArray bytes = SerializeAccounts(m_accountList);
    ScrambleBytes(bytes);
    if (!WriteFileAtomic(m_appDir + kAccountsFile, bytes)) {
        DoMessageBox(QStringLiteral("对不起，保存用户列表失败"), kMbOk | kMbIconExclamation);
        return -1;
    }
    StoreAccountSecrets();
    return 0;
}

void CClientApp::LoadSystemSetting() {
    QByteArray bytes;
    if (ReadFileBounded(m_appDir + kSettingsFile, sizeof(SystemSetting), &bytes)) {
        ApplySettingsBytes(bytes, &m_setting);
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        // A connection type the program does not know counts as direct.
        if (m_setting.nConnType < kConnDirect || m_setting.nConnType > kConnHttpProxy)
            m_setting.nConnType = kConnDirect;
        ReadSecretInto(m_secretStore.get(), kSocksKey, m_setting.szSocksPassword,
                       sizeof m_setting.szSocksPassword);
        ReadSecretInto(m_secretStore.get(), kHttpKey, m_setting.szHttpPassword,
                       sizeof m_setting.szHttpPassword);
    }
    ApplyProxySettings();
}

void CClientApp::SaveSystemSetting(QWidget* mainWindow) {
    // A window that never stood on screen in this run has no place of its
    // own yet: the stored one stays.
    if (m_pDriftDlg && m_pDriftDlg->ShownInRun()) m_setting.rcDrift = ClientRect(m_pDriftDlg.get());
    if (mainWindow) m_setting.rcMain = ClientRect(mainWindow);
    WriteSystemSetting();
}

bool CClientApp::WriteSystemSetting() {
    MakeUserFolder(m_appDir + QStringLiteral("Config"));
    const bool written = WriteFileAtomic(m_appDir + kSettingsFile, SettingsFileBytes(m_setting));
    if (written) {
        StoreSecretOf(m_secretStore.get(), kSocksKey, m_setting.szSocksPassword,
                      sizeof m_setting.szSocksPassword);
        StoreSecretOf(m_secretStore.get(), kHttpKey, m_setting.szHttpPassword,
                      sizeof m_setting.szHttpPassword);
    }
    ApplyProxySettings();
    return written;
}

void CClientApp::ApplyProxySettings() {
    vesk_proxy_settings s{};
    s.conn_type = m_setting.nConnType;
    s.socks_port = m_setting.nSocksPort;
    std::memcpy(s.socks_host, m_setting.szSocksHost, sizeof s.socks_host);
    std::memcpy(s.socks_user, m_setting.szSocksUser, sizeof s.socks_user);
    std::memcpy(s.socks_password, m_setting.szSocksPassword, sizeof s.socks_password);
    s.socks_host[sizeof s.socks_host - 1] = '\0';
    s.socks_user[sizeof s.socks_user - 1] = '\0';
    s.socks_password[sizeof s.socks_password - 1] = '\0';
    vesk_port_set_proxy(&s);
    OPENSSL_cleanse(&s, sizeof s);
}
