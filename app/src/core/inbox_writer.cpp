/*
 * Passes snapshots to a worker thread through m_path and m_bytes, guarded by m_mutex. One
 * condition variable serves both ways: it wakes Run for a snapshot or the stop, and Wait when a
 * write has ended.
 */
#include "inbox_writer.h"

#include "vesksrc/vesk_inbox.h"

#include <QtDebug>

CInboxWriter::~CInboxWriter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void CInboxWriter::Write(QByteArray path, QByteArray bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = std::move(path);
        m_bytes = std::move(bytes);
        m_waiting = true;
        // Started by the first write; Run then blocks on m_mutex until this scope ends.
        if (!m_worker.joinable()) m_worker = std::thread(&CInboxWriter::Run, this);
    }
    m_changed.notify_all();
}

void CInboxWriter::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_waiting && !m_writing; });
}

void CInboxWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // What waits is written before the writer stops: the last snapshot
        // of a session is not lost at exit.
        m_changed.wait(lock, [this] { return m_waiting || m_stop; });
        if (!m_waiting) return;
        const QByteArray path = std::move(m_path);
        const QByteArray bytes = std::move(m_bytes);
        m_waiting = false;
        // Set under the same lock that clears m_waiting, so Wait cannot see both false while the
        // file is still to be written.
        m_writing = true;
        lock.unlock();
        if (vesk_inbox_write_file(path.constData(), bytes.constData(), int(bytes.size())) != 0)
            qWarning("the inbox could not be saved");
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}
