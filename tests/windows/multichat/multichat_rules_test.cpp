/*
 * Checks the rules behind the multi-person chat window without opening one: which session names
 * are the user's own, where the controls stand, how headers and the default font are written, and
 * who is listed and addressed. The first tests are tables of inputs and expected results. The
 * later ones use an agent that receives real stanzas, because the participant list, the send
 * targets and the library's reply targets all derive from one message and have to agree. Their
 * message passes from the inbox copy to the list, and from the list to the targets.
 */
#include "app/session_name.h"
#include "chat/chat_text.h"
#include "chat/font_description.h"
#include "multichat/multichat_rules.h"
#include "multichat_test_support.h"
#include "vesksrc/vesk_requests.h"

#include <gtest/gtest.h>

namespace {

using namespace multichat_test;

TEST(OwnSession, TheNameBeginsWithTheOwnNumberAndADash) {
    const struct {
        const char* name;
        const char* own;
        bool expected;
    } cases[] = {
        {"10001-1700000000-1", "10001", true},
        {"10001-", "10001", true},
        // A peer whose number begins with ours.
        {"100011-1700000000-1", "10001", false},
        // The number with its domain never begins a session name.
        {"10001@vesk-1-1", "10001", false},
        {"10001", "10001", false},
        {"10002-1-1", "10001", false},
        {"", "10001", false},
        {"-1-1", "", false},
        {"10001-1-1", "", false},
    };
    // The dash is what separates "10001-1700000000-1" from "100011-1700000000-1": both begin with
    // 10001, but in the second the next character is another digit. An empty own number matches
    // nothing, not even "-1-1", which does begin with an empty number and a dash.
    for (const auto& c : cases)
        EXPECT_EQ(IsOwnSessionName(c.name, c.own), c.expected) << c.name << " / " << c.own;
}

TEST(MultiChatLayout, EverythingFollowsTheClientSize) {
    // Two sizes are tried so that a coordinate fixed for the default size fails at 800 by 600.
    for (const QSize size : {kMultiChatSize, QSize(800, 600)}) {
        const int W = size.width(), H = size.height();
        const MultiChatLayout l = ComputeMultiChatLayout(size);
        EXPECT_EQ(l.minimize, QPoint(W - 90, 0));
        EXPECT_EQ(l.maximize, QPoint(W - 50, 0));
        EXPECT_EQ(l.close, QPoint(W - 30, 0));
        EXPECT_EQ(l.emoticon, QPoint(10, H - 100));
        EXPECT_EQ(l.font, QPoint(60, H - 100));
        EXPECT_EQ(l.invite, QPoint(100, H - 100));
        EXPECT_EQ(l.send, QPoint(W - 227, H - 50));
        // QRect built from two points includes both corners, so right() gives back the x of the
        // second point. At 800 by 600 the display ends at x 635 and the input box at 566, so the
        // send area has to run from 567 to 635. Both ends move with the width, which keeps that
        // area 69 pixels wide at every size.
        EXPECT_EQ(l.display, QRect(QPoint(11, 60), QPoint(W - 165, H - 102)));
        EXPECT_EQ(l.input, QRect(QPoint(11, H - 74), QPoint(W - 234, H - 14)));
        // The send area closes the input box on the right; the list stands
        // right of the display.
        EXPECT_EQ(l.sendArea.left(), l.input.right() + 1);
        EXPECT_EQ(l.sendArea.right(), l.display.right());
        EXPECT_EQ(l.participants, QRect(QPoint(W - 157, 60), QPoint(W - 13, H - 14)));
        EXPECT_EQ(l.participantsLabel, QRect(QPoint(W - 157, 40), QPoint(W - 13, 59)));
        EXPECT_EQ(l.sendLabel, QRect(QPoint(11, 40), QPoint(W - 121, 55)));
    }
}

// The two headers differ twice: the own one writes 9:05 as 9:5 and has a space before 说, the
// received one pads hour and minute to two digits and has no such space. Month and day stay
// unpadded in both, hence 3-3.
TEST(MultiChatHeaders, TheOwnHeaderIsUnpaddedAndTheReceivedOnePadded) {
    const struct {
        int hour, minute;
        const char* own;
        const char* received;
    } cases[] = {
        {9, 5, " Me[3-3 9:5] 说: \r\n", " Bob[3-3 09:05]说: \r\n"},
        {9, 30, " Me[3-3 9:30] 说: \r\n", " Bob[3-3 09:30]说: \r\n"},
        {10, 5, " Me[3-3 10:5] 说: \r\n", " Bob[3-3 10:05]说: \r\n"},
        {23, 59, " Me[3-3 23:59] 说: \r\n", " Bob[3-3 23:59]说: \r\n"},
        {0, 0, " Me[3-3 0:0] 说: \r\n", " Bob[3-3 00:00]说: \r\n"},
    };
    for (const auto& c : cases) {
        // The row's hour and minute are given as local time and expected back with the same
        // digits, so formatting must not shift them to another zone.
        const QDateTime at(QDate(2024, 3, 3), QTime(c.hour, c.minute), Qt::LocalTime);
        EXPECT_EQ(OwnHeader(QStringLiteral("Me"), HeaderTimeUnpadded(at)),
                  QString::fromUtf8(c.own));
        EXPECT_EQ(ReceivedHeader(QStringLiteral("Bob"), HeaderTime(at)),
                  QString::fromUtf8(c.received));
    }
}

TEST(MultiChatFormat, TheDefaultAlsoCoversStrikeOutAndLink) {
    const ChatCharFormat f = MultiChatDefaultFormat();
    EXPECT_EQ(FaceName(f), QStringLiteral("宋体"));
    EXPECT_EQ(f.yHeight, 200);
    EXPECT_EQ(f.crTextColor, 0u);
    // Comparing the masked value with the mask itself demands that each of these bits is set,
    // while further bits are left free. The next check wants the effect bits clear, so the format
    // says explicitly that the effects are off instead of leaving them unstated.
    EXPECT_EQ(f.dwMask & 0xE000002Fu, 0xE000002Fu);
    EXPECT_EQ(f.dwEffects & 0x2Fu, 0u);
    EXPECT_EQ(BuildFontDescription(f),
              QStringLiteral("<font name='宋体',size='200',color='0',bold='no',italic='no',"
                             "underline='no',strike-out='no'/>"));
}

// Identity is decided by the identifier: the case of the domain and a resource after the slash
// don't count, and a bare number equals the same number at vesk. Another domain makes another
// person, and two empty identifiers are not the same participant.
TEST(Participants, IdentifiersAreKeysAndNamesAreNot) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"10002@vesk", "10002@vesk", true},
        {"10002@vesk", "10002@VESK", true},
        {"10002@vesk", "10002@vesk/pc", true},
        {"10002", "10002@vesk", true},
        {"10002@vesk", "100021@vesk", false},
        {"10002@vesk", "10002@msn.vesk", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameParticipant(c.a, c.b), c.same) << c.a << " / " << c.b;

    std::vector<Participant> list;
    EXPECT_TRUE(AddParticipant(list, {"10002@vesk", QStringLiteral("Bob"), 1}));
    // Another person of the same name is listed too; the same person is not.
    EXPECT_TRUE(AddParticipant(list, {"10004@vesk", QStringLiteral("Bob"), 0}));
    // The resource "/pc" and the new nickname do not make 10002 a new person, so the call returns
    // false and adds no entry. An empty identifier is turned away as well, which leaves two
    // entries after four calls.
    EXPECT_FALSE(AddParticipant(list, {"10002@vesk/pc", QStringLiteral("Robert"), 1}));
    EXPECT_FALSE(AddParticipant(list, {"", QStringLiteral("nobody"), 0}));
    EXPECT_EQ(list.size(), 2u);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ParticipantsOfAMessage : public MultiChatAgent {};

TEST_F(ParticipantsOfAMessage, SenderAndReceiversOnceEachBuddiesByTheirRosterName) {
    // Dave (10004) is a second buddy called "Bob"; 13900000000 is no buddy;
    // Mallory is blocked.
    theApp().m_roster.AddBuddyToGroup(Buddy("10004", "Bob", 6));
    // 10004 is entered twice, as a UI roster record above and as a roster item here, since the
    // test goes on to ask both m_roster and the session about the message.
    Roster("<query xmlns='jabber:iq:roster'><item jid='10004@vesk' name='Bob' "
           "subscription='both'><group>我的好友</group></item></query>");
    // The image is the face number given to the buddy in the roster: 1, 5 and 6 here. 10009 has
    // face 2 in the blacklist, yet is expected with image 0 and the bare number, just like a
    // stranger.
    const struct {
        const char* list;
        std::vector<std::pair<QString, int>> expected; // text, image
        std::vector<std::string> targets;
    } cases[] = {
        {"10003@vesk", {{"Bob", 1}, {"Carol", 5}}, {"10002@vesk", "10003@vesk"}},
        // The sender also among the receivers: listed once.
        {"10002@vesk;10003@vesk", {{"Bob", 1}, {"Carol", 5}}, {"10002@vesk", "10003@vesk"}},
        // Two buddies of one nickname: both listed, both addressed.
        {"10004@vesk", {{"Bob", 1}, {"Bob", 6}}, {"10002@vesk", "10004@vesk"}},
        // A stranger and a blocked user are listed by their numbers, never addressed.
        {"13900000000@vesk;10009@vesk",
         {{"Bob", 1}, {"13900000000", 0}, {"10009", 0}},
         {"10002@vesk"}},
    };
    for (const auto& c : cases) {
        // One agent serves all rows, so each row goes by the id of the message it has just
        // received and not by a position in the inbox.
        vesk_msg* m = FromBob("10002-1-1", "hi", c.list);
        ASSERT_NE(m, nullptr) << c.list;
        CAgentSession& session = theApp().Session();
        const std::optional<InboxMessage> copy = session.Message(vesk_msg_get_id(m));
        ASSERT_TRUE(copy) << c.list;
        const std::vector<Participant> list = ParticipantsOf(
            *copy, theApp().m_roster, [&](const std::string& id) { return session.NameOf(id); });
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // entries by the position in the list.
        ASSERT_EQ(list.size(), c.expected.size()) << c.list;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].text, c.expected[i].first) << c.list << " " << i;
            EXPECT_EQ(list[i].image, c.expected[i].second) << c.list << " " << i;
        }
        EXPECT_EQ(SendTargets(list, theApp().m_roster), c.targets) << c.list;
        // The session works out the reply targets on its own, and each of them has to appear in
        // the list the user sees. The reverse is not required: in the last row three people are
        // listed and one is addressed.
        const auto reply = session.GroupReplyTargets(copy->id);
        ASSERT_TRUE(reply) << c.list;
        EXPECT_TRUE(AllListed(*reply, list)) << c.list;
    }
}

TEST_F(ParticipantsOfAMessage, AReplyReachesExactlyTheSenderAndTheReceivers) {
    vesk_msg* m = FromBob("10002-1-1", "hi", "10003@vesk");
    ASSERT_NE(m, nullptr);
    CAgentSession& session = theApp().Session();
    const auto reply = session.GroupReplyTargets(vesk_msg_get_id(m));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (std::vector<std::string>{"10002@vesk", "10003@vesk"}));
    // Someone the list does not show is not reached unseen.
    std::vector<Participant> shown{{"10002@vesk", QStringLiteral("Bob"), 1}};
    // The reply would also go to 10003, who is absent from this list, so the check has to fail.
    EXPECT_FALSE(AllListed(*reply, shown));

    // The user's own message, as the library files it when it is sent: only
    // its receivers.
    vesk_agent_set_chat_mode(agent, nullptr, VESK_CHAT_SELECTED);
    // The marks choose who gets the next message and are cleared right after sending, so that they
    // don't carry over to a later one.
    vesk_agent_contact_mark(agent, "10002@vesk");
    vesk_agent_contact_mark(agent, "10003@vesk");
    vesk_msg* own = vesk_agent_send_text(agent, "mine");
    vesk_agent_contacts_clear_flags(agent);
    ASSERT_NE(own, nullptr);
    const auto toOwn = session.GroupReplyTargets(vesk_msg_get_id(own));
    ASSERT_TRUE(toOwn);
    EXPECT_EQ(*toOwn, (std::vector<std::string>{"10002@vesk", "10003@vesk"}));

    // A message that is gone reaches nobody.
    const uint64_t id = vesk_msg_get_id(m);
    // The id was read while the message was still in the inbox; after the removal only the id is
    // used. Id 0, tried last, is what a record made without a message carries.
    ASSERT_GE(vesk_agent_inbox_remove(agent, vesk_agent_inbox_index(agent, m)), 0);
    EXPECT_FALSE(session.GroupReplyTargets(id));
    EXPECT_FALSE(session.GroupReplyTargets(0));
}

} // namespace
