/*
 * Checks that removing messages through the session keeps three things in step: the inbox in
 * memory, the saved inbox file and the list of unread records, along with the voice files. The
 * tests queue unread records by message id, delete the inbox file, remove messages, and compare
 * the newly written file byte for byte with the expected entries.
 */
#include "app/agent_session.h"
#include "history_test_support.h"

#include <filesystem>

namespace {

using namespace history_test;

class InboxRemoval : public HistoryAgent {};

TEST_F(InboxRemoval, APartysMessagesGoWithTheirUnreadRecordsAndTheInboxIsSavedAtOnce) {
    vesk_msg* bobText = Message(0);
    vesk_msg* carolText = Message(4);
    const uint64_t carolId = vesk_msg_get_id(carolText);
    CClientApp& app = theApp();
    // The null message gives a record with id 0. It belongs to no message, so the removal must
    // leave it in the list.
    for (vesk_msg* m : {bobText, carolText, static_cast<vesk_msg*>(nullptr)}) {
        auto r = std::make_unique<UnreadMessage>();
        r->id = vesk_msg_get_id(m);
        app.m_unreadList.push_back(std::move(r));
    }
    // With the old file gone, the file read below can only come from the removal itself.
    std::filesystem::remove(dir / "ptt/10001/inbox.dat");

    EXPECT_EQ(theApp().Session().RemoveMessagesOf("10002@vesk"), 5);

    EXPECT_EQ(theApp().Session().InboxMessages().size(), 2u);
    // Unread records of the removed messages went; the others stay in order.
    ASSERT_EQ(app.m_unreadList.size(), 2u);
    EXPECT_EQ(app.m_unreadList.front()->id, carolId);
    EXPECT_EQ(app.m_unreadList.back()->id, 0u);
    const auto all = StoredHistory();
    EXPECT_EQ(InboxFile(), InboxBytes({all[4], all[5]}));

    // Nothing to remove: nothing is written.
    std::filesystem::remove(dir / "ptt/10001/inbox.dat");
    EXPECT_EQ(theApp().Session().RemoveMessagesOf("10002@vesk"), 0);
    // An empty id matches no party and is not taken as "all messages".
    EXPECT_EQ(theApp().Session().RemoveMessagesOf(""), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "ptt/10001/inbox.dat"));
    app.m_unreadList.clear();
}

TEST_F(InboxRemoval, TheSessionRemovesByWhatTheCopiesSayAndSavesAtOnce) {
    CClientApp& app = theApp();
    const uint64_t bobVoice = vesk_msg_get_id(Message(2));
    const uint64_t carolVoice = vesk_msg_get_id(Message(5));
    for (uint64_t id : {bobVoice, carolVoice}) {
        auto r = std::make_unique<UnreadMessage>();
        r->id = id;
        app.m_unreadList.push_front(std::move(r));
    }
    // Counts the signal: one removal that drops an unread record gives one, and a removal that
    // drops none adds nothing.
    int changed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&app, &CClientApp::UnreadListChanged, &app, [&] { ++changed; });
    std::filesystem::remove(dir / "ptt/10001/inbox.dat");

    // Bob's voice message only: a file of "data/" goes with its entry.
    EXPECT_EQ(app.Session().RemoveMessages(
                  [](const InboxMessage& m) { return m.sender == "10002@vesk" && m.kind == 11; }),
              1);

    EXPECT_FALSE(app.Session().Message(bobVoice));
    EXPECT_TRUE(app.Session().Message(carolVoice));
    ASSERT_EQ(app.m_unreadList.size(), 1u);
    EXPECT_EQ(app.m_unreadList.front()->id, carolVoice);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "data/bob.amr"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/carol.amr"));
    auto kept = StoredHistory();
    // Index 2 is Bob's voice message, the one entry the filter matched.
    kept.erase(kept.begin() + 2);
    EXPECT_EQ(InboxFile(), InboxBytes(kept));
    // The message to Bob and us is his too.
    EXPECT_EQ(app.Session().RemoveMessagesOf("10002@vesk"), 4);
    EXPECT_EQ(app.Session().InboxMessages().size(), 2u);
    EXPECT_EQ(changed, 1) << "no unread record went the second time";
    QObject::disconnect(counting);
    app.m_unreadList.clear();
}

} // namespace
