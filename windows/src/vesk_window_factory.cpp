#include "windows/vesk_window_factory.h"

#include "app/app_context.h"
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
#include "dialogs/sms_quiet_dlg.h"
#include "dialogs/update_progress_dlg.h"
#include "uikit/skin_message_box.h"

#include <QApplication>

CVeskWindowFactory::CVeskWindowFactory(IAppContext& context) : m_context(context) {}

CVeskWindowFactory::~CVeskWindowFactory() {
    StopWorkers();
}

CFindBuddyDlg* CVeskWindowFactory::FindWindow() const {
    return m_findDlg.data();
}

int CVeskWindowFactory::RunBuddyRequest(const std::string& requester, const QString& text) {
    CBuddyRequestDlg dlg(m_context, QApplication::activeWindow());
    dlg.m_requester = StripJidDomain(QString::fromStdString(requester));
    dlg.m_message = text;
    if (dlg.exec() != QDialog::Accepted) return -1;
    return RequestAnswerCode(dlg.Answer());
}

std::optional<AddBuddyInput> CVeskWindowFactory::RunAddBuddy(QWidget* parent,
                                                             const QString& number) {
    CAddBuddyDlg dlg(m_context, parent ? parent : QApplication::activeWindow());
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
    CInviteBuddyDlg dlg(m_context, QApplication::activeWindow());
    dlg.m_participants = participants;
    dlg.m_participantCount = participantCount;
    if (dlg.exec() != QDialog::Accepted) return false;
    if (invited) *invited = dlg.m_invited;
    return true;
}

bool CVeskWindowFactory::RunGroupEdit(GroupEditInput* io) {
    if (!io) return false;
    CGroupEditDlg dlg(m_context, QApplication::activeWindow());
    dlg.m_mode = io->mode;
    dlg.m_oldText = io->oldText;
    dlg.m_newText = io->newText;
    if (dlg.exec() != QDialog::Accepted) return false;
    io->newText = dlg.m_newText;
    io->groupChoice = dlg.m_groupChoice;
    return true;
}

void CVeskWindowFactory::RunBuddyInfo(const std::string& buddyId, const QString& groupName) {
    CBuddyInfoDlg dlg(m_context, QApplication::activeWindow());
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
    if (!m_findDlg) m_findDlg = new CFindBuddyDlg(m_context, parent);
    m_findDlg->SetSearchMode(searchMode);
    m_findDlg->showNormal();
    m_findDlg->raise();
    m_findDlg->activateWindow();
    m_findDlg->update();
}

void CVeskWindowFactory::RunFindBuddy(QWidget* parent, int searchMode) {
    if (m_modalFindDlg) return; // one such run at a time
    m_modalFindDlg = new CFindBuddyDlg(m_context, parent);
    m_modalFindDlg->SetSearchMode(searchMode);
    // Window-modal: the results window, which has no parent, stays usable.
    m_modalFindDlg->setWindowModality(Qt::WindowModal);
    m_modalFindDlg->exec();
    // The cancel button destroys the window itself.
    delete m_modalFindDlg.data();
}

void CVeskWindowFactory::ShowSearchResults(const SearchPage& page) {
    CSearchResultDlg* results = CSearchResultDlg::Instance(m_context);
    if (!results) return; // no search was made: the answer has no window
    m_context.SearchPages().push_back(page);
    results->ShowResults();
}

void CVeskWindowFactory::HideSearchWindows() {
    if (CSearchResultDlg* results = CSearchResultDlg::Instance(m_context)) results->hide();
    for (CFindBuddyDlg* find : {m_findDlg.data(), m_modalFindDlg.data()})
        if (find) find->hide();
}

std::optional<QString> CVeskWindowFactory::RunSmsQuiet(QWidget* parent, const QString& choice) {
    CSmsQuietDlg dialog(parent);
    dialog.m_choice = choice;
    if (dialog.exec() != kIdOk) return std::nullopt;
    return dialog.SelectedText();
}

std::unique_ptr<IUpdateProgressDialog>
CVeskWindowFactory::CreateUpdateProgressDialog(QWidget* parent) {
    return std::make_unique<CUpdateProgressDlg>(m_context, parent);
}

bool CVeskWindowFactory::RunSettings(QWidget* parent, int page, bool* leftPage) {
    CSettingDlg dialog(m_context, parent);
    dialog.m_page = page;
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (leftPage) *leftPage = dialog.LeftOpeningPage();
    return confirmed;
}

std::optional<GatewayLoginInput> CVeskWindowFactory::RunGatewayLogin(QWidget* parent, int kind) {
    (void)parent; // owned by the desktop, like the drift window that asks for it
    CGatewayLoginDlg dialog(m_context, nullptr);
    dialog.m_gatewayKind = kind;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The password as typed, for the registration itself: no fixed field of
    // the agent's configuration can cut it.
    GatewayLoginInput login{dialog.User(), dialog.Password(), 0};
    dialog.ForgetPassword();
    if (kind == kJidKindQq) {
        if (dialog.Invisible()) login.options |= kGatewayInvisible;
        if (dialog.Groups()) login.options |= kGatewayGroups;
    }
    return login;
}

std::optional<QString> CVeskWindowFactory::RunChangePassword(QWidget* parent) {
    CChangePwdDlg dialog(m_context, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.NewPassword();
}

void CVeskWindowFactory::RunSmsInvite(QWidget* parent) {
    CSmsInviteDlg dialog(m_context, parent);
    dialog.exec();
}

// The dialog's modes are the pages' numbers.
static_assert(kInfoIntroduction == int(InfoPage::Introduction) &&
              kInfoVoiceHelp == int(InfoPage::VoiceHelp) &&
              kInfoPictureHelp == int(InfoPage::PictureHelp) && kInfoAbout == int(InfoPage::About));

void CVeskWindowFactory::ShowInfo(QWidget* parent, InfoPage page) {
    CInfoDlg dialog(m_context, parent);
    dialog.m_mode = int(page);
    dialog.exec();
}
