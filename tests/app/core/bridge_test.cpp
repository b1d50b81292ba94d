// Each library callback as one posted event: its id, its two values and the
// copy it carries; the raw send before any connection; the agent's slots.
#include "../support/event_recorder.h"
#include "app/bridge_payloads.h"
#include "app/callback_bridge.h"
#include "app/client_app.h"
#include "app/text_convert.h"
#include "app/window_messages.h"
#include "core_test_access.h"
#include "loopback_test_support.h"
#include "notify/update_download.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_search.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using apptest::EventRecorder;
using Seen = apptest::SeenEvent;

// Makes a recorder the target of the bridge's events for the length of one test. TearDown takes it
// away again before the recorder is destroyed, so that no later callback posts to a dead object.
class Bridge : public ::testing::Test {
  protected:
    void SetUp() override { SetEventTarget(&m_target); }
    void TearDown() override { SetEventTarget(nullptr); }
    // What the callbacks posted since the last call.
    std::vector<Seen> Take() { return m_target.Take(); }
    EventRecorder m_target;
};

} // namespace

// Checks which event each pair of service and status turns into. For service 0 the first value is
// 0 with status 1 and 1 with statuses 0 and 3; for services 1 and 3 it is the service number. The
// second value is the status itself.
TEST_F(Bridge, SimpleEventsAndTheirValues) {
    application_update_buddy_list(nullptr, 0);
    struct Status {
        int service, status, id;
        intptr_t w, l;
    };
    // The last row, service 2, only has to produce no event; its zeros are never compared.
    const Status statuses[] = {
        {0, 1, WM_IM_STATUS, 0, 1},         {0, 0, WM_IM_STATUS, 1, 0},
        {0, 3, WM_IM_STATUS, 1, 3},         {1, 2, WM_IM_GATEWAY_STATUS, 1, 2},
        {3, 1, WM_IM_GATEWAY_STATUS, 3, 1}, {2, 1, 0, 0, 0}};
    for (const Status& s : statuses)
        application_status_changed(s.service, s.status, 0);
    std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), 6u); // the yahoo service posts nothing
    EXPECT_EQ(seen[0].id, WM_IM_BUDDYLIST);
    // Shifted by one, because the buddy list event stands at index 0.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i + 1].id, statuses[i].id) << i;
        EXPECT_EQ(seen[i + 1].w, statuses[i].w) << i;
        EXPECT_EQ(seen[i + 1].l, statuses[i].l) << i;
    }
}

// The text travels in the payload, the code in the first value. A null text still posts an event,
// with an empty text.
TEST_F(Bridge, ServerErrorsCarryTheirTextCut) {
    application_s2c_error(401, "密码错误", 0);
    // 400 three-byte characters: cut at a character before 1,024 bytes.
    std::string longText;
    for (int i = 0; i < 400; ++i)
        longText += "中";
    application_s2c_error(600, longText.c_str(), 0);
    application_s2c_error(506, nullptr, 0);
    std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, WM_IM_SERVER_ERROR);
    EXPECT_EQ(seen[0].w, 401);
    EXPECT_EQ(seen[0].As<ServerErrorPayload>()->text, QStringLiteral("密码错误"));
    // 341 characters of 3 bytes make 1,023; one more would make 1,026 and pass the limit.
    EXPECT_EQ(seen[1].As<ServerErrorPayload>()->text.toUtf8().size(), 1023);
    EXPECT_TRUE(seen[2].As<ServerErrorPayload>()->text.isEmpty());
}

// The kind of a message selects its event: text, start of a voice recording, or its end. Five
// calls give four events, because a null message posts nothing.
TEST_F(Bridge, MessagesByKind) {
    char style[] =
        "<font "
        "name='宋体',size='10',color='255',bold='no',italic='no',underline='no',strike-out='no'/>";
    std::string huge(1100, 'x');
    // The empty braces zero the records, so the pointers that are not set below are null.
    vesk_msg text{}, big{}, announced{}, complete{};
    text.kind = VESK_MSG_KIND_TEXT;
    text.style = style;
    big.kind = VESK_MSG_KIND_TEXT;
    big.style = huge.data();
    announced.kind = VESK_MSG_KIND_VOICE;
    char stranger[] = "13900000000@vesk";
    announced.sender = stranger;
    complete.kind = VESK_MSG_KIND_VOICE_COMPLETE;
    OnMessageReceived(&text, 0);
    OnMessageReceived(&big, 0);
    OnMessageReceived(&announced, 0);
    OnMessageReceived(&complete, 0);
    OnMessageReceived(nullptr, 0);
    std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), 4u);
    // Each event carries its copy and no address of the record.
    for (const Seen& s : seen) {
        EXPECT_EQ(s.w, 0);
        EXPECT_EQ(s.l, 0);
        ASSERT_NE(s.As<MessagePayload>(), nullptr);
    }
    EXPECT_EQ(seen[0].id, WM_IM_MESSAGE);
    EXPECT_EQ(seen[0].As<MessagePayload>()->message.kind, VESK_MSG_KIND_TEXT);
    const QString got = seen[0].As<MessagePayload>()->message.style;
    EXPECT_EQ(got, QString::fromUtf8(style));
    // In GBK the two characters of the font name take two bytes each, and the ASCII rest stays as
    // it is, so the style survives the way from UTF-8 to GBK.
    EXPECT_EQ(ToGbk(got),
              QByteArray("<font name='\xCB\xCE\xCC\xE5',size='10',color='255',bold='no',"
                         "italic='no',underline='no',strike-out='no'/>"));
    // Longer than the 1,024-byte style block: no style rather than a cut one.
    EXPECT_TRUE(seen[1].As<MessagePayload>()->message.style.isEmpty());
    EXPECT_EQ(seen[2].id, WM_IM_RECORD_BEGIN);
    // The announcement says who speaks, so a refused stranger is not played.
    EXPECT_EQ(seen[2].As<MessagePayload>()->message.sender, "13900000000@vesk");
    EXPECT_EQ(seen[3].id, WM_IM_RECORD_END);
    EXPECT_EQ(seen[3].As<MessagePayload>()->message.kind, VESK_MSG_KIND_VOICE_COMPLETE);

    // Without a main window nothing is posted.
    SetEventTarget(nullptr);
    OnMessageReceived(&text, 0);
    application_status_changed(0, 1, 0);
    // Putting the target back must not bring up the two events that were skipped without one.
    SetEventTarget(&m_target);
    EXPECT_TRUE(Take().empty());
}

// The library's data is only borrowed during a callback, so a payload has to hold its own copy.
// The calls with a null contact and a null frame post nothing, which leaves two events from four
// calls.
TEST_F(Bridge, PresenceAndVoiceFramesAreCopies) {
    std::string id = "10002@vesk";
    vesk_contact contact{};
    contact.identifier = id.data();
    // The first number ends up in the payload as the presence, the second in the event's first
    // value.
    application_presence_status(1, 7, &contact, 0);
    application_presence_status(1, 7, nullptr, 0);
    const char frame[13] = {0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    application_audio_message(nullptr, frame, sizeof frame, 1, 0);
    application_audio_message(nullptr, nullptr, 13, 1, 0);
    // Overwrites the buffer that the contact pointed to before the events are read; a payload that
    // kept the pointer would now show the new text.
    id = "changed";
    std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, WM_IM_PRESENCE);
    EXPECT_EQ(seen[0].w, 7);
    EXPECT_EQ(seen[0].As<PresencePayload>()->jid, "10002@vesk");
    EXPECT_EQ(seen[0].As<PresencePayload>()->presence, 1);
    EXPECT_EQ(seen[1].id, WM_IM_RECORD_DATA);
    EXPECT_EQ(seen[1].As<VoiceFramePayload>()->frame, QByteArray(frame, sizeof frame));
}

// Sends nine notifications and expects six events. The e-card notice, the secure variant of the
// profile and a null profile post nothing, while the null data of the outcall still gives an event
// with a fixed text.
TEST_F(Bridge, InformationEvents) {
    char jid[] = "10001@vesk";
    char nick[] = "小明";
    char sex[] = "男";
    char role[] = "25";
    char region[] = "北京";
    char birthday[] = "1980-07-09";
    char mood[] = "心情";
    vesk_profile own{};
    own.jid = jid;
    own.nickname = nick;
    // The record has no fields named for these two: the gender travels in postcode and the age in
    // role, as the checks on gender and age below show.
    own.postcode = sex;
    own.role = role;
    own.region = region;
    own.birthday = birthday;
    own.description = mood;
    own.icon = 5;
    own.online = 1;
    own.city = 10;
    OnInfoResult(VESK_EVENT_OWN_PROFILE, &own, 0);
    char shortDay[] = "1980-7-9";
    // The same record is sent again with another birthday before any event is read, so the first
    // event also proves that its values were copied in time.
    own.birthday = shortDay;
    OnInfoResult(VESK_EVENT_OWN_PROFILE, &own, 0);
    char newPassword[] = "the-new-password";
    OnInfoResult(VESK_EVENT_REGISTER_PUSH, newPassword, 0);
    OnInfoResult(VESK_EVENT_OUTCALL, nullptr, 0);
    // The list holds the requester first and the request's text second, and ends with a null
    // pointer.
    const char* request[3] = {"10003@vesk", "我是老王", nullptr};
    OnInfoResult(VESK_EVENT_SUBSCRIBE_REQUEST, request, 0);
    const char* cast[3] = {"10001@vesk", "http://127.0.0.1/cast", nullptr};
    // The last argument, 77, has to come back as the event's second value.
    OnInfoResult(VESK_EVENT_CASTURL, cast, 77);
    OnInfoResult(VESK_EVENT_ECARDS, nullptr, 0);
    OnInfoResult(VESK_EVENT_OWN_PROFILE_SECURE, &own, 0);
    OnInfoResult(VESK_EVENT_OWN_PROFILE, nullptr, 0);

    std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), 6u);
    auto* own0 = seen[0].As<OwnProfilePayload>();
    ASSERT_TRUE(own0);
    const OwnProfile* p = &own0->profile;
    EXPECT_EQ(seen[0].id, WM_OWN_PROFILE);
    // The own profile drops the domain part of the address, whereas the requester below keeps it.
    EXPECT_EQ(p->jid, QStringLiteral("10001"));
    EXPECT_EQ(p->nick, QStringLiteral("小明"));
    EXPECT_EQ(p->gender, QStringLiteral("男"));
    EXPECT_EQ(p->region, QStringLiteral("北京"));
    EXPECT_EQ(p->mood, QStringLiteral("心情"));
    EXPECT_EQ(p->age, 25);
    EXPECT_EQ(p->portrait, 5);
    EXPECT_EQ(p->online, 1);
    EXPECT_EQ(p->city, 10);
    EXPECT_EQ(p->birthYear, 1980);
    EXPECT_EQ(p->birthMonth, 7);
    EXPECT_EQ(p->birthDay, 9);
    // Only the ten-character form is read.
    auto* own1 = seen[1].As<OwnProfilePayload>();
    ASSERT_TRUE(own1);
    const OwnProfile* q = &own1->profile;
    // The eight-character date is kept as text, but its year and day stay 0.
    EXPECT_EQ(q->birthday, QStringLiteral("1980-7-9"));
    EXPECT_EQ(q->birthYear, 0);
    EXPECT_EQ(q->birthDay, 0);

    EXPECT_EQ(seen[2].id, WM_PASSWORD_CHANGED);
    EXPECT_EQ(seen[2].As<PasswordChangedPayload>()->password, QStringLiteral("the-new-password"));
    EXPECT_EQ(seen[3].As<InfoTextPayload>()->text,
              QStringLiteral("对方已接受了您的语聊邀请，请稍后接听呼叫"));
    EXPECT_EQ(seen[4].id, WM_AUTH_REQUEST);
    EXPECT_EQ(seen[4].As<AuthRequestPayload>()->requester, "10003@vesk");
    EXPECT_EQ(seen[4].As<AuthRequestPayload>()->text, QStringLiteral("我是老王"));
    EXPECT_EQ(seen[5].id, WM_OPEN_PUSHED_URL);
    EXPECT_EQ(seen[5].l, 77);
    EXPECT_EQ(seen[5].As<PushedUrlPayload>()->url, QStringLiteral("http://127.0.0.1/cast"));
}

// Runs once with more people than a page has slots and once with fewer. The count reports all that
// were found, while the page holds at most ten: 12 gives 12 and 10, 3 gives 3 and 3.
TEST_F(Bridge, SearchResultsFillOnePageOfTenSlots) {
    for (int count : {12, 3}) {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back("1000" + std::to_string(i) + "@vesk");
        std::vector<vesk_profile> people(static_cast<size_t>(count));
        char age[] = "30";
        // A separate loop, because the pointers are taken from the strings: while ids still grew,
        // a reallocation could move the strings and leave earlier pointers dangling.
        for (int i = 0; i < count; ++i) {
            people[size_t(i)].jid = ids[size_t(i)].data();
            people[size_t(i)].role = age;
            people[size_t(i)].icon = uint8_t(i);
        }
        vesk_search_result result{};
        result.count = count;
        result.kind = VESK_SEARCH_PERSONS;
        result.persons = people.data();
        OnSearchResult(&result, 0);
        std::vector<Seen> seen = Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, WM_IM_SEARCH_RESULT);
        auto* page = seen[0].As<SearchPagePayload>();
        EXPECT_EQ(page->count, count);
        int filled = 0;
        for (const SearchSlot& slot : page->page)
            filled += slot.jid.empty() ? 0 : 1;
        EXPECT_EQ(filled, std::min(count, 10));
        // Slot 2 holds the person with index 2, so the order of the answer is kept.
        EXPECT_EQ(page->page[2].jid, "10002@vesk");
        EXPECT_EQ(page->page[2].age, 30);
        EXPECT_EQ(page->page[2].portrait, 2);
    }
    // A cluster search's answer is no page of people.
    vesk_search_result clusters{};
    clusters.kind = VESK_SEARCH_CLUSTERS;
    OnSearchResult(&clusters, 0);
    EXPECT_TRUE(Take().empty());
}

// The address is overwritten before the event is read, so the payload must own its copy. A null
// profile posts nothing.
TEST_F(Bridge, BuddyProfilesAreCopies) {
    std::string jid = "10002@vesk";
    char nick[] = "小红";
    vesk_profile profile{};
    profile.jid = jid.data();
    profile.nickname = nick;
    OnBuddyInfoResult(&profile, 0);
    OnBuddyInfoResult(nullptr, 0);
    // Changes the buffer behind profile.jid while the event is still waiting.
    jid = "gone";
    std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, WM_BUDDY_INFO_RESULT);
    EXPECT_EQ(seen[0].As<BuddyProfilePayload>()->jid, "10002@vesk");
    EXPECT_EQ(seen[0].As<BuddyProfilePayload>()->nickname, QStringLiteral("小红"));
}

// The request word decides whether progress belongs to the update or to a chat transfer. For the
// update, an announced size above 0 replaces the reported total: 900 wins over 500, while 0 and -1
// leave 700 and 500. A chat transfer keeps the reported total in each case.
TEST_F(Bridge, ProgressGoesToTheUpdateOrTheTransferByItsWord) {
    struct Case {
        vesk_userdata request;
        int64_t upgrade;
        long done, total;
        bool update;
        int64_t shownTotal;
    };
    // The word that marks a request as the update's; the 9 in the table stands for an ordinary
    // transfer.
    const vesk_userdata updateWord = update::ProgressWord(3);
    // As the update download registers it.
    SetTransferProgressFilter(&ForwardUpdateProgress);
    // A chat transfer stays a chat transfer whatever size was announced.
    const Case cases[] = {
        {9, -1, 100, 500, false, 500},          {9, 500, 100, 500, false, 500},
        {9, 0, 100, 700, false, 700},           {updateWord, 0, 100, 700, true, 700},
        {updateWord, 900, 450, 500, true, 900}, {updateWord, -1, 50, 500, true, 500}};
    for (const Case& c : cases) {
        theApp().m_upgradeSize = c.upgrade;
        OnTransferProgress(c.request, c.done, c.total);
        std::vector<Seen> seen = Take();
        ASSERT_EQ(seen.size(), 1u);
        auto* p = seen[0].As<TransferProgressPayload>();
        EXPECT_EQ(p->update, c.update) << c.request << " " << c.upgrade;
        EXPECT_EQ(p->total, c.shownTotal) << c.request << " " << c.upgrade;
        EXPECT_EQ(p->request, c.request);
        EXPECT_EQ(p->done, c.done);
    }
    // The update's progress is posted only when its bar would move.
    theApp().m_upgradeSize = -1;
    // Builds on the last row of the table, which left the update at 50 of 500, or 10 percent. 51
    // is 10.2 percent and posts nothing; 60 is 12 percent and does. Changing that row would change
    // what is expected here.
    OnTransferProgress(updateWord, 51, 500);
    EXPECT_TRUE(Take().empty());
    OnTransferProgress(updateWord, 60, 500);
    EXPECT_EQ(Take().size(), 1u);
}

// Hands events straight to the application object, without the bridge. The return value is false
// for the profile and true for the refused proxy.
TEST_F(Bridge, CoreShareOfTheEvents) {
    std::vector<QString> boxes;
    theApp().SetMessageBoxHandler([&](const QString& t, unsigned) {
        boxes.push_back(t);
        return 1;
    });
    // The card replaces the profile but not the portrait fetched before it.
    theApp().m_own.mood = QStringLiteral("旧心情");
    theApp().m_own.portraitPath = QStringLiteral("data/10001.bmp");
    auto profile = std::make_unique<OwnProfilePayload>();
    profile->profile.nick = QStringLiteral("小明");
    profile->profile.birthYear = 1980;
    CAppEvent own(WM_OWN_PROFILE, 0, 0, std::move(profile));
    EXPECT_FALSE(theApp().OnCoreEvent(&own));
    EXPECT_EQ(theApp().m_own.nick, QStringLiteral("小明"));
    EXPECT_EQ(theApp().m_own.birthYear, 1980);
    EXPECT_TRUE(theApp().m_own.mood.isEmpty());
    EXPECT_EQ(theApp().m_own.portraitPath, QStringLiteral("data/10001.bmp"));
    // theApp() is shared by the tests, so the profile is emptied again for those that follow.
    theApp().m_own = OwnProfile();

    auto error = std::make_unique<ServerErrorPayload>();
    error->text = QStringLiteral("密码错误");
    CAppEvent err(WM_IM_SERVER_ERROR, 401, 0, std::move(error));
    theApp().OnCoreEvent(&err);
    EXPECT_EQ(theApp().m_lastError, QStringLiteral("密码错误"));

    // This event needs no payload; its message box text is fixed.
    CAppEvent refused(WM_HTTP_PROXY_REFUSED, 0, 0, nullptr);
    EXPECT_TRUE(theApp().OnCoreEvent(&refused));
    EXPECT_EQ(boxes,
              std::vector<QString>{QStringLiteral("HTTP 代理用户信息设置有误，请重新设置！")});
    // The handler refers to the local list of boxes and therefore has to go before the function
    // returns.
    theApp().SetMessageBoxHandler(nullptr);
}

TEST_F(Bridge, AnEventThatIsNeverDeliveredFreesItsCopy) {
    // A recorder of its own, because the fixture's cannot be destroyed in the middle of a test.
    auto target = std::make_unique<EventRecorder>();
    SetEventTarget(target.get());
    std::string style(500, 's');
    vesk_msg text{};
    text.kind = VESK_MSG_KIND_TEXT;
    text.style = style.data();
    OnMessageReceived(&text, 0);
    application_s2c_error(1, "x", 0);
    // Cleared first, so that the bridge does not hold a pointer to the recorder once it is gone.
    SetEventTarget(nullptr);
    target.reset(); // the queued events go with their target; LeakSanitizer checks the copies
    // Processes whatever is still queued; nothing may reach the destroyed recorder.
    QCoreApplication::sendPostedEvents();
    SetEventTarget(&m_target);
}

TEST(BridgeRules, ProxyRefusalDispatchCompletenessAndUpdates) {
    EXPECT_TRUE(IsProxyUnauthorized("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0"));
    EXPECT_FALSE(IsProxyUnauthorized("HTTP/1.1 200 OK\r\nContent-Length: 12"));

    struct Case {
        const char* reply;
        bool complete;
    };
    // A reply is complete once the blank line has come and the body has at least the announced
    // length. "id=1&" has exactly 5 bytes, "id=1" has 4 and must wait, and 7 bytes for an
    // announced 5 are enough. The header's name matches in any case and with no space after the
    // colon. An announced length of 0 does not count as complete.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nid=1&", true},
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nid=1", false},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:5\r\n\r\nid=1&ip", true},
        {"HTTP/1.1 200 OK\r\n\r\nid=1&ip=1.2.3.4:5", false}, // no length: read until nothing comes
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DispatchReplyComplete(c.reply), c.complete) << c.reply;
    // A null reply is accepted and counts as incomplete.
    EXPECT_FALSE(DispatchReplyComplete(nullptr));
}

// Creates the agent and reads back its texts, options and callbacks, so that a slot left out or
// wired to the wrong function shows up.
TEST(CreateVeskAgent, FillsEverySlot) {
    CClientApp& app = theApp();
    ASSERT_TRUE(app.CreateVeskAgent());
    // The lambda returns the agent's address, which is compared again at the end.
    vesk_agent* a = app.Session().Call([](vesk_agent* agent) { return agent; });
    ASSERT_TRUE(a);
    EXPECT_EQ(vesk_agent_get_tick(a), 1);
    EXPECT_STREQ(vesk_agent_get_http_header(a), "fake-proxy: need\r\n");
    // The agent's user data is its own address.
    EXPECT_EQ(vesk_agent_get_userdata(a), reinterpret_cast<vesk_userdata>(a));
    EXPECT_STREQ(vesk_agent_get_source(a), "pc");
    EXPECT_STREQ(vesk_agent_get_domain(a), "vesk");
    // Starting from -1 shows up an option that the getter does not write, as none of the expected
    // values is negative.
    int v_stream = -1, v_msg = -1, client_kind = -1, icon = -1;
    vesk_agent_get_options(a, &v_stream, &v_msg, &client_kind, &icon);
    EXPECT_EQ(v_stream, 1);
    EXPECT_EQ(v_msg, 1);
    EXPECT_EQ(client_kind, 2);
    EXPECT_EQ(icon, 0);
    EXPECT_EQ(vesk_agent_get_conn_mode(a), 0);
    vesk_agent_callbacks cb;
    vesk_agent_get_callbacks(a, &cb);
    EXPECT_EQ(cb.send, &application_send_message);
    EXPECT_EQ(cb.roster, &application_update_buddy_list);
    // These two slots are expected to stay empty.
    EXPECT_EQ(cb.vcard, nullptr);
    EXPECT_EQ(cb.search, nullptr);
    EXPECT_EQ(cb.presence, &application_presence_status);
    EXPECT_EQ(cb.error, &application_s2c_error);
    EXPECT_EQ(cb.voice, &application_audio_message);
    EXPECT_EQ(cb.roster_item, &application_status_changed);
    EXPECT_EQ(cb.http, &OnTransferProgress);
    EXPECT_EQ(cb.dispatch, &application_dispatch);
    EXPECT_EQ(cb.message, &OnMessageReceived);
    EXPECT_EQ(cb.event, &OnInfoResult);
    EXPECT_EQ(cb.reset, &CloseTunnelSocket);
    // A second call keeps the one agent.
    ASSERT_TRUE(app.CreateVeskAgent());
    EXPECT_EQ(app.Session().Call([](vesk_agent* agent) { return agent; }), a);
}

namespace {

// A listening socket on the loopback, for the send paths.
struct Listener {
    // The port is written in the constructor's body, which runs after the member initialisers, so
    // the "port = 0" below does not overwrite it.
    Listener() {
        fd = loopback_test::BoundSocket(SOCK_STREAM | SOCK_CLOEXEC, &port);
        ::listen(fd, 8);
    }
    ~Listener() { ::close(fd); }
    // A connection waiting to be accepted, within ms.
    int Accept(int ms) const {
        // Polling first puts a limit on the wait, since accept alone would block. Returns -1 when
        // nobody connects in time; otherwise the caller has to close the descriptor.
        pollfd p = {fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
    int fd;
    int port = 0;
};

// Reads once, at most 4,096 bytes, after waiting up to two seconds. A timeout, an error and a
// closed connection all give an empty string.
std::string ReadSome(int fd) {
    char buf[4096];
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return std::string();
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

} // namespace

// In direct mode, with the plain send switched off and no connection open, each send has to report
// 0 bytes, whether or not an address is given.
TEST(RawSend, NothingIsSentWithoutAConnection) {
    CClientApp& app = theApp();
    CoreTestAccess::ConnMode(app) = kConnDirect;
    CoreTestAccess::PlainSend(app) = false;
    EXPECT_EQ(application_send_message(nullptr, 0, 5, "<presence/>", 11, 0), 0);
    EXPECT_EQ(application_send_message(nullptr, 0, 0, "<presence/>", 11, 0), 0);
    EXPECT_EQ(application_send_message("127.0.0.1", 9, 0, "voice", 5, 0), 0);
    // The flag belongs to the shared application object, so it is set again for later tests.
    CoreTestAccess::PlainSend(app) = true;
}

// Lets a local listener play the proxy and follows three requests: the first goes out, the second
// is turned away while the first is open, and the third goes out after a reset. A send returns the
// full length when it is accepted and 0 when it is not.
TEST(RawSend, HttpProxyModeKeepsOneRequestInFlight) {
    CClientApp& app = theApp();
    Listener proxy;
    CoreTestAccess::ConnMode(app) = kConnHttpProxy;
    CoreTestAccess::Tunnel(app).SetTarget("127.0.0.1", proxy.port);
    // The receive thread opens the requests' connections and writes them.
    app.StartReceiveThreads();
    const std::string first = "GET http://x/cache.xml HTTP/1.1\r\n\r\n";
    app.Session().Call([&](vesk_agent*) {
        EXPECT_EQ(application_send_message(nullptr, 0, 0, first.data(), int(first.size()), 0),
                  int(first.size()));
        // A second request while the first is in flight is not sent.
        EXPECT_EQ(application_send_message(nullptr, 0, 0, "POST second", 11, 0), 0);
    });
    const int peer = proxy.Accept(2000);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(ReadSome(peer), first);
    // No second connection within 100 ms confirms that the refused request was not sent late.
    EXPECT_LT(proxy.Accept(100), 0);
    // The library's reset closes it; the next request goes on a new connection.
    app.Session().Call([&](vesk_agent*) {
        // The tunnel has to be free as soon as the reset returns, so that the next send in the
        // same call is accepted.
        CloseTunnelSocket(0);
        EXPECT_FALSE(CoreTestAccess::Tunnel(app).Active());
        EXPECT_EQ(application_send_message(nullptr, 0, 0, "POST third", 10, 0), 10);
    });
    const int second = proxy.Accept(2000);
    ASSERT_GE(second, 0);
    // Only the third request arrives, so the refused second one was not kept and sent later.
    EXPECT_EQ(ReadSome(second), "POST third");
    EXPECT_EQ(ReadSome(peer), ""); // the first connection was closed
    app.Session().Call([&](vesk_agent*) { CloseTunnelSocket(0); });
    // The threads stop while the listener still exists and before the connection mode is put back.
    app.StopReceiveThreads();
    ::close(peer);
    ::close(second);
    CoreTestAccess::ConnMode(app) = kConnDirect;
}

// A dispatch result stores the host and port it was given, leaves the alternative port at 0 and
// switches the plain send off.
TEST(RawSend, DispatchResultEndsThePlainSend) {
    CClientApp& app = theApp();
    ASSERT_TRUE(app.CreateVeskAgent());
    // Set explicitly, so that the later check proves that the dispatch callback cleared it.
    CoreTestAccess::PlainSend(app) = true;
    application_dispatch("127.0.0.1", 8000, 0);
    EXPECT_EQ(app.AssignedHost(), "127.0.0.1");
    EXPECT_EQ(app.AssignedPort(), 8000);
    EXPECT_EQ(app.AlternativePort(), 0);
    EXPECT_FALSE(CoreTestAccess::PlainSend(app));
    CoreTestAccess::PlainSend(app) = true;
}
