#include "windows/vesk_window_factory.h"

#include "app/client_app.h"
#include "dialogs/add_buddy_dlg.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/buddy_request_dlg.h"
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/find_buddy_dlg.h"
#include "dialogs/gateway_login_dlg.h"
#include "dialogs/group_edit_dlg.h"
#include "dialogs/identifiers.h"
#include "dialogs/info_dlg.h"
#include "dialogs/invite_buddy_dlg.h"
#include "dialogs/search_result_dlg.h"
#include "dialogs/setting_dlg.h"
#include "dialogs/sms_invite_dlg.h"
#include "vesksrc/vesk_requests.h"

#include <QApplication>

#include <openssl/crypto.h>

CVeskWindowFactory::CVeskWindowFactory() = default;

CVeskWindowFactory::~CVeskWindowFactory() = default;

CFindBuddyDlg* CVeskWindowFactory::FindWindow() const {
    return m_findDlg.data();
}

int CVeskWindowFactory::RunBuddyRequest(const std::string& requester, const QString& text) {
    CBuddyRequestDlg dlg(QApplication::activeWindow());
    dlg.m_requester = StripJidDomain(QString::fromStdString(requester));
    dlg.m_message = text;
    if (dlg.exec() != QDialog::Accepted) return -1;
    return RequestAnswerCode(dlg.Answer());
}

std::optional<AddBuddyInput> CVeskWindowFactory::RunAddBuddy(QWidget* parent,
                                                             const QString& number) {
    CAddBuddyDlg dlg(parent ? parent : QApplication::activeWindow());
    dlg.m_number = number;
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    AddBuddyInput input;
    input.number = dlg.m_number;
    input.group = dlg.m_group;
    input.note = dlg.m_note;
    return input;
}

bool CVeskWindowFactory::RunInviteBuddies(const std::vector<std::string>& participants,
                                          int participantCount,
                                          std::vector<InviteCandidate>* invited) {
    CInviteBuddyDlg dlg(QApplication::activeWindow());
    dlg.m_participants = participants;
    dlg.m_participantCount = participantCount;
    if (dlg.exec() != QDialog::Accepted) return false;
    if (invited) *invited = dlg.m_invited;
    return true;
}

bool CVeskWindowFactory::RunGroupEdit(GroupEditInput* io) {
    if (!io) return false;
    CGroupEditDlg dlg(QApplication::activeWindow());
    dlg.m_mode = io->mode;
    dlg.m_oldText = io->oldText;
    dlg.m_newText = io->newText;
    if (dlg.exec() != QDialog::Accepted) return false;
    io->newText = dlg.m_newText;
    io->groupChoice = dlg.m_groupChoice;
    return true;
}

void CVeskWindowFactory::RunBuddyInfo(const std::string& buddyId, const QString& groupName) {
    CBuddyInfoDlg dlg(QApplication::activeWindow());
    dlg.m_buddyId = QString::fromStdString(buddyId);
    dlg.m_groupName = groupName;
    dlg.exec();
}

void CVeskWindowFactory::DeliverBuddyProfile(const BuddyProfilePayload& profile) {
    if (CBuddyInfoDlg* dlg = CBuddyInfoDlg::Registered()) dlg->OnProfileResult(&profile);
}

void CVeskWindowFactory::OwnProfileChanged() {
    if (CBuddyInfoDlg* dlg = CBuddyInfoDlg::Registered()) dlg->OnOwnProfileChanged();
}

void CVeskWindowFactory::ShowFindBuddy(QWidget* parent, int searchMode) {
    if (!m_findDlg) m_findDlg = new CFindBuddyDlg(parent);
    m_findDlg->SetSearchMode(searchMode);
    m_findDlg->showNormal();
    m_findDlg->raise();
    m_findDlg->activateWindow();
    m_findDlg->update();
}

void CVeskWindowFactory::RunFindBuddy(QWidget* parent, int searchMode) {
    if (m_modalFindDlg) return; // one such run at a time
    m_modalFindDlg = new CFindBuddyDlg(parent);
    m_modalFindDlg->SetSearchMode(searchMode);
    // Window-modal: the results window, which has no parent, stays usable.
    m_modalFindDlg->setWindowModality(Qt::WindowModal);
    m_modalFindDlg->exec();
    // The cancel button destroys the window itself.
    delete m_modalFindDlg.data();
}

void CVeskWindowFactory::ShowSearchResults(const SearchPage& page) {
    CSearchResultDlg* results = CSearchResultDlg::Instance();
    if (!results) return; // no search was made: the answer has no window
    theApp().g_searchPages.push_back(page);
    results->ShowResults();
}

void CVeskWindowFactory::HideSearchWindows() {
    if (CSearchResultDlg* results = CSearchResultDlg::Instance()) results->hide();
    for (CFindBuddyDlg* find : {m_findDlg.data(), m_modalFindDlg.data()})
        if (find) find->hide();
}

bool CVeskWindowFactory::RunSettings(int page, QWidget* parent) {
    CSettingDlg dialog(parent);
    dialog.m_page = page;
    return dialog.exec() == QDialog::Accepted;
}

bool CVeskWindowFactory::RunGatewayLogin(int kind, QWidget* parent) {
    (void)parent; // owned by the desktop, like the drift window that asks for it
    CGatewayLoginDlg dialog(nullptr);
    dialog.m_gatewayKind = kind;
    if (dialog.exec() != QDialog::Accepted) return false;
    const QByteArray user = dialog.User().toUtf8();
    // Straight to the registration: no fixed field can cut the password.
    QByteArray password = dialog.Password().toUtf8();
    dialog.ForgetPassword();
    int options = 0;
    if (kind == kGatewayQq) {
        if (dialog.Invisible()) options |= VESK_REGISTER_INVISIBLE;
        if (dialog.Groups()) options |= VESK_REGISTER_GROUP;
    }
    int sent = -1;
    {
        CClientApp& app = theApp();
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent)
            sent = vesk_agent_register(app.m_pAgent, user.constData(), password.constData(), kind,
                                       options);
    }
    OPENSSL_cleanse(password.data(), size_t(password.size()));
    return sent == 0;
}

QString CVeskWindowFactory::RunChangePassword(QWidget* parent) {
    CChangePwdDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.NewPassword();
}

void CVeskWindowFactory::RunSmsInvite(QWidget* parent) {
    CSmsInviteDlg dialog(parent);
    dialog.exec();
}

void CVeskWindowFactory::ShowInfo(int mode, QWidget* parent) {
    CInfoDlg dialog(parent);
    dialog.m_mode = mode;
    dialog.exec();
}
