// What the main window does with the core's events: the buddy list, presence,
// server errors, buddy requests, the own profile, pushed addresses, search
// results and the connection's loss.
#include "main/main_dlg.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/gateway_flags.h"
#include "app/received_file.h"
#include "app/sound_player.h"
#include "app/text_convert.h"
#include "app/window_messages.h"
#include "main/buddy_list_wnd.h"
#include "main/login_dlg.h"
#include "main/roster_rebuild.h"
#include "main/voice_glue.h"
#include "notify/drift_dlg.h"
#include "notify/notify_dlg.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_handlers.h"

#include <QMouseEvent>
#include <QtDebug>

bool CMainDlg::event(QEvent* event) {
    if (event->type() == CAppEvent::EventType()) {
        m_intake.Take(static_cast<CAppEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void CMainDlg::HandleCoreEvent(CAppEvent* event) {
    if (!theApp().OnCoreEvent(event)) OnAppEvent(event);
}

void CMainDlg::OnAppEvent(CAppEvent* event) {
    // After the close routine nothing of the session is handled any more; the
    // payloads go with their events.
    if (m_closed) return;
    switch (event->Id()) {
    case WM_IM_BUDDYLIST:
        OnIMBuddylistCallback();
        break;
    case WM_IM_MESSAGE:
        m_router->OnMessageEvent(*event);
        break;
    case WM_IM_SERVER_ERROR:
        if (auto* p = event->PayloadAs<ServerErrorPayload>())
            OnServer2ClientError(int(event->WParam()), p->text);
        break;
    case WM_IM_PRESENCE:
        OnIMPresenceCallback(event);
        break;
    case WM_IM_STATUS:
        break;
    case WM_IM_GATEWAY_STATUS:
        RepaintDrift();
        break;
    case WM_SHOW_UNREAD:
        if (auto* p = event->PayloadAs<ShowUnreadPayload>()) m_router->ShowUnreadMessage(p->sender);
        break;
    case WM_SHOW_MAIN:
        OnShowMain();
        break;
    case WM_AUTH_REQUEST:
        OnAuthRequest(event);
        break;
    case WM_OPEN_CHAT:
        OnOpenChat();
        break;
    case WM_OWN_PROFILE:
        OnOwnProfile();
        break;
    case WM_IM_SEARCH_RESULT:
        if (auto* p = event->PayloadAs<SearchPagePayload>())
            WindowFactory().ShowSearchResults(p->page);
        break;
    case WM_BUDDY_INFO_RESULT:
        if (auto* p = event->PayloadAs<BuddyProfilePayload>())
            WindowFactory().DeliverBuddyProfile(*p);
        break;
    case WM_OPEN_PUSHED_URL:
        if (auto* p = event->PayloadAs<PushedUrlPayload>()) OnOpenPushedUrl(p->url);
        break;
    case WM_PASSWORD_CHANGED:
        if (auto* p = event->PayloadAs<PasswordChangedPayload>())
            m_commands->OnPasswordChanged(p->password);
        break;
    case WM_CONNECTION_LOST:
        OnConnectionLost();
        break;
    case WM_CONNECTION_BROKEN:
        OnConnectionBroken();
        break;
    case WM_HTTP_PROXY_REFUSED:
        OnHttpProxyRefused();
        break;
    case WM_DOWNLOAD_DONE:
    case WM_TRANSFER_PROGRESS:
        // The update's own; a chat transfer's goes to the windows.
        if (!m_update->HandleEvent(event)) WindowFactory().ForwardEvent(*event);
        break;
    default:
        if (!ForwardVoiceEvent(event)) WindowFactory().ForwardEvent(*event);
        break;
    }
}

bool CMainDlg::ForwardVoiceEvent(CAppEvent* event) {
    return m_voiceGlue && m_voiceGlue->HandleEvent(*event);
}

void CMainDlg::OnTalkButtonDown(QPoint) {
    if (m_voiceGlue) m_voiceGlue->OnPttButtonDown();
}

void CMainDlg::OnTalkButtonUp() {
    if (m_voiceGlue) m_voiceGlue->OnPttButtonUp();
}

void CMainDlg::ReleaseTalkButton() {
    // A real release, so the button's face and its signal reset once.
    CSkinButton* button = Button(kIdTalkButton);
    if (!button || !button->IsPressed()) return;
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QCoreApplication::sendEvent(button, &release);
}

// --- The buddy list -------------------------------------------------------------

void CMainDlg::OnIMBuddylistCallback() {
    CClientApp& app = theApp();
    if (m_layoutNotBuilt) {
        ShowLoggedInUI();
        showNormal();
        raise();
        activateWindow();
    }
    // Rows, hover, selection and a drag go with the records they name.
    if (m_buddyList) m_buddyList->ForgetRows();
    const bool online = app.Session().Call(
        [&app](vesk_agent* agent) { return RebuildRoster(agent, app.m_roster); });
    if (!online) {
        hide();
        ShowLoginDialog();
        return;
    }
    if (m_buddyList) {
        m_buddyList->Relayout();
        m_buddyList->show();
    }
    if (!DriftVisible()) show();
    // The quiet period starts with every buddy list.
    m_quietOver = false;
    SetTimer(MainTimer::QuietPeriod, m_options.quietPeriodMs);
    if (!m_firstRosterDone) {
        // The first buddy list of a login: the account's folders, its place
        // at the head of the remembered accounts, the chat font, the status.
        m_firstRosterDone = true;
        app.CreateUserFolders();
        app.SaveLoginState();
        app.LoadCharFormat();
        CLoginDlg* login = app.m_pLoginDlg.get();
        m_status = login && login->InvisibleChecked() ? mainrules::kStatusInvisible
                                                      : mainrules::kStatusOnline;
        SetTrayIcon(m_status);
    }
    m_loggedIn = true;
    UpdateTrayTip();
    SetTopmost(app.m_setting.bAlwaysOnTop != 0);
    update();
}

void CMainDlg::PostBuddyListChanged() {
    PostAppEvent(WM_IM_BUDDYLIST);
}

// --- Presence ---------------------------------------------------------------------

void CMainDlg::OnIMPresenceCallback(CAppEvent* event) {
    auto* p = event->PayloadAs<PresencePayload>();
    if (!p) return;
    CClientApp& app = theApp();
    const int previous = int(event->WParam());
    CRosterModel::StatusUpdate update;
    QString nickname;
    // The contact is found again: a roster push may have replaced it.
    const bool found = app.Session().Call([&](vesk_agent* agent) {
        const vesk_contact* c = agent ? vesk_agent_find_contact(agent, p->jid.c_str()) : nullptr;
        if (!c) return false;
        update = StatusFromContact(c);
        nickname = QString::fromUtf8(vesk_contact_get_name(c));
        return true;
    });
    if (!found) return;
    m_router->ApplyStatus(update);
    if (!app.m_roster.UpdateBuddyStatus(update)) return;
    const BuddyRecord* row = app.m_roster.FindBuddyById(update.fullId);
    if (row) nickname = row->nickname;
    // Within the quiet period after a buddy list nothing sounds or pops up.
    if (!m_quietOver) return;
    if (app.m_setting.bOnlineSound && update.status == 1 && (previous == 0 || previous == 7)) {
        if (nickname.isEmpty()) nickname = StripJidDomain(QString::fromStdString(update.fullId));
        NotifyPopups().ShowOnline(update.face, nickname);
        PlaySoundFile(QStringLiteral("Sound\\newonline.wav"));
    }
}

// --- Server errors ------------------------------------------------------------------

void CMainDlg::OnServer2ClientError(int code, const QString& text) {
    CClientApp& app = theApp();
    const mainrules::ServerErrorAction action = mainrules::ClassifyServerError(code, text);
    switch (action) {
    case mainrules::ServerErrorAction::Ignore:
        return;
    case mainrules::ServerErrorAction::DebugOnly:
        qDebug("server error without a code");
        return;
    case mainrules::ServerErrorAction::Restart:
        m_voiceGlue->StopRunningRecording();
        app.StopReceiveThreads();
        SaveInbox();
        StopSessionTimers();
        app.DoMessageBox(text, kMbOk | kMbIconExclamation);
        // A nested event (another error, a lost connection) may have closed
        // the program while the box was up; CloseApp and the restart run once.
        CloseApp();
        RestartProgram();
        return;
    case mainrules::ServerErrorAction::QqGatewayOff:
    case mainrules::ServerErrorAction::MsnGatewayOff: {
        const int kind =
            action == mainrules::ServerErrorAction::QqGatewayOff ? kGatewayQq : kGatewayMsn;
        app.m_gatewayFlags[GatewayFlagIndex(kind)] = 0;
        app.m_gatewayFlags[GatewayFlagIndex(kind) + 1] = 0;
        app.DoMessageBox(text, kMbOk | kMbIconExclamation);
        return;
    }
    case mainrules::ServerErrorAction::EndSession:
        EndSession();
        app.DoMessageBox(text, kMbOk | kMbIconExclamation);
        if (m_closed) return;
        HideDriftWindow();
        hide();
        ShowLoginDialog();
        return;
    case mainrules::ServerErrorAction::ShowText:
        app.DoMessageBox(text, kMbOk | kMbIconExclamation);
        return;
    }
}

void CMainDlg::HideOpenDialogs() {
    NotifyPopups().HideOnline();
    if (theApp().m_pFacePicker) theApp().m_pFacePicker->hide();
    WindowFactory().HideSearchWindows();
    if (m_buddyList) m_buddyList->hide();
}

void CMainDlg::EndSession() {
    CClientApp& app = theApp();
    m_voiceGlue->StopRunningRecording();
    m_login->Cancel();
    app.StopReceiveThreads();
    // The stored inbox keeps what came; the next login loads it again.
    SaveInbox();
    m_update->Shutdown();
    m_router->SetChatWindowsOffline();
    HideOpenDialogs();
    StopSessionTimers();
    KillTimer(MainTimer::ButtonBlink);
    KillTimer(MainTimer::TrayBlink);
    m_loggedIn = false;
    m_status = mainrules::kStatusOffline;
    SetTrayIcon(m_status);
    UpdateTrayTip();
}

// --- Buddy requests, profile, pushed addresses ---------------------------------------

void CMainDlg::OnAuthRequest(CAppEvent* event) {
    auto* p = event->PayloadAs<AuthRequestPayload>();
    if (!p || p->requester.empty()) return;
    CClientApp& app = theApp();
    int answer = -1;
    switch (app.m_setting.nAddPolicy) {
    case 1:
        answer = 3;
        break;
    case 3:
        answer = 0;
        break;
    default:
        answer = WindowFactory().RunBuddyRequest(p->requester, p->text);
        break;
    }
    if (answer < 0 || m_closed) return;
    app.Session().Call([&](vesk_agent* agent) {
        if (agent) vesk_agent_send_s10n(agent, p->requester.c_str(), answer);
    });
}

void CMainDlg::OnOwnProfile() {
    WindowFactory().OwnProfileChanged();
    if (DriftVisible())
        RepaintDrift();
    else
        update();
}

void CMainDlg::OnOpenPushedUrl(const QString& url) {
    // Only a web page opens; anything else a push names is left alone.
    if (!OpenWebLink(url)) qDebug("pushed address refused");
}

void CMainDlg::OnShowMain() {
    if (!m_loggedIn) return;
    if (theApp().m_unreadList.empty()) {
        HideDriftWindow();
        ShowMainWindow();
        return;
    }
    KillTimer(MainTimer::TrayBlink);
    SetTrayIcon(m_status);
    if (CDriftDlg* drift = theApp().m_pDriftDlg.get(); drift && drift->IsCreated())
        drift->OnNewMessage();
    update();
}

void CMainDlg::OnOpenChat() {
    const BuddyRecord* selected = SelectedBuddy();
    if (!selected) {
        theApp().DoMessageBox(QStringLiteral("请选择要聊天的好友。"), kMbOk | kMbIconExclamation);
        return;
    }
    const BuddyRecord buddy = *selected;
    OpenChatWindowFor(buddy);
    if (m_buddyList) m_buddyList->ClearSelection();
    update();
    RepaintDrift();
}

// --- The connection ------------------------------------------------------------------

void CMainDlg::OnConnectionLost() {
    CClientApp& app = theApp();
    // Only the first loss counts: the threads' run flag tells.
    if (!app.ReceiveThreadsRunning()) return;
    app.StopReceiveThreads();
    app.DoMessageBox(QStringLiteral("网络连接断开，请重新登录！"), kMbOk | kMbIconExclamation);
    CloseApp();
    RestartProgram();
}

void CMainDlg::OnHttpProxyRefused() {
    // The session never was: a login step still pending goes with it, and
    // nothing polls the proxy again.
    EndSession();
    HideDriftWindow();
    hide();
    ShowLoginDialog();
    theApp().DoMessageBox(QStringLiteral("HTTP 代理用户信息设置有误，请重新设置！"),
                          kMbOk | kMbIconExclamation);
    if (m_closed) return;
    ShowLoginDialog();
}

void CMainDlg::OnConnectionBroken() {
    theApp().DoMessageBox(QStringLiteral("连接断开，请检查网络！"), kMbOk | kMbIconExclamation);
    if (m_closed) return;
    hide();
    ShowLoginDialog();
    theApp().StopReceiveThreads();
}
