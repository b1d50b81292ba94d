#pragma once
// What the callback bridge posts with its events (app_event.h): copies made on
// the calling thread, so the UI thread never reads a record the library may
// have freed meanwhile.

#include "app/app_event.h"
#include "app/search_page.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// WM_IM_MESSAGE (lParam: the library's message record, still in the inbox).
struct MessageStylePayload : EventPayload {
    QString style; // the message's font description
};

// WM_IM_PRESENCE (wParam: previous presence).
struct PresencePayload : EventPayload {
    std::string jid; // the contact's identifier
    int presence = 0;
};

// WM_IM_SERVER_ERROR (wParam: code).
struct ServerErrorPayload : EventPayload {
    QString text;
};

// WM_IM_RECORD_DATA: one voice frame.
struct VoiceFramePayload : EventPayload {
    QByteArray frame;
};

// WM_IM_SEARCH_RESULT: the page, appended to the pages on the UI thread.
struct SearchPagePayload : EventPayload {
    SearchPage page;
    int count = 0; // entries of the answer (the page holds at most ten)
};

// WM_OWN_PROFILE: the own profile, filled into the application object on the
// UI thread.
struct OwnProfilePayload : EventPayload {
    QString jid; // without domain
    QString nickname;
    QString gender; // the sex text the service carries in the postcode field
    QString region;
    QString mood;
    QString birthday;
    int age = 0;
    int portrait = 0;
    int online = 0;
    int city = 0;
};

// WM_AUTH_REQUEST.
struct AuthRequestPayload : EventPayload {
    QString text;
    std::string requester; // identifier with domain
};

// WM_OPEN_PUSHED_URL.
struct PushedUrlPayload : EventPayload {
    QString url;
};

// WM_TRANSFER_PROGRESS: bytes done of the total (0 when unknown).
struct TransferProgressPayload : EventPayload {
    int64_t done = 0;
    int64_t total = 0;
};
