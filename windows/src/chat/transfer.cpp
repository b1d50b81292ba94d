#include "chat/transfer.h"

#include "app/bridge_payloads.h"
#include "app/transfer_job.h"
#include "app/window_messages.h"

#include <chrono>

bool TakesTransferSlot(TransferKind kind) {
    return kind == TransferKind::Upload || kind == TransferKind::DownloadOpen ||
           kind == TransferKind::DownloadReport || kind == TransferKind::DownloadTo;
}

// Decides which of the two completion events is posted; HandleEvent treats both alike. VoiceUpload
// counts as an upload here although it takes no slot.
bool IsUploadKind(TransferKind kind) {
    return kind == TransferKind::Upload || kind == TransferKind::VoiceUpload;
}

namespace {

class CLibraryTransfer : public ITransferRun {
  public:
    explicit CLibraryTransfer(std::unique_ptr<CTransferJob> job) : m_job(std::move(job)) {}
    QByteArray Run() override { return m_job->Run(); }
    void Cancel() override { m_job->Cancel(); }

  private:
    std::unique_ptr<CTransferJob> m_job;
};

std::unique_ptr<ITransferRun> Wrap(std::unique_ptr<CTransferJob> job) {
    if (!job) return nullptr;
    return std::make_unique<CLibraryTransfer>(std::move(job));
}

} // namespace

std::unique_ptr<ITransferRun> PrepareUpload(CAgentSession& session, const QString& path,
                                            uint32_t progressWord) {
    return Wrap(CTransferJob::PrepareUpload(session, path, progressWord));
}

std::unique_ptr<ITransferRun> PrepareFetch(CAgentSession& session, const QByteArray& url,
                                           uint32_t progressWord) {
    return Wrap(CTransferJob::PrepareFetch(session, url, progressWord));
}

uint32_t CTransferSlot::Begin(ITransferOwner* owner, uint32_t job) {
    // Job 0 is refused because 0 marks a free slot.
    if (m_job != 0 || job == 0) return 0;
    m_job = job;
    m_owner = owner;
    return job;
}

bool CTransferSlot::End(uint32_t job) {
    // A late result of job 5 must not free the slot when job 6 holds it by then.
    if (job == 0 || job != m_job) return false;
    m_job = 0;
    m_owner = nullptr;
    return true;
}

bool CTransferSlot::Release(ITransferOwner* owner) {
    if (m_job == 0 || m_owner != owner) return false;
    m_job = 0;
    m_owner = nullptr;
    return true;
}

// What the UI thread and one worker thread share. The owner is used on the UI thread alone; done
// is guarded by lock and signalled through ended, which lets Forget wait with a time limit.
struct CTransferCenter::Worker {
    uint32_t job = 0;
    TransferKind kind = TransferKind::Upload;
    ITransferOwner* owner = nullptr; // null once cancelled or abandoned
    std::unique_ptr<ITransferRun> run;
    QString target;
    QByteArray tag;
    std::thread thread;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

CTransferCenter& CTransferCenter::Instance() {
    static CTransferCenter center;
    return center;
}

CTransferCenter::CTransferCenter() = default;

CTransferCenter::~CTransferCenter() {
    // Destroying a std::thread that is still joinable ends the program, so the map has to be
    // emptied first.
    StopAll();
}

uint32_t CTransferCenter::Start(ITransferOwner* owner, TransferKind kind,
                                std::unique_ptr<ITransferRun> run, const QString& target,
                                const QByteArray& tag) {
    if (!run || !owner) return 0;
    if (TakesTransferSlot(kind) && Busy()) return 0;
    const uint32_t job = m_nextJob;
    m_nextJob = m_nextJob == UINT32_MAX ? 1 : m_nextJob + 1;
    if (TakesTransferSlot(kind)) m_slot.Begin(owner, job);
    auto w = std::make_shared<Worker>();
    w->job = job;
    w->kind = kind;
    w->owner = owner;
    w->run = std::move(run);
    w->target = target;
    w->tag = tag;
    Worker* raw = w.get();
    m_workers[job] = w;
    raw->thread = std::thread([raw] {
        const QByteArray result = raw->run->Run();
        {
            std::lock_guard<std::mutex> hold(raw->lock);
            raw->done = true;
        }
        raw->ended.notify_all();
        auto payload = std::make_unique<TransferDonePayload>();
        payload->job = raw->job;
        payload->result = result;
        // Posting never waits; without a main window the result is dropped.
        PostAppEvent(IsUploadKind(raw->kind) ? WM_UPLOAD_DONE : WM_TRANSFER_DONE,
                     static_cast<intptr_t>(raw->job), 0, std::move(payload));
    });
    return job;
}

void CTransferCenter::Cancel(ITransferOwner* owner, uint32_t job) {
    if (!owner || job == 0) return;
    const auto it = m_workers.find(job);
    if (it != m_workers.end() && it->second->owner == owner) {
        it->second->owner = nullptr;
        it->second->run->Cancel();
    }
    if (m_slot.Job() == job) m_slot.Release(owner);
}

void CTransferCenter::CancelAll(ITransferOwner* owner) {
    if (!owner) return;
    for (auto& [job, w] : m_workers) {
        if (w->owner != owner) continue;
        w->owner = nullptr;
        w->run->Cancel();
    }
    m_slot.Release(owner);
}

void CTransferCenter::JoinWorker(std::map<uint32_t, std::shared_ptr<Worker>>::iterator it) {
    // This copy keeps the Worker alive after the erase, until the join is over.
    std::shared_ptr<Worker> w = it->second;
    m_workers.erase(it);
    if (w->thread.joinable()) w->thread.join();
}

void CTransferCenter::Forget(ITransferOwner* owner) {
    if (!owner) return;
    std::vector<uint32_t> jobs;
    for (auto& [job, w] : m_workers)
        if (w->owner == owner) jobs.push_back(job);
    CancelAll(owner);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (uint32_t job : jobs) {
        auto it = m_workers.find(job);
        if (it == m_workers.end()) continue;
        std::shared_ptr<Worker> w = it->second;
        std::unique_lock<std::mutex> hold(w->lock);
        if (!w->ended.wait_until(hold, until, [&] { return w->done; })) continue;
        hold.unlock();
        JoinWorker(it);
    }
}

void CTransferCenter::StopAll() {
    for (auto& [job, w] : m_workers) {
        w->owner = nullptr;
        w->run->Cancel();
    }
    m_slot = CTransferSlot();
    while (!m_workers.empty())
        JoinWorker(m_workers.begin());
}

void CTransferCenter::Deliver(uint32_t job, const QByteArray& result) {
    auto it = m_workers.find(job);
    if (it == m_workers.end()) return; // stale: cancelled and joined already
    std::shared_ptr<Worker> w = it->second;
    JoinWorker(it);
    ITransferOwner* owner = w->owner;
    if (!owner) return;
    if (TakesTransferSlot(w->kind)) {
        if (!m_slot.End(job)) return;
    }
    TransferResult done;
    done.job = job;
    done.kind = w->kind;
    done.result = result;
    done.target = w->target;
    done.tag = w->tag;
    owner->OnTransferDone(done);
}

bool CTransferCenter::HandleEvent(CAppEvent& event) {
    switch (event.Id()) {
    case WM_UPLOAD_DONE:
    case WM_TRANSFER_DONE: {
        auto* payload = event.PayloadAs<TransferDonePayload>();
        if (payload) Deliver(payload->job, payload->result);
        return true;
    }
    case WM_TRANSFER_PROGRESS: {
        if (!event.PayloadAs<TransferProgressPayload>()) return false;
        auto* payload = event.PayloadAs<TransferProgressPayload>();
        // The progress word of a chat transfer is its job number.
        const auto job = payload && !payload->update ? static_cast<uint32_t>(payload->request) : 0;
        // Only the job in the slot reports progress; voice transfers run outside it and their
        // progress is dropped here, as is that of a cancelled job.
        if (job != 0 && job == m_slot.Job() && m_slot.Owner())
            m_slot.Owner()->OnTransferProgress(payload->done, payload->total);
        return true;
    }
    default:
        return false;
    }
}
