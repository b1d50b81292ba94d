// The library's callbacks turned into posted events, and the raw send.
#include "app/callback_bridge.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/text_convert.h"
#include "app/window_messages.h"
#include "core_bridge.h"
#include "tls_channel.h"

#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_search.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Capacities of the blocks and fields the events stand for: a text that does
// not fit in GBK with its terminator is given as the empty text.
constexpr int kStyleBlock = 1024;
constexpr int kAuthTextBlock = 256;
constexpr int kAuthIdBlock = 128;
constexpr int kErrorText = 1024;
constexpr int kSearchText = 260;

// All or nothing, measured in GBK bytes plus the terminator, though the result stays a QString.
// With a capacity of 16, seven Chinese characters (14 + 1 = 15) pass and eight (16 + 1 = 17) give
// the empty text.
QString FitGbk(const char* utf8, int capacity) {
    if (!utf8) return QString();
    const QString text = QString::fromUtf8(utf8);
    return ToGbk(text).size() + 1 <= capacity ? text : QString();
}

std::string FitUtf8(const char* utf8, int capacity) {
    if (!utf8) return std::string();
    const size_t n = std::strlen(utf8);
    return n + 1 <= size_t(capacity) ? std::string(utf8, n) : std::string();
}

// At most limit bytes of UTF-8, never ending inside a character.
std::string CutUtf8(const char* text, size_t limit) {
    if (!text) return std::string();
    // Takes one byte more than the limit: it shows that the text is longer and is the first byte
    // the loop below tests.
    std::string s(text, strnlen(text, limit + 1));
    if (s.size() > limit) {
        size_t n = limit;
        // Steps back while the first byte left out is a continuation byte (10xxxxxx). With limit
        // 4, "abc" and a two-byte character make 5 bytes: byte 4 is a continuation, byte 3 starts
        // the character, so "abc" remains.
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s;
}

// Null, text without leading digits and values beyond one million either way give 0; the range
// test also catches the limits that strtol returns on overflow and keeps the cast to int exact.
int Number(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return v > 1000000 || v < -1000000 ? 0 : int(v);
}

void BirthdayParts(const char* text, OwnProfile* p) {
    // Only "yyyy?mm?dd": a shorter text has no day to read.
    if (!text || std::strlen(text) != 10) return;
    auto digits = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return 0;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    p->birthYear = digits(0, 4);
    p->birthMonth = digits(5, 2);
    p->birthDay = digits(8, 2);
}

} // namespace

// --- Sending ------------------------------------------------------------------

int CoreBridge::Send(CClientApp& app, const char* host, int port, vesk_socket sock,
                     const void* data, int length) {
    if (!data || length <= 0) return 0;
    // The send runs with the agent lock held: stream bytes are only queued
    // here, and their connection's thread writes them (queued counts as sent).
    if (app.m_connMode == kConnHttpProxy && !host) {
        // Each request of the HTTP session on a connection of its own; the
        // library sends the next one after its reset closed this one.
        return app.m_tunnel.QueueOnNew(data, length) ? length : 0;
    }
    if (!host) {
        if (sock <= 0) return 0;
        // The dispatch request, on the plain connection of the exchange.
        if (app.m_bPlainSend) return app.m_tunnel.QueueOnCurrent(data, length) ? length : 0;
        if (app.m_tls && app.m_tcpThreadRunning && app.m_tls->Fd() == sock &&
            app.m_tls->Queue(data, length))
            return length;
        return 0;
    }
    const int udp = app.m_udpSocket;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (udp < 0 || port <= 0 || port > 65535 || inet_pton(AF_INET, host, &to.sin_addr) != 1)
        return 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        errno = 0;
        const int n =
            app.m_udpConn.SendTo(udp, data, length, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n >= 0) return n;
        if (errno != ENOBUFS) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

void CoreBridge::CloseTunnel(CClientApp& app) {
    // The request in flight is over: its connection ends now, also one the
    // peer already dropped, so it never keeps the next request waiting.
    if (app.m_connMode == kConnHttpProxy) app.m_tunnel.Reset();
}

void CoreBridge::Dispatched(CClientApp& app, const char* host, int port) {
    app.m_remoteip = CutUtf8(host ? host : "0.0.0.0", 259);
    app.m_remoteport = uint16_t(port < 0 || port > 65535 ? 0 : port);
    vesk_agent* agent = app.m_session.m_agent;
    const int alt = agent ? vesk_agent_get_port2(agent) : 0;
    app.m_altPort = uint16_t(alt < 0 || alt > 65535 ? 0 : alt);
    app.m_bPlainSend = false;
}

int application_send_message(const char* host, int port, vesk_socket sock, const void* data,
                             int length, vesk_userdata) {
    return CoreBridge::Send(theApp(), host, port, sock, data, length);
}

void CloseTunnelSocket(vesk_userdata) {
    CoreBridge::CloseTunnel(theApp());
}

void application_dispatch(const char* host, int port, vesk_userdata) {
    CoreBridge::Dispatched(theApp(), host, port);
}

// --- Events -------------------------------------------------------------------

void application_s2c_error(int code, const char* text, vesk_userdata) {
    // The text is copied into the payload because the event is handled after this callback has
    // returned; the code travels as wParam.
    auto payload = std::make_unique<ServerErrorPayload>();
    payload->text = QString::fromStdString(CutUtf8(text, kErrorText - 1));
    PostAppEvent(WM_IM_SERVER_ERROR, code, 0, std::move(payload));
}

void application_update_buddy_list(vesk_contacts*, vesk_userdata) {
    PostAppEvent(WM_IM_BUDDYLIST, 0, 0);
}

InboxMessage CoreBridge::CopyArrived(CClientApp& app, const vesk_msg* message) {
    InboxMessage copy = CAgentSession::CopyMessage(app.m_session.m_agent, message);
    copy.style = FitGbk(vesk_msg_get_style(message), kStyleBlock);
    return copy;
}

void OnMessageReceived(vesk_msg* message, vesk_userdata) {
    if (!message || !EventTarget()) return;
    // Everything the windows show is copied now: the record may be freed
    // before the event is handled, and its address reused.
    int id = WM_IM_MESSAGE;
    switch (vesk_msg_get_type(message)) {
    case VESK_MSG_KIND_VOICE:
        id = WM_IM_RECORD_BEGIN;
        break;
    case VESK_MSG_KIND_VOICE_COMPLETE:
        id = WM_IM_RECORD_END;
        break;
    default:
        break;
    }
    auto payload = std::make_unique<MessagePayload>();
    payload->message = CoreBridge::CopyArrived(theApp(), message);
    PostAppEvent(id, 0, 0, std::move(payload));
}

void OnInfoResult(int type, void* data, vesk_userdata ud) {
    switch (type) {
    case VESK_EVENT_OWN_PROFILE: {
        const auto* profile = static_cast<const vesk_profile*>(data);
        if (!profile) return;
        auto payload = std::make_unique<OwnProfilePayload>();
        OwnProfile& p = payload->profile;
        std::string jid = FitUtf8(profile->jid, 128);
        p.jid = StripJidDomain(FitGbk(jid.c_str(), 128));
        p.nick = FitGbk(profile->nickname, 128);
        p.gender = FitGbk(profile->postcode, 16);
        p.mood = FitGbk(profile->description, 512);
        p.region = FitGbk(profile->region, 64);
        p.birthday = FitGbk(profile->birthday, 16);
        p.age = Number(profile->role);
        p.portrait = profile->icon;
        p.online = profile->online;
        p.city = profile->city;
        if (!p.birthday.isEmpty()) BirthdayParts(profile->birthday, &p);
        PostAppEvent(WM_OWN_PROFILE, 0, 0, std::move(payload));
        return;
    }
    case VESK_EVENT_REGISTER_PUSH: {
        // The data is the new password: it goes to the main window's password
        // change, which commits it and says so; it is never logged or shown.
        auto p = std::make_unique<PasswordChangedPayload>();
        p->password = QString::fromStdString(CutUtf8(static_cast<const char*>(data), 63));
        PostAppEvent(WM_PASSWORD_CHANGED, 0, 0, std::move(p));
        return;
    }
    case VESK_EVENT_OUTCALL: {
        auto p = std::make_unique<InfoTextPayload>();
        p->text = QStringLiteral("对方已接受了您的语聊邀请，请稍后接听呼叫");
        p->type = kMbOk | kMbIconInformation;
        PostAppEvent(WM_SHOW_INFO_TEXT, 0, 0, std::move(p));
        return;
    }
    case VESK_EVENT_SUBSCRIBE_REQUEST: {
        const auto* words = static_cast<const char* const*>(data);
        if (!words || !words[0]) return;
        auto p = std::make_unique<AuthRequestPayload>();
        p->requester = FitUtf8(words[0], kAuthIdBlock);
        if (ToGbk(QString::fromStdString(p->requester)).size() + 1 > kAuthIdBlock)
            p->requester.clear();
        p->text = FitGbk(words[1], kAuthTextBlock);
        PostAppEvent(WM_AUTH_REQUEST, 0, 0, std::move(p));
        return;
    }
    case VESK_EVENT_CASTURL: {
        const auto* words = static_cast<const char* const*>(data);
        if (!words || !words[0] || !words[1]) return;
        auto p = std::make_unique<PushedUrlPayload>();
        p->url = QString::fromStdString(CutUtf8(words[1], 2047));
        PostAppEvent(WM_OPEN_PUSHED_URL, 0, intptr_t(ud), std::move(p));
        return;
    }
    default:
        return;
    }
}

void application_presence_status(int presence, int previous, vesk_contact* contact, vesk_userdata) {
    if (!contact || !contact->identifier) return;
    auto p = std::make_unique<PresencePayload>();
    p->jid = contact->identifier;
    p->presence = presence;
    PostAppEvent(WM_IM_PRESENCE, previous, 0, std::move(p));
}

void application_status_changed(int service, int status, vesk_userdata) {
    if (!EventTarget()) return;
    // For service 0, status 1 posts (0, 1) and another status posts (1, status), so wParam 0 means
    // logged in. Services 1 and 3 pass their own number as wParam instead.
    switch (service) {
    case 0:
        if (status == 1)
            PostAppEvent(WM_IM_STATUS, 0, 1);
        else
            PostAppEvent(WM_IM_STATUS, 1, status);
        return;
    case 1:
    case 3:
        PostAppEvent(WM_IM_GATEWAY_STATUS, service, status);
        return;
    default:
        return;
    }
}

void application_audio_message(void*, const void* frame, int length, unsigned, vesk_userdata) {
    if (!frame || length <= 0 || length > 65536) return;
    auto p = std::make_unique<VoiceFramePayload>();
    // This QByteArray constructor copies the bytes, so the event does not depend on the library's
    // frame buffer.
    p->frame = QByteArray(static_cast<const char*>(frame), length);
    PostAppEvent(WM_IM_RECORD_DATA, 0, 0, std::move(p));
}

namespace {

std::atomic<TransferProgressFilter> g_progressFilter{nullptr};

} // namespace

void SetTransferProgressFilter(TransferProgressFilter filter) {
    g_progressFilter = filter;
}

void OnTransferProgress(vesk_userdata request, long done, long total) {
    // The update download tells its reports by its own progress word, never
    // by their size: a chat transfer keeps its window's progress whatever was
    // offered.
    if (const TransferProgressFilter filter = g_progressFilter;
        filter && filter(request, done, total))
        return;
    auto p = std::make_unique<TransferProgressPayload>();
    p->request = request;
    p->done = done;
    p->total = total;
    PostAppEvent(WM_TRANSFER_PROGRESS, done, total, std::move(p));
}

void OnSearchResult(void* data, vesk_userdata) {
    auto* result = static_cast<vesk_search_result*>(data);
    // Only the search service's answers list people; a cluster search's
    // answer (from the cluster domain) is no page of the buddy search.
    if (!result || result->kind != VESK_SEARCH_PERSONS) return;
    auto p = std::make_unique<SearchPagePayload>();
    p->count = result->count;
    const int n = std::min(result->count, kSearchPageSlots);
    for (int i = 0; i < n; ++i) {
        const vesk_profile* person = vesk_search_get_field(result, i);
        if (!person) continue;
        SearchSlot& slot = p->page[size_t(i)];
        slot.jid = CutUtf8(person->jid, kSearchText - 1);
        slot.nickname = CutUtf8(person->nickname, kSearchText - 1);
        slot.sex = CutUtf8(person->postcode, kSearchText - 1);
        slot.area = CutUtf8(person->region, kSearchText - 1);
        slot.age = Number(person->role);
        slot.online = person->online;
        slot.portrait = person->icon;
    }
    PostAppEvent(WM_IM_SEARCH_RESULT, 0, 0, std::move(p));
}

void OnBuddyInfoResult(void* data, vesk_userdata) {
    const auto* profile = static_cast<const vesk_profile*>(data);
    if (profile) PostAppEvent(WM_BUDDY_INFO_RESULT, 0, 0, CopyBuddyProfile(*profile));
}

// --- Pure rules -----------------------------------------------------------------

bool IsProxyUnauthorized(const QByteArray& responseHead) {
    return responseHead.contains("Unauthorized");
}

namespace {

// The body's length the head names, or -1 while the head is incomplete or
// names none; *body the text after the head.
long DispatchBodyLength(const char* text, const char** body) {
    if (!text) return -1;
    const char* end = std::strstr(text, "\r\n\r\n");
    if (!end) return -1;
    *body = end + 4;
    const QByteArray lower = QByteArray(text).toLower();
    const qsizetype at = lower.indexOf("content-length:");
    if (at < 0) return -1;
    // The number is read from the text as received, after the label.
    return std::strtol(text + at + 15, nullptr, 10);
}

} // namespace

bool DispatchReplyComplete(const char* text) {
    const char* body = nullptr;
    const long length = DispatchBodyLength(text, &body);
    return length > 0 && std::strlen(body) >= size_t(length);
}

bool DispatchReplyAwaitsMore(const char* text) {
    if (!text || !std::strstr(text, "\r\n\r\n")) return true;
    const char* body = nullptr;
    const long length = DispatchBodyLength(text, &body);
    return length > 0 && std::strlen(body) < size_t(length);
}
