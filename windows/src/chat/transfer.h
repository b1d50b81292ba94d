#pragma once
// File transfers of the chat windows, off the agent lock: a transfer is
// prepared under the lock on the UI thread, runs on an owned worker without
// it, and is finished under the lock on the UI thread again. Only one upload
// or download of a chat window runs at a time in the whole program.
//
// A worker holds its transfer and a nonzero job number (also the progress
// word of the transfer), never a window: its result travels as an event
// through the main window and reaches the window that started the job only
// while that job is still the window's; stale results and progress are
// dropped. Workers are joined before the agent goes.

#include "app/app_event.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CAgentSession;

enum class TransferKind {
    Upload = 1,         // the attachment, then a file message
    DownloadOpen = 2,   // a received file, then opened
    DownloadReport = 3, // a received file, then its place reported
    DownloadTo = 4,     // a received file, then moved to a chosen path
    VoiceUpload = 5,    // a recorded voice file, then a file message
    VoiceFetch = 6,     // a received voice file, to show its length
};

// Kinds 1 to 4 take the program's one transfer slot; the others run beside it.
bool TakesTransferSlot(TransferKind kind);
bool IsUploadKind(TransferKind kind);

// The network part of one transfer.
class ITransferRun {
  public:
    virtual ~ITransferRun() = default;
    // Worker thread, without the agent lock: blocks until the transfer ends.
    // The address an upload returned, the local path of a download, "" on failure.
    virtual QByteArray Run() = 0;
    // Any thread, while Run may be running: makes it fail at once.
    virtual void Cancel() = 0;
};

// The library's transfers, prepared through the session; null when the
// agent cannot prepare one. The progress word is the job number the
// transfer will run as. The record touches neither the agent nor a window
// once prepared.
std::unique_ptr<ITransferRun> PrepareUpload(CAgentSession& session, const QString& path,
                                            uint32_t progressWord);
std::unique_ptr<ITransferRun> PrepareFetch(CAgentSession& session, const QByteArray& url,
                                           uint32_t progressWord);

struct TransferResult {
    uint32_t job = 0;
    TransferKind kind = TransferKind::Upload;
    QByteArray result; // "" when the transfer failed
    QString target;    // the chosen path of DownloadTo, or what the starter noted
    QByteArray tag;    // what the starter noted for the job (a link, a key)
};

// The window side of a transfer (UI thread).
class ITransferOwner {
  public:
    virtual ~ITransferOwner() = default;
    virtual void OnTransferDone(const TransferResult& result) = 0;
    virtual void OnTransferProgress(int64_t done, int64_t total) = 0;
};

// What a worker posts (WM_UPLOAD_DONE or WM_TRANSFER_DONE, wParam the job).
struct TransferDonePayload : EventPayload {
    uint32_t job = 0;
    QByteArray result;
};

// The one slot of the program: which job runs and for whom. Pure rules.
class CTransferSlot {
  public:
    bool Busy() const { return m_job != 0; }
    uint32_t Job() const { return m_job; }
    ITransferOwner* Owner() const { return m_owner; }
    // The new job's number, or 0 while another job runs.
    uint32_t Begin(ITransferOwner* owner, uint32_t job);
    // True when job was the running one; the slot is then free.
    bool End(uint32_t job);
    // Frees the slot when owner holds it; true when it did.
    bool Release(ITransferOwner* owner);

  private:
    uint32_t m_job = 0;
    ITransferOwner* m_owner = nullptr;
};

class CTransferCenter {
  public:
    static CTransferCenter& Instance();

    CTransferCenter();
    ~CTransferCenter();
    CTransferCenter(const CTransferCenter&) = delete;
    CTransferCenter& operator=(const CTransferCenter&) = delete;

    // The one upload or download of the whole program runs.
    bool Busy() const { return m_slot.Busy(); }
    ITransferOwner* Owner() const { return m_slot.Owner(); }
    uint32_t CurrentJob() const { return m_slot.Job(); }

    // The number the next job will get (for the progress word of its transfer).
    uint32_t NextJob() const { return m_nextJob; }
    // Starts run on a new worker; the job number, or 0 when the kind needs
    // the slot and another transfer runs, or when run is null.
    uint32_t Start(ITransferOwner* owner, TransferKind kind, std::unique_ptr<ITransferRun> run,
                   const QString& target = QString(), const QByteArray& tag = QByteArray());
    // One job of the owner is cancelled and will report nothing; the slot is
    // free when that job held it. The owner's other jobs run on.
    void Cancel(ITransferOwner* owner, uint32_t job);
    // The owner goes: its jobs are cancelled and their workers joined (for a
    // bounded time; one that does not end is kept and joined by StopAll).
    void Forget(ITransferOwner* owner);
    // The program closes: every worker is cancelled and joined.
    void StopAll();
    // Workers that have not been joined yet.
    size_t WorkerCount() const { return m_workers.size(); }

    // WM_UPLOAD_DONE, WM_TRANSFER_DONE and WM_TRANSFER_PROGRESS; false for
    // any other event.
    bool HandleEvent(CAppEvent& event);

  private:
    struct Worker;

    void CancelAll(ITransferOwner* owner);
    void Deliver(uint32_t job, const QByteArray& result);
    void JoinWorker(std::map<uint32_t, std::shared_ptr<Worker>>::iterator it);

    CTransferSlot m_slot;
    uint32_t m_nextJob = 1;
    std::map<uint32_t, std::shared_ptr<Worker>> m_workers;
};
