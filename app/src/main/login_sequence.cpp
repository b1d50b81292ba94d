/*
 * Drives one login through the backend in a fixed order and reports the outcome to the view. Start
 * and Connect run straight through; a single-shot timer then leads to SendLogin and from there to
 * Finish, so the event loop keeps running during the pauses. Finish, Fail and Cancel each drop
 * m_running and overwrite the kept password.
 */
#include "main/login_sequence.h"

#include "app/system_setting.h"
#include "uikit/skin_message_box.h"

CLoginSequence::CLoginSequence(ILoginBackend& backend, ILoginView& view)
    : m_backend(backend), m_view(view) {
    m_step.setSingleShot(true);
}

CLoginSequence::~CLoginSequence() = default;

void CLoginSequence::After(int ms, void (CLoginSequence::*step)()) {
    // One timer serves both pauses. Without dropping the old connection, its next timeout would
    // run the earlier step again beside the new one.
    m_step.disconnect();
    connect(&m_step, &QTimer::timeout, this, step);
    m_step.start(ms);
}

// True means the request was accepted, not that it succeeded: a failed dispatch or connection has
// already reached the view through OnLoginFailed when this returns.
bool CLoginSequence::Start(const Request& request) {
    if (m_running) return false;
    m_running = true;
    m_request = request;
    m_pauses = m_hasOverride ? m_override : request.automatic ? AutomaticPauses() : ManualPauses();
    m_connectionType = m_backend.ConnectionType();

    m_backend.PrepareAgent(m_request.number, m_request.password);
    if (m_backend.DispatchServer(m_request.number + "@vesk") != 0) {
        // The automatic login leaves the dialog in front without a message.
        if (!m_request.automatic) m_backend.MessageBox(kNoNetworkText, kMbOk | kMbIconExclamation);
        Fail(true);
        return true;
    }
    m_view.OnDispatched(QString::fromStdString(m_request.number));
    m_backend.SetAgentNumber(m_request.number);
    Connect();
    return true;
}

void CLoginSequence::Connect() {
    // Only a negative result is tried again, once, and only if an alternative port exists. HTTP
    // proxy mode opens no socket here.
    if (m_connectionType != kConnHttpProxy) {
        int rc = m_backend.CreateVeskSocket();
        if (rc < 0 && m_backend.UseAlternativePort()) rc = m_backend.CreateVeskSocket();
        if (rc < 0) {
            m_backend.MessageBox(kNetworkBusyText, kMbOk | kMbIconExclamation);
            Fail(true);
            return;
        }
        if (rc > 0) { // the number does not exist; the message was shown
            Fail(true);
            return;
        }
    }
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
    m_step.stop();
    m_step.disconnect();
    m_running = false;
    m_request.password.assign(m_request.password.size(), '\0');
    m_request.password.clear();
}
