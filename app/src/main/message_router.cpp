#include "main/message_router.h"

#include "app/app_context.h"
#include "app/bridge_payloads.h"
#include "app/command_ids.h"
#include "app/session_name.h"
#include "app/sound_player.h"
#include "app/system_sender.h"
#include "app/system_setting.h"
#include "main/buddy_list_rules.h"
#include "main/main_rules.h"
#include "notify/notify_dlg.h"
#include "notify/sysmsg_dlg.h"
#include "notify/update_download.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QScreen>
#include <QtDebug>

#include <algorithm>

namespace {

// A buddy of the roster to route a message to: not a stranger or a blocked
// person, whose messages wait as unread.
const BuddyRecord* RoutingBuddy(const CRosterModel& roster, const std::string& sender) {
    const BuddyRecord* b = roster.FindBuddyById(sender);
    if (!b || b->groupName == kGroupStrangers || b->groupName == kGroupBlacklist) return nullptr;
    return b;
}

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
}

} // namespace

CMessageRouter::CMessageRouter(IRouterHost& host, IAppContext& context, UnreadList& unread)
    : m_host(host), m_context(context), m_unread(unread) {}

CMessageRouter::~CMessageRouter() {
    m_chatWnds.clear();
}

void CMessageRouter::OnMessageEvent(CAppEvent& event) {
    auto* payload = event.PayloadAs<MessagePayload>();
    if (!payload) return;
    std::unique_ptr<UnreadMessage> record = MakeUnread(std::move(payload->message));
    if (m_context.Settings().bMsgSound) PlaySoundFile(QStringLiteral("Sound\\msg.wav"));
    Route(std::move(record));
}

void CMessageRouter::Route(std::unique_ptr<UnreadMessage> record) {
    if (!record) return;
    if (!DeliverMessage(record) && record) AddUnread(std::move(record));
}

void CMessageRouter::AddUnread(std::unique_ptr<UnreadMessage> record) {
    QApplication::alert(m_host.Window(), 1);
    m_unread.push_front(std::move(record));
    m_host.OnUnreadAdded();
}

bool CMessageRouter::DeliverMessage(std::unique_ptr<UnreadMessage>& record) {
    if (!record) return true;
    CAgentSession& session = m_context.Session();
    const uint64_t id = record->id;
    if (m_context.Settings().bRefuseStranger &&
        buddylist::IsStrangerSender(m_context.Roster(), record->sender)) {
        session.MarkRead(id);
        qDebug("message of a stranger refused");
        record.reset();
        return true;
    }
    if (!record->copy.gsid.empty()) {
        const std::string cluster = record->copy.gsid;
        OpenMultiChatWindow(cluster, std::move(record));
        return true;
    }
    if (IChatWindow* window = FindChatWindow(record->sender); window && window->IsOnScreen()) {
        window->ShowReceivedMessage(*record);
        record.reset();
        session.MarkRead(id);
        window->Flash();
        return true;
    }
    if (IsSystemSenderId(record->sender)) return false;
    const BuddyRecord* buddy = RoutingBuddy(m_context.Roster(), record->sender);
    if (!buddy) return false;
    const BuddyRecord copy = *buddy;
    if (!OpenChatFlashing(copy, record)) return false; // no window: the record stays unread
    m_host.RepaintViews();
    session.MarkRead(id);
    return true;
}

// --- The registry of chat windows ---------------------------------------------------

IChatWindow* CMessageRouter::FindChatWindow(const std::string& peer) const {
    for (const auto& window : m_chatWnds)
        if (window->PeerId() == peer) return window.get();
    return nullptr;
}

IMultiChatWindow* CMessageRouter::FindMultiChatWindow(const std::string& cluster) const {
    for (IMultiChatWindow* window : m_multiChatWnds)
        if (window->ClusterId() == cluster) return window;
    return nullptr;
}

IChatWindow* CMessageRouter::FindOrCreateChatWindow(const BuddyRecord& buddy) {
    if (IChatWindow* window = FindChatWindow(buddy.fullId)) {
        window->SetBuddy(buddy);
        return window;
    }
    std::unique_ptr<IChatWindow> made = WindowFactory().CreateChatWindow(buddy);
    if (!made) return nullptr;
    IChatWindow* window = made.get();
    if (QWidget* widget = window->Widget()) PlaceChatWindow(widget);
    m_chatWnds.push_back(std::move(made));
    return window;
}

void CMessageRouter::PlaceChatWindow(QWidget* window) {
    const QRect place =
        mainrules::NextChatPlacement(m_lastChatPlacement, window->size(), WorkArea());
    window->move(place.topLeft());
    m_lastChatPlacement = place;
}

bool CMessageRouter::OpenChatFlashing(const BuddyRecord& buddy,
                                      std::unique_ptr<UnreadMessage>& record) {
    IChatWindow* window = FindOrCreateChatWindow(buddy);
    if (!window) return false;
    // The peer's waiting records first, oldest first, then the new one.
    window->FlushPendingMessages();
    if (record) {
        window->ShowReceivedMessage(*record);
        if (m_context.Settings().bMsgSound)
            NotifyPopups().ShowMessage(buddy.face, buddy.nickname, record->sender, record->text);
        record.reset();
    }
    window->StartFlashing();
    window->ShowChatWindow(ChatShowMode::Minimized);
    return true;
}

int CMessageRouter::OpenChatWindowFor(const BuddyRecord& buddy) {
    IChatWindow* window = FindOrCreateChatWindow(buddy);
    if (!window) return -1;
    if (QWidget* widget = window->Widget()) widget->update();
    window->FlushPendingMessages();
    window->ShowChatWindow(ChatShowMode::Normal);
    window->FocusInput();
    window->Flash();
    return 0;
}

int CMessageRouter::OpenMultiChatWindow(std::string cluster,
                                        std::unique_ptr<UnreadMessage> record) {
    IMultiChatWindow* window = cluster.empty() ? nullptr : FindMultiChatWindow(cluster);
    bool made = false;
    bool mine = false;
    if (window) {
        if (QWidget* widget = window->Widget()) widget->update();
    } else {
        if (cluster.empty()) {
            cluster = m_context.Session().MakeSessionName();
            if (cluster.empty()) return -1;
        }
        mine = IsOwnSessionName(cluster, m_context.AccountNumber());
        window = WindowFactory().CreateMultiChatWindow(cluster, mine);
        if (!window) return -1; // the delivery ends here
        made = true;
        m_multiChatWnds.push_back(window);
        if (QWidget* widget = window->Widget())
            connect(widget, &QObject::destroyed, this, [this, window] {
                m_multiChatWnds.erase(
                    std::remove(m_multiChatWnds.begin(), m_multiChatWnds.end(), window),
                    m_multiChatWnds.end());
            });
        window->FlushPendingMessages();
    }
    const bool withMessage = record != nullptr;
    window->ShowReceivedMessage(record.get());
    if (record) {
        const uint64_t id = record->id;
        record.reset();
        m_context.Session().MarkRead(id);
    }
    if (made) {
        if (QWidget* widget = window->Widget()) {
            if (withMessage)
                widget->showMinimized();
            else
                widget->showNormal();
        }
        if (mine && !withMessage) window->StartInvite();
    }
    if (QWidget* widget = window->Widget()) QApplication::alert(widget, 1);
    return 0;
}

void CMessageRouter::ApplyStatus(const CRosterModel::StatusUpdate& update) {
    for (auto& window : m_chatWnds) {
        if (window->PeerId() != update.fullId) continue;
        BuddyRecord b = window->Buddy();
        b.status = update.status;
        b.terminalType = update.terminalType;
        b.face = update.face;
        b.voiceCapable = update.voiceCapable;
        b.signature = update.signature;
        window->SetBuddy(b);
    }
}

void CMessageRouter::DeleteChatWindows() {
    m_chatWnds.clear();
}

void CMessageRouter::SetChatWindowsOffline() {
    for (auto& window : m_chatWnds)
        window->ShowChatWindow(ChatShowMode::Hidden);
}

// --- Opening unread records --------------------------------------------------------

template <class Match> std::unique_ptr<UnreadMessage> CMessageRouter::TakeOldest(Match matches) {
    for (auto it = m_unread.end(); it != m_unread.begin();) {
        --it;
        if (matches(**it)) {
            std::unique_ptr<UnreadMessage> taken = std::move(*it);
            m_unread.erase(it);
            return taken;
        }
    }
    return nullptr;
}

void CMessageRouter::ShowUnreadMessage(const std::string& senderText) {
    const std::string sender = senderText.substr(0, 127);
    if (m_unread.empty()) return;
    CAgentSession& session = m_context.Session();
    // Each record is taken out of the list before it is shown: the modal
    // window below runs an event loop in which the list may change.
    if (IsSystemSenderId(sender)) {
        std::unique_ptr<UnreadMessage> notice =
            TakeOldest([](const UnreadMessage& r) { return IsSystemSenderId(r.sender); });
        if (!notice) return;
        CSysMsgDlg dlg(m_host.Window());
        dlg.SetText(QStringLiteral("\r\n  ") + notice->text);
        if (dlg.DoModal() == kIdOk &&
            m_host.Update().OnNoticeConfirmed(*notice) == CUpdateDownload::Result::NoDialog) {
            // Nothing could be shown: the notice stays unread.
            m_unread.push_back(std::move(notice));
            return;
        }
        session.MarkRead(notice->id);
        m_host.OnUnreadTaken();
        return;
    }
    if (!RoutingBuddy(m_context.Roster(), sender)) {
        // Someone not in the buddy list: his own oldest record.
        std::unique_ptr<UnreadMessage> record =
            TakeOldest([&sender](const UnreadMessage& r) { return r.sender == sender; });
        if (!record) return;
        QString number = QString::fromStdString(record->sender);
        const int at = number.indexOf(QStringLiteral("@vesk"));
        if (at >= 0) number.truncate(at);
        CSysMsgDlg dlg(m_host.Window());
        dlg.SetText(QStringLiteral("陌生人(Talvex号 %1):\r\n  %2").arg(number, record->text));
        dlg.DoModal();
        session.MarkRead(record->id);
        m_host.OnUnreadTaken();
        return;
    }
    m_host.RepaintViews();
    OpenUnreadMultiChat();
    if (const BuddyRecord* buddy = RoutingBuddy(m_context.Roster(), sender)) {
        const BuddyRecord copy = *buddy;
        OpenChatWindowFor(copy);
    }
    m_host.OnUnreadTaken();
}

void CMessageRouter::OpenUnreadMultiChat() {
    for (auto it = m_unread.end(); it != m_unread.begin();) {
        --it;
        const std::string cluster = (*it)->copy.gsid;
        if (cluster.empty()) continue;
        // Unlinked first, so the window shows and frees it exactly once.
        std::unique_ptr<UnreadMessage> record = std::move(*it);
        it = m_unread.erase(it);
        m_context.Session().MarkRead(record->id);
        OpenMultiChatWindow(cluster, std::move(record));
    }
}

void CMessageRouter::MarkQueuedUnread() {
    CAgentSession& session = m_context.Session();
    while (!m_unread.empty()) {
        std::unique_ptr<UnreadMessage> record = std::move(m_unread.front());
        m_unread.pop_front();
        // Only buddies' messages come back unread at the next login.
        if (!session.IsBuddy(record->sender)) session.MarkRead(record->id);
    }
}
