/*
 * Holds two secret stores behind one interface: one on the system keychain, one in a locked map.
 * The keychain store posts each request to m_worker, whose thread creates and runs the job. A read
 * waits on a future for its answer, while writes and removals are only counted in m_pending, which
 * Flush watches. Once m_unavailable is set it stays set, and later reads, writes and removals
 * return at once.
 */
#include "platform/secret_store.h"

#include <QObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>

namespace {

// The jobs of qtkeychain finish through signals, so they run on a thread of
// their own with its own event loop; callers only wait on a future or a
// condition, bounded.
class CKeychainSecretStore : public ISecretStore {
  public:
    CKeychainSecretStore(const QString& service, int readTimeoutMs)
        : m_service(service), m_readTimeoutMs(readTimeoutMs) {
        m_thread.setObjectName(QStringLiteral("secret-store"));
        // Calls posted to m_worker now run on m_thread, so the jobs are created there and their
        // finished signals are delivered by its event loop.
        m_worker.moveToThread(&m_thread);
        m_thread.start();
    }

    ~CKeychainSecretStore() override {
        // Queued writes get up to two seconds before the event loop is stopped; what is still
        // pending then may be lost. Waiting for the thread comes next, because its callbacks use
        // the members.
        Flush(2000);
        m_thread.quit();
        m_thread.wait();
    }

    ReadResult Read(const QString& key, QString* secret) override {
        if (m_unavailable) return ReadResult::Unavailable;
        struct Answer {
            ReadResult result = ReadResult::Unavailable;
            QString secret;
        };
        // The promise is shared because a caller that times out leaves while the job is still
        // running, and the late answer still needs somewhere to go. For the same reason the
        // caller's secret pointer is not passed to the worker; it is filled in below, on the
        // calling thread.
        auto promise = std::make_shared<std::promise<Answer>>();
        std::future<Answer> future = promise->get_future();
        QMetaObject::invokeMethod(&m_worker, [this, key, promise] {
            auto* job = new QKeychain::ReadPasswordJob(m_service);
            job->setKey(key);
            // Without a protected backend the job has to fail; the fallback would use plain-text
            // storage.
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, &m_worker,
                             [this, job, promise](QKeychain::Job*) {
                                 Answer a;
                                 switch (job->error()) {
                                 case QKeychain::NoError:
                                     a.result = ReadResult::Found;
                                     a.secret = job->textData();
                                     break;
                                 case QKeychain::EntryNotFound:
                                     a.result = ReadResult::NotFound;
                                     break;
                                 default:
                                     // The answer keeps its initial Unavailable. Only the errors
                                     // NoteError picks out shut the store for later calls; after
                                     // others, the next read tries again.
                                     NoteError(job->error());
                                     break;
                                 }
                                 promise->set_value(std::move(a));
                             });
            job->start();
        });
        if (future.wait_for(std::chrono::milliseconds(m_readTimeoutMs)) !=
            std::future_status::ready) {
            // A store that does not answer is treated as absent for the run,
            // so later reads do not wait again.
            m_unavailable = true;
            return ReadResult::Unavailable;
        }
        Answer a = future.get();
        if (a.result == ReadResult::Found && secret) *secret = a.secret;
        return a.result;
    }

    void Write(const QString& key, const QString& secret) override {
        if (m_unavailable) return;
        // Counted before the work is posted, so a Flush right after this call already waits for
        // it.
        Begin();
        QMetaObject::invokeMethod(&m_worker, [this, key, secret] {
            auto* job = new QKeychain::WritePasswordJob(m_service);
            job->setKey(key);
            job->setInsecureFallback(false);
            job->setTextData(secret);
            Finish(job);
        });
    }

    void Remove(const QString& key) override {
        if (m_unavailable) return;
        Begin();
        QMetaObject::invokeMethod(&m_worker, [this, key] {
            auto* job = new QKeychain::DeletePasswordJob(m_service);
            job->setKey(key);
            job->setInsecureFallback(false);
            Finish(job);
        });
    }

    // True means that the queued jobs have finished, not that they succeeded: a failed write
    // lowers the count as well. On a timeout the jobs carry on.
    bool Flush(int timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_pendingMutex);
        return m_pendingCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_pending == 0; });
    }

  private:
    void Begin() {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        ++m_pending;
    }

    void Finish(QKeychain::Job* job) {
        // Connected before the job starts, so its end cannot be missed and the count always gets
        // its decrement when the job finishes.
        QObject::connect(job, &QKeychain::Job::finished, &m_worker, [this](QKeychain::Job* j) {
            if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
                NoteError(j->error());
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            --m_pending;
            m_pendingCond.notify_all();
        });
        job->start();
    }

    void NoteError(QKeychain::Error error) {
        if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
            m_unavailable = true;
    }

    const QString m_service;
    const int m_readTimeoutMs;
    // Atomic because callers read it on their own threads while the worker may set it.
    std::atomic<bool> m_unavailable{false};
    QThread m_thread;
    QObject m_worker;
    std::mutex m_pendingMutex;
    std::condition_variable m_pendingCond;
    int m_pending = 0;
};

} // namespace

std::unique_ptr<ISecretStore> MakeKeychainSecretStore(const QString& service, int readTimeoutMs) {
    return std::make_unique<CKeychainSecretStore>(service, readTimeoutMs);
}

ISecretStore::ReadResult CMemorySecretStore::Read(const QString& key, QString* secret) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_available) return ReadResult::Unavailable;
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return ReadResult::NotFound;
    if (secret) *secret = it->second;
    return ReadResult::Found;
}

void CMemorySecretStore::Write(const QString& key, const QString& secret) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // While the store is unreachable the change is dropped, but older entries stay and can be read
    // again after SetAvailable(true).
    if (m_available) m_entries[key] = secret;
}

void CMemorySecretStore::Remove(const QString& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_available) m_entries.erase(key);
}

bool CMemorySecretStore::Flush(int) {
    // Writes and removals take effect before they return, so nothing is ever queued.
    return true;
}

void CMemorySecretStore::SetAvailable(bool available) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_available = available;
}

std::map<QString, QString> CMemorySecretStore::Entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}
