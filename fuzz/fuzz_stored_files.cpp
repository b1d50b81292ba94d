// The files the program stores and loads again at the next start. The first
// byte chooses the file, the rest is its plain content (the scrambled files
// are scrambled here, as the program writes them):
//   0  Config/SystemSetting.conf   the settings record
//   1  Config/userconfig.list      remembered accounts with their count form
//   2  ptt/<number>/msnqqinfo.conf the gateway accounts
//   3  ptt/<number>/charformat.conf the chat font
//   4  Config/service.conf         where the service is
// Each is loaded the way the program loads it, checked for what its loader
// promises, saved again by the program's writer and loaded back.
#include "app_fixture.h"

#include "app/store_files.h"
#include "app/text_convert.h"
#include "chat/font_description.h"
#include "dialogs/gateway_account.h"

#include "vesksrc/vesk_api.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <tuple>

namespace {

constexpr char kNumber[] = "10001";

bool Terminated(const char* field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

QByteArray ReadBack(const QString& relative) {
    QByteArray bytes;
    if (!ReadFileBounded(theApp().m_appDir + relative, 1 << 20, &bytes)) abort();
    return bytes;
}

// The password as the secret store gives it back: its GBK text survives the
// store's wide text only when it is GBK in the first place.
bool SurvivesStore(const char* field, size_t size) {
    const QByteArray raw(field, qsizetype(strnlen(field, size)));
    return ToGbk(FromGbk(raw)) == raw;
}

void CheckSettings(const QByteArray& file) {
    CClientApp& app = theApp();
    fuzzsupport::write_program_file(QStringLiteral("Config/SystemSetting.conf"), file);
    app.m_setting = DefaultSystemSetting();
    app.LoadSystemSetting();
    const SystemSetting s = app.m_setting;
    struct Field {
        const char* text;
        size_t size;
    };
    const Field fields[] = {
        {s.szSocksHost, sizeof s.szSocksHost},         {s.szSocksUser, sizeof s.szSocksUser},
        {s.szSocksPassword, sizeof s.szSocksPassword}, {s.szHttpHost, sizeof s.szHttpHost},
        {s.szHttpUser, sizeof s.szHttpUser},           {s.szHttpPassword, sizeof s.szHttpPassword}};
    for (const Field& f : fields)
        if (!Terminated(f.text, f.size)) abort();
    if (s.nConnType < kConnDirect || s.nConnType > kConnHttpProxy) abort();

    // A shorter file replaces only its first bytes.
    const SystemSetting defaults = DefaultSystemSetting();
    const auto* got = reinterpret_cast<const unsigned char*>(&s);
    const auto* was = reinterpret_cast<const unsigned char*>(&defaults);
    for (size_t i = size_t(file.size()); i < sizeof s; ++i)
        if (got[i] != was[i]) abort();

    // What the program writes holds no password and loads back as it was.
    if (!app.WriteSystemSetting()) abort();
    const QByteArray written = ReadBack(QStringLiteral("Config/SystemSetting.conf"));
    if (written != SettingsFileBytes(s) || written.size() != qsizetype(sizeof s)) abort();
    const auto* w = reinterpret_cast<const SystemSetting*>(written.constData());
    if (w->szSocksPassword[0] || w->szHttpPassword[0]) abort();
    app.m_setting = DefaultSystemSetting();
    app.LoadSystemSetting();
    SystemSetting again = app.m_setting;
    // The store keeps a password as text: it comes back as that text, when
    // it is GBK text in the first place.
    for (auto [field, kept, size] :
         {std::tuple{again.szSocksPassword, s.szSocksPassword, sizeof s.szSocksPassword},
          std::tuple{again.szHttpPassword, s.szHttpPassword, sizeof s.szHttpPassword}}) {
        if (SurvivesStore(kept, size) && std::strncmp(field, kept, size) != 0) abort();
        std::memcpy(field, kept, size);
    }
    if (std::memcmp(&again, &s, sizeof s) != 0) abort();
}

// The number of records the count form names, as far as they are there.
size_t ExpectedAccounts(const QByteArray& plain) {
    const auto* p = reinterpret_cast<const unsigned char*>(plain.constData());
    const size_t n = size_t(plain.size());
    if (n < 2) return 0;
    uint64_t count = p[0] | uint64_t(p[1]) << 8;
    size_t at = 2;
    if (count == 0xFFFF) {
        if (n < 6) return 0;
        count = p[2] | uint64_t(p[3]) << 8 | uint64_t(p[4]) << 16 | uint64_t(p[5]) << 24;
        at = 6;
    }
    return size_t(std::min<uint64_t>(count, (n - at) / sizeof(AccountRecord)));
}

void CheckAccounts(const QByteArray& plain) {
    CClientApp& app = theApp();
    QByteArray file = plain;
    ScrambleBytes(file);
    fuzzsupport::write_program_file(QStringLiteral("Config/userconfig.list"), file);
    app.m_accountList.clear();
    if (app.LoadUserList() != 0) abort();
    const std::vector<AccountRecord> loaded = app.m_accountList;
    if (loaded.size() != ExpectedAccounts(plain)) abort();
    for (const AccountRecord& r : loaded) {
        if (!Terminated(r.number, sizeof r.number) || !Terminated(r.password, sizeof r.password))
            abort();
        // A password not to be remembered is not kept, whatever the file says.
        if (!r.rememberPassword && r.password[0]) abort();
    }

    // Saved in the count form, without passwords, and loaded back the same.
    if (app.SaveUserList() != 0) abort();
    QByteArray saved = ReadBack(QStringLiteral("Config/userconfig.list"));
    ScrambleBytes(saved);
    const size_t k = loaded.size();
    if (saved.size() != qsizetype(2 + k * sizeof(AccountRecord))) abort();
    if (size_t(uint8_t(saved[0]) | uint8_t(saved[1]) << 8) != k) abort();
    app.m_accountList.clear();
    if (app.LoadUserList() != 0) abort();
    if (app.m_accountList.size() != k) abort();
    for (size_t i = 0; i < k; ++i) {
        const AccountRecord& a = loaded[i];
        const AccountRecord& b = app.m_accountList[i];
        const auto* stored = reinterpret_cast<const AccountRecord*>(saved.constData() + 2) + i;
        if (stored->password[0]) abort();
        if (std::strcmp(a.number, b.number) != 0 || a.rememberPassword != b.rememberPassword ||
            a.autoLogin != b.autoLogin || a.invisibleLogin != b.invisibleLogin)
            abort();
    }
}

void CheckGateway(const QByteArray& plain) {
    const QString path = GatewayAccountPath(theApp().m_appDir, QString::fromLatin1(kNumber));
    QByteArray file = plain;
    ScrambleBytes(file);
    fuzzsupport::write_program_file(QStringLiteral("ptt/%1/msnqqinfo.conf").arg(kNumber), file);
    GatewayAccount account;
    if (!LoadGatewayAccount(path, &account)) abort();
    // No password is ever taken from the file.
    for (char c : account.msn_password)
        if (c) abort();
    for (char c : account.qq_password)
        if (c) abort();
    const QString msn = GatewayUser(account, kJidKindMsn);
    const QString qq = GatewayUser(account, kJidKindQq);
    if (msn.size() > 64 || qq.size() > 64) abort();
    // The login dialog remembers a login and the file keeps it.
    SetGatewayLogin(&account, kJidKindQq, qq, account.qq_invisible & 1, account.qq_groups & 1);
    if (!SaveGatewayAccount(path, account)) abort();
    GatewayAccount again;
    if (!LoadGatewayAccount(path, &again)) abort();
    if (std::memcmp(&again, &account, sizeof account) != 0) abort();
    if (GatewayUser(again, kJidKindMsn) != msn) abort();
}

void CheckCharFormat(const QByteArray& file) {
    CClientApp& app = theApp();
    fuzzsupport::write_program_file(QStringLiteral("ptt/%1/charformat.conf").arg(kNumber), file);
    app.m_charFormat = ChatCharFormat{};
    const int loaded = app.LoadCharFormat();
    // The record's 60 bytes; a shorter file is no chat font.
    if ((loaded == 0) != (file.size() >= qsizetype(sizeof(ChatCharFormat)))) abort();
    if (loaded != 0) return;
    const ChatCharFormat f = app.m_charFormat;
    if (!Terminated(f.szFaceName, sizeof f.szFaceName)) abort();
    // The chat window sends it as a description and shows its own text in it.
    fuzzsupport::sink(size_t(BuildFontDescription(f).size()));
    fuzzsupport::sink(size_t(ToTextFormat(f).fontFamilies().toStringList().size()));
    if (app.SaveCharFormat(&f) != 0) abort();
    app.m_charFormat = ChatCharFormat{};
    if (app.LoadCharFormat() != 0 || std::memcmp(&app.m_charFormat, &f, sizeof f) != 0) abort();
}

bool PlainHost(const std::string& host) {
    if (host.empty() || host.size() > 33) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

bool OneLine(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

void CheckServiceConfig(const QByteArray& file) {
    fuzzsupport::write_program_file(QStringLiteral("Config/service.conf"), file);
    const QString folder = theApp().m_appDir;
    const ServiceConfig c =
        LoadServiceConfig(folder + QStringLiteral("Config/service.conf"), folder);
    if (!PlainHost(c.dispatchHost) || !PlainHost(c.serviceName)) abort();
    if (c.dispatchPort <= 0 || c.dispatchPort > 65535) abort();
    if (c.clientVersion.empty() || c.clientVersion.size() > 63) abort();
    for (char ch : c.clientVersion)
        if (ch < 0x21 || ch > 0x7E) abort();
    for (const QString& url :
         {c.portalUrl, c.registerUrl, c.passwordUrl, c.adUrl, c.downloadUrl, c.guideUrl}) {
        if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
            abort();
        if (!OneLine(url) || url.contains(QLatin1Char(' '))) abort();
    }
    for (const QString& text :
         {c.rightsHolder, c.rightsNotice, c.hotline, c.signupKeyword, c.shortCode})
        if (!OneLine(text)) abort();
    if (!c.caFile.isEmpty() && QDir::isRelativePath(c.caFile)) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CClientApp& app = fuzzsupport::start_app();
    if (!app.CreateVeskAgent()) abort();
    app.Session().Call([](vesk_agent* agent) { vesk_agent_set_config(agent, 0, kNumber); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CClientApp& app = theApp();
    QDir(app.m_appDir + QStringLiteral("Config")).removeRecursively();
    QDir(app.m_appDir + QStringLiteral("ptt")).removeRecursively();
    fuzzsupport::fresh_secret_store(app);
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        CheckSettings(file);
        break;
    case 1:
        CheckAccounts(file);
        break;
    case 2:
        CheckGateway(file);
        break;
    case 3:
        CheckCharFormat(file);
        break;
    default:
        CheckServiceConfig(file);
        break;
    }
    return 0;
}
