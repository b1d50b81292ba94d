#pragma once
// The windows the application core opens but does not build. `windows`
// implements CWindowFactory and the program's main() installs it; tests
// install a recording factory, so the core runs without the windows and each
// window without the main window. Every method has a default that opens
// nothing, so a factory overrides only what it offers.

#include "app/app_event.h"
#include "app/roster_records.h"
#include "app/search_page.h"
#include "app/unread_message.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;
struct BuddyProfilePayload;

// What the add-buddy dialog hands back when the user confirmed it.
struct AddBuddyInput {
    QString number; // as typed, without domain
    QString nickname; // the dialog asks none: empty
    QString group;
    QString note; // the verification note for the request
};

// One buddy ticked in the invitation dialog, in tree order.
struct InviteCandidate {
    int image = 0;
    int selectedImage = 0;
    QString text;   // his nickname
    std::string id; // his full identifier
};

// The group and nickname dialog: the mode (1 rename group, 2 move a buddy, 3
// change a nickname, 4 create a group), the texts shown, and the answer
// (newText in modes 1, 3, 4; groupChoice in mode 2).
struct GroupEditInput {
    int mode = 0;
    QString oldText;
    QString newText;
    QString groupChoice;
};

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
    // Removes every text and picture from the display (the history with the
    // peer was deleted).
    virtual void ClearDisplay() {}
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

// The QQ gateway's registration options (the library's bits).
constexpr int kGatewayInvisible = 1;
constexpr int kGatewayGroups = 2;

// What the gateway log-in dialog hands back when the user confirmed it.
struct GatewayLoginInput {
    QString user;
    QString password;
    int options = 0; // kGateway* bits for the QQ gateway
};

// The pages of the information dialog.
enum class InfoPage {
    Introduction = 0, // what is it
    VoiceHelp = 1,
    PictureHelp = 2,
    About = 3,
};

// The update progress dialog as the update download drives it: a modal run,
// the progress reports, and the end of the download.
class IUpdateProgressDialog {
  public:
    virtual ~IUpdateProgressDialog() = default;
    // Runs modally until the download ended (1, IDOK) or the user stopped the
    // upgrade and confirmed it (2, IDCANCEL).
    virtual int Run() = 0;
    // Bytes so far of the total; a total of 0 or less changes nothing.
    virtual void SetProgress(int64_t done, int64_t total) = 0;
    // The download ended: the run ends with IDOK, at once or, while the user
    // is being asked whether to stop, as soon as he answers "go on".
    virtual void Finish() = 0;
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

    // The add-buddy dialog, modal, showing the number given (may be empty);
    // what the user confirmed, or nothing. The caller checks the number and
    // sends the request.
    virtual std::optional<AddBuddyInput> RunAddBuddy(QWidget* parent,
                                                     const QString& number = QString()) {
        (void)parent;
        (void)number;
        return std::nullopt;
    }
    // The invitation of roster buddies into a multi-person chat, modal: the
    // chat's participants (identifiers) and their count in; true and the
    // ticked buddies when confirmed.
    virtual bool RunInviteBuddies(const std::vector<std::string>& participants,
                                  int participantCount, std::vector<InviteCandidate>* invited) {
        (void)participants;
        (void)participantCount;
        (void)invited;
        return false;
    }
    // The group and nickname dialog, modal; true when confirmed.
    virtual bool RunGroupEdit(GroupEditInput* io) {
        (void)io;
        return false;
    }
    // The buddy profile of a full identifier, modal; the roster group decides
    // the number's label ("QQ", "MSN").
    virtual void RunBuddyInfo(const std::string& buddyId, const QString& groupName) {
        (void)buddyId;
        (void)groupName;
    }
    // WM_BUDDY_INFO_RESULT: the profile window that asked takes the answer.
    virtual void DeliverBuddyProfile(const BuddyProfilePayload& profile) { (void)profile; }
    // WM_OWN_PROFILE, after the own profile fields were filled: an open
    // profile of the own number shows them.
    virtual void OwnProfileChanged() {}

    // The main window's own find window in a search mode (4, custom, from
    // its command), made when it does not exist (parent: the main window),
    // shown and raised.
    virtual void ShowFindBuddy(QWidget* parent, int searchMode) {
        (void)parent;
        (void)searchMode;
    }
    // A find window of its own in a search mode (1, the fate search), run
    // window-modal over the parent; not a second time while one runs.
    virtual void RunFindBuddy(QWidget* parent, int searchMode) {
        (void)parent;
        (void)searchMode;
    }
    // WM_IM_SEARCH_RESULT: the page is appended to the application's pages
    // and shown when the results window exists; otherwise it is dropped. The
    // caller appends nothing itself.
    virtual void ShowSearchResults(const SearchPage& page) { (void)page; }
    // Hides the find and results windows that exist (the session ended).
    virtual void HideSearchWindows() {}

    // The settings window, modal, on page 3 (system) or 1 (personal); true
    // when the user confirmed it (the window has then stored the settings).
    // *leftPage: the user went from the opening page to another one.
    virtual bool RunSettings(QWidget* parent, int page, bool* leftPage = nullptr) {
        (void)parent;
        (void)page;
        if (leftPage) *leftPage = false;
        return false;
    }
    // The change-password dialog, modal; the new password, or nothing.
    virtual std::optional<QString> RunChangePassword(QWidget* parent) {
        (void)parent;
        return std::nullopt;
    }
    // The SMS invitation dialog, modal; it sends the invitations itself.
    virtual void RunSmsInvite(QWidget* parent) { (void)parent; }
    // The information dialog, modal, on the page.
    virtual void ShowInfo(QWidget* parent, InfoPage page) {
        (void)parent;
        (void)page;
    }
    // The SMS do-not-disturb dialog, modal, with the choice preselected; the
    // chosen text after OK, or nothing.
    virtual std::optional<QString> RunSmsQuiet(QWidget* parent, const QString& choice) {
        (void)parent;
        (void)choice;
        return std::nullopt;
    }
    // The update progress dialog, or null when there is none.
    virtual std::unique_ptr<IUpdateProgressDialog> CreateUpdateProgressDialog(QWidget* parent) {
        (void)parent;
        return nullptr;
    }
    // The gateway log-in dialog, modal, for kind 1 (MSN) or 3 (QQ).
    virtual std::optional<GatewayLoginInput> RunGatewayLogin(QWidget* parent, int kind) {
        (void)parent;
        (void)kind;
        return std::nullopt;
    }
    // The emoticon picker, owned by the owner, its top-left at the anchor
    // (global). `picked` gets the chosen picture's file, or an empty text when
    // the picker closed without a choice; the picker is gone after it. Null
    // when none could be made.
    virtual QWidget* OpenEmoticonPicker(QWidget* owner, QPoint anchor,
                                        std::function<void(const QString& picture)> picked) {
        (void)owner;
        (void)anchor;
        (void)picked;
        return nullptr;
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
