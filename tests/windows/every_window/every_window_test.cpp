// Every window and dialog of the program, shown as the user meets it: a click
// at the centre of each visible button reaches that button (no other control
// covers it), and each text of a label, a check box and a radio item fits its
// control in the font it is drawn in.
#include "main_test_support.h"

#include "app/proxy_setting_dlg.h"
#include "chat/chat_dlg.h"
#include "dialogs/add_buddy_dlg.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/buddy_request_dlg.h"
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/find_buddy_dlg.h"
#include "dialogs/gateway_login_dlg.h"
#include "dialogs/group_edit_dlg.h"
#include "dialogs/info_dlg.h"
#include "dialogs/invite_buddy_dlg.h"
#include "dialogs/search_result_dlg.h"
#include "dialogs/setting_dlg.h"
#include "dialogs/sms_invite_dlg.h"
#include "dialogs/sms_quiet_dlg.h"
#include "dialogs/update_progress_dlg.h"
#include "history/chat_history_dlg.h"
#include "multichat/multichat_dlg.h"
#include "notify/drift_dlg.h"
#include "notify/sysmsg_dlg.h"
#include "test_buddy.h"
#include "testsupport/window_checks.h"
#include "uikit/skin_message_box.h"

#include <QPointer>

using namespace maintest;

namespace {

// Runs a table of windows through one loop: each entry makes or fetches its window, which is
// shown, turned to a page if the entry names one, checked for clickable buttons and fitting texts,
// and hidden before the next. Ownership decides how an entry hands over its window. Those created
// with a bare new go through Made and are deleted in TearDown, while the login, main and drift
// windows stay with the smart pointers that hold them and must not be passed to Made.
class EveryWindow : public MainWindowFixture {
  protected:
    void TearDown() override {
        // A QPointer turns null when its widget is destroyed, so a window that has already gone,
        // by itself or with its parent, makes this a harmless delete of null. The windows go
        // before the base TearDown, while the fixture they were made under still stands.
        for (QPointer<QWidget>& w : m_made)
            delete w.data();
        theApp().m_pDriftDlg.reset();
        MainWindowFixture::TearDown();
    }
    // Keeps a window the test made, to be deleted at the end.
    template <class T> T* Made(T* w) {
        // The list stores a plain QWidget pointer, but the caller gets its own type back, so the
        // call can wrap a new expression.
        m_made.emplace_back(w);
        return w;
    }
    std::vector<QPointer<QWidget>> m_made;
};

TEST_F(EveryWindow, EveryButtonTakesAClickAndEveryTextFits) {
    LoggedIn();
    m_sent.clear();
    // The generic parameter keeps the concrete class for prepare, which can then set that dialog's
    // own fields. It runs before the loop calls show, so the fields are already filled when the
    // window first appears.
    const auto dialog = [this](auto* d, auto&& prepare) {
        prepare(*d);
        return static_cast<QWidget*>(Made(d));
    };
    const auto plain = [](auto&) {};
    // The make function delays construction until the loop reaches the entry, so a dialog does not
    // exist while earlier ones are being checked.
    struct Window {
        const char* name;
        std::function<QWidget*()> make;
        // Turns the window to the page to check.
        std::function<void(QWidget*)> page;
    };
    const std::vector<Window> windows = {
        {"login", [] { return static_cast<QWidget*>(theApp().m_pLoginDlg.get()); }, {}},
        {"main", [this] { return static_cast<QWidget*>(m_main.get()); }, {}},
        {"drift",
         [this] {
             // The app's pointer is filled before ShowDriftWindow is called, and it remains the
             // owner. TearDown resets it, so registering the dialog with Made as well would give
             // it two owners.
             theApp().m_pDriftDlg = std::make_unique<CDriftDlg>();
             m_main->ShowDriftWindow();
             return static_cast<QWidget*>(theApp().m_pDriftDlg.get());
         },
         {}},
        {"chat",
         [&] {
             return dialog(new CChatDlg(theApp(), windows_test::Buddy("10002", "Bob", 1)), plain);
         },
         {}},
        {"multi-person chat",
         [&] { return dialog(new CMultiChatDlg(theApp(), "10001-1700000000-1", true), plain); },
         {}},
        {"history",
         [&] { return static_cast<QWidget*>(Made(CChatHistoryDlg::Open(theApp(), "10002@vesk"))); },
         {}},
        {"add buddy", [&] { return dialog(new CAddBuddyDlg(theApp()), plain); }, {}},
        {"invite", [&] { return dialog(new CInviteBuddyDlg(theApp()), plain); }, {}},
        {"buddy request",
         [&] {
             return dialog(new CBuddyRequestDlg(theApp()), [](CBuddyRequestDlg& d) {
                 d.m_requester = QStringLiteral("10003");
                 d.m_message = QStringLiteral("我是老王，加我为好友吧");
             });
         },
         {}},
        {"rename group",
         [&] {
             return dialog(new CGroupEditDlg(theApp()), [](CGroupEditDlg& d) {
                 // CGroupEditDlg is checked in two modes: here with a group's name as the old
                 // text, and in the next entry with mode 2 and a buddy's name.
                 d.m_mode = 1;
                 d.m_oldText = QStringLiteral("我的好友");
             });
         },
         {}},
        {"move to group",
         [&] {
             return dialog(new CGroupEditDlg(theApp()), [](CGroupEditDlg& d) {
                 d.m_mode = 2;
                 d.m_oldText = QStringLiteral("Bob");
             });
         },
         {}},
        {"buddy profile",
         [&] {
             return dialog(new CBuddyInfoDlg(theApp()),
                           [](CBuddyInfoDlg& d) { d.m_buddyId = QStringLiteral("10002@vesk"); });
         },
         {}},
        {"own profile",
         [&] {
             // The same class as the entry before, but with the id of the logged-in user, 10001,
             // instead of the buddy's, 10002.
             return dialog(new CBuddyInfoDlg(theApp()),
                           [](CBuddyInfoDlg& d) { d.m_buddyId = QStringLiteral("10001@vesk"); });
         },
         {}},
        {"information", [&] { return dialog(new CInfoDlg(theApp()), plain); }, {}},
        {"about",
         [&] { return dialog(new CInfoDlg(theApp()), [](CInfoDlg& d) { d.m_mode = 3; }); },
         {}},
        {"do not disturb", [&] { return dialog(new CSmsQuietDlg, plain); }, {}},
        {"sms invitation", [&] { return dialog(new CSmsInviteDlg(theApp()), plain); }, {}},
        {"change password", [&] { return dialog(new CChangePwdDlg(theApp()), plain); }, {}},
        {"gateway login",
         [&] {
             return dialog(new CGatewayLoginDlg(theApp()),
                           [](CGatewayLoginDlg& d) { d.m_gatewayKind = 3; });
         },
         {}},
        {"find buddy", [&] { return dialog(new CFindBuddyDlg(theApp()), plain); }, {}},
        {"search results", [&] { return dialog(new CSearchResultDlg(theApp()), plain); }, {}},
        {"update progress", [&] { return dialog(new CUpdateProgressDlg(theApp()), plain); }, {}},
        {"system message",
         [&] {
             return dialog(new CSysMsgDlg, [](CSysMsgDlg& d) {
                 d.SetText(QStringLiteral("系统消息：服务将于今晚维护。"));
             });
         },
         {}},
        {"proxy settings", [&] { return dialog(new CProxySettingDlg, plain); }, {}},
        {"message box",
         [&] {
             return dialog(
                 new CSkinMessageBox(QStringLiteral("确定要退出吗？"), kMbYesNo | kMbIconQuestion),
                 plain);
         },
         {}},
        {"settings, personal", [&] { return dialog(new CSettingDlg(theApp()), plain); },
         [](QWidget* w) { static_cast<CSettingDlg*>(w)->OnPersonalPage(); }},
        {"settings, system", [&] { return dialog(new CSettingDlg(theApp()), plain); },
         [](QWidget* w) { static_cast<CSettingDlg*>(w)->OnSystemPage(); }},
        {"settings, permissions", [&] { return dialog(new CSettingDlg(theApp()), plain); },
         [](QWidget* w) { static_cast<CSettingDlg*>(w)->OnPermissionPage(); }},
    };
    for (const Window& window : windows) {
        // Adds the entry's name to a failure reported inside the two shared checks, which would
        // otherwise not tell which window was at fault.
        SCOPED_TRACE(window.name);
        QWidget* w = window.make();
        // A null window ends the whole test here, since the calls below dereference it; TearDown
        // still deletes the windows made so far.
        ASSERT_NE(w, nullptr);
        w->show();
        w->raise();
        // Lets the events queued by show and raise be handled, so that the checks see the window
        // laid out.
        QCoreApplication::processEvents();
        // An empty function tests false, so entries with {} stay on the page they open with. The
        // settings entries switch after the window is shown, and their static_cast holds because
        // the same entry's make built a CSettingDlg.
        if (window.page) {
            window.page(w);
            // The page change may queue layout and paint events of its own, so they are handled
            // before anything is measured.
            QCoreApplication::processEvents();
        }
        testsupport::ExpectButtonsClickable(w);
        testsupport::ExpectTextsFit(w);
        // Windows from Made live on until TearDown, so each is hidden to keep it from lying over
        // the next one.
        w->hide();
    }
}

} // namespace
