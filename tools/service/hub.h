#pragma once
// The service's shared state: who is online, presence, routing of stanzas
// between accounts, and messages kept for accounts that are offline.

#include "accounts.h"
#include "datastore.h"
#include "xmlnode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace svc {

class Session;

struct ServiceAddress {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;     // stream, HTTP session, dispatch and files
    quint16 altPort = 0;  // second stream port named by the dispatch answer
    quint16 udpPort = 0;  // voice server and relay
};

class Hub : public QObject {
    Q_OBJECT
public:
    Hub(AccountStore& accounts, ServiceAddress address, bool verbose);
    ~Hub() override;

    // Keeps every change in the store from now on, starting with the queues
    // an earlier run kept. The store outlives the hub.
    void keepIn(DataStore* store, OfflineQueues kept);
    // An account's password, roster, blacklist or profile changed.
    void accountsChanged();
    void portraitChanged(const QString& number);

    AccountStore& accounts() { return m_accounts; }
    const ServiceAddress& address() const { return m_address; }
    ServiceAddress& address() { return m_address; }
    void log(const QString& line) const;
    // A fault of a peer's: logged whether or not the service is verbose.
    void warn(const QString& line) const;
    // Also hands every log line to the sink (tests read what the service saw).
    void setLogSink(std::function<void(const QString&)> sink) { m_logSink = std::move(sink); }

    void attach(Session* s);
    void detach(Session* s);

    // Delivers a stanza to every session of the account, or keeps it for the
    // next login when the account is offline (messages and subscriptions only).
    void deliver(const QString& number, const NodePtr& stanza, bool keepWhenOffline);
    void broadcastPresence(Session* from);
    // Sends the presences of the online buddies of s to s.
    void sendBuddyPresences(Session* s);
    // Two accounts that just became buddies: each online side's presence
    // goes to the other's sessions at once.
    void exchangePresences(const QString& a, const QString& b);
    void pushRosterItem(const QString& owner, const RosterItem& item, const QString& ns);
    // The subscription requests of one account to another that still wait
    // for the receiver's next login are dropped.
    void withdrawRequest(const QString& from, const QString& to);
    bool isOnline(const QString& number) const;
    // A new login of the account: its other sessions end with the service's
    // "logged in elsewhere" error.
    void endOtherSessions(const Session* keep);
    NodePtr presenceOf(const Session* s, const QString& to) const;

    // relay.cpp: the rooms of "conference.vesk", by room, of number -> nickname.
    void joinRoom(const QString& room, const QString& number, const QString& nickname);
    void leaveRoom(const QString& room, const QString& number);
    void leaveRooms(const QString& number);
    QHash<QString, QString> roomMembers(const QString& room) const { return m_rooms.value(room); }

private:
    AccountStore& m_accounts;
    ServiceAddress m_address;
    bool m_verbose;
    std::function<void(const QString&)> m_logSink;
    QHash<QString, QList<Session*>> m_online;
    OfflineQueues m_offline;
    QHash<QString, qsizetype> m_offlineBytes;
    DataStore* m_store = nullptr;
    QHash<QString, QHash<QString, QString>> m_rooms;
};

// One logged-in client, whatever its transport. Stanzas it must see go through
// the sink; the transport owns the session.
class Session {
public:
    using Sink = std::function<void(const QByteArray&)>;
    enum class Mode { Stream, StreamWithKey, Http };

    Session(Hub& hub, Mode mode, Sink sink);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The text given to the client at stream start (or in the HTTP login) from
    // which it derives its key.
    const QString& serverText() const { return m_serverText; }
    // HTTP mode: the login checks happen on the login request.
    bool loginHttp(const QString& jid, const QString& password, QString* refusal);
    NodePtr loginResult(const QString& id) const;

    void onStanza(const NodePtr& stanza);
    void goOffline();
    // The transport's way to end the connection once what was sent is out
    // (stream modes). An HTTP session has none: its client learns at its
    // next poll.
    void setCloser(std::function<void()> closer) { m_closer = std::move(closer); }
    // Another login of the same account took over: the session goes offline
    // and its client gets the service's "logged in elsewhere" error.
    void endElsewhere();
    void send(const Node& stanza);
    void send(const NodePtr& stanza) { send(*stanza); }

    const QString& number() const { return m_number; }
    QString fullJid() const { return m_number + QStringLiteral("@vesk/vesk"); }
    bool online() const { return m_online; }
    const NodePtr& presence() const { return m_presence; }

private:
    void onAuth(const Node& iq);
    void onIq(const Node& iq);
    void onMessage(const Node& msg);
    void onPresence(const NodePtr& pres);
    void onSubscription(const Node& pres, const QString& type);
    void removeBuddy(Account& self, const QString& target);
    void onRosterSet(const Node& iq);
    void onBlacklistSet(const Node& iq);
    void onRenameGroup(const Node& iq);
    // session_settings.cpp
    void onPasswordChange(const Node& iq, const Node& query);
    void onSmsStatus(const Node& iq, const Node& query);
    static bool isGatewayRegistration(const Node& iq);
    void onGatewayRegister(const Node& iq, const Node& query);
    // A message to "<number>@sms.vesk": logged, never delivered. False for any other.
    bool onSmsMessage(const Node& msg);
    // relay.cpp: a room's group chat, and the stand-in gateways, which link
    // the service's own accounts as if they were MSN or QQ users. False for
    // any other message.
    bool onRelayMessage(const Node& msg);
    // A presence to "<room>@conference.vesk/<nickname>" joins or leaves it.
    bool onRoomPresence(const Node& pres);
    void reply(const Node& iq, NodePtr result = nullptr);
    void replyError(const Node& iq, int code, const QString& text);
    void finishLogin(const Account& account);
    NodePtr rosterResult(const Node& iq, bool blacklist) const;
    NodePtr vcardResult(const Node& iq) const;
    void onVcardSet(const Node& iq, const Node& vcard);
    void onSearch(const Node& iq, const Node& query);
    Account* account() const;

    Hub& m_hub;
    Mode m_mode;
    Sink m_sink;
    QString m_serverText;
    QString m_number;
    bool m_online = false;
    bool m_available = false;
    NodePtr m_presence;
    SearchCursor m_searchCursor;
    std::function<void()> m_closer;
};

// The "list" a receiver of a message to several accounts gets: the other
// receivers' bare identifiers, each once, joined by ";" (session_receivers.cpp).
// Empty when he is the only one.
QString otherReceivers(const QStringList& receivers, const QString& number);
// Puts the list on a delivered copy; a "list" the sender wrote himself never
// reaches anyone.
void setReceiverList(Node& message, const QString& list);

// Builds "<iq type='result' id=...>" etc.
NodePtr makeIq(const QString& type, const QString& id = {});
QString bareJid(const QString& number);
// The roster item as an "item" child of the query.
void addRosterItem(Node& query, const RosterItem& item);
// The client key the service expects for a server text (empty when the text
// derives none).
QString expectedClientKey(const QString& serverText);

} // namespace svc
