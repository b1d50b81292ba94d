#include "dialogs/portrait_upload.h"

#include "app/client_app.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_requests.h"
#include "windows/transfer_state.h"

#include <QMetaObject>

#include <memory>
#include <string>
#include <thread>

namespace {

// The one portrait worker; joined before the next starts and at exit.
struct Worker {
    std::thread thread;
    ~Worker() { Join(); }
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

Worker& PortraitWorker() {
    static Worker worker;
    return worker;
}

// From the start of an upload to the end of its fetch (UI thread). The
// portrait does not take the file transfers' flag: files go on meanwhile.
bool g_portraitRuns = false;

struct Job {
    vesk_agent* agent = nullptr; // the agent the upload was prepared on
    std::function<void(bool)> done;
};

void End(const std::shared_ptr<Job>& job, bool taken) {
    PortraitWorker().Join();
    g_portraitRuns = false;
    if (!taken) theApp().DoMessageBox(QStringLiteral("上传头像失败！"), kMbOk | kMbIconExclamation);
    if (job->done) job->done(taken);
}

// On the worker: fetches the uploaded portrait back as the own one.
void Fetch(std::shared_ptr<Job> job, std::string link) {
    theApp().RefreshAvatarViews(link);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [job] { End(job, true); }, Qt::QueuedConnection);
}

// On the UI thread, once the upload ran.
void OnUploaded(std::shared_ptr<Job> job, vesk_transfer* transfer) {
    PortraitWorker().Join();
    std::string link;
    {
        CClientApp& app = theApp();
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent && app.m_pAgent == job->agent) {
            const char* result = vesk_agent_transfer_finish(app.m_pAgent, transfer);
            link = result ? result : "";
        } else {
            // An agent made since then has nothing to do with this transfer.
            vesk_transfer_free(transfer);
        }
    }
    if (link.empty()) {
        End(job, false);
        return;
    }
    PortraitWorker().thread = std::thread(Fetch, job, std::move(link));
}

} // namespace

bool StartPortraitUpload(const QString& path, std::function<void(bool)> done) {
    // One portrait at a time: the next one waits for the worker's end.
    if (g_transferBusy || g_portraitRuns) return false;
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    CClientApp& app = theApp();
    // The whole path goes with the job; a name with blanks goes as a copy without them.
    const QByteArray utf8 = app.MakeSafeFilePath(path).toUtf8();
    vesk_transfer* upload = nullptr;
    {
        AgentLock lock(app.m_agentLock);
        job->agent = app.m_pAgent;
        if (app.m_pAgent) upload = vesk_agent_portrait_prepare(app.m_pAgent, utf8.constData());
    }
    if (!upload) {
        End(job, false);
        return false;
    }
    g_portraitRuns = true;
    Worker& worker = PortraitWorker();
    worker.Join();
    worker.thread = std::thread([job, upload] {
        vesk_transfer_run(upload);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [job, upload] { OnUploaded(job, upload); },
            Qt::QueuedConnection);
    });
    return true;
}

bool PortraitUploadRuns() {
    return g_portraitRuns;
}

void JoinPortraitUpload() {
    PortraitWorker().Join();
}
