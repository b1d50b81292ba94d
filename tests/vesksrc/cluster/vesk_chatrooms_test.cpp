#include "iks_test_support.h"

#include "vesksrc/vesk_chatrooms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace iks_test;

struct RoomsDeleter {
    void operator()(vesk_chatrooms* r) const { vesk_chatrooms_free(r); }
};

int g_list_calls = 0;
void on_list(vesk_userdata ud) {
    g_list_calls += static_cast<int>(ud);
}

class ChatroomsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vesk_chatrooms* r = nullptr;
        ASSERT_EQ(vesk_chatrooms_init(&r), 0);
        rooms.reset(r);
        Tree list = parse("<query xmlns='jabber:iq:browse'>"
                          "<item jid='lobby@conference.vesk' name='Lobby' type='public'/>"
                          "<other/>"
                          "<item jid='quiet@conference.vesk'/>"
                          "</query>");
        ASSERT_EQ(vesk_chatrooms_on_list(rooms.get(), list.get()), 0);
    }

    std::vector<std::string> occupants(int index) const {
        std::vector<std::string> out;
        for (auto* o = rooms->rooms[index].first; o; o = o->next)
            out.push_back(o->nickname);
        EXPECT_EQ(out.size(), rooms->rooms[index].occupant_count);
        return out;
    }

    int present(const std::string& from, bool available, const std::string& body,
                vesk_chatroom_presence_result* result) {
        std::string xml = "<presence from='" + from + "'" +
                          (available ? "" : " type='unavailable'") + ">" + body + "</presence>";
        Tree p = parse(xml);
        int rc = vesk_chatrooms_apply_presence(rooms.get(), from.c_str(), available ? 1 : 0,
                                               p.get(), result);
        // Texts of the event point into the stanza; keep copies for checks.
        if (result) {
            actor = result->data.actor ? result->data.actor : "";
            reason = result->data.reason ? result->data.reason : "";
        }
        return rc;
    }

    std::unique_ptr<vesk_chatrooms, RoomsDeleter> rooms;
    std::string actor, reason;
};

TEST_F(ChatroomsTest, RoomListKeepsItemsInOrderWithEmptyTextsForMissingAttributes) {
    ASSERT_EQ(rooms->room_count, 2);
    EXPECT_STREQ(rooms->rooms[0].address, "lobby@conference.vesk");
    EXPECT_STREQ(rooms->rooms[0].name, "Lobby");
    EXPECT_STREQ(rooms->rooms[0].type, "public");
    EXPECT_STREQ(rooms->rooms[1].name, "");
    EXPECT_STREQ(rooms->rooms[1].type, "");
    EXPECT_EQ(vesk_chatrooms_find(rooms.get(), "quiet@conference.vesk"), 1);
    EXPECT_EQ(vesk_chatrooms_find(rooms.get(), "QUIET@conference.vesk"), -1);
    EXPECT_EQ(vesk_chatrooms_find(rooms.get(), "none@conference.vesk"), -1);
}

TEST_F(ChatroomsTest, NewRoomListCallsBackAndFreesTheOldOccupants) {
    vesk_chatrooms_set_user(rooms.get(), 5);
    vesk_chatrooms_set_list_cb(rooms.get(), on_list);
    ASSERT_NE(vesk_chatrooms_add_occupant(rooms.get(), 0, "me", "owner", "moderator"), nullptr);
    ASSERT_NE(vesk_chatrooms_add_occupant(rooms.get(), 0, "you", "member", "visitor"), nullptr);
    g_list_calls = 0;
    Tree list = parse("<query><item jid='new@conference.vesk'/></query>");
    ASSERT_EQ(vesk_chatrooms_on_list(rooms.get(), list.get()), 0);
    EXPECT_EQ(g_list_calls, 5);
    ASSERT_EQ(rooms->room_count, 1);
    EXPECT_EQ(rooms->rooms[0].occupant_count, 0);
    EXPECT_EQ(rooms->rooms[0].first, nullptr);
    // The sanitizer's leak check tells whether the occupants went with the rooms.
}

TEST(ChatroomCodes, AffiliationAndRoleWords) {
    struct Case {
        const char* word;
        int affiliation;
        int role;
    };
    const Case cases[] = {
        {"owner", 0, 3}, {"ADMIN", 1, 3},     {"member", 2, 3},      {"Outcast", 3, 3},
        {"none", 4, 3},  {"moderator", 4, 0}, {"participant", 4, 1}, {"visitor", 4, 2},
        {"bogus", 4, 3}, {"", 4, 3},          {nullptr, 4, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vesk_muc_affiliation_code(c.word), c.affiliation) << (c.word ? c.word : "null");
        EXPECT_EQ(vesk_muc_role_code(c.word), c.role) << (c.word ? c.word : "null");
    }
}

TEST_F(ChatroomsTest, PresenceEnterLeaveKickAndBanWithTheOccupantsAfterEach) {
    const std::string muc = "<x xmlns='http://jabber.org/protocol/muc#user'>";
    struct Step {
        const char* what;
        std::string from;
        bool available;
        std::string body;
        int room;
        int event;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"the user enters",
         "lobby@conference.vesk/me",
         true,
         muc + "<item affiliation='owner' role='moderator'/></x>",
         0,
         0,
         {"me"}},
        {"another enters",
         "lobby@conference.vesk/ann",
         true,
         muc + "<item role='participant'/></x>",
         0,
         0,
         {"me", "ann"}},
        {"the same nickname again", "lobby@conference.vesk/ann", true, "", 0, 0, {"me", "ann"}},
        {"a third enters", "lobby@conference.vesk/bob", true, "", 0, 0, {"me", "ann", "bob"}},
        {"another leaves", "lobby@conference.vesk/ann", false, "", 0, 0, {"me", "bob"}},
        {"a stranger leaves", "lobby@conference.vesk/zed", false, "", 0, 0, {"me", "bob"}},
        {"unknown room", "gone@conference.vesk/x", true, "", -1, 0, {"me", "bob"}},
        {"other host", "lobby@elsewhere.vesk/x", true, "", -1, 0, {"me", "bob"}},
        {"the user is kicked",
         "lobby@conference.vesk/ME",
         false,
         muc + "<item affiliation='none' role='none'><actor jid='boss@vesk'/>"
               "<reason>noise</reason></item><status code='307'/></x>",
         0,
         VESK_EVENT_ROOM_KICKED,
         {}},
        {"enters again", "lobby@conference.vesk/me", true, "", 0, 0, {"me"}},
        {"another enters again", "lobby@conference.vesk/bob", true, "", 0, 0, {"me", "bob"}},
        {"the user is banned",
         "lobby@conference.vesk/me",
         false,
         muc + "<item affiliation='outcast'><reason>spam</reason></item><status code='301'/></x>",
         0,
         VESK_EVENT_ROOM_BANNED,
         {}},
        {"enters a third time", "lobby@conference.vesk/me", true, "", 0, 0, {"me"}},
        {"the user leaves without a reason",
         "lobby@conference.vesk/me",
         false,
         muc + "<item affiliation='none'/><status code='110'/></x>",
         0,
         0,
         {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        vesk_chatroom_presence_result result;
        int handled = present(s.from, s.available, s.body, &result);
        EXPECT_EQ(handled, s.room >= 0 ? 1 : 0);
        EXPECT_EQ(result.room, s.room);
        EXPECT_EQ(result.event, s.event);
        EXPECT_EQ(occupants(0), s.after);
    }
}

TEST_F(ChatroomsTest, BanEventCarriesActorStatusAndReason) {
    present("lobby@conference.vesk/me", true, "", nullptr);
    vesk_chatroom_presence_result result;
    present("lobby@conference.vesk/me", false,
            "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='outcast'>"
            "<actor jid='boss@vesk'/><reason>spam</reason></item><status code='301'/></x>",
            &result);
    EXPECT_EQ(result.event, VESK_EVENT_ROOM_BANNED);
    EXPECT_EQ(actor, "boss@vesk");
    EXPECT_EQ(result.data.status, 301);
    EXPECT_EQ(reason, "spam");

    present("lobby@conference.vesk/me", true, "", nullptr);
    present("lobby@conference.vesk/me", false,
            "<x xmlns='http://jabber.org/protocol/muc#user'><item><reason>x</reason></item>"
            "<status code='307'/></x>",
            &result);
    EXPECT_EQ(result.event, VESK_EVENT_ROOM_KICKED) << "no affiliation counts as none";
    EXPECT_EQ(actor, "");
}

TEST_F(ChatroomsTest, OccupantCapabilitiesFromPresenceChildren) {
    struct Case {
        const char* body;
        int live_voice, voice_message, terminal, icon;
    };
    const Case cases[] = {
        {"<v_msg>yes</v_msg><wap>yes</wap>", 0, 1, 5, 0},
        {"<v_stream>yes</v_stream><brew>yes</brew><pc>yes</pc><icon>12</icon>", 1, 0, 1, 12},
        {"<norbrew>yes</norbrew>", 0, 0, 1, 0},
        {"<brew>no</brew><norbrew>yes</norbrew><kjava>yes</kjava>", 0, 0, 3, 0},
        {"<sms>yes</sms><ivr>yes</ivr>", 0, 0, 4, 0},
        {"<ppc>yes</ppc>", 0, 0, 0, 0},
        {"<ivr>no</ivr><ppc>yes</ppc>", 0, 0, 7, 0},
        {"<ivr>yes</ivr><ppc>yes</ppc>", 0, 0, 6, 0},
        {"<v_stream>YES</v_stream>", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        present("lobby@conference.vesk/ann", true, c.body, nullptr);
        vesk_chatroom_occupant* o = vesk_chatrooms_find_occupant(rooms.get(), 0, "ann");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->live_voice, c.live_voice);
        EXPECT_EQ(o->voice_message, c.voice_message);
        EXPECT_EQ(o->terminal_type, c.terminal);
        EXPECT_EQ(o->icon, c.icon);
    }
}

// A nickname longer than the stored 1023 bytes is one occupant, however often
// it enters, and its leaving removes it.
TEST_F(ChatroomsTest, OverlongNicknameIsOneOccupantThatCanLeave) {
    present("lobby@conference.vesk/me", true, "", nullptr);
    const std::string nick(1500, 'n');
    const std::string from = "lobby@conference.vesk/" + nick;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(present(from, true, "", nullptr), 1);
    ASSERT_EQ(rooms->rooms[0].occupant_count, 2);
    EXPECT_EQ(occupants(0)[1], std::string(1023, 'n'));
    ASSERT_EQ(present(from, false, "", nullptr), 1);
    EXPECT_EQ(occupants(0), std::vector<std::string>{"me"});
}

TEST_F(ChatroomsTest, OccupantRecordsAndRemoval) {
    vesk_chatroom_occupant* a =
        vesk_chatrooms_add_occupant(rooms.get(), 1, "me", "admin", "visitor");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->affiliation, VESK_MUC_ADMIN);
    EXPECT_EQ(a->role, VESK_MUC_VISITOR);
    EXPECT_EQ(vesk_chatrooms_add_occupant(rooms.get(), 1, "me", "owner", "none"), a);
    EXPECT_EQ(vesk_chatrooms_add_occupant(rooms.get(), -1, "x", nullptr, nullptr), nullptr);
    EXPECT_EQ(vesk_chatrooms_add_occupant(rooms.get(), 2, "x", nullptr, nullptr), nullptr);
    vesk_chatrooms_add_occupant(rooms.get(), 1, "ann", nullptr, nullptr);
    EXPECT_STREQ(vesk_chatrooms_first_nick(rooms.get(), 1), "me");
    vesk_chatrooms_remove_occupant(rooms.get(), 1, "nobody");
    EXPECT_EQ(rooms->rooms[1].occupant_count, 2);
    vesk_chatrooms_remove_occupant(rooms.get(), 1, "me");
    EXPECT_EQ(occupants(1), std::vector<std::string>{"ann"});
    vesk_chatrooms_clear(rooms.get());
    EXPECT_EQ(occupants(1), std::vector<std::string>{});
    EXPECT_EQ(vesk_chatrooms_first_nick(rooms.get(), 1), nullptr);
    EXPECT_EQ(vesk_chatrooms_self(rooms.get()), rooms.get());
}

} // namespace
