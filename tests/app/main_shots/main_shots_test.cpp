// Screenshots of the login dialog with two remembered accounts, and of the
// main window in large and small faces: expanded groups, a hovered row, away,
// busy and pending marks, and the new-message button of a waiting message.
#include "main_test_support.h"

#include "main/buddy_list_wnd.h"
#include "main/login_rules.h"
#include "testsupport/screen_shot.h"
#include "testsupport/window_checks.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScreen>

using namespace maintest;

namespace {

class MainShots : public MainWindowFixture {
  protected:
    void SetUp() override {
        // Checked before the base fixture is set up, so a skipped test makes no windows through
        // it.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        // Has to come first, since the skin check below resolves its path against this folder.
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        if (!QFileInfo::exists(ProgramPath(QStringLiteral("SkinBmp\\login_bk.bmp"))))
            GTEST_SKIP() << "no skin in " << VESK_PROGRAM_DIR;
        QDir().mkpath(QStringLiteral(VESK_SHOTS_DIR));
        MainWindowFixture::SetUp();
        theApp().m_accountList = {loginrules::MakeAccountRecord(QStringLiteral("10001"),
                                                                QStringLiteral("111111"), true,
                                                                false, false),
                                  loginrules::MakeAccountRecord(QStringLiteral("13912345678"),
                                                                QString(), false, false, true)};
        // The list was replaced after the base setup, so the combo box has to be filled again to
        // show the two accounts.
        theApp().m_pLoginDlg->FillAccountCombo();
        // Made last, so that it watches for pictures missing while the test itself draws.
        m_pictures = std::make_unique<testsupport::MissingPictures>();
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, and then this pointer is still null.
        if (m_pictures) {
            EXPECT_TRUE(m_pictures->Reports().isEmpty())
                << m_pictures->Reports().join('\n').toStdString();
            m_pictures.reset();
        }
        MainWindowFixture::TearDown();
    }
    std::unique_ptr<testsupport::MissingPictures> m_pictures;
    // A window that never appeared fails the test but does not end it; the image is returned
    // either way, so there may still be a picture to look at.
    static QImage Grab(QWidget* w) {
        bool shown = false;
        QImage shot = testsupport::GrabWindowShown(*w, &shown);
        EXPECT_TRUE(shown) << "the screen never showed " << w->metaObject()->className();
        return shot;
    }
    static void Save(const QImage& image, const char* name) {
        // The ASSERT leaves only this function; the calling test goes on with its next picture.
        ASSERT_FALSE(image.isNull()) << name;
        const QString path = QStringLiteral(VESK_SHOTS_DIR "/main_%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
};

} // namespace

TEST_F(MainShots, LoginDialogWithTwoRememberedAccounts) {
    CLoginDlg* login = theApp().m_pLoginDlg.get();
    ASSERT_NE(login, nullptr);
    login->show();
    login->move(100, 80);
    auto* combo = login->findChild<CSkinComboBox*>(ControlName(kIdAccountCombo));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("10001"));
    Save(Grab(login), "login");
    testsupport::ExpectWindowLooksRight(login);
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    // The popup is a window of its own and appears some time after showPopup, so a grab made at
    // once could miss it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // The list may reach beyond the dialog's edge, so the picture covers the rectangle around both
    // windows.
    const QRect r = login->frameGeometry().united(popup->frameGeometry());
    bool shown = false;
    Save(testsupport::GrabScreenShowing(r, {login, popup}, &shown), "login_accounts");
    EXPECT_TRUE(shown);
    combo->hidePopup();
}

TEST_F(MainShots, MainWindowInLargeAndSmallFaces) {
    theApp().m_own.nick = QStringLiteral("小明的电脑");
    theApp().m_own.mood = QStringLiteral("今天天气不错");
    theApp().m_own.portrait = 1;
    theApp().m_pLoginDlg->hide();
    // The contacts are chosen to show different marks: 10002 on a PC with a mood, 10003 away,
    // 10004 pending, 10005 busy, 10006 with voice, and 10007 left offline.
    Feed("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
         "<item jid='10002@vesk' name='小红' subscription='both'/>"
         "<item jid='10003@vesk' name='老王' subscription='both'/>"
         "<item jid='10004@vesk' name='阿强' subscription='none' ask='subscribe'/>"
         "<item jid='10005@vesk' name='Eve' subscription='both'><group>同事</group></item>"
         "<item jid='10006@vesk' name='李经理' subscription='both'><group>同事</group></item>"
         "<item jid='10007@vesk' name='王工' subscription='both'><group>同事</group></item>"
         "</query></iq>");
    Feed("<iq type='set' id='b1'><query xmlns='jabber:iq:blacklist'>"
         "<item jid='13900000000@vesk' status='block'/></query></iq>");
    Feed("<presence from='10002@vesk/vesk'><pc>yes</pc><icon>5</icon>"
         "<descr>在开会，晚点回</descr></presence>");
    Feed("<presence from='10003@vesk/vesk'><show>away</show><icon>2</icon></presence>");
    Feed(
        "<presence from='10005@vesk/vesk'><show>dnd</show><wap>yes</wap><icon>7</icon></presence>");
    Feed("<presence "
         "from='10006@vesk/vesk'><brew>yes</brew><v_msg>yes</v_msg><icon>3</icon></presence>");
    // The stranger is added through the session, which hands the agent to the function.
    theApp().Session().Call([](vesk_agent* agent) {
        vesk_contacts_add_stranger(vesk_agent_get_groups(agent), "10008@vesk");
    });
    // The stanzas changed only the agent's contacts. This message brings them into the roster, so
    // it must follow all of them and come before the groups are used below.
    Post(WM_IM_BUDDYLIST);
    // Opens every group except the blacklist. The flags are written straight into the records, so
    // the list has to be laid out again before its rows are read.
    for (const auto& g : theApp().m_roster.m_groupList)
        g->expanded = g->name != kGroupBlacklist;
    m_main->move(200, 40);
    m_main->show();
    CBuddyListWnd* list = m_main->BuddyList();
    list->Relayout();
    // A waiting message: the count and the new-message button.
    auto record = std::make_unique<UnreadMessage>();
    record->sender = "10008@vesk";
    record->text = QStringLiteral("你好");
    // Put straight into the list without going through the message routing, so the window is asked
    // to repaint by hand.
    theApp().m_unreadList.push_front(std::move(record));
    m_main->update();
    // The pointer over 老王's row.
    for (const buddylist::Row& row : list->CurrentLayout().rows)
        if (!row.header &&
            theApp().m_roster.m_groupList[size_t(row.group)]->buddies[size_t(row.buddy)]->fullId ==
                "10003@vesk") {
            // Row rectangles count from the top of the whole list, the mouse from the top of the
            // visible part: a centre at 300 with the list scrolled by 40 is under the pointer at
            // 260.
            const QPoint at = row.rect.center() - QPoint(0, list->ScrollPosition());
            QMouseEvent move(QEvent::MouseMove, QPointF(at), list->mapToGlobal(QPointF(at)),
                             Qt::NoButton, Qt::NoButton, {});
            // Sent directly to the list, so the hover does not depend on where the real pointer
            // is.
            QCoreApplication::sendEvent(list, &move);
        }
    // Also fails if the loop found no such row, for example because its group was closed.
    EXPECT_EQ(list->HoveredId(), "10003@vesk");
    Save(Grab(m_main.get()), "window_large");
    testsupport::ExpectWindowLooksRight(m_main.get());
    // Same data, other row size: only the mode changes between the two pictures.
    list->SetMode(buddylist::kModeSmall);
    Save(Grab(m_main.get()), "window_small");
    // Checked last, so it also shows that changing the mode did not hide the button.
    EXPECT_TRUE(m_main->NewMessageButtonShown());
}
