#pragma once
// Where incoming messages go: the unread record made from each, its way to a
// chat window or to the unread list, the registry of open chat windows, and
// the opening of unread records. The main window owns it and hands it the
// message events.
//
// A record is owned by exactly one place at a time (the unread list, a
// handler on its way, or nobody once shown), so each is freed once. It names
// its message by the library's id: a message that is gone meanwhile is simply
// not found when it is marked read.

#include "app/roster_model.h"
#include "app/unread_message.h"
#include "app/window_factory.h"

#include <QObject>
#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAppEvent;
class CUpdateDownload;
class IAppContext;
class QWidget;

// What the router needs of the main window.
class IRouterHost {
  public:
    virtual ~IRouterHost() = default;
    // The window the system-message boxes belong to, and that is alerted.
    virtual QWidget* Window() = 0;
    // A record joined the unread list: the new-message button, the blinking
    // and the drift window follow.
    virtual void OnUnreadAdded() = 0;
    // The main and drift windows show the unread state again; the tray icon
    // stops asking once nothing waits.
    virtual void OnUnreadTaken() = 0;
    // The main and drift windows repaint.
    virtual void RepaintViews() = 0;
    // The update offer a confirmed system notice may carry.
    virtual CUpdateDownload& Update() = 0;
};

class CMessageRouter : public QObject {
  public:
    CMessageRouter(IRouterHost& host, IAppContext& context, UnreadList& unread);
    ~CMessageRouter() override;
    CMessageRouter(const CMessageRouter&) = delete;
    CMessageRouter& operator=(const CMessageRouter&) = delete;

    // WM_IM_MESSAGE: the sound, then the message's way.
    void OnMessageEvent(CAppEvent& event);
    // Routes one new record; what no window takes joins the unread list.
    void Route(std::unique_ptr<UnreadMessage> record);

    // WM_SHOW_UNREAD: the oldest record of that sender.
    void ShowUnreadMessage(const std::string& sender);
    // At close: every waiting record goes; only buddies' messages come back
    // unread at the next login.
    void MarkQueuedUnread();

    // The buddy's chat window found or made, refreshed, shown and focused;
    // 0, or -1 when it cannot be made.
    int OpenChatWindowFor(const BuddyRecord& buddy);
    // The session's window (a new own session for an empty identifier) shows
    // the record; 0, or negative when no window could be made.
    int OpenMultiChatWindow(std::string cluster, std::unique_ptr<UnreadMessage> record);
    IChatWindow* FindChatWindow(const std::string& peer) const;
    IMultiChatWindow* FindMultiChatWindow(const std::string& cluster) const;
    size_t ChatWindowCount() const { return m_chatWnds.size(); }
    size_t MultiChatWindowCount() const { return m_multiChatWnds.size(); }
    // Open chat windows of the buddy show his new presence values.
    void ApplyStatus(const CRosterModel::StatusUpdate& update);
    void DeleteChatWindows();
    void SetChatWindowsOffline();

  private:
    // False when the record must stay unread (it is then still the caller's).
    bool DeliverMessage(std::unique_ptr<UnreadMessage>& record);
    void AddUnread(std::unique_ptr<UnreadMessage> record);
    IChatWindow* FindOrCreateChatWindow(const BuddyRecord& buddy);
    void PlaceChatWindow(QWidget* window);
    // The buddy's chat window shows the record (after his waiting ones) and
    // is left minimised and flashing; false (the record still the caller's)
    // when no window can be made.
    bool OpenChatFlashing(const BuddyRecord& buddy, std::unique_ptr<UnreadMessage>& record);
    void OpenUnreadMultiChat();
    // Takes the oldest record that matches off the list.
    template <class Match> std::unique_ptr<UnreadMessage> TakeOldest(Match matches);

    IRouterHost& m_host;
    IAppContext& m_context;
    UnreadList& m_unread;

    // The registry of chat windows, in creation order.
    std::vector<std::unique_ptr<IChatWindow>> m_chatWnds;
    std::vector<IMultiChatWindow*> m_multiChatWnds;
    std::optional<QRect> m_lastChatPlacement;
};
