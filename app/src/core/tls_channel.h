#pragma once
// The TLS stream over the program's own connected socket. The handshake runs
// bounded on the caller's thread; afterwards one thread (the TCP receive
// thread) owns the SSL object and does every read and write, while any thread
// may queue bytes to send and wake it.

#include <openssl/types.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CTlsChannel {
  public:
    // Results of Open, as CreateVeskSocket reports them.
    static constexpr int kBindFailed = -2;
    static constexpr int kHandshakeFailed = -3;

    // Takes the connected socket (closed on failure too). The server's chain
    // is verified against the context's roots and its name must be
    // serverName. Null with *error set on failure; stopFd (when not -1)
    // becoming readable ends the handshake as a failure.
    static std::unique_ptr<CTlsChannel> Open(SSL_CTX* ctx, int fd, const std::string& serverName,
                                             int timeoutMs, int* error, int stopFd = -1);
    ~CTlsChannel();
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    int Fd() const { return m_fd; }
    // Any thread: makes a blocked read return.
    void Shutdown();

    // Any thread, never blocks: the bytes go out with the owner's next pump.
    // False when too much is waiting already (the bytes are dropped).
    bool Queue(const void* data, int length);

    enum class Io { Data, Nothing, Stop, Lost };
    // The owning thread: writes what is queued, then waits at most waitMs for
    // bytes, a queued send or stopFd becoming readable. Data: *got bytes in
    // buffer.
    Io Pump(char* buffer, int capacity, int* got, int waitMs, int stopFd);

  private:
    CTlsChannel(SSL* ssl, int fd, int wakeFd) : m_ssl(ssl), m_fd(fd), m_wakeFd(wakeFd) {}
    // Writes out as much as the socket takes; false when the connection broke.
    bool Flush();

    SSL* m_ssl;
    int m_fd;
    int m_wakeFd;
    short m_writeWaits = 0; // POLLOUT while a record waits for the socket
    std::string m_out;      // owned by the pumping thread
    std::mutex m_queueMutex;
    std::string m_queued;
};
