#include "dialogs/portrait_upload.h"

#include "app/client_app.h"
#include "app/vesk_html_view.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_requests.h"
#include "windows/transfer_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <memory>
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

struct Job {
    vesk_agent* agent = nullptr; // the agent the transfer was prepared on
    std::function<void(const QString&)> done;
};

using Finish = void (*)(std::shared_ptr<Job>, vesk_transfer*);

void Fail(const std::shared_ptr<Job>& job) {
    g_transferBusy = false;
    theApp().DoMessageBox(QStringLiteral("上传头像失败！"), kMbOk | kMbIconExclamation);
    if (job->done) job->done(QString());
}

// Runs the prepared transfer on the worker; `finish` gets it back on the UI thread.
void Run(std::shared_ptr<Job> job, vesk_transfer* transfer, Finish finish) {
    Worker& worker = PortraitWorker();
    worker.Join();
    worker.thread = std::thread([job, transfer, finish] {
        vesk_transfer_run(transfer);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [job, transfer, finish] { finish(job, transfer); },
            Qt::QueuedConnection);
    });
}

// The result of a finished transfer, or an empty text; the transfer is freed.
QByteArray FinishTransfer(const std::shared_ptr<Job>& job, vesk_transfer* transfer) {
    PortraitWorker().Join();
    CClientApp& app = theApp();
    AgentLock lock(app.m_agentLock);
    // An agent made since then has nothing to do with this transfer.
    if (!app.m_pAgent || app.m_pAgent != job->agent) {
        vesk_transfer_free(transfer);
        return {};
    }
    const char* result = vesk_agent_transfer_finish(app.m_pAgent, transfer);
    return QByteArray(result ? result : "");
}

void OnFetched(std::shared_ptr<Job> job, vesk_transfer* transfer) {
    const QByteArray local = FinishTransfer(job, transfer);
    if (local.isEmpty()) {
        Fail(job);
        return;
    }
    g_transferBusy = false;
    CClientApp& app = theApp();
    const QString relative = QString::fromUtf8(local);
    app.m_ownPortraitPath = QFileInfo(relative).isAbsolute() ? relative : app.m_appDir + relative;
    CVeskHtmlView::ShowOwnPortraitEverywhere(app.m_ownPortraitPath);
    if (job->done) job->done(app.m_ownPortraitPath);
}

void OnUploaded(std::shared_ptr<Job> job, vesk_transfer* transfer) {
    const QByteArray link = FinishTransfer(job, transfer);
    vesk_transfer* fetch = nullptr;
    if (!link.isEmpty()) {
        CClientApp& app = theApp();
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent == job->agent)
            fetch = vesk_agent_fetch_prepare(app.m_pAgent, link.constData(), 0);
    }
    if (!fetch) {
        Fail(job);
        return;
    }
    Run(job, fetch, OnFetched);
}

} // namespace

QString BlankFreePath(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.contains(QLatin1Char(' '))) return path;
    QString bare = name;
    bare.remove(QLatin1Char(' '));
    const QString folder = theApp().m_appDir + QStringLiteral("tempdir");
    QDir().mkpath(folder);
    const QString copy = folder + QLatin1Char('/') + bare;
    QFile::remove(copy);
    QFile::copy(path, copy);
    return copy;
}

bool StartPortraitUpload(const QString& path, std::function<void(const QString&)> done) {
    if (g_transferBusy) return false;
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    const QByteArray utf8 = BlankFreePath(path).toUtf8();
    vesk_transfer* upload = nullptr;
    {
        CClientApp& app = theApp();
        AgentLock lock(app.m_agentLock);
        job->agent = app.m_pAgent;
        if (app.m_pAgent) upload = vesk_agent_portrait_prepare(app.m_pAgent, utf8.constData());
    }
    if (!upload) {
        Fail(job);
        return false;
    }
    g_transferBusy = true;
    Run(job, upload, OnUploaded);
    return true;
}

void JoinPortraitUpload() {
    PortraitWorker().Join();
}
