#pragma once
// The plain connections of a login: the dispatch exchange's, and in HTTP-proxy
// mode one connection to the proxy for each request of the session. The send
// callback runs with the agent lock held, so it only hands the request over;
// the owning thread (the dispatch exchange, then the TCP receive thread) opens
// the connection, writes the request and waits for the answer, without the
// lock. Only the owner closes a connection: a reset shuts it down, so no other
// thread ever uses a descriptor number that was given to something else.

#include <sys/socket.h>

#include <mutex>
#include <string>
#include <vector>

class CHttpTunnel {
  public:
    CHttpTunnel() = default;
    ~CHttpTunnel();
    CHttpTunnel(const CHttpTunnel&) = delete;
    CHttpTunnel& operator=(const CHttpTunnel&) = delete;

    // Makes the wake-up of the owner, once (before an owner runs).
    void Prepare();
    // Where a request of its own connection goes (the proxy); its addresses
    // are looked up by the next connect.
    void SetTarget(const std::string& host, int port);

    // --- Any thread, never waits ----------------------------------------------

    // A request on a connection of its own: false while one is in flight
    // (from here to the reset) or when it is too large.
    bool QueueOnNew(const void* data, int length);
    // Bytes for the current connection (the dispatch request): false without
    // one or when too much waits already.
    bool QueueOnCurrent(const void* data, int length);
    // The library's reset: the request in flight is over. Its connection is
    // shut down at once (its owner closes it) and what it did not write yet
    // is dropped.
    void Reset();
    // A request waits for its connection, or the current one is open.
    bool Active() const;
    // Whether the connection is still the current one (the reader holds the
    // agent lock, as the reset does, so the answer holds while it reads).
    bool IsCurrent(unsigned generation) const;

    // --- The owning thread ----------------------------------------------------

    enum class Io { Nothing, Connected, Readable, Stop, Failed };
    // A connection to the target within the connect's bound, ended early by
    // stopFd: the descriptor, or -1. The target's addresses are looked up
    // once for each SetTarget.
    int Connect(int stopFd);
    // Takes a connection the owner opened; it counts as a request in flight.
    void Adopt(int fd);
    // Closes a connection that was reset, opens the one a queued request
    // wants and writes what is queued. Connected: a new connection (in *fd)
    // carries its request; Failed: it could not be opened or written (the
    // library's time-out then resets the request).
    Io Deliver(int stopFd, int* fd = nullptr);
    // Waits at most waitMs for the connection's bytes, a queued request, a
    // reset or stopFd. Readable: *fd and *generation name the connection.
    Io Wait(int waitMs, int stopFd, int* fd, unsigned* generation);
    // No owner runs any more: closes the connection and forgets the request.
    void Close();

  private:
    void WakeLocked();
    void CloseStaleLocked();
    bool WriteAll(int fd, const std::string& bytes, int stopFd);
    bool Resolve();
    // Connect for the request of that generation: given up once it is reset.
    int ConnectFor(int stopFd, const unsigned* generation);
    bool Stale(const unsigned* generation) const;

    mutable std::mutex m_mutex;
    std::string m_host;
    int m_port = 0;
    std::vector<sockaddr_storage> m_addresses; // of m_host, once looked up
    std::vector<socklen_t> m_addressLengths;
    int m_wake = -1;
    // Counts requests and connections; a reset moves it on.
    unsigned m_generation = 0;
    bool m_busy = false;        // a request is in flight
    bool m_wantConnect = false; // it waits for its connection
    std::string m_out;          // bytes to write on the current connection
    int m_fd = -1;              // the current connection (shut down by a reset)
    // The owner's: the connection it has open and its generation.
    int m_ownFd = -1;
    unsigned m_ownGeneration = 0;
};
