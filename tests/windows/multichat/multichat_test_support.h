#pragma once
// What the multi-person tests add to the chat tests' agent: the UI roster
// with Bob (10002) and Carol (10003) in "我的好友" and Mallory (10009) in the
// blacklist, an invitation that answers as the test says, a chat opener that
// records, and helpers that receive and read stanzas.

#include "app/chat_opener.h"
#include "app/window_factory.h"
#include "chat_test_support.h"
#include "multichat/multichat_dlg.h"
#include "test_buddy.h"
#include "uikit/chat_rich_edit.h"

#include <QTextDocument>

#include <iksemel.h>

#include <memory>
#include <string>
#include <vector>

namespace multichat_test {

using windows_test::Buddy;

// Answers the invitation with the candidates given, or cancels it; notes
// the information pages asked for.
class InviteFactory : public CWindowFactory {
  public:
    bool RunInviteBuddies(const std::vector<std::string>& participants, int count,
                          std::vector<InviteCandidate>* invited) override {
        asked.push_back(participants);
        counts.push_back(count);
        if (!accept) return false;
        *invited = answer;
        return true;
    }
    void ShowInfo(QWidget*, int page) override { infoPages.push_back(page); }
    bool accept = true;
    std::vector<int> infoPages;
    std::vector<InviteCandidate> answer;
    std::vector<std::vector<std::string>> asked;
    std::vector<int> counts;
};

inline InviteCandidate Candidate(const BuddyRecord& b) {
    return InviteCandidate{b.face, b.face, b.nickname, b.fullId};
}

// One stanza as a tree, to read its attributes and children.
struct Stanza {
    explicit Stanza(const std::string& xml) {
        int err = 0;
        node = iks_tree(xml.c_str(), xml.size(), &err);
    }
    ~Stanza() { iks_delete(node); }
    std::string Attr(const char* name) const {
        const char* v = node ? iks_find_attrib(node, name) : nullptr;
        return v ? v : "";
    }
    std::string Child(const char* name) const {
        const char* v = node ? iks_find_cdata(node, name) : nullptr;
        return v ? v : "";
    }
    bool Has(const char* name) const { return node && iks_find(node, name); }
    iks* node = nullptr;
};

class MultiChatAgent : public chat_test::ChatAgent {
  protected:
    void SetUp() override {
        chat_test::ChatAgent::SetUp();
        CRosterModel& roster = theApp().m_roster;
        roster.ClearRoster();
        roster.AddGroup(kGroupMyBuddies, 1);
        roster.AddGroup(kGroupBlacklist, 1);
        bob = *roster.AddBuddyToGroup(Buddy("10002", "Bob", 1));
        carol = *roster.AddBuddyToGroup(Buddy("10003", "Carol", 5));
        roster.AddBuddyToGroup(Buddy("10009", "Mallory", 2, kGroupBlacklist));
        InstallWindowFactory(&factory);
        SetChatWindowOpener([this](const BuddyRecord& b) { opened.push_back(b.fullId); });
    }
    void TearDown() override {
        SetChatWindowOpener(nullptr);
        InstallWindowFactory(nullptr);
        theApp().m_roster.ClearRoster();
        chat_test::ChatAgent::TearDown();
    }

    // A message of the session as 10002 writes it to 10001 and 10003.
    vesk_msg* FromBob(const std::string& session, const std::string& body,
                      const std::string& list = "10003@vesk") {
        return Receive("<message from='10002@vesk/pc' to='10001@vesk' list='" + list + "'><body>" +
                       body + "</body><gsid>" + session + "</gsid></message>");
    }
    std::unique_ptr<UnreadMessage> Record(vesk_msg* message, const QString& text,
                                          const QString& style = QString()) {
        auto r = std::make_unique<UnreadMessage>();
        r->text = text;
        r->sender = "10002@vesk";
        r->senderName = QStringLiteral("Bob");
        r->time = 1700000000;
        r->id = message ? vesk_msg_get_id(message) : 0;
        r->style = style;
        return r;
    }

    InviteFactory factory;
    std::vector<std::string> opened;
    BuddyRecord bob, carol;
};

inline QString Shown(const CMultiChatDlg& window) {
    return window.Display()->document()->toPlainText();
}

inline std::vector<QString> ListTexts(const CMultiChatDlg& window) {
    std::vector<QString> texts;
    for (const Participant& p : window.Participants())
        texts.push_back(p.text);
    return texts;
}

} // namespace multichat_test
