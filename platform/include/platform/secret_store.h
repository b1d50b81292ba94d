#pragma once
// The user's protected store of secrets (remembered and proxy passwords).
// Reads wait a bounded time for their answer; writes and removals are queued
// and return at once, so no caller waits on the store, and none spins an
// event loop on its own thread. When no store is reachable every read says
// so and writes are dropped: a password then lives for the session only and is
// never written anywhere in clear.

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class ISecretStore {
  public:
    enum class ReadResult { Found, NotFound, Unavailable };

    virtual ~ISecretStore() = default;

    // The secret kept under the key.
    virtual ReadResult Read(const QString& key, QString* secret) = 0;
    // Keeps the secret under the key, replacing an older one.
    virtual void Write(const QString& key, const QString& secret) = 0;
    virtual void Remove(const QString& key) = 0;
    // Waits at most timeoutMs for the queued writes and removals; true when
    // none is left.
    virtual bool Flush(int timeoutMs) = 0;
};

// The Secret Service (or whatever backend qtkeychain finds), under the given
// service name. Every call runs on a thread of the store's own; a read that
// takes longer than readTimeoutMs counts as Unavailable.
std::unique_ptr<ISecretStore> MakeKeychainSecretStore(const QString& service,
                                                      int readTimeoutMs = 3000);

// A store in memory, for tests; it can be made unreachable.
class CMemorySecretStore : public ISecretStore {
  public:
    ReadResult Read(const QString& key, QString* secret) override;
    void Write(const QString& key, const QString& secret) override;
    void Remove(const QString& key) override;
    bool Flush(int timeoutMs) override;

    void SetAvailable(bool available);
    // What is kept, for inspection.
    std::map<QString, QString> Entries() const;

  private:
    mutable std::mutex m_mutex;
    std::map<QString, QString> m_entries;
    bool m_available = true;
};
