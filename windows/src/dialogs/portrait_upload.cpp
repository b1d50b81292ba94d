#include "dialogs/portrait_upload.h"

#include "app/app_context.h"
#include "app/transfer_job.h"
#include "chat/transfer.h"
#include "uikit/skin_message_box.h"

#include <QCoreApplication>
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
// portrait does not take the file transfers' slot: files go on meanwhile.
bool g_portraitRuns = false;

struct Job {
    explicit Job(IAppContext& c) : context(c) {}
    IAppContext& context;
    std::unique_ptr<CTransferJob> upload;
    std::function<void(bool)> done;
};

void End(const std::shared_ptr<Job>& job, bool taken) {
    PortraitWorker().Join();
    g_portraitRuns = false;
    if (!taken)
        job->context.MessageBox(QStringLiteral("上传头像失败！"), kMbOk | kMbIconExclamation);
    if (job->done) job->done(taken);
}

// On the worker: fetches the uploaded portrait back as the own one.
void Fetch(std::shared_ptr<Job> job, std::string link) {
    job->context.RefreshAvatarViews(link);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [job] { End(job, true); }, Qt::QueuedConnection);
}

// On the UI thread, once the upload ran.
void OnUploaded(std::shared_ptr<Job> job) {
    PortraitWorker().Join();
    std::string link = job->upload->Finish();
    job->upload.reset();
    if (link.empty()) {
        End(job, false);
        return;
    }
    PortraitWorker().thread = std::thread(Fetch, job, std::move(link));
}

} // namespace

bool StartPortraitUpload(IAppContext& context, const QString& path,
                         std::function<void(bool)> done) {
    // One portrait at a time: the next one waits for the worker's end.
    if (CTransferCenter::Instance().Busy() || g_portraitRuns) return false;
    auto job = std::make_shared<Job>(context);
    job->done = std::move(done);
    // The whole path goes with the job; a name with blanks goes as a copy without them.
    job->upload = CTransferJob::PreparePortrait(context.Session(), context.MakeSafeFilePath(path));
    if (!job->upload) {
        End(job, false);
        return false;
    }
    g_portraitRuns = true;
    Worker& worker = PortraitWorker();
    worker.Join();
    CTransferJob* upload = job->upload.get();
    worker.thread = std::thread([job, upload] {
        upload->Run();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [job] { OnUploaded(job); }, Qt::QueuedConnection);
    });
    return true;
}

bool PortraitUploadRuns() {
    return g_portraitRuns;
}

void JoinPortraitUpload() {
    PortraitWorker().Join();
}
