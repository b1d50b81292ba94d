/*
 * Runs the service as a child process in a temporary folder and drives agents against it from a
 * single thread. A service is known by its ready file: the launch waits for it and reads the ports
 * and the certificate path from it. A client first asks for its stream port, then logs in on that
 * port, and from then on nothing moves unless the test pumps: each round reads the sockets, feeds
 * the agent and ticks it when due. The agent answers through static callbacks that find their
 * client in the user data and either send, close the connection or record what came, which is what
 * the pump conditions look at.
 */
#include "harness.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_session.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_voice.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

using namespace std::chrono;

namespace {

// The last line ends in a newline as well, because lines of the caller's are appended directly
// behind this text.
const char kAccounts[] =
    "account 10001 sha256:69359d3a696080a1:397dac8972fd4e2b9e1d854335b1d05cae74cbc29d51cdec5be70665bb389251 Alice\n"
    "account 10002 sha256:887f63286a4d1b53:031e95ed6012a1682ce9c53dd804a4dd10bba20633346356616fc12af85204e4 Bob\n"
    "account 10003 sha256:babe9cd4bd92f8ce:fa5f4817a180de4b6301c103be667ee1eb35e2bef0e110c6ed5bd2fcd749f709 Carol\n"
    "buddy 10001 10002 -\n"
    "block 10001 13900000000\n";

// At 50 ms a tick, a pump with the default limit of 10 s gives the agent about 200 ticks.
constexpr milliseconds kTick{50}; // the agent's second, sped up

} // namespace

Service::Service() { start(kAccounts, false); }

Service::Service(const std::string& moreAccounts) {
    start(std::string(kAccounts) + moreAccounts, true);
}

Service::Service(const AccountsFile& file) {
    std::ifstream in(file.path);
    if (!in)
        throw std::runtime_error("cannot read " + file.path);
    start(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), true);
}

// m_pid stays -1 here, which is why stop() and the destructor leave this service alone. The second
// number of the ready file is read only to get past it.
Service::Service(const Running& running) {
    std::ifstream in(running.readyFile);
    int alt = 0;
    if (!(in >> m_port >> alt >> m_udp >> m_ca))
        throw std::runtime_error("cannot read " + running.readyFile);
}

std::string Service::log() const {
    std::ifstream in(m_dir / "service.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Service::Service(const std::string& moreAccounts, const std::vector<std::string>& options) {
    start(std::string(kAccounts) + moreAccounts, true, options);
}

// The options and the log choice are kept in members because restart() launches again from them,
// on the same accounts file and data folder.
void Service::start(const std::string& accountsText, bool keepLog,
                    const std::vector<std::string>& options) {
    m_dir.write("accounts.txt", accountsText);
    m_keepLog = keepLog;
    m_options = options;
    launch();
}

void Service::restart() {
    stop();
    launch();
}

std::string Service::dataDir() const { return (m_dir / "data").string(); }

// Both ports are passed as 0, so the real ones are known only from the ready file, and they may
// differ after each launch.
void Service::launch() {
    const std::string accounts = (m_dir / "accounts.txt").string();
    const std::string ready = (m_dir / "ready").string();
    const std::string data = dataDir();
    const std::string log = (m_dir / "service.log").string();
    std::filesystem::remove(ready); // a restart waits for its own
    m_pid = fork();
    if (m_pid == 0) {
        // In a process group of its own the service does not get the Ctrl-C typed at the terminal
        // for the test; stop() is what ends it.
        setpgid(0, 0);
        if (m_keepLog) {
            // Appending keeps the log of earlier launches across a restart. The flag closes fd at
            // the exec, while the copy on standard output stays open.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) dup2(fd, STDOUT_FILENO);
        }
        // VESK_E2E_VERBOSE=1 shows the service's log of every exchange.
        std::vector<const char*> argv = {VESK_SERVICE_BIN, "--accounts", accounts.c_str(),
                                         "--data",         data.c_str(), "--ready-file",
                                         ready.c_str(),    "--port",     "0",
                                         "--udp-port",     "0"};
        if (m_keepLog || getenv("VESK_E2E_VERBOSE")) argv.push_back("--verbose");
        for (const std::string& o : m_options)
            argv.push_back(o.c_str());
        argv.push_back(nullptr);
        execv(VESK_SERVICE_BIN, const_cast<char* const*>(argv.data()));
        // Reached only when execv failed. _exit skips the exit handlers and stream buffers copied
        // from the test process; the parent then sees the child end and reports that it did not
        // start.
        _exit(127);
    }
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    const auto deadline = steady_clock::now() + seconds(20);
    while (steady_clock::now() < deadline) {
        std::ifstream in(ready);
        int alt = 0;
        // All four values must parse before the service counts as ready; a file that is absent or
        // too short is read again 20 ms later.
        if (in >> m_port >> alt >> m_udp >> m_ca)
            return;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has been reaped, so its number must not be signalled by a later stop().
            m_pid = -1;
            throw std::runtime_error("the service did not start");
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    throw std::runtime_error("the service did not become ready");
}

Service::~Service() { stop(); }

HeldPort::HeldPort(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1; // past the closed connections that still wait on the port
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Listening matters as much as binding: on Linux a port that is only bound can still be shared
    // through SO_REUSEADDR, one with a listener cannot. Connections are never accepted here.
    m_held = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 1) == 0;
}

HeldPort::~HeldPort() { ::close(m_fd); }

// Asks with SIGTERM, looks 100 times 20 ms apart (about 2 s), then kills. Every path reaps the
// child and sets m_pid to -1, so a second call, such as the destructor's after an explicit stop,
// does nothing.
void Service::stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// The client keeps a reference to the service, which therefore has to outlive it.
Client::Client(const Service& service, std::string number, std::string password)
    : m_service(service), m_number(std::move(number)), m_password(std::move(password)) {
    if (vesk_agent_init(&m_agent) != 0)
        throw std::runtime_error("vesk_agent_init failed");
    // The application's registration order.
    vesk_agent_set_tick(m_agent, 1);
    vesk_agent_set_http_header(m_agent, "fake-proxy: need\r\n");
    // Each callback casts this value back to the client, so the object must stay at its address
    // while the agent lives.
    vesk_agent_set_userdata(m_agent, reinterpret_cast<uintptr_t>(this));
    vesk_agent_set_source(m_agent, "pc");
    vesk_agent_set_dispatch_cb(m_agent, &Client::onDispatch);
    vesk_agent_set_send_cb(m_agent, &Client::onSend);
    vesk_agent_set_error_cb(m_agent, &Client::onError);
    vesk_agent_set_roster_cb(m_agent, &Client::onRoster);
    vesk_agent_set_message_cb(m_agent, &Client::onMessage);
    vesk_agent_set_presence_cb(m_agent, &Client::onPresence);
    vesk_agent_set_voice_cb(m_agent, &Client::onVoice);
    vesk_agent_set_resource(m_agent, "vesk");
    vesk_agent_set_options(m_agent, 1, 1, 2, 0);
    vesk_agent_set_conn_mode(m_agent, 0);
    vesk_agent_set_reset_cb(m_agent, &Client::onReset);
    vesk_agent_set_server(m_agent, "127.0.0.1", service.port());
}

Client::~Client() {
    closeConnection();
    if (m_udp >= 0)
        ::close(m_udp);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
    vesk_agent_free(m_agent);
}

bool Client::connectTo(int port) {
    closeConnection();
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closeConnection();
        return false;
    }
    return true;
}

// SSL_free leaves a descriptor set with SSL_set_fd open, so the socket is closed separately.
// Resetting both members makes repeated calls harmless, and connected() reads false afterwards.
void Client::closeConnection() {
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The service is asked for its port on every call, so a restart on another port is followed. True
// means only that an answer came; login() checks the port in it.
bool Client::dispatch() {
    if (!connectTo(m_service.port()))
        return false;
    vesk_agent_set_socket(m_agent, m_fd);
    m_dispatchDone = false;
    vesk_agent_dispatch(m_agent, m_number.c_str(), "1.0", "a");
    const bool ok = pumpUntil([&] { return m_dispatchDone; });
    closeConnection();
    return ok;
}

bool Client::login(Transport transport) {
    m_transport = transport;
    // A port from an earlier dispatch is used again without asking.
    if (m_dispatchPort <= 0 && !dispatch())
        return false;
    if (m_dispatchPort <= 0)
        return false;
    // No socket is opened for HTTP here: onSend() connects when the agent first has something to
    // send.
    if (transport == Transport::Http) {
        vesk_agent_set_http_mode(m_agent, 1);
        vesk_agent_set_conn_mode(m_agent, 2);
    } else {
        if (!connectTo(m_dispatchPort))
            return false;
        if (transport == Transport::Tls) {
            if (!m_ctx) {
                m_ctx = SSL_CTX_new(TLS_client_method());
                SSL_CTX_load_verify_locations(m_ctx, m_service.caFile().c_str(), nullptr);
                SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
            }
            m_ssl = SSL_new(m_ctx);
            SSL_set_fd(m_ssl, m_fd);
            // The certificate is checked against this name, not against the loopback address the
            // socket is connected to.
            SSL_set1_host(m_ssl, "vesk");
            if (SSL_connect(m_ssl) != 1)
                return false;
        }
        vesk_agent_set_encryption(m_agent, transport == Transport::Tls ? 1 : 0);
        vesk_agent_set_socket(m_agent, m_fd);
    }
    // Errors of earlier attempts stay in the list, so only growth counts: with 2 recorded before,
    // the wait ends at 3. Both marks are set before the login call so that no callback is missed.
    const size_t errorsBefore = errors.size();
    rosterCalls = 0;
    vesk_agent_login(m_agent, m_number.c_str(), m_password.c_str(), "1.0", 0);
    pumpUntil([&] { return rosterCalls > 0 || errors.size() > errorsBefore; });
    return rosterCalls > 0;
}

// No port is set, so the system picks a free one at the bind.
void Client::openVoice() {
    m_udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    vesk_agent_set_udp_socket(m_agent, m_udp);
}

bool Client::pumpOnce(int waitMs) {
    pollfd fds[2];
    int n = 0;
    if (m_fd >= 0)
        fds[n++] = {m_fd, POLLIN, 0};
    if (m_udp >= 0)
        fds[n++] = {m_udp, POLLIN, 0};
    // Bytes already decrypted inside the SSL object are invisible to poll. A full 16384-byte
    // record read into 8191 bytes leaves 8193 waiting there, and polling would then sit until the
    // socket itself had more.
    const bool buffered = m_ssl && SSL_pending(m_ssl) > 0;
    if (!buffered && (n == 0 || ::poll(fds, n, waitMs) <= 0)) {
        // With no socket at all the sleep stands in for poll, which keeps the pump loop from
        // spinning.
        if (n == 0)
            std::this_thread::sleep_for(milliseconds(waitMs));
        return false;
    }
    char buf[8192];
    for (int i = 0; i < n; ++i) {
        // When poll was skipped, revents is still 0 everywhere, so the buffered test is what
        // selects the TCP socket. Hang-ups and errors are let through as well, for the read below
        // to notice them.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !(buffered && fds[i].fd == m_fd))
            continue;
        if (fds[i].fd == m_udp) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t got = ::recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (got > 0) {
                char host[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
                vesk_agent_parsez(m_agent, buf, static_cast<int>(got), host, ntohs(from.sin_port));
            }
            continue;
        }
        const int got = m_ssl ? SSL_read(m_ssl, buf, sizeof buf - 1)
                              : static_cast<int>(::read(m_fd, buf, sizeof buf - 1));
        // Zero is the peer's close and a negative value a failure; both end the connection, and in
        // HTTP mode the next send opens a new one.
        if (got <= 0) {
            closeConnection();
            continue;
        }
        vesk_agent_recv(m_agent, buf, got);
    }
    return true;
}

void Client::step(int waitMs) {
    pumpOnce(waitMs);
    // At most one tick per round, and late ones are not made up: after a 120 ms stall a single
    // tick follows, not two.
    if (steady_clock::now() - m_lastTick >= kTick) {
        m_lastTick = steady_clock::now();
        if (m_transport == Transport::Http && m_tickPolls)
            vesk_agent_keepalive(m_agent);
        vesk_agent_tick(m_agent);
    }
}

bool Client::pumpUntil(const std::function<bool()>& done, milliseconds limit) {
    return pumpAll({this}, done, limit);
}

// The condition is tested before the deadline, so a last round that fulfils it still counts.
// Several clients wait only 1 ms each, so an idle one hardly delays the others.
bool pumpAll(std::initializer_list<Client*> clients, const std::function<bool()>& done,
             milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() >= deadline)
            return false;
        for (Client* c : clients)
            c->step(clients.size() > 1 ? 1 : 5);
    }
    return true;
}

void Client::pumpFor(milliseconds span) {
    const auto until = steady_clock::now() + span;
    // The limit lies a second beyond the span so that the condition ends the wait, not the limit.
    pumpUntil([&] { return steady_clock::now() >= until; }, span + seconds(1));
}

// A host marks a voice datagram for the UDP socket; without one the bytes belong to the stream
// connection. Returns the bytes sent, or a negative value when there is no usable socket.
int Client::onSend(const char* host, int port, int, const void* data, int len, uintptr_t ud) {
    auto* self = reinterpret_cast<Client*>(ud);
    if (host) {
        if (self->m_udp < 0)
            return -1;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, host, &sa.sin_addr) != 1)
            return -1;
        return static_cast<int>(::sendto(self->m_udp, data, len, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }
    if (self->m_fd < 0 && self->m_transport == Transport::Http && !self->connectTo(self->m_dispatchPort))
        return -1;
    if (self->m_fd < 0)
        return -1;
    if (self->m_ssl)
        return SSL_write(self->m_ssl, data, len);
    // Without this flag, sending to a connection the peer has closed would raise SIGPIPE and end
    // the test process; with it the call returns -1.
    return static_cast<int>(::send(self->m_fd, data, len, MSG_NOSIGNAL));
}

void Client::onRoster(vesk_contacts*, uintptr_t ud) { ++reinterpret_cast<Client*>(ud)->rosterCalls; }

void Client::onError(int code, const char* text, uintptr_t ud) {
    reinterpret_cast<Client*>(ud)->errors.emplace_back(code, text ? text : "");
}

void Client::onPresence(int status, int, vesk_contact* c, uintptr_t ud) {
    reinterpret_cast<Client*>(ud)->presences.emplace_back(status, c ? c->identifier : "");
}

// The texts are copied into strings of the message, while record remains the agent's own pointer.
void Client::onMessage(vesk_msg* msg, uintptr_t ud) {
    Message m;
    m.from = vesk_msg_get_sender(msg);
    m.body = vesk_msg_get_body(msg);
    m.style = vesk_msg_get_style(msg);
    m.link = vesk_msg_get_text(msg);
    m.kind = vesk_msg_get_type(msg);
    m.record = msg;
    reinterpret_cast<Client*>(ud)->messages.push_back(std::move(m));
}

// Built with an explicit length, because a frame may contain zero bytes.
void Client::onVoice(void*, const void* frame, int len, unsigned, uintptr_t ud) {
    reinterpret_cast<Client*>(ud)->voiceFrames.emplace_back(static_cast<const char*>(frame), len);
}

void Client::onReset(uintptr_t ud) { reinterpret_cast<Client*>(ud)->closeConnection(); }

void Client::onDispatch(const char* host, int port, uintptr_t ud) {
    auto* self = reinterpret_cast<Client*>(ud);
    self->m_dispatchHost = host ? host : "";
    self->m_dispatchPort = port;
    // Ends the wait in dispatch(), even when the answer holds no host or no usable port.
    self->m_dispatchDone = true;
}

} // namespace e2e
