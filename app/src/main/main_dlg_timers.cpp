// The main window's timers (main/main_timers.h), the own status commands and
// auto-away.
#include "main/main_dlg.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "notify/drift_dlg.h"
#include "platform/idle_time.h"
#include "platform/vesk_mutex_lock.h"
#include "uikit/skin_button.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

#include <QCursor>
#include <QDateTime>

namespace {

const QString kNewNormal = QStringLiteral("SkinBmp\\主界面新信息-正常.bmp");
const QString kNewHover = QStringLiteral("SkinBmp\\主界面新信息-划过.bmp");
const QString kNewPressed = QStringLiteral("SkinBmp\\主界面新信息-点击.bmp");

bool OwnStateOnline() {
    return theApp().IsLoggedIn();
}

} // namespace

void CMainDlg::MakeTimers() {
    for (MainTimer id : kMainTimers) {
        auto timer = std::make_unique<QTimer>(this);
        timer->setSingleShot(id == MainTimer::QuietPeriod);
        connect(timer.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
        m_timers[id] = std::move(timer);
    }
    // The HTTP-proxy set-up of a login asks the program's main window for the
    // keep-alive poll.
    CClientApp& app = theApp();
    connect(&app, &CClientApp::HttpProxyModeStarted, this, [this, &app] {
        if (app.m_pMainDlg.get() == this) SetTimer(MainTimer::HttpPoll, 1000);
    });
}

void CMainDlg::SetTimer(MainTimer id, int intervalMs) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || m_closed) return;
    it->second->start(intervalMs);
}

void CMainDlg::KillTimer(MainTimer id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->stop();
}

bool CMainDlg::TimerRunning(MainTimer id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void CMainDlg::OnTimer(MainTimer id) {
    if (m_closed) return;
    switch (id) {
    case MainTimer::QuietPeriod:
        OnQuietPeriodOver();
        break;
    case MainTimer::ButtonBlink:
        OnButtonBlink();
        break;
    case MainTimer::TrayBlink:
        OnTrayBlink();
        break;
    case MainTimer::HttpPoll:
        OnHttpPoll();
        break;
    case MainTimer::AgentTick:
        OnAgentTick();
        break;
    case MainTimer::AddressWatch:
        OnAddressWatch();
        break;
    case MainTimer::InputWatch:
        OnInputWatch();
        break;
    case MainTimer::AutoAway:
        OnAutoAwayTimer();
        break;
    case MainTimer::InboxSave:
        OnInboxSave();
        break;
    }
}

void CMainDlg::OnQuietPeriodOver() {
    m_quietOver = true;
}

void CMainDlg::StartBlinking() {
    m_buttonBlink.Reset();
    SetTimer(MainTimer::ButtonBlink, 500);
    if (!isVisible() && !DriftVisible()) {
        m_trayBlink.Reset();
        SetTimer(MainTimer::TrayBlink, 500);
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
        KillTimer(MainTimer::ButtonBlink);
        if (step.repaintDrift) RepaintDrift();
        update();
    }
}

void CMainDlg::OnTrayBlink() {
    const mainrules::CTrayBlink::Step step = m_trayBlink.Tick(theApp().m_unreadList.empty());
    if (step.stop) {
        SetTrayIcon(m_status);
        KillTimer(MainTimer::TrayBlink);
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
    theApp().Session().KeepAlive();
    m_lastPollMs = now;
    ++m_pollCount;
}

void CMainDlg::OnAgentTick() {
    theApp().Session().Tick();
}

void CMainDlg::OnAddressWatch() {
    CClientApp& app = theApp();
    const bool hasAddress = app.StreamHasLocalAddress();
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
        SetTimer(MainTimer::AutoAway, CAutoAway::kIdleMs);
        break;
    case CAutoAway::Action::GoOnline:
        SetStatusOnline();
        SetTimer(MainTimer::AutoAway, CAutoAway::kIdleMs);
        break;
    case CAutoAway::Action::StopTimer:
        KillTimer(MainTimer::AutoAway);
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
    const int count = app.Session().Call(
        [](vesk_agent* agent) { return agent ? vesk_agent_inbox_count(agent) : 0; });
    if (count <= 0) return;
    // A large inbox takes long to write: the UI thread only takes its snapshot.
    app.SaveInboxLater();
}

// --- Own status -----------------------------------------------------------------

void CMainDlg::ApplyStatus(int commandId) {
    const mainrules::StatusCommand command = mainrules::StatusForCommand(commandId);
    if (!command.code) return;
    const bool sent = theApp().Session().Call([&](vesk_agent* agent) {
        if (!agent) return false;
        if (command.presence == 1 && vesk_agent_get_im_status(agent, 0) == 1)
            return false; // already online: nothing is sent
        vesk_agent_send_presence(agent, command.presence, nullptr);
        return true;
    });
    if (!sent) return;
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
