#pragma once
// What the callback bridge posts with its events (app_event.h): copies made on
// the calling thread, so the UI thread never reads a record the library may
// have freed meanwhile.

#include "app/agent_session.h"
#include "app/app_event.h"
#include "app/own_profile.h"
#include "app/search_page.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

// WM_IM_MESSAGE, WM_IM_RECORD_BEGIN (a voice stream is announced) and
// WM_IM_RECORD_END (it is complete): the message as it came, copied under the
// agent lock at the callback. Its style is empty when it has none or when it
// does not fit the 1,024 bytes of the style block in GBK.
struct MessagePayload : EventPayload {
    InboxMessage message;
};

// WM_IM_PRESENCE (wParam: previous presence). The contact is looked up again
// by identifier, under the agent lock.
struct PresencePayload : EventPayload {
    std::string jid;  // the contact's identifier
    int presence = 0; // the new presence
};

// WM_IM_SERVER_ERROR (wParam: code).
struct ServerErrorPayload : EventPayload {
    QString text; // at most 1,023 bytes of UTF-8
};

// WM_IM_RECORD_DATA: one voice frame.
struct VoiceFramePayload : EventPayload {
    QByteArray frame;
};

// WM_IM_SEARCH_RESULT (lParam 0): the page, for the search results window
// (CWindowFactory::ShowSearchResults appends it to g_searchPages).
struct SearchPagePayload : EventPayload {
    SearchPage page;
    int count = 0; // entries of the answer (the page holds at most ten)
};

// WM_OWN_PROFILE: the own profile, filled into the application object on the
// UI thread (CClientApp::OnCoreEvent). Texts that do not fit their fields in
// GBK are empty; the portrait's local file is not part of the card.
struct OwnProfilePayload : EventPayload {
    OwnProfile profile;
};

// WM_BUDDY_INFO_RESULT: another person's profile as the service answered a
// profile request (the main window hands it to the profile dialog).
struct BuddyProfilePayload : EventPayload {
    std::string jid; // the bare identifier the answer is for, with domain
    QString nickname;
    QString sex; // the sex text the service carries in the postcode field
    QString region;
    QString birthday;
    QString mood;
    bool hasMood = false; // the card carried a description (maybe empty)
    int age = 0;
};

struct vesk_profile;
// The payload of a profile record, every text a bounded copy.
std::unique_ptr<BuddyProfilePayload> CopyBuddyProfile(const vesk_profile& profile);

// WM_AUTH_REQUEST.
struct AuthRequestPayload : EventPayload {
    QString text;
    std::string requester; // identifier with domain
};

// WM_OPEN_PUSHED_URL (lParam: the callback's user data).
struct PushedUrlPayload : EventPayload {
    QString url;
};

// WM_SHOW_INFO_TEXT: a text the UI thread shows in a message box
// (CClientApp::OnCoreEvent).
struct InfoTextPayload : EventPayload {
    QString text;
    unsigned type = 0; // message box type and icon
};

// WM_TRANSFER_PROGRESS (wParam: done, lParam: total): progress of a file
// transfer; the main window hands it to the update progress dialog or to the
// transferring chat window.
struct TransferProgressPayload : EventPayload {
    uintptr_t request = 0; // the progress word given with the transfer
    bool update = false;   // it is the update download
    int64_t done = 0;
    int64_t total = 0; // for the update: the package size when it is known
};

// WM_SHOW_UNREAD: whose oldest unread record to show, as a copy, never a
// pointer into the record (opening it may free the record).
struct ShowUnreadPayload : EventPayload {
    std::string sender; // identifier as the library reports it
};

// WM_DOWNLOAD_DONE (wParam: the download's serial): the local path, empty on
// failure.
struct DownloadDonePayload : EventPayload {
    QString path;
};

// WM_PASSWORD_CHANGED: the password the service confirmed, compared with the
// change asked for before anything is committed. It lives in memory only and
// is wiped with the payload.
struct PasswordChangedPayload : EventPayload {
    ~PasswordChangedPayload() override { password.fill(QChar(0)); }
    QString password;
};
