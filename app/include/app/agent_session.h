#pragma once
// The agent behind one door. The session owns the library's agent and the
// lock every call into it takes; the windows and the main window reach the
// library only through it. Nothing it hands out points into the library:
// messages leave as copies (InboxMessage) named by the library's id, and a
// message that is gone is simply not found.

#include "app/message_kinds.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct vesk_agent;
struct vesk_msg;

// A copy of one message as the windows show it.
struct InboxMessage {
    uint64_t id = 0; // the library's id (vesk_msg_get_id); 0 for none
    int kind = 0;    // kMsgKind* (app/message_kinds.h)
    int flags = 0;   // kMsgFlag* bits when copied
    int length = 0;  // voice length in hundredths of a second
    QString body;
    QString link;       // link, or the local path of a voice message (vesk_msg_get_text)
    QString localPath;  // where the attachment is or will be kept ("data/..."), empty for none
    std::string sender; // identifier as the library reports it (UTF-8)
    QString senderName; // the display name the agent resolves for the sender
    uint32_t recvTime = 0;
    uint32_t sentTime = 0; // seconds since 1970
    std::vector<std::string> receivers;
    std::vector<QString> receiverNames; // display names, one per receiver
    std::string gsid;                   // the multi-person session's identifier, empty for none
    QString style;                      // the received font description (only from the arrival)
};

// --- Chat sending (chat windows) -------------------------------------------------

// One text of a chat window.
struct ChatText {
    // Marked for this send alone; empty: the contacts the caller marked
    // already (the multi-person window addresses its session itself).
    std::vector<std::string> receivers;
    QString text;
    QString style;         // the font description
    std::string sessionId; // the multi-person session, empty for none
};

struct ChatSendResult {
    int sent = 0;   // pieces that went out
    int total = 0;  // pieces of the text
    QString unsent; // the text of the pieces that did not go out
    bool Failed() const { return sent < total; }
};

class CAgentSession {
  public:
    CAgentSession() = default;
    ~CAgentSession();
    CAgentSession(const CAgentSession&) = delete;
    CAgentSession& operator=(const CAgentSession&) = delete;

    // --- The agent --------------------------------------------------------------

    // Whether an agent exists (UI thread; the agent is made and freed there).
    bool HasAgent() const { return m_agent != nullptr; }
    // Gives the session its agent (the start-up, or a test's own agent); the
    // session frees it unless it is released first.
    void Install(vesk_agent* agent);
    // Takes the agent back out without freeing it.
    vesk_agent* Release();
    // Runs the function with the agent (null when there is none) under the
    // lock and gives its result. For the application core and the main
    // window's glue; windows use the whole operations below.
    template <class F> auto Call(F&& f) {
        Hold hold(*this);
        return f(m_agent);
    }
    // Whether the calling thread holds the agent lock: nothing that waits on
    // the network may run then.
    static bool ThisThreadHoldsLock();

    // --- Session calls (login, the main window's timers) -------------------------

    // Sends the login request: 0, or -1 when nothing went out (or no agent).
    int Login(const std::string& number, const std::string& password, const std::string& version,
              bool invisible);
    // The agent's periodic work (timer of the main window).
    void Tick();
    // The HTTP-proxy mode's keep-alive poll.
    void KeepAlive();

    // --- Messages ---------------------------------------------------------------

    // The copy of a message of the inbox's messages list; nothing once it is gone.
    std::optional<InboxMessage> Message(uint64_t id);
    // Every message of the messages list, oldest first.
    std::vector<InboxMessage> InboxMessages();
    // The message's flag bits now; nothing once it is gone.
    std::optional<int> MessageFlags(uint64_t id);
    // ORs flag bits into the message; false when it is gone.
    bool SetMessageFlags(uint64_t id, int bits);
    // Marks the message read (flag 4); false when it is gone.
    bool MarkRead(uint64_t id);
    // The copy of a record the library hands a callback (the caller holds the
    // lock, as every callback does).
    static InboxMessage CopyMessage(vesk_agent* agent, const vesk_msg* message);

    // --- Multi-person chat (multi-person windows) -------------------------------

    // Addresses the next send to the contacts: chat mode "selected", every
    // other contact's mark cleared, these marked. Gives how many contacts are
    // marked; when that is fewer than atLeast, no mark is left.
    int SelectSendContacts(const std::vector<std::string>& identifiers, int atLeast);
    // Whom a group reply to the message reaches: its sender unless that is the
    // user, and every receiver. Nothing once the message is gone.
    std::optional<std::vector<std::string>> GroupReplyTargets(uint64_t id);
    // Addresses the next send as a group reply to the message, every contact
    // mark cleared; without the message (0, or gone) it reaches nobody.
    void AddressGroupReply(uint64_t id);
    // The library's display name of an identifier.
    QString NameOf(const std::string& identifier);

    // --- Search, contacts, profiles and SMS (dialogs and history) --------------

    // The kinds of buddy search (the library's numbers).
    static constexpr int kSearchCity = 1;
    static constexpr int kSearchBirthday = 2;
    static constexpr int kSearchAgeSex = 3;
    static constexpr int kSearchCityAgeSex = 4;
    // A buddy search of one of those types; empty criteria are left out. The
    // answer comes to the main window as a search result. False when there is
    // no agent or the library refused it.
    bool SearchBuddies(int type, int city, const std::string& birthday, const std::string& age,
                       const std::string& sex);
    // Adds the full identifier to the group and asks him for his consent with
    // the note; false when the request did not go out.
    bool AddContact(const std::string& group, const std::string& identifier,
                    const std::string& note);
    // Asks the service for the full identifier's profile; the answer comes to
    // the main window. False when it did not go out.
    bool RequestProfile(const std::string& identifier);
    // The name the agent knows for a full identifier (his roster name, else
    // the identifier), or the own name for an empty one; empty without agent.
    QString LookupName(const std::string& identifier);
    // The address of the identifier's portrait page; empty while unknown or
    // for no identifier.
    QString PortraitUrl(const std::string& identifier);
    // The own profile as the service stores it (UTF-8 texts).
    struct OwnVcard {
        std::string nickname;
        std::string sex; // carried as the postcode
        std::string birthday;
        std::string mood;
        int icon = 0;
    };
    // Sends the own profile; false when it did not go out.
    bool SetOwnProfile(const OwnVcard& vcard);
    // An invitation by SMS to the phone number, signed with the name; false
    // when it did not go out.
    bool SendSmsInvitation(const std::string& number, const std::string& name);

    // --- Chat sending (chat windows) ---------------------------------------------

    // Cuts text into pieces of at most 600 or 601 GBK bytes that never split
    // a character; the pieces keep the original characters.
    static std::vector<QString> CutChatPieces(const QString& text);
    // Sends the text piece by piece with its style and session id; the pending
    // style, session id and contact marks never outlive the send, and the next
    // message is no reply. Stops at the first piece the library refuses. echo
    // gets each piece that went out, outside the lock.
    ChatSendResult SendChatText(const ChatText& message,
                                const std::function<void(const QString& piece)>& echo = {});
    // Sends the uploaded file's address to the receivers as a file message;
    // its copy, or nothing when it did not go out.
    std::optional<InboxMessage> SendChatFile(const std::vector<std::string>& receivers,
                                             const QByteArray& url);
    // Marks the peer alone as the receiver of what the voice engine sends
    // (push-to-talk), and clears the marks again.
    void AddressChatPeer(const std::string& peer);
    void ClearChatAddress();
    // --- Removing messages (history, routing) -----------------------------------

    // Called with the ids of the messages that went, after the lock is let go
    // (UI thread): whoever keeps records of them drops them, and the inbox is
    // saved at once.
    using RemovalListener = std::function<void(const std::vector<uint64_t>& ids)>;
    void SetRemovalListener(RemovalListener listener) { m_removalListener = std::move(listener); }
    // Removes every message of the messages list the predicate picks (it sees
    // copies, under the lock) with its files in "data/", then tells the
    // removal listener. Returns how many went.
    int RemoveMessages(const std::function<bool(const InboxMessage&)>& which);
    // The messages of which the identifier is the sender or one of the receivers.
    int RemoveMessagesOf(const std::string& identifier);
    // Whether the identifier is the message's sender or one of its receivers.
    static bool IsParty(const InboxMessage& message, const std::string& identifier);

    // --- Incoming messages (the main window's routing) ---------------------------

    // Whether the identifier is a contact of the roster outside the strangers'
    // group: only such a sender's unread messages wait for the next login.
    bool IsBuddy(const std::string& identifier);
    // A new name for an own multi-person session; empty when none can be made.
    std::string MakeSessionName();

  private:
    friend class CClientApp;
    friend struct CoreBridge;

    // The lock with the count of this thread's holds.
    class Hold {
      public:
        explicit Hold(CAgentSession& session);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        std::lock_guard<std::recursive_mutex> m_guard;
    };

    vesk_agent* m_agent = nullptr;
    // Held around every call into the agent, on every thread. Recursive, so a
    // callback may call the agent again; a thread that holds it never waits
    // for another thread or the network.
    std::recursive_mutex m_lock;
    RemovalListener m_removalListener;
};
