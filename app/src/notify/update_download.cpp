#include "notify/update_download.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/window_messages.h"
#include "app/system_sender.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The top bit of the word marks an update transfer and the low 32 bits hold its serial; in a
// 64-bit word the mark is bit 63, clear of the serial.
constexpr vesk_userdata kUpdateTag = vesk_userdata(1) << (sizeof(vesk_userdata) * 8 - 1);
constexpr int kUpdaterAttempts = 3;

// The last bar position posted, so a large package does not flood the queue.
std::atomic<int64_t> g_lastPosted{-1};

} // namespace

namespace update {

bool IsOffer(const OfferFacts& f) {
    if (!f.systemSender) return false;
    constexpr int kNotANotice =
        VESK_MSG_ROOM | VESK_MSG_GROUPCHAT | VESK_MSG_OUTSIDE | VESK_MSG_CLUSTER;
    // One of these bits is enough to rule the message out.
    if (f.flags & kNotANotice) return false;
    if (f.kind == VESK_MSG_KIND_TEXT || f.kind == VESK_MSG_KIND_VOICE_COMPLETE) return false;
    if (f.link.empty()) return false;
    return f.link.find("http://") != std::string::npos &&
           f.link.find("zel-setup") != std::string::npos &&
           f.link.find(".exe") != std::string::npos;
}

vesk_userdata ProgressWord(uint32_t serial) {
    return kUpdateTag | serial;
}
bool IsUpdateProgressWord(vesk_userdata word) {
    return (word & kUpdateTag) != 0;
}
uint32_t SerialOfWord(vesk_userdata word) {
    return static_cast<uint32_t>(word & 0xFFFFFFFFu);
}

int ProgressPercent(int64_t done, int64_t total) {
    if (total <= 0) return -1;
    if (done <= 0) return 0;
    // The product is formed in 128 bits because done * 100 could overflow 64. Division truncates:
    // 2 of 3 gives 66, and 150 of 100 is capped at 100.
    const __int128 percent = static_cast<__int128>(done) * 100 / total;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

QString UpdaterPath(const QString& programDir) {
    QString dir = programDir;
    // "/opt/x" and "/opt/x/" both lead to "/opt/x/PatchPilot".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir + QStringLiteral("PatchPilot");
}

bool IsStartableUpdater(const QString& path) {
    const QFileInfo info(path);
    // isFile() is needed beside isExecutable(), since a directory can carry the execute permission
    // too.
    return info.exists() && info.isFile() && info.isExecutable();
}

QString QuitQuestion(const QString& host, const QString& name, int64_t size,
                     const QString& sha256) {
    // The four values go in through a single arg() call, so a "%4" inside a file name is not taken
    // for a placeholder, as it would be with chained calls.
    return QStringLiteral("升级需要退出当前应用程序，运行安装程序！\n\n"
                          "来源：%1\n文件：%2\n大小：%3 字节\nSHA-256：%4")
        .arg(host, name, QString::number(size), sha256);
}

QString FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData() reads the device to its end and reports a read error as false. An empty file still
    // has a hash, so an empty result means failure.
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace update

// Returning false leaves the report to the caller. A report that is the update's returns true even
// when nothing is posted for it.
bool ForwardUpdateProgress(vesk_userdata word, long done, long total) {
    if (!update::IsUpdateProgressWord(word)) return false;
    const int64_t announced = theApp().m_upgradeSize;
    const int64_t shownTotal = announced > 0 ? announced : total;
    // Without a total the bar cannot move: post every 64 KiB then.
    const int percent = update::ProgressPercent(done, shownTotal);
    // Percent keys lie in 0 to 100 and byte keys start at 1000, so the two kinds never match:
    // 200000 bytes without a total give 1000 + 3 = 1003.
    const int64_t key = percent >= 0 ? percent : 1000 + done / 65536;
    // exchange() stores the new key and yields the old one in one step; an equal key means the bar
    // would stay where it is.
    if (g_lastPosted.exchange(key) == key) return true;
    auto payload = std::make_unique<TransferProgressPayload>();
    payload->request = word;
    payload->update = true;
    payload->done = done;
    payload->total = shownTotal;
    PostAppEvent(WM_TRANSFER_PROGRESS, done, total, std::move(payload));
    return true;
}

// One download: the transfer record and the worker that runs it. The record
// is freed by whoever holds the job last: the UI thread after the worker
// ended, or a worker that was left to end alone.
struct CUpdateDownload::Job {
    ~Job() { vesk_transfer_free(transfer); }

    vesk_transfer* transfer = nullptr;
    uint32_t serial = 0;
    // Has to be joined or detached before the job is destroyed, because destroying a joinable
    // std::thread terminates the program.
    std::thread worker;
    std::mutex lock;
    std::condition_variable ended;
    // Written under lock together with result; it is the condition that a wait on ended tests.
    bool done = false;
    // Once set, a worker that finishes later posts no completion event.
    std::atomic<bool> abandoned{false};
    std::string result;
};

CUpdateDownload::CUpdateDownload(IUpdateHost& host) : m_host(host) {}

CUpdateDownload::~CUpdateDownload() {
    Shutdown();
}

CUpdateDownload::Result CUpdateDownload::OnNoticeConfirmed(const UnreadMessage& record) {
    if (m_busy) return Result::Busy;
    CClientApp& app = theApp();
    update::OfferFacts facts;
    uint16_t announced = 0;
    vesk_msg* msg = nullptr;
    {
        AgentLock lock(app.m_agentLock);
        // The record names a message of the inbox only while it is still there.
        msg = app.m_pAgent ? vesk_agent_inbox_by_id(app.m_pAgent, record.id) : nullptr;
        if (!msg) return Result::NotAnOffer;
        facts.systemSender = IsSystemSender(msg);
        facts.kind = vesk_msg_get_type(msg);
        facts.flags = vesk_msg_get_flag(msg);
        facts.link = vesk_msg_get_text(msg);
        announced = static_cast<uint16_t>(vesk_msg_get_length(msg));
    }
    if (!update::IsOffer(facts)) return Result::NotAnOffer;

    std::unique_ptr<IUpdateProgressDialog> dialog =
        WindowFactory().CreateUpdateProgressDialog(m_host.Window());
    if (!dialog) return Result::NoDialog;

    m_busy = true;
    if (!Start(msg, announced)) {
        m_busy = false;
        m_host.MessageBox(QStringLiteral("下载文件失败!没有找到指定文件!"),
                          kMbOk | kMbIconExclamation);
        return Result::Failed;
    }
    m_completed = false;
    m_result.clear();
    m_dialog = dialog.get();
    const int run = dialog->Run();
    m_dialog = nullptr;
    if (run != kIdOk || !m_completed) {
        Abandon();
        // Stopped after all: a package that arrived meanwhile is not kept.
        if (m_completed && !m_result.isEmpty()) QFile::remove(m_result);
        m_busy = false;
        return Result::Cancelled;
    }
    const Result result = RunUpdater(m_result, facts.link);
    m_busy = false;
    return result;
}

bool CUpdateDownload::Start(vesk_msg* msg, uint16_t announced) {
    CClientApp& app = theApp();
    auto job = std::make_shared<Job>();
    job->serial = ++m_serial;
    {
        AgentLock lock(app.m_agentLock);
        // The lock was released after the caller's check, so the message may have left the inbox
        // since and is looked up again.
        if (!app.m_pAgent || vesk_agent_inbox_index(app.m_pAgent, msg) < 0) return false;
        job->transfer =
            vesk_agent_get_prepare(app.m_pAgent, msg, update::ProgressWord(job->serial));
    }
    if (!job->transfer) return false;
    // The announced size counts only while this download runs.
    app.m_upgradeSize = announced;
    // Must precede the worker. Otherwise a first report with the same key as the last download's
    // final one would be swallowed; -1 equals no percentage.
    g_lastPosted = -1;
    // The worker holds the job too, so a worker left to end alone still has it.
    job->worker = std::thread([raw = job.get(), keep = job] {
        (void)keep;
        const char* result = vesk_transfer_run(raw->transfer);
        {
            std::lock_guard<std::mutex> guard(raw->lock);
            raw->result = result ? result : "";
            raw->done = true;
        }
        raw->ended.notify_all();
        if (!raw->abandoned) {
            auto payload = std::make_unique<DownloadDonePayload>();
            payload->path = QString::fromUtf8(raw->result.c_str());
            PostAppEvent(WM_DOWNLOAD_DONE, raw->serial, 0, std::move(payload));
        }
    });
    // The worker may already have posted its completion, but that event waits for this thread, so
    // m_job is in place when it is handled.
    m_job = std::move(job);
    return true;
}

void CUpdateDownload::OnDownloadDone(intptr_t serial, const QString& path) {
    if (!m_job || static_cast<uint32_t>(serial) != m_job->serial) return; // stale
    // Emptying m_job makes Running() false and lets any further report of this serial be dropped.
    std::shared_ptr<Job> job = std::move(m_job);
    // Posting the event is the worker's last step, so this join is short.
    if (job->worker.joinable()) job->worker.join();
    CClientApp& app = theApp();
    {
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent)
            vesk_agent_transfer_finish(app.m_pAgent, job->transfer);
        else
            vesk_transfer_free(job->transfer);
        // The record has been finished or freed above; clearing the pointer keeps ~Job from
        // freeing it again.
        job->transfer = nullptr;
    }
    app.m_upgradeSize = -1;
    // Set for a failed transfer too, whose path is empty; RunUpdater sorts that case out.
    m_completed = true;
    m_result = path;
    if (m_dialog) m_dialog->Finish();
}

void CUpdateDownload::OnProgress(uint32_t serial, int64_t done, int64_t total) {
    if (!m_job || serial != m_job->serial || !m_dialog) return;
    m_dialog->SetProgress(done, total);
}

bool CUpdateDownload::HandleEvent(CAppEvent* event) {
    if (!event) return false;
    if (event->Id() == WM_DOWNLOAD_DONE) {
        auto* done = event->PayloadAs<DownloadDonePayload>();
        // A completion without a payload is treated as an empty path, that is, as a failed
        // download.
        OnDownloadDone(event->WParam(), done ? done->path : QString());
        return true;
    }
    if (event->Id() == WM_TRANSFER_PROGRESS) {
        auto* p = event->PayloadAs<TransferProgressPayload>();
        // A chat transfer's progress uses the same event id and is passed back to the caller.
        if (!p || !p->update) return false;
        OnProgress(update::SerialOfWord(p->request), p->done, p->total);
        return true;
    }
    return false;
}

void CUpdateDownload::Abandon() {
    // Taking the job out first makes a completion event already in the queue stale, so
    // OnDownloadDone ignores it.
    std::shared_ptr<Job> job = std::move(m_job);
    theApp().m_upgradeSize = -1;
    if (!job) return;
    // Set before the cancel, so a worker that the cancel wakes already sees it and posts nothing.
    job->abandoned = true;
    vesk_transfer_cancel(job->transfer);
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(job->lock);
        // The predicate covers a worker that ended before the wait began, whose notification would
        // otherwise be missed. This thread blocks for at most m_stopWaitMs, 3000 ms by default.
        ended = job->ended.wait_for(guard, std::chrono::milliseconds(m_stopWaitMs),
                                    [&] { return job->done; });
    }
    if (!ended) {
        // Still connecting: the worker ends alone and frees its record then.
        qWarning("update download: the stopped transfer did not end in time");
        // The worker's own reference keeps the job alive from here on.
        job->worker.detach();
        return;
    }
    job->worker.join();
    // A package that finished just before the stop is not kept.
    if (!job->result.empty()) QFile::remove(QString::fromUtf8(job->result.c_str()));
}

void CUpdateDownload::Shutdown() {
    if (m_job) Abandon();
}

void CUpdateDownload::RemoveSystemNotices() {
    CClientApp& app = theApp();
    AgentLock lock(app.m_agentLock);
    for (auto it = app.m_unreadList.begin(); it != app.m_unreadList.end();) {
        UnreadMessage& record = **it;
        if (!IsSystemSenderId(record.sender)) {
            ++it;
            continue;
        }
        if (vesk_msg* m = app.m_pAgent ? vesk_agent_inbox_by_id(app.m_pAgent, record.id) : nullptr)
            vesk_msg_set_flag(m, VESK_MSG_READ);
        it = app.m_unreadList.erase(it);
    }
}

CUpdateDownload::Result CUpdateDownload::RunUpdater(const QString& path, const std::string& link) {
    const QFileInfo info(path);
    // An empty package is a failed download too.
    if (path.isEmpty() || !info.isFile() || info.size() == 0) {
        if (!path.isEmpty() && info.isFile()) QFile::remove(path);
        m_host.MessageBox(QStringLiteral("下载文件失败!没有找到指定文件!"),
                          kMbOk | kMbIconExclamation);
        return Result::Failed;
    }
    const QString updater = update::UpdaterPath(theApp().m_appDir);
    if (!update::IsStartableUpdater(updater)) {
        m_host.MessageBox(QStringLiteral("没有找到升级程序PatchPilot，无法完成升级！"),
                          kMbOk | kMbIconExclamation);
        return Result::NoUpdater;
    }
    const QString sha256 = update::FileSha256(path);
    if (sha256.isEmpty()) {
        m_host.MessageBox(QStringLiteral("下载文件失败!没有找到指定文件!"),
                          kMbOk | kMbIconExclamation);
        return Result::Failed;
    }
    const QString host = QUrl(QString::fromUtf8(link.c_str())).host();
    // Up to this answer the program stays open and each failure is shown in a box. Past it the
    // program closes, so a failed start is only logged.
    if (m_host.MessageBox(update::QuitQuestion(host, info.fileName(), info.size(), sha256),
                          kMbOkCancel | kMbIconQuestion) != kIdOk)
        return Result::Declined;

    RemoveSystemNotices();
    m_host.Repaint();
    m_host.SaveInbox();
    m_host.CloseApp();
    // The package is handed to the updater as its one argument; nothing here
    // runs it or makes it executable.
    const QStringList arguments{info.absoluteFilePath()};
    for (int attempt = 0; attempt < kUpdaterAttempts; ++attempt) {
        if (QProcess::startDetached(updater, arguments)) return Result::UpdaterStarted;
        qWarning("update: the updater could not be started (attempt %d)", attempt + 1);
    }
    return Result::UpdaterFailed;
}
