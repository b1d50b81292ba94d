// Incoming messages: the unread record made from each, its way to a chat
// window or to the unread list, the registry of open chat windows, and the
// opening of unread records.
//
// A record is owned by exactly one place at a time (the unread list, a
// handler on its way, or nobody once shown), so each is freed once. The
// library's message it names stays in the inbox; it is checked with
// vesk_agent_inbox_holds before it is marked read.
#include "main/main_dlg.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/session_name.h"
#include "app/sound_player.h"
#include "app/system_sender.h"
#include "app/text_convert.h"
#include "main/buddy_list_rules.h"
#include "main/buddy_list_wnd.h"
#include "notify/notify_dlg.h"
#include "notify/sysmsg_dlg.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <QApplication>
#include <QScreen>
#include <QtDebug>

#include <cstring>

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

void CMainDlg::MarkRead(vesk_msg* message) {
    if (!message) return;
    CClientApp& app = theApp();
    AgentLock lock(app.m_agentLock);
    if (app.m_pAgent && vesk_agent_inbox_holds(app.m_pAgent, message))
        vesk_msg_set_flag(message, VESK_MSG_READ);
}

void CMainDlg::OnIMMessageCallback(CAppEvent* event) {
    CClientApp& app = theApp();
    auto* message = reinterpret_cast<vesk_msg*>(event->LParam());
    auto record = std::make_unique<UnreadMessage>();
    std::string cluster;
    {
        AgentLock lock(app.m_agentLock);
        if (!app.m_pAgent || !message || !vesk_agent_inbox_holds(app.m_pAgent, message)) return;
        record->text = QString::fromUtf8(vesk_msg_get_body(message));
        record->sender = vesk_msg_get_sender(message);
        record->senderName = QString::fromUtf8(vesk_agent_get_sender_name(app.m_pAgent, message));
        record->time = vesk_msg_get_sent_time(message);
        record->message = message;
        record->id = vesk_msg_get_id(message);
    }
    if (auto* style = event->PayloadAs<MessageStylePayload>()) record->style = style->style;
    if (app.m_setting.bMsgSound) PlaySoundFile(QStringLiteral("Sound\\msg.wav"));
    if (!DeliverMessage(record) && record) AddUnread(std::move(record));
}

void CMainDlg::AddUnread(std::unique_ptr<UnreadMessage> record) {
    CClientApp& app = theApp();
    QApplication::alert(this, 1);
    app.m_unreadList.push_front(std::move(record));
    if (CSkinButton* b = Button(kIdNewMessageButton)) b->show();
    update();
    StartBlinking();
    RepaintDrift();
}

bool CMainDlg::FilterStranger(const UnreadMessage& record) {
    return buddylist::IsStrangerSender(theApp().m_roster, record.sender);
}

bool CMainDlg::DeliverMessage(std::unique_ptr<UnreadMessage>& record) {
    if (!record) return true;
    CClientApp& app = theApp();
    vesk_msg* message = record->message;
    if (app.m_setting.bRefuseStranger && FilterStranger(*record)) {
        MarkRead(message);
        qDebug("message of a stranger refused");
        record.reset();
        return true;
    }
    std::string cluster;
    {
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent && message && vesk_agent_inbox_holds(app.m_pAgent, message))
            cluster = vesk_msg_get_gsid(message);
    }
    if (!cluster.empty()) {
        OpenMultiChatWindow(cluster, std::move(record));
        return true;
    }
    if (IChatWindow* window = FindChatWindow(record->sender); window && window->IsOnScreen()) {
        window->ShowReceivedMessage(*record);
        record.reset();
        MarkRead(message);
        window->Flash();
        return true;
    }
    if (IsSystemSenderId(record->sender)) return false;
    const BuddyRecord* buddy = RoutingBuddy(app.m_roster, record->sender);
    if (!buddy) return false;
    const BuddyRecord copy = *buddy;
    if (!OpenChatFlashing(copy, record)) return false; // no window: the record stays unread
    RepaintDrift();
    update();
    MarkRead(message);
    return true;
}

IChatWindow* CMainDlg::FindChatWindow(const std::string& peer) const {
    for (const auto& window : m_chatWnds)
        if (window->PeerId() == peer) return window.get();
    return nullptr;
}

IMultiChatWindow* CMainDlg::FindMultiChatWindow(const std::string& cluster) const {
    for (IMultiChatWindow* window : m_multiChatWnds)
        if (window->ClusterId() == cluster) return window;
    return nullptr;
}

IChatWindow* CMainDlg::FindOrCreateChatWindow(const BuddyRecord& buddy) {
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

void CMainDlg::PlaceChatWindow(QWidget* window) {
    const QRect place =
        mainrules::NextChatPlacement(m_lastChatPlacement, window->size(), WorkArea());
    window->move(place.topLeft());
    m_lastChatPlacement = place;
}

int CMainDlg::OpenChatFlashing(const BuddyRecord& buddy, std::unique_ptr<UnreadMessage>& record) {
    IChatWindow* window = FindOrCreateChatWindow(buddy);
    if (!window) return 0;
    // The peer's waiting records first, oldest first, then the new one.
    window->FlushPendingMessages();
    if (record) {
        window->ShowReceivedMessage(*record);
        if (theApp().m_setting.bMsgSound)
            NotifyPopups().ShowMessage(buddy.face, buddy.nickname, record->sender, record->text);
        record.reset();
    }
    window->StartFlashing();
    window->ShowChatWindow(ChatShowMode::Minimized);
    return 1;
}

int CMainDlg::OpenChatWindowFor(const BuddyRecord& buddy) {
    IChatWindow* window = FindOrCreateChatWindow(buddy);
    if (!window) return -1;
    if (QWidget* widget = window->Widget()) widget->update();
    window->FlushPendingMessages();
    window->ShowChatWindow(ChatShowMode::Normal);
    window->FocusInput();
    window->Flash();
    return 0;
}

int CMainDlg::OpenMultiChatWindow(std::string cluster, std::unique_ptr<UnreadMessage> record) {
    CClientApp& app = theApp();
    vesk_msg* message = record ? record->message : nullptr;
    IMultiChatWindow* window = cluster.empty() ? nullptr : FindMultiChatWindow(cluster);
    bool made = false;
    bool mine = false;
    if (window) {
        if (QWidget* widget = window->Widget()) widget->update();
    } else {
        if (cluster.empty()) {
            char name[VESK_MAKE_NAME_MIN + 1] = {};
            int length = 0;
            {
                AgentLock lock(app.m_agentLock);
                length = app.m_pAgent ? vesk_agent_make_name(app.m_pAgent, name, sizeof name) : -1;
            }
            if (length <= 0) return length < 0 ? length : -1;
            cluster.assign(name, size_t(length));
        }
        const std::string own = app.AccountNumber();
        mine = IsOwnSessionName(cluster, own);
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
        record.reset();
        MarkRead(message);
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

// --- Opening unread records --------------------------------------------------------

void CMainDlg::ShowUnreadMessage(const std::string& senderText) {
    CClientApp& app = theApp();
    UnreadList& list = app.m_unreadList;
    const std::string sender = senderText.substr(0, 127);
    if (list.empty()) return;
    // Takes the record out of the list: the modal window below runs an event
    // loop in which the list may change, and the record must be freed once.
    auto takeOldest = [&list](auto matches) -> std::unique_ptr<UnreadMessage> {
        for (auto it = list.end(); it != list.begin();) {
            --it;
            if (matches(**it)) {
                std::unique_ptr<UnreadMessage> taken = std::move(*it);
                list.erase(it);
                return taken;
            }
        }
        return nullptr;
    };
    auto finish = [this, &app] {
        RepaintDrift();
        update();
        if (app.m_unreadList.empty()) SetTrayIcon(m_status);
    };

    if (IsSystemSenderId(sender)) {
        std::unique_ptr<UnreadMessage> notice =
            takeOldest([](const UnreadMessage& r) { return IsSystemSenderId(r.sender); });
        if (!notice) return;
        CSysMsgDlg dlg(this);
        dlg.SetText(QStringLiteral("\r\n  ") + notice->text);
        if (dlg.DoModal() == kIdOk &&
            m_update->OnNoticeConfirmed(*notice) == CUpdateDownload::Result::NoDialog) {
            // Nothing could be shown: the notice stays unread.
            app.m_unreadList.push_back(std::move(notice));
            return;
        }
        MarkRead(notice->message);
        finish();
        return;
    }
    if (!RoutingBuddy(app.m_roster, sender)) {
        // Someone not in the buddy list: his own oldest record.
        std::unique_ptr<UnreadMessage> record =
            takeOldest([&sender](const UnreadMessage& r) { return r.sender == sender; });
        if (!record) return;
        QString number = QString::fromStdString(record->sender);
        const int at = number.indexOf(QStringLiteral("@vesk"));
        if (at >= 0) number.truncate(at);
        CSysMsgDlg dlg(this);
        dlg.SetText(QStringLiteral("陌生人(Talvex号 %1):\r\n  %2").arg(number, record->text));
        dlg.DoModal();
        MarkRead(record->message);
        finish();
        return;
    }
    RepaintDrift();
    OpenUnreadMultiChat();
    const BuddyRecord* buddy = RoutingBuddy(app.m_roster, sender);
    if (buddy) {
        const BuddyRecord copy = *buddy;
        OpenChatWindowFor(copy);
    }
    finish();
}

void CMainDlg::OpenUnreadMultiChat() {
    CClientApp& app = theApp();
    UnreadList& list = app.m_unreadList;
    for (auto it = list.end(); it != list.begin();) {
        --it;
        std::string cluster;
        {
            AgentLock lock(app.m_agentLock);
            vesk_msg* m = (*it)->message;
            if (app.m_pAgent && m && vesk_agent_inbox_holds(app.m_pAgent, m))
                cluster = vesk_msg_get_gsid(m);
        }
        if (cluster.empty()) continue;
        // Unlinked first, so the window shows and frees it exactly once.
        std::unique_ptr<UnreadMessage> record = std::move(*it);
        it = list.erase(it);
        MarkRead(record->message);
        OpenMultiChatWindow(cluster, std::move(record));
    }
}

void CMainDlg::MarkQueuedUnread() {
    CClientApp& app = theApp();
    UnreadList& list = app.m_unreadList;
    AgentLock lock(app.m_agentLock);
    while (!list.empty()) {
        std::unique_ptr<UnreadMessage> record = std::move(list.front());
        list.pop_front();
        vesk_agent* agent = app.m_pAgent;
        if (!agent || !record->message || !vesk_agent_inbox_holds(agent, record->message)) continue;
        // Only buddies' messages come back unread at the next login.
        const vesk_contact* contact = vesk_agent_find_contact(agent, record->sender.c_str());
        const vesk_group* group = contact ? vesk_agent_find_group_of(agent, contact) : nullptr;
        if (!contact ||
            (group && group->name && std::strcmp(group->name, VESK_GROUP_STRANGERS) == 0))
            vesk_msg_set_flag(record->message, VESK_MSG_READ);
    }
}

void CMainDlg::DeleteChatWindows() {
    m_chatWnds.clear();
}

void CMainDlg::SetChatWindowsOffline() {
    for (auto& window : m_chatWnds)
        window->ShowChatWindow(ChatShowMode::Hidden);
}

void CMainDlg::HideOpenDialogs() {
    NotifyPopups().HideOnline();
    if (theApp().m_pFacePicker) theApp().m_pFacePicker->hide();
    WindowFactory().HideSearchWindows();
    if (m_buddyList) m_buddyList->hide();
}
