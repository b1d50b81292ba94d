#include "main/login_sequence.h"

#include "app/system_setting.h"
#include "uikit/skin_message_box.h"

CLoginSequence::CLoginSequence(ILoginBackend& backend, ILoginView& view)
    : m_backend(backend), m_view(view) {
    m_step.setSingleShot(true);
}

CLoginSequence::~CLoginSequence() {
    Cancel();
}

void CLoginSequence::OffThread(std::function<int()> work, void (CLoginSequence::*done)(int)) {
    JoinWorker();
    const unsigned generation = m_generation;
    m_worker = std::thread([this, work = std::move(work), done, generation] {
        const int rc = work();
        // Queued: the result is applied on the UI thread, after the worker
        // was joined there.
        QMetaObject::invokeMethod(
            this,
            [this, done, generation, rc] {
                JoinWorker();
                if (generation == m_generation && m_running) (this->*done)(rc);
            },
            Qt::QueuedConnection);
    });
}

void CLoginSequence::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

void CLoginSequence::After(int ms, void (CLoginSequence::*step)()) {
    // One timer serves both pauses. Without dropping the old connection, its next timeout would
    // run the earlier step again beside the new one.
    m_step.disconnect();
    connect(&m_step, &QTimer::timeout, this, step);
    m_step.start(ms);
}

bool CLoginSequence::Start(const Request& request) {
    if (m_running) return false;
    m_running = true;
    ++m_generation;
    m_request = request;
    m_pauses = m_hasOverride ? m_override : request.automatic ? AutomaticPauses() : ManualPauses();
    m_connectionType = m_backend.ConnectionType();

    m_backend.PrepareAgent(m_request.number, m_request.password);
    m_backend.PrepareDispatch();
    const std::string number = m_request.number + "@vesk";
    OffThread([this, number] { return m_backend.DispatchServer(number); },
              &CLoginSequence::OnDispatchDone);
    return true;
}

void CLoginSequence::OnDispatchDone(int rc) {
    if (rc != 0) {
        // The automatic login leaves the dialog in front without a message.
        if (!m_request.automatic) m_backend.MessageBox(kNoNetworkText, kMbOk | kMbIconExclamation);
        Fail(true);
        return;
    }
    m_view.OnDispatched(QString::fromStdString(m_request.number));
    m_backend.SetAgentNumber(m_request.number);
    if (m_connectionType == kConnHttpProxy) {
        Connect();
        return;
    }
    m_backend.PrepareStream();
    OffThread(
        [this] {
            int result = m_backend.CreateVeskSocket();
            if (result < 0 && m_backend.UseAlternativePort()) result = m_backend.CreateVeskSocket();
            return result;
        },
        &CLoginSequence::OnStreamDone);
}

void CLoginSequence::OnStreamDone(int rc) {
    if (rc < 0) {
        m_backend.MessageBox(kNetworkBusyText, kMbOk | kMbIconExclamation);
        Fail(true);
        return;
    }
    if (rc > 0) {
        m_backend.MessageBox(kUnknownNumberText, kMbOk | kMbIconExclamation);
        Fail(true);
        return;
    }
    Connect();
}

void CLoginSequence::Connect() {
    m_backend.StartSessionTimers();
    m_backend.ClearPreviousSession();
    m_backend.LoadInbox(m_request.number);
    m_backend.LoadUnreadMessages();
    m_backend.StartReceiveThreads();
    After(m_pauses.beforeLogin, &CLoginSequence::SendLogin);
}

void CLoginSequence::SendLogin() {
    m_backend.SetEncryption(m_connectionType);
    if (m_backend.Login(m_request.number, m_request.password, m_request.invisible) != 0) {
        // A login that could not be sent keeps the dialog, with a message.
        m_backend.AbandonSession();
        m_backend.MessageBox(kNetworkBusyText, kMbOk | kMbIconExclamation);
        Fail(true);
        return;
    }
    After(m_pauses.afterLogin, &CLoginSequence::Finish);
}

void CLoginSequence::Finish() {
    // Dropped before the view is told, so the view can start another login from its callback.
    m_running = false;
    m_request.password.assign(m_request.password.size(), '\0');
    m_request.password.clear();
    m_view.OnLoginSent(m_request.automatic);
}

void CLoginSequence::Fail(bool showDialog) {
    m_step.stop();
    m_running = false;
    m_request.password.assign(m_request.password.size(), '\0');
    m_request.password.clear();
    m_view.OnLoginFailed(showDialog);
}

void CLoginSequence::Cancel() {
    ++m_generation;
    if (m_worker.joinable()) {
        m_backend.AbortConnect();
        m_worker.join();
    }
    m_step.stop();
    m_step.disconnect();
    m_running = false;
    m_request.password.assign(m_request.password.size(), '\0');
    m_request.password.clear();
}
