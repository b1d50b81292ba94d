#pragma once
// The message ids that the program's threads and windows exchange. Between
// threads they travel as CAppEvent (app_event.h), posted only to the main
// window; inside the UI thread they are direct calls or Qt signals, and the
// ids stay as names so every handler is found by the message it answers.

constexpr int WM_USER = 0x0400;

constexpr int WM_TRAY_NOTIFY = WM_USER + 100;
constexpr int WM_BMPMENU_ACTIVATEITEM = WM_USER + 101;
constexpr int WM_BMPMENU_TOOLBARKEY = WM_USER + 102;
constexpr int WM_BMPMENU_OPENSUBMENU = WM_USER + 103;
constexpr int WM_IM_STATUS = WM_USER + 200;
constexpr int WM_IM_GATEWAY_STATUS = WM_USER + 201;
constexpr int WM_IM_BUDDYLIST = WM_USER + 202;
constexpr int WM_IM_PRESENCE = WM_USER + 203;
constexpr int WM_IM_MESSAGE = WM_USER + 204;
constexpr int WM_IM_RECORD_BEGIN = WM_USER + 205;
constexpr int WM_IM_RECORD_DATA = WM_USER + 206;
constexpr int WM_IM_RECORD_END = WM_USER + 207;
constexpr int WM_IM_SERVER_ERROR = WM_USER + 210;
constexpr int WM_IM_SEARCH_RESULT = WM_USER + 212;
constexpr int WM_CONNECTION_BROKEN = WM_USER + 220;
constexpr int WM_SKINRADIO_CHANGED = WM_USER + 500;
constexpr int WM_BUDDY_INFO_RESULT = WM_USER + 600;
constexpr int WM_RICHEDIT_RCLICK = WM_USER + 701;
constexpr int WM_RICHEDIT_LCLICK = WM_USER + 702;
constexpr int WM_RICHEDIT_LINKCLICK = WM_USER + 706;
constexpr int WM_EMOTICON_PICKED = WM_USER + 710;
constexpr int WM_SKINBUTTON_UP = WM_USER + 711;
constexpr int WM_SKINBUTTON_DOWN = WM_USER + 712;
constexpr int WM_SKINCHECK_TOGGLED = WM_USER + 1000;
constexpr int WM_RECORD_PROGRESS = WM_USER + 1001;
constexpr int WM_SEARCH_MORE = WM_USER + 1002;
constexpr int WM_SHOW_MAIN = WM_USER + 1003;
constexpr int WM_SHOW_UNREAD = WM_USER + 1004;
// wParam: the id of the message whose stored voice file to play.
constexpr int WM_PLAY_VOICE_FILE = WM_USER + 1005;
constexpr int WM_DOWNLOAD_DONE = WM_USER + 1010;
constexpr int WM_OPEN_PUSHED_URL = WM_USER + 1011;
constexpr int WM_OPEN_CHAT = WM_USER + 1020;
constexpr int WM_OWN_PROFILE = WM_USER + 1030;
constexpr int WM_AUTH_REQUEST = WM_USER + 1031;
constexpr int WM_CONNECTION_LOST = WM_USER + 1041;
constexpr int WM_UPLOAD_DONE = WM_USER + 1042;
// Posted by the bridge and the receive threads (the message boxes and
// progress values they cannot show or set themselves).
constexpr int WM_TRANSFER_PROGRESS = WM_USER + 1043;
constexpr int WM_SHOW_INFO_TEXT = WM_USER + 1044;
// The HTTP proxy refused the user's credentials; the receive thread ended.
constexpr int WM_HTTP_PROXY_REFUSED = WM_USER + 1045;
// The service confirmed a password change (PasswordChangedPayload).
constexpr int WM_PASSWORD_CHANGED = WM_USER + 1046;
// A chat transfer worker's result: wParam the job number. An upload's result
// comes as WM_UPLOAD_DONE the same way.
constexpr int WM_TRANSFER_DONE = WM_USER + 1047;
constexpr int WM_RECORD_THREAD = WM_USER + 32498;
