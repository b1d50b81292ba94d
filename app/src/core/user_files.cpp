// What the program keeps for each account: its folders, the inbox file, the
// stored unread messages, the chat font, the autostart entry, the blank-free
// copies of files to send and the own portrait.
#include "app/client_app.h"

#include "app/store_files.h"
#include "app/text_convert.h"
#include "inbox_writer.h"

#include "platform/autostart.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_requests.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <unordered_set>

namespace {

// Writing and removing must use the same name, or switching autostart off would leave the entry
// behind.
const QString kAutostartName = QStringLiteral("Talvex");

} // namespace

std::string CClientApp::AccountNumber() {
    std::string number;
    {
        CAgentSession::Hold hold(m_session);
        if (!m_session.m_agent) return std::string();
        const char* configured = vesk_agent_get_config(m_session.m_agent, 0);
        number = configured ? configured : "";
    }
    StripJidDomain(number);
    // Only a number of digits names folders and keys.
    return IsAccountNumber(number) ? number : std::string();
}

// Number 1001 gives m_appDir followed by "ptt/1001/", so m_appDir must already end in a slash. An
// empty result means there is no valid account, and callers must test for it before adding a file
// name.
QString CClientApp::AccountFolder(const std::string& number) const {
    if (!IsAccountNumber(number)) return QString();
    return m_appDir + QStringLiteral("ptt/") + QString::fromLatin1(number.c_str()) +
           QLatin1Char('/');
}

void CClientApp::CreateUserFolders() {
    const QString account = AccountFolder(AccountNumber());
    if (account.isEmpty()) return;
    // Parents come first because MakeUserFolder sets the private mode only on the folder it is
    // asked for, not on parents created along the way.
    MakeUserFolder(m_appDir + QStringLiteral("ptt"));
    MakeUserFolder(account);
    MakeUserFolder(m_appDir + QStringLiteral("data"));
    MakeUserFolder(account + QStringLiteral("data/"));
    MakeUserFolder(account + QStringLiteral("data/SnatchScreen"));
}

int CClientApp::SaveInbox() {
    const QString account = AccountFolder(AccountNumber());
    if (account.isEmpty()) return 0;
    MakeUserFolder(account);
    const QByteArray path = (account + QStringLiteral("inbox.dat")).toUtf8();
    // A snapshot still being written would land after this one.
    if (m_inboxWriter) m_inboxWriter->Wait();
    CAgentSession::Hold hold(m_session);
    if (m_session.m_agent) vesk_agent_inbox_save(m_session.m_agent, path.constData());
    return 0;
}

void CClientApp::SaveInboxLater() {
    const QString account = AccountFolder(AccountNumber());
    if (account.isEmpty()) return;
    MakeUserFolder(account);
    char* data = nullptr;
    int length = 0;
    {
        CAgentSession::Hold hold(m_session);
        if (!m_session.m_agent || vesk_agent_inbox_encode(m_session.m_agent, &data, &length) != 0)
            return;
    }
    QByteArray bytes(data, length);
    vesk_port_free(data);
    if (!m_inboxWriter) m_inboxWriter = std::make_unique<CInboxWriter>();
    m_inboxWriter->Write((account + QStringLiteral("inbox.dat")).toUtf8(), std::move(bytes));
}

int CClientApp::LoadInbox(const std::string& number) {
    const QString account = AccountFolder(number);
    if (account.isEmpty()) return 0;
    const QByteArray path = (account + QStringLiteral("inbox.dat")).toUtf8();
    CAgentSession::Hold hold(m_session);
    if (m_session.m_agent) vesk_agent_inbox_load(m_session.m_agent, path.constData());
    return 0;
}

void CClientApp::LoadUnreadMessages() {
    m_session.Call([this](vesk_agent* agent) {
        const int count = agent ? vesk_agent_inbox_count(agent) : 0;
        for (int i = 0; i < count; ++i) {
            const vesk_msg* msg = vesk_agent_inbox_get(agent, i);
            if (!msg || (vesk_msg_get_flag(msg) & (VESK_MSG_READ | VESK_MSG_OWN))) continue;
            std::unique_ptr<UnreadMessage> record =
                MakeUnread(CAgentSession::CopyMessage(agent, msg));
            record->time = record->copy.recvTime;
            m_unreadList.push_front(std::move(record));
        }
    });
}

void CClientApp::OnMessagesRemoved(const std::vector<uint64_t>& ids) {
    const std::unordered_set<uint64_t> gone(ids.begin(), ids.end());
    const size_t before = m_unreadList.size();
    m_unreadList.remove_if([&gone](const std::unique_ptr<UnreadMessage>& record) {
        return record && gone.count(record->id) != 0;
    });
    SaveInbox();
    if (m_unreadList.size() != before) emit UnreadListChanged();
}

int CClientApp::SaveCharFormat(const ChatCharFormat* format) {
    const QString account = AccountFolder(AccountNumber());
    if (!format || account.isEmpty() || !MakeUserFolder(account)) return -1;
    const QByteArray bytes(reinterpret_cast<const char*>(format), sizeof *format);
    if (!WriteFileAtomic(account + QStringLiteral("charformat.conf"), bytes)) return -1;
    // The format in memory changes only after the file is written, so a failed save leaves both as
    // they were.
    m_charFormat = *format;
    return 0;
}

// The size is checked before the copy, so a missing or short file returns -1 and leaves
// m_charFormat untouched.
int CClientApp::LoadCharFormat() {
    const QString account = AccountFolder(AccountNumber());
    QByteArray bytes;
    if (account.isEmpty() ||
        !ReadFileBounded(account + QStringLiteral("charformat.conf"), sizeof m_charFormat,
                         &bytes) ||
        bytes.size() != qsizetype(sizeof m_charFormat))
        return -1;
    std::memcpy(&m_charFormat, bytes.constData(), sizeof m_charFormat);
    // The bytes come from a file, so the face name may lack its terminator.
    m_charFormat.szFaceName[sizeof m_charFormat.szFaceName - 1] = '\0';
    return 0;
}

// Acts on the current m_setting, so it has to be called after bAutoStart changes. While the flag
// is on, each call writes the present program path again.
void CClientApp::ApplyAutoStart() {
    if (m_setting.bAutoStart)
        WriteAutostartEntry(kAutostartName, applicationFilePath());
    else
        RemoveAutostartEntry(kAutostartName);
}

// Only spaces in the file name matter: "/a b/c.txt" is returned unchanged, while "/a/c d.txt" is
// copied to "tempdir/cd.txt" under m_appDir. Without a slash lastIndexOf gives -1, so the whole
// path is the name.
QString CClientApp::MakeSafeFilePath(const QString& path) {
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    QString name = path.mid(slash + 1);
    if (!name.contains(QLatin1Char(' '))) return path;
    name.remove(QLatin1Char(' '));
    const QString folder = m_appDir + QStringLiteral("tempdir");
    MakeUserFolder(folder);
    const QString copy = folder + QLatin1Char('/') + name;
    // An older copy goes first: when this copy fails the send fails, instead of
    // sending the older file under the same name.
    QFile::remove(copy);
    QFile::copy(path, copy);
    return copy;
}

void CClientApp::RefreshAvatarViews(const std::string& identifier) {
    vesk_transfer* transfer = nullptr;
    {
        CAgentSession::Hold hold(m_session);
        vesk_agent* agent = m_session.m_agent;
        if (!agent || identifier.empty()) return;
        const std::string url =
            identifier.rfind("http://", 0) == 0
                ? identifier
                : std::string(vesk_agent_portrait_url(agent, identifier.c_str()));
        transfer = vesk_agent_fetch_prepare(agent, url.c_str(), 0);
    }
    if (!transfer) return;
    vesk_transfer_run(transfer);
    std::string local;
    {
        CAgentSession::Hold hold(m_session);
        vesk_agent* agent = m_session.m_agent;
        const char* result = agent ? vesk_agent_transfer_finish(agent, transfer) : nullptr;
        if (!agent) vesk_transfer_free(transfer);
        if (result) local = result;
    }
    if (local.empty()) return;
    const QString file = QString::fromUtf8(local.c_str());
    const QString path = QDir::isAbsolutePath(file) ? file : m_appDir + file;
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            m_own.portraitPath = path;
            emit OwnPortraitChanged(path);
        },
        Qt::QueuedConnection);
}

void CClientApp::SaveLoginState() {
    emit LoginStateSaving();
    CheckRememberedPasswordKept();
}
