#pragma once
// The agent behind one door. The session owns the library's agent and the
// lock every call into it takes; the windows and the main window reach the
// library only through it. Nothing it hands out points into the library:
// messages leave as copies (InboxMessage) named by the library's id, and a
// message that is gone is simply not found.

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
    int kind = 0;    // VESK_MSG_KIND_*
    int flags = 0;   // VESK_MSG_* bits when copied
    int length = 0;  // voice length in hundredths of a second
    QString body;
    QString link;      // link, or the local path of a voice message (vesk_msg_get_text)
    QString localPath; // where the attachment is or will be kept ("data/..."), empty for none
    std::string sender;  // identifier as the library reports it (UTF-8)
    QString senderName;  // the display name the agent resolves for the sender
    uint32_t recvTime = 0;
    uint32_t sentTime = 0; // seconds since 1970
    std::vector<std::string> receivers;
    std::vector<QString> receiverNames; // display names, one per receiver
    std::string gsid; // the multi-person session's identifier, empty for none
    QString style;    // the received font description (only from the arrival)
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
    template <class F>
    auto Call(F&& f) {
        Hold hold(*this);
        return f(m_agent);
    }
    // Whether the calling thread holds the agent lock: nothing that waits on
    // the network may run then.
    static bool ThisThreadHoldsLock();

    // --- Messages ---------------------------------------------------------------

    // The copy of a message of the inbox's messages list; nothing once it is gone.
    std::optional<InboxMessage> Message(uint64_t id);
    // Every message of the messages list, oldest first.
    std::vector<InboxMessage> InboxMessages();
    // ORs flag bits into the message; false when it is gone.
    bool SetMessageFlags(uint64_t id, int bits);
    // Marks the message read (flag 4); false when it is gone.
    bool MarkRead(uint64_t id);
    // The copy of a record the library hands a callback (the caller holds the
    // lock, as every callback does).
    static InboxMessage CopyMessage(vesk_agent* agent, const vesk_msg* message);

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
