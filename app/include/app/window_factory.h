#pragma once
// The windows the application core opens but does not build. `windows`
// implements CWindowFactory and the program's main() installs it; tests
// install a recording factory, so the core runs without the windows and each
// window without the main window. Every method has a default that opens
// nothing, so a factory overrides only what it offers.

#include "app/app_event.h"
#include "app/roster_records.h"
#include "app/unread_message.h"

#include <QString>

#include <memory>
#include <string>

class QWidget;

enum class ChatShowMode { Normal, Minimized, Hidden };

// A one-to-one chat window as the core drives it. The registry of the main
// window owns it from its creation to DeleteChatWindows at close; closing the
// window only hides it.
class IChatWindow {
  public:
    virtual ~IChatWindow() = default;

    virtual QWidget* Widget() = 0;
    // The full identifier of the peer (exact, case-sensitive match).
    virtual const std::string& PeerId() const = 0;
    virtual const BuddyRecord& Buddy() const = 0;
    // Refreshes the window's copy of the peer's roster entry and repaints.
    virtual void SetBuddy(const BuddyRecord& buddy) = 0;

    // Shows one received record; its message is still in the library's inbox.
    virtual void ShowReceivedMessage(const UnreadMessage& record) = 0;
    // Takes every record of the peer off the application's unread list, oldest
    // first, shows it, marks its message read (flag 4) and frees it.
    virtual void FlushPendingMessages() = 0;
    virtual void ShowChatWindow(ChatShowMode mode) = 0;
    // Starts the window's own flashing (its timer 1) until the user looks.
    virtual void StartFlashing() = 0;
    // One flash of the window for the user's attention.
    virtual void Flash() = 0;
    virtual void FocusInput() = 0;
    // Visible and not minimised.
    virtual bool IsOnScreen() const = 0;
    // The own portrait changed: the window's own-portrait view shows the file.
    virtual void ShowOwnPortrait(const QString& localPath) { (void)localPath; }
};

// A multi-person chat window. It deletes itself when closed; the registry
// watches QObject::destroyed of Widget().
class IMultiChatWindow {
  public:
    virtual ~IMultiChatWindow() = default;

    virtual QWidget* Widget() = 0;
    virtual const std::string& ClusterId() const = 0;
    // Shows one record (null: nothing to show); its message is still in the inbox.
    virtual void ShowReceivedMessage(const UnreadMessage* record) = 0;
    // Takes the session's records off the unread list, oldest first, shows,
    // marks read and frees them.
    virtual void FlushPendingMessages() = 0;
    // Opens the invitation of buddies into the session.
    virtual void StartInvite() = 0;
};

class CWindowFactory {
  public:
    virtual ~CWindowFactory() = default;

    // A new chat window for the buddy (main window as owner), or null.
    virtual std::unique_ptr<IChatWindow> CreateChatWindow(const BuddyRecord& buddy) {
        (void)buddy;
        return nullptr;
    }
    // A new multi-person window for the session, or null. createdByMe: the
    // session is the user's own.
    virtual IMultiChatWindow* CreateMultiChatWindow(const std::string& clusterId,
                                                    bool createdByMe) {
        (void)clusterId;
        (void)createdByMe;
        return nullptr;
    }
    // The chat history with the buddy marked; opened once, raised again on a
    // second request.
    virtual void OpenChatHistory(const std::string& buddyId) { (void)buddyId; }
    // The buddy-request dialog for a request that needs the user's consent:
    // the answer to send (1 accept, 3 accept and add back, 0 refuse), or -1
    // when the user closed the dialog without answering.
    virtual int RunBuddyRequest(const std::string& requester, const QString& text) {
        (void)requester;
        (void)text;
        return -1;
    }

    // An event of the windows' own workers that the main window received and
    // does not handle itself (transfer results and progress): true when a
    // window took it. The main window forwards every such event here.
    virtual bool ForwardEvent(CAppEvent& event) {
        (void)event;
        return false;
    }
    // The program closes: the windows' workers are stopped and joined. Called
    // before the agent is freed.
    virtual void StopWorkers() {}
};

// Installs the program's factory (not owned); null restores the empty one.
void InstallWindowFactory(CWindowFactory* factory);
// The installed factory, or one that opens nothing.
CWindowFactory& WindowFactory();
