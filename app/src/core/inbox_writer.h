#pragma once
// Writes inbox.dat off the UI thread: the bytes are taken under the agent
// lock by the caller, the file (temporary file, flush to the disk, rename) is
// written here without it. One write at a time; a newer snapshot that comes
// while one is written replaces any that waits.

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <thread>

class CInboxWriter {
  public:
    CInboxWriter() = default;
    ~CInboxWriter();
    CInboxWriter(const CInboxWriter&) = delete;
    CInboxWriter& operator=(const CInboxWriter&) = delete;

    void Write(QByteArray path, QByteArray bytes);
    // Returns once nothing waits or is being written (before a write of the
    // caller's own, so an older snapshot never lands after it).
    void Wait();

  private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker;
    QByteArray m_path, m_bytes;
    bool m_waiting = false; // a snapshot waits in m_path and m_bytes
    bool m_writing = false;
    bool m_stop = false;
};
