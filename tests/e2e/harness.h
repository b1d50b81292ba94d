#pragma once
// Plays the application's part for end-to-end runs: starts the local service,
// connects agents to it (TLS stream, plain stream or HTTP session mode), feeds
// every received byte to the agent and ticks it, and records the callbacks.
// A small library, so the application's end-to-end tests start the service
// and its peers the same way.

#include "testsupport/tempdir.h"

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vesksrc/vesk_types.h"

namespace e2e {

class Service {
public:
    // Accounts 10001, 10002 and 10003 with passwords 111111, 222222, 333333;
    // 10001 and 10002 are buddies; 10001 blocks 13900000000.
    Service();
    // The same accounts with lines of the caller's appended to the accounts
    // file (more accounts, buddies, profile lines); the service's verbose
    // log is kept for log().
    explicit Service(const std::string& moreAccounts);
    // The accounts of a file of the caller's in place of the built-in ones
    // (the sample accounts that scripts/run starts the service with); the
    // service's log is kept.
    struct AccountsFile {
        std::string path;
    };
    explicit Service(const AccountsFile& file);
    // A service started by someone else (scripts/run), found by the file it
    // wrote once ready; it is left running.
    struct Running {
        std::string readyFile;
    };
    explicit Service(const Running& running);
    // The same with further options of the service (the benchmarks' --write-times).
    Service(const std::string& moreAccounts, const std::vector<std::string>& options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    int port() const { return m_port; }
    int udpPort() const { return m_udp; }
    const std::string& caFile() const { return m_ca; }
    // Ends the service at once (its connections drop).
    void stop();
    // Stops it and starts it again on its data folder, as a user restarts it;
    // port() and udpPort() give where it listens now.
    void restart();
    std::string dataDir() const;
    // What the service logged so far (empty unless made with more accounts).
    std::string log() const;

private:
    void start(const std::string& accounts, bool keepLog,
               const std::vector<std::string>& options = {});
    void launch();

    testsupport::TempDir m_dir;
    bool m_keepLog = false;
    std::vector<std::string> m_options;
    int m_pid = -1;
    int m_port = 0;
    int m_udp = 0;
    std::string m_ca;
};

// Holds a TCP port of 127.0.0.1, listening, so no other program can take it
// (a service restarted while another program has its port).
class HeldPort {
public:
    explicit HeldPort(int port);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

struct Message {
    std::string from, body, style, link;
    int kind = 0;
    vesk_msg* record = nullptr;
};

enum class Transport { Tls, Plain, Http };

class Client {
public:
    Client(const Service& service, std::string number, std::string password);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    vesk_agent* agent() const { return m_agent; }

    // Asks the dispatch server for the number's stream server; false when no
    // answer came. host()/port() give the answer.
    bool dispatch();
    const std::string& dispatchedHost() const { return m_dispatchHost; }
    int dispatchedPort() const { return m_dispatchPort; }

    // Connects and logs in; returns when the roster arrived, an error came or
    // the time ran out. True when the roster arrived.
    bool login(Transport transport);

    // Opens the UDP voice socket and gives it to the agent.
    void openVoice();

    // Reads, feeds and ticks until the condition holds or the time runs out.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
    void pumpFor(std::chrono::milliseconds span);
    // One round: reads what is there, and ticks when a tick is due.
    void step(int waitMs);
    // In HTTP session mode each tick also polls, unless the caller polls by
    // its own rule (the benchmarks poll as the program does).
    void setTickPolls(bool on) { m_tickPolls = on; }

    // Recorded callbacks.
    int rosterCalls = 0;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<std::pair<int, std::string>> presences; // status, identifier
    std::vector<Message> messages;
    std::vector<std::string> voiceFrames;

    bool connected() const { return m_fd >= 0; }

private:
    static int onSend(const char* host, int port, int sock, const void* data, int len, uintptr_t ud);
    static void onRoster(vesk_contacts*, uintptr_t ud);
    static void onError(int code, const char* text, uintptr_t ud);
    static void onPresence(int status, int previous, vesk_contact* c, uintptr_t ud);
    static void onMessage(vesk_msg* msg, uintptr_t ud);
    static void onVoice(void* owner, const void* frame, int len, unsigned seq, uintptr_t ud);
    static void onReset(uintptr_t ud);
    static void onDispatch(const char* host, int port, uintptr_t ud);

    bool connectTo(int port);
    void closeConnection();
    bool pumpOnce(int waitMs);

    const Service& m_service;
    std::string m_number, m_password;
    vesk_agent* m_agent = nullptr;
    Transport m_transport = Transport::Tls;
    int m_fd = -1;
    int m_udp = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_dispatchHost;
    int m_dispatchPort = -1;
    bool m_dispatchDone = false;
    std::chrono::steady_clock::time_point m_lastTick;
    bool m_tickPolls = true;
};

// Runs several clients side by side, as their applications would, until the
// condition holds or the time runs out.
bool pumpAll(std::initializer_list<Client*> clients, const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace e2e
