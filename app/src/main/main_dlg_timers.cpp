// The main window's timers, the own status commands and auto-away.
//
//   1   10 s, once     the quiet period after a buddy list ends
//   2   500 ms         the new-message buttons blink (an hour at most)
//   3   500 ms         the tray icon blinks while records wait unseen
//   4   1 s            HTTP-proxy mode: the keep-alive poll
//   5   1 s            the agent's tick
//   10  100 ms         the stream's local address is watched
//   80  1 s            input watch: idle time and cursor
//   81  300 s          auto-away
//   82  60 s           the inbox is saved
#include "main/main_dlg.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "core/tls_channel.h"
#include "main/agent_session.h"
#include "notify/drift_dlg.h"
#include "platform/idle_time.h"
#include "platform/vesk_mutex_lock.h"
#include "uikit/skin_button.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

#include <QCursor>
#include <QDateTime>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

const QString kNewNormal = QStringLiteral("SkinBmp\\主界面新信息-正常.bmp");
const QString kNewHover = QStringLiteral("SkinBmp\\主界面新信息-划过.bmp");
const QString kNewPressed = QStringLiteral("SkinBmp\\主界面新信息-点击.bmp");

bool OwnStateOnline() {
    CClientApp& app = theApp();
    AgentLock lock(app.m_agentLock);
    return app.m_pAgent && vesk_agent_get_im_status(app.m_pAgent, 0) == 1;
}

} // namespace

void CMainDlg::MakeTimers() {
    for (int id : {1, 2, 3, 4, 5, 10, 80, 81, 82}) {
        auto timer = std::make_unique<QTimer>(this);
        timer->setSingleShot(id == 1);
        connect(timer.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
        m_timers[id] = std::move(timer);
    }
}

void CMainDlg::SetTimer(int id, int intervalMs) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || m_closed) return;
    it->second->start(intervalMs);
}

void CMainDlg::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->stop();
}

bool CMainDlg::TimerRunning(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void CMainDlg::OnTimer(int id) {
    if (m_closed) return;
    switch (id) {
    case 1:
        OnQuietPeriodOver();
        break;
    case 2:
        OnButtonBlink();
        break;
    case 3:
        OnTrayBlink();
        break;
    case 4:
        OnHttpPoll();
        break;
    case 5:
        OnAgentTick();
        break;
    case 10:
        OnAddressWatch();
        break;
    case 80:
        OnInputWatch();
        break;
    case 81:
        OnAutoAwayTimer();
        break;
    case 82:
        OnInboxSave();
        break;
    default:
        break;
    }
}

void CMainDlg::OnQuietPeriodOver() {
    m_quietOver = true;
}

void CMainDlg::StartBlinking() {
    m_buttonBlink.Reset();
    SetTimer(2, 500);
    if (!isVisible() && !DriftVisible()) {
        m_trayBlink.Reset();
        SetTimer(3, 500);
    }
}

void CMainDlg::OnButtonBlink() {
    const mainrules::CButtonBlink::Step step = m_buttonBlink.Tick(theApp().m_unreadList.empty());
    int phase = 0;
    const QString* face = &kNewNormal;
    if (step.face == mainrules::CButtonBlink::Face::Hover) {
        phase = 1;
        face = &kNewHover;
    } else if (step.face == mainrules::CButtonBlink::Face::Pressed) {
        phase = 2;
        face = &kNewPressed;
    }
    if (CSkinButton* b = Button(kIdNewMessageButton); b && (isVisible() || step.stop)) {
        SetButtonSkin(b, *face, kNewHover, kNewPressed, *face);
        b->update();
    }
    if (CDriftDlg* drift = theApp().m_pDriftDlg.get(); drift && (DriftVisible() || step.stop))
        drift->SetBlinkPhase(phase);
    if (step.stop) {
        KillTimer(2);
        if (step.repaintDrift) RepaintDrift();
        update();
    }
}

void CMainDlg::OnTrayBlink() {
    const mainrules::CTrayBlink::Step step = m_trayBlink.Tick(theApp().m_unreadList.empty());
    if (step.stop) {
        SetTrayIcon(m_status);
        KillTimer(3);
        return;
    }
    SetTrayIcon(step.blank ? mainrules::kStatusBlank : m_status);
}

void CMainDlg::OnHttpPoll() {
    // The dispatch exchange owns the proxy connection while it runs.
    if (m_login->Connecting()) return;
    CVeskMutexLock lock;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 wait = m_pollCount >= 31 ? 10000 : 3000;
    if (now - m_lastPollMs < wait) return;
    CClientApp& app = theApp();
    {
        AgentLock agent(app.m_agentLock);
        if (app.m_pAgent) AgentKeepAlive(app.m_pAgent);
    }
    m_lastPollMs = now;
    ++m_pollCount;
}

void CMainDlg::OnAgentTick() {
    CClientApp& app = theApp();
    AgentLock lock(app.m_agentLock);
    if (app.m_pAgent) AgentTick(app.m_pAgent);
}

void CMainDlg::OnAddressWatch() {
    CClientApp& app = theApp();
    bool hasAddress = false;
    if (app.m_tls) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (getsockname(app.m_tls->Fd(), reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            if (local.ss_family == AF_INET)
                hasAddress = reinterpret_cast<sockaddr_in*>(&local)->sin_port != 0;
            else if (local.ss_family == AF_INET6)
                hasAddress = reinterpret_cast<sockaddr_in6*>(&local)->sin6_port != 0;
        }
    }
    if (m_addressWatch.Tick(m_loggedIn, app.m_setting.nConnType == kConnHttpProxy, hasAddress))
        SetStatusAway();
}

void CMainDlg::OnInputWatch() {
    const std::optional<unsigned long> idle =
        m_idle ? m_idle->IdleMilliseconds() : std::optional<unsigned long>();
    if (m_inputWatch.Sample(idle, QCursor::pos())) OnUserInput();
}

void CMainDlg::OnUserInput() {
    switch (m_autoAway.OnInput(OwnStateOnline())) {
    case CAutoAway::Action::RestartTimer:
        SetTimer(81, CAutoAway::kIdleMs);
        break;
    case CAutoAway::Action::GoOnline:
        SetStatusOnline();
        SetTimer(81, CAutoAway::kIdleMs);
        break;
    case CAutoAway::Action::StopTimer:
        KillTimer(81);
        break;
    }
}

void CMainDlg::OnAutoAwayTimer() {
    // The timer goes on: away is sent again every five minutes without input.
    m_autoAway.OnTimer();
    SetStatusAway();
}

void CMainDlg::OnInboxSave() {
    CClientApp& app = theApp();
    {
        AgentLock lock(app.m_agentLock);
        if (!app.m_pAgent || vesk_agent_inbox_count(app.m_pAgent) <= 0) return;
    }
    // A large inbox takes long to write: the UI thread only takes its snapshot.
    app.SaveInboxLater();
}

// --- Own status -----------------------------------------------------------------

void CMainDlg::ApplyStatus(int commandId) {
    const mainrules::StatusCommand command = mainrules::StatusForCommand(commandId);
    if (!command.code) return;
    CClientApp& app = theApp();
    {
        AgentLock lock(app.m_agentLock);
        if (!app.m_pAgent) return;
        if (command.presence == 1 && vesk_agent_get_im_status(app.m_pAgent, 0) == 1)
            return; // already online: nothing is sent
        vesk_agent_send_presence(app.m_pAgent, command.presence, nullptr);
    }
    if (isVisible()) update();
    RepaintDrift();
    m_status = command.code;
    SetTrayIcon(m_status);
}

void CMainDlg::SetStatusOnline() {
    ApplyStatus(kCmdStatusOnline);
}
void CMainDlg::SetStatusAway() {
    ApplyStatus(kCmdStatusAway);
}
void CMainDlg::SetStatusBusy() {
    ApplyStatus(kCmdStatusBusy);
}
void CMainDlg::SetStatusInvisible() {
    ApplyStatus(kCmdStatusInvisible);
}
