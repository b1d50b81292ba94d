// The copies the callback bridge makes of what the service answers: search
// pages, the own profile and another person's profile, and the texts of
// messages, errors, requests and pushed links. An agent with the bridge's
// callbacks logs in and asks for a search and a profile; the input arrives as
// the stream's stanzas (the first byte gives the piece size, 0 whole), and
// every posted copy must fit the blocks and fields it stands for.
#include "agent_fixture.h"
#include "app_fixture.h"

#include "app/bridge_payloads.h"
#include "app/callback_bridge.h"
#include "app/text_convert.h"
#include "app/window_messages.h"

#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_search.h"

#include <QCoreApplication>
#include <QObject>

namespace {

bool FitsGbk(const QString& text, int capacity) {
    return ToGbk(text).size() + 1 <= capacity;
}

void CheckSlot(const SearchSlot& slot) {
    for (const std::string* text : {&slot.jid, &slot.nickname, &slot.sex, &slot.area})
        if (text->size() > 259) abort();
    if (slot.age < -1000000 || slot.age > 1000000) abort();
}

void CheckEvent(const CAppEvent& e) {
    switch (e.Id()) {
    case WM_IM_SEARCH_RESULT: {
        const auto* p = e.PayloadAs<SearchPagePayload>();
        if (!p) abort();
        for (int i = 0; i < kSearchPageSlots; ++i) {
            const SearchSlot& slot = p->page[size_t(i)];
            CheckSlot(slot);
            // Slots past the answer's entries hold nobody.
            if (i >= p->count && !(slot.jid.empty() && slot.nickname.empty() && slot.age == 0))
                abort();
        }
        return;
    }
    case WM_OWN_PROFILE: {
        const auto* payload = e.PayloadAs<OwnProfilePayload>();
        if (!payload) abort();
        const OwnProfile* p = &payload->profile;
        if (!FitsGbk(p->jid, 128) || !FitsGbk(p->nick, 128) || !FitsGbk(p->gender, 16) ||
            !FitsGbk(p->mood, 512) || !FitsGbk(p->region, 64) || !FitsGbk(p->birthday, 16))
            abort();
        // Shown without the service's domain.
        if (p->jid.contains(QLatin1String(kJidSuffix))) abort();
        if (p->birthYear < 0 || p->birthYear > 9999 || p->birthMonth < 0 || p->birthMonth > 99 ||
            p->birthDay < 0 || p->birthDay > 99 || p->age < -1000000 || p->age > 1000000)
            abort();
        if (p->birthday.isEmpty() && (p->birthYear || p->birthMonth || p->birthDay)) abort();
        return;
    }
    case WM_BUDDY_INFO_RESULT: {
        const auto* p = e.PayloadAs<BuddyProfilePayload>();
        if (!p) abort();
        for (const QString* text : {&p->nickname, &p->sex, &p->region, &p->birthday, &p->mood})
            if (text->size() > 259) abort();
        if (QString::fromStdString(p->jid).size() > 259) abort();
        if (!p->hasMood && !p->mood.isEmpty()) abort();
        return;
    }
    case WM_IM_MESSAGE: {
        const auto* p = e.PayloadAs<MessagePayload>();
        if (!p || !FitsGbk(p->message.style, 1024)) abort();
        return;
    }
    case WM_IM_SERVER_ERROR: {
        const auto* p = e.PayloadAs<ServerErrorPayload>();
        if (!p || p->text.size() > 1023) abort();
        return;
    }
    case WM_AUTH_REQUEST: {
        const auto* p = e.PayloadAs<AuthRequestPayload>();
        if (!p || !FitsGbk(p->text, 256) || p->requester.size() >= 128) abort();
        return;
    }
    case WM_OPEN_PUSHED_URL: {
        const auto* p = e.PayloadAs<PushedUrlPayload>();
        if (!p || p->url.size() > 2047) abort();
        return;
    }
    default:
        return;
    }
}

// Stands for the main window: the target of every posted event.
class Recorder : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        CheckEvent(*static_cast<CAppEvent*>(e));
        fuzzsupport::sink(1);
        return true;
    }
};

Recorder* g_recorder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::start_app();
    g_recorder = new Recorder;
    SetEventTarget(g_recorder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vesk_agent* a = fuzzsupport::make_agent(false);
    if (!a) return 0;
    vesk_agent_set_event_cb(a, &OnInfoResult);
    vesk_agent_set_message_cb(a, &OnMessageReceived);
    vesk_agent_set_error_cb(a, &application_s2c_error);
    // As 10001 of the service's sample accounts, whose answers (the login's
    // result first) the seeds are.
    vesk_agent_login(a, "10001", "111111", "2.0.1", 0);
    fuzzsupport::feed(a, fuzzsupport::kStreamStart);
    vesk_agent_search(a, VESK_SEARCH_CITY, 10, nullptr, nullptr, nullptr, &OnSearchResult);
    vesk_agent_get_vcard(a, "10002@vesk", &OnBuddyInfoResult);
    const size_t piece = data[0] ? data[0] : size;
    fuzzsupport::feed_and_free(a, data, size, piece, false);
    QCoreApplication::sendPostedEvents(g_recorder, CAppEvent::EventType());
    return 0;
}
