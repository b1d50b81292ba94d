// The settings record and the remembered accounts on disk, with their
// passwords in the secret store.
#include "app/client_app.h"

#include "app/store_files.h"
#include "app/text_convert.h"

#include "platform/secret_store.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_port.h"

#include <QRandomGenerator>
#include <QWidget>

#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr char kSettingsFile[] = "Config/SystemSetting.conf";
constexpr char kAccountsFile[] = "Config/userconfig.list";
// The identifier that keeps this program folder's secrets apart from every
// other folder's in the one store of the desktop session.
constexpr char kFolderIdFile[] = "Config/secrets.id";
constexpr int kFolderIdLength = 32;
// Every record a 16-bit or 32-bit count can name, with room to spare.
constexpr qint64 kAccountsFileLimit = 32 * 1024 * 1024;

const QString kSocksKey = QStringLiteral("proxy/socks");
const QString kHttpKey = QStringLiteral("proxy/http");

QString AccountKey(const std::string& number) {
    return QStringLiteral("account/") + QString::fromLatin1(number.c_str());
}

// The client area in screen coordinates, with right and bottom just past the last pixel: 300 by
// 200 at (100, 50) gives {100, 50, 400, 250}.
RectRecord ClientRect(const QWidget* w) {
    const QPoint tl = w->mapToGlobal(QPoint(0, 0));
    return {tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
}

bool IsFolderId(const QByteArray& id) {
    if (id.size() != kFolderIdLength) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

// --- The folder's own secrets -----------------------------------------------------

void CClientApp::LoadFolderId() {
    QByteArray id;
    m_folderIdStored =
        ReadFileBounded(m_appDir + kFolderIdFile, 64, &id) && IsFolderId(id.trimmed());
    if (m_folderIdStored) {
        m_folderId = QString::fromLatin1(id.trimmed());
    } else {
        QByteArray random(kFolderIdLength / 2, '\0');
        QRandomGenerator::system()->generate(random.begin(), random.end());
        m_folderId = QString::fromLatin1(random.toHex());
    }
    m_folderIdDir = m_appDir;
    m_storedSecrets.clear();
    m_legacySecrets.clear();
}

bool CClientApp::StoreFolderId() {
    if (m_folderIdStored) return true;
    MakeUserFolder(m_appDir + QStringLiteral("Config"));
    m_folderIdStored = WriteFileAtomic(m_appDir + kFolderIdFile, m_folderId.toLatin1() + '\n');
    return m_folderIdStored;
}

void CClientApp::EnsureFolderId() {
    if (m_folderId.isEmpty() || m_folderIdDir != m_appDir) LoadFolderId();
}

void CClientApp::ReadSecretField(const QString& name, char* field, size_t size) {
    if (field[0]) return; // a file written before: it moves with the next save
    QString secret;
    if (ReadSecret(name, &secret) == ISecretStore::ReadResult::Found)
        CopyGbkField(secret, field, size);
    secret.fill(QChar(0));
}

void CClientApp::StoreSecretField(const QString& name, const char* field, size_t size) {
    if (field[0])
        WriteSecret(name, FromGbkField(field, size));
    else
        RemoveSecret(name);
}

QString CClientApp::FolderSecretKey(const QString& name) const {
    return m_folderId + QLatin1Char('/') + name;
}

ISecretStore::ReadResult CClientApp::ReadSecret(const QString& name, QString* secret) {
    EnsureFolderId();
    ISecretStore* store = m_secretStore.get();
    if (!store) return ISecretStore::ReadResult::Unavailable;
    auto result = store->Read(FolderSecretKey(name), secret);
    // A folder that had no identifier yet kept its secrets under the plain
    // names, shared with every other folder: they are read once and move to
    // this folder's names with the next save.
    if (result == ISecretStore::ReadResult::NotFound && !m_folderIdStored) {
        result = store->Read(name, secret);
        if (result == ISecretStore::ReadResult::Found) m_legacySecrets.insert(name);
    }
    if (result == ISecretStore::ReadResult::Found) m_storedSecrets.insert(name);
    return result;
}

bool CClientApp::SecretStoreReachable(const QString& name) {
    EnsureFolderId();
    ISecretStore* store = m_secretStore.get();
    QString probe;
    // Writes are queued and answer nothing: a read says whether the store is
    // there at all.
    const bool reachable = store && store->Read(FolderSecretKey(name), &probe) !=
                                        ISecretStore::ReadResult::Unavailable;
    probe.fill(QChar(0));
    return reachable;
}

void CClientApp::WriteSecret(const QString& name, const QString& secret) {
    ISecretStore* store = m_secretStore.get();
    if (!SecretStoreReachable(name)) {
        TellSecretsNotKept();
        return;
    }
    if (!StoreFolderId()) {
        TellSecretsNotKept();
        return;
    }
    store->Write(FolderSecretKey(name), secret);
    m_storedSecrets.insert(name);
    if (m_legacySecrets.erase(name)) store->Remove(name);
}

void CClientApp::CheckRememberedPasswordKept() {
    // The user hears at the login, not only when the program ends, that the
    // password asked to be remembered has nowhere to go.
    if (m_toldSecretsNotKept || m_accountList.empty()) return;
    const AccountRecord& used = m_accountList.front();
    const std::string number(used.number);
    if (used.rememberPassword && used.password[0] && IsAccountNumber(number) &&
        !SecretStoreReachable(AccountKey(number)))
        TellSecretsNotKept();
}

void CClientApp::RemoveSecret(const QString& name) {
    EnsureFolderId();
    ISecretStore* store = m_secretStore.get();
    if (!store) return;
    // Only what this folder stored (or took over) is removed.
    if (m_storedSecrets.erase(name)) store->Remove(FolderSecretKey(name));
    if (m_legacySecrets.erase(name)) store->Remove(name);
}

void CClientApp::TellSecretsNotKept() {
    if (m_toldSecretsNotKept) return;
    m_toldSecretsNotKept = true;
    DoMessageBox(QStringLiteral("系统的密码保管服务无法使用，密码没有被记住。"
                                "下次启动时需要重新输入密码。"),
                 kMbOk | kMbIconExclamation);
}

void CClientApp::SetSecretStore(std::unique_ptr<ISecretStore> store) {
    m_secretStore = std::move(store);
    m_toldSecretsNotKept = false;
}

int CClientApp::LoadUserList() {
    LoadFolderId();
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
    bool reachable = m_secretStore != nullptr;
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
            const auto result = ReadSecret(AccountKey(number), &secret);
            if (result == ISecretStore::ReadResult::Found)
                CopyGbkField(secret, r.password, sizeof r.password);
            secret.fill(QChar(0));
            reachable = result != ISecretStore::ReadResult::Unavailable;
        }
    }
}

void CClientApp::StoreAccountSecrets() {
    EnsureFolderId();
    std::set<QString> kept;
    for (const AccountRecord& r : m_accountList) {
        const std::string number(r.number);
        if (!IsAccountNumber(number) || !r.rememberPassword || !r.password[0]) continue;
        const QString key = AccountKey(number);
        if (kept.insert(key).second) WriteSecret(key, FromGbkField(r.password, sizeof r.password));
    }
    // Cleared, unticked or forgotten: the store forgets what this folder kept.
    const std::set<QString> stored = m_storedSecrets;
    for (const QString& key : stored)
        if (key.startsWith(QStringLiteral("account/")) && !kept.count(key)) RemoveSecret(key);
}

// The store is updated after the file was written. If the write fails, the user is told and the
// stored passwords stay as they were.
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
        ReadSecretField(kSocksKey, m_setting.szSocksPassword, sizeof m_setting.szSocksPassword);
        ReadSecretField(kHttpKey, m_setting.szHttpPassword, sizeof m_setting.szHttpPassword);
    }
    ApplyProxySettings();
}

void CClientApp::SaveSystemSetting(QWidget* mainWindow, QWidget* driftWindow) {
    // A window that never stood on screen in this run has no place of its
    // own yet: the stored one stays.
    if (driftWindow) m_setting.rcDrift = ClientRect(driftWindow);
    if (mainWindow) m_setting.rcMain = ClientRect(mainWindow);
    WriteSystemSetting();
}

bool CClientApp::WriteSystemSetting() {
    MakeUserFolder(m_appDir + QStringLiteral("Config"));
    const bool written = WriteFileAtomic(m_appDir + kSettingsFile, SettingsFileBytes(m_setting));
    if (written) {
        StoreSecretField(kSocksKey, m_setting.szSocksPassword, sizeof m_setting.szSocksPassword);
        StoreSecretField(kHttpKey, m_setting.szHttpPassword, sizeof m_setting.szHttpPassword);
    }
    ApplyProxySettings();
    return written;
}

void CClientApp::ApplyProxySettings() {
    vesk_proxy_settings s{};
    s.conn_type = m_setting.nConnType;
    s.socks_port = m_setting.nSocksPort;
    // The sizes are those of the destination, so the fields of m_setting must be at least as
    // large. A full field may come without a terminator, so one is set in the last byte of each
    // copy.
    std::memcpy(s.socks_host, m_setting.szSocksHost, sizeof s.socks_host);
    std::memcpy(s.socks_user, m_setting.szSocksUser, sizeof s.socks_user);
    std::memcpy(s.socks_password, m_setting.szSocksPassword, sizeof s.socks_password);
    s.socks_host[sizeof s.socks_host - 1] = '\0';
    s.socks_user[sizeof s.socks_user - 1] = '\0';
    s.socks_password[sizeof s.socks_password - 1] = '\0';
    vesk_port_set_proxy(&s);
    // The local copy holds the SOCKS password. OPENSSL_cleanse is used because a plain memset
    // before the return could be optimised away.
    OPENSSL_cleanse(&s, sizeof s);
}
