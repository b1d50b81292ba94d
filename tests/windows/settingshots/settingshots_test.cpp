/*
 * Puts dialogs and portrait panes on a real X screen with fixed sample data and saves what the
 * screen shows as PNG sheets. The fixture fills the global application object, and each test then
 * builds its windows, sets their fields, grabs them one by one into a list and hands that list to
 * a function that lays the shots side by side. The sheets are not compared with stored ones: a
 * test fails when a window does not show, a sheet cannot be saved, a picture error was reported
 * or, in one test, the layout check objects. The application object outlives each test, so its
 * settings and own data are set anew every time.
 */
#include "app/client_app.h"
#include "app/proxy_setting_dlg.h"
#include "app/vesk_html_view.h"
#include "dialogs/buddy_request_dlg.h"
#include "dialogs/change_pwd_dlg.h"
#include "dialogs/gateway_login_dlg.h"
#include "dialogs/group_edit_dlg.h"
#include "dialogs/info_dlg.h"
#include "dialogs/setting_dlg.h"
#include "dialogs/sms_invite_dlg.h"
#include "testsupport/screen_shot.h"
#include "testsupport/tempdir.h"
#include "testsupport/window_checks.h"
#include "uikit/bitmap_file.h"
#include "uikit/bitmap_painter.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class Shots : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from here and the test body does not run, but TearDown still does; it
        // then finds an empty list of reports.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        // The reporter holds a pointer to this fixture, so it must be taken out again before the
        // fixture is destroyed; TearDown does that.
        uikit::SetPictureErrorReporter([this](const QString& text) { m_reports << text; });
        CClientApp& app = theApp();
        // Nothing is written: the program folder itself can serve.
        app.m_appDir = QStringLiteral(VESK_PROGRAM_DIR "/");
        // Brings back the defaults after a test that wrote into the global settings, as the proxy
        // test does.
        app.m_setting = DefaultSystemSetting();
        app.m_own.jid = QStringLiteral("10001");
        app.m_own.nick = QStringLiteral("小明");
        app.m_own.gender = QStringLiteral("男");
        app.m_own.region = QStringLiteral("北京");
        app.m_own.mood = QStringLiteral("今天天气很好，出去走走吧。");
        app.m_own.portrait = 1;
        app.m_own.birthYear = 1990;
        app.m_own.birthMonth = 2;
        app.m_own.birthDay = 3;
        QDir().mkpath(QStringLiteral(VESK_SHOTS_DIR));
        // The default portrait stands in for an uploaded one.
        app.m_own.portraitPath = ProgramPath(QStringLiteral("SkinBmp\\默认头像.bmp"));
    }
    void TearDown() override {
        uikit::SetPictureErrorReporter(nullptr);
        // Reports are only gathered while the test runs and fail it here, all in one message, so
        // the sheets are still written.
        EXPECT_TRUE(m_reports.isEmpty()) << m_reports.join('\n').toStdString();
    }

    // The window as the screen shows it, shape included.
    static QImage Grab(QWidget& w) {
        w.move(40, 40);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        bool shown = false;
        QImage shot = testsupport::GrabWindowShown(w, &shown);
        EXPECT_TRUE(shown);
        return shot;
    }
    // Several shots side by side in one picture.
    static void Save(const QString& name, const std::vector<QImage>& shots) {
        // Each shot takes its width plus 20, which leaves 10 at both ends and 20 between shots.
        // Shots of 300x200 and 100x250 give a sheet of 440x270, with the shots drawn at x = 10 and
        // x = 330. An empty list gives width 0, a null image, and the save below fails the test.
        int width = 0, height = 0;
        for (const QImage& s : shots) {
            width += s.width() + 20;
            height = std::max(height, s.height());
        }
        QImage sheet(width, height + 20, QImage::Format_RGB32);
        sheet.fill(QColor(60, 60, 60));
        QPainter p(&sheet);
        int x = 10;
        for (const QImage& s : shots) {
            p.drawImage(x, 10, s);
            x += s.width() + 20;
        }
        p.end();
        const QString path = QStringLiteral(VESK_SHOTS_DIR "/") + name + QStringLiteral(".png");
        EXPECT_TRUE(sheet.save(path)) << path.toStdString();
    }

    // Holds the picture file that the portrait test writes and loads.
    testsupport::TempDir m_dir;
    QStringList m_reports;
};

TEST_F(Shots, SettingsWindowPages) {
    std::vector<QImage> shots;
    CSettingDlg dialog(theApp());
    // One dialog serves all three shots: the first page is chosen before it is shown, the others
    // by calling the page handlers on the open window.
    dialog.m_page = kSettingPersonal;
    shots.push_back(Grab(dialog));
    dialog.OnSystemPage();
    shots.push_back(Grab(dialog));
    dialog.OnPermissionPage();
    shots.push_back(Grab(dialog));
    Save(QStringLiteral("settings_pages"), shots);
}

TEST_F(Shots, ProxyPageForEachType) {
    // A reference, so the copies below land in the application's own settings, and they do so
    // before the page is built.
    SystemSetting& s = theApp().m_setting;
    std::strcpy(s.szSocksHost, "127.0.0.1");
    std::strcpy(s.szSocksUser, "alice");
    std::strcpy(s.szSocksPassword, "secret");
    std::strcpy(s.szHttpHost, "proxy.example");
    std::vector<QImage> shots;
    CProxySettingDlg page;
    // This picture is dropped; the call is made to have the page on screen before its combo box is
    // looked up.
    Grab(page);
    auto* combo = page.findChild<CSkinComboBox*>(ControlName(kIdProxyType));
    for (int i = 0; i < 4; ++i) {
        combo->setCurrentIndex(i);
        // Called by hand with the same index, so the page follows even when the combo box
        // announces no change, as can happen when index 0 is already the current one.
        page.OnTypeChanged(i);
        shots.push_back(Grab(page));
    }
    Save(QStringLiteral("proxy_types"), shots);
}

TEST_F(Shots, SmallDialogs) {
    std::vector<QImage> shots;
    {
        // Each dialog lives in a block of its own and is gone before the next one opens, so it
        // cannot cover the next one in a screen grab.
        CGatewayLoginDlg msn(theApp());
        msn.m_gatewayKind = kJidKindMsn;
        shots.push_back(Grab(msn));
    }
    {
        CGatewayLoginDlg qq(theApp());
        qq.m_gatewayKind = kJidKindQq;
        // Shown before its fields are looked up and filled; Grab then only moves the open window
        // and takes the picture.
        qq.show();
        qq.findChild<QLineEdit*>(ControlName(kIdGatewayUser))->setText(QStringLiteral("123456"));
        qq.findChild<QLineEdit*>(ControlName(kIdGatewayPassword))->setText(QStringLiteral("pw"));
        shots.push_back(Grab(qq));
    }
    {
        CChangePwdDlg pwd(theApp());
        shots.push_back(Grab(pwd));
    }
    {
        CSmsInviteDlg sms(theApp());
        sms.show();
        sms.findChild<QLineEdit*>(ControlName(kIdSmsNumber))
            ->setText(QStringLiteral("13800138000"));
        sms.findChild<QLineEdit*>(ControlName(kIdSmsName))->setText(QStringLiteral("小明"));
        shots.push_back(Grab(sms));
    }
    Save(QStringLiteral("small_dialogs"), shots);
}

// The move-group dialog and a buddy request as the user meets them: every
// button takes a click at its centre, every text fits.
TEST_F(Shots, MoveGroupAndBuddyRequest) {
    CRosterModel& roster = theApp().m_roster;
    // The roster is global and SetUp does not touch it, so the test starts from an empty one and
    // empties it again at its end.
    roster.ClearRoster();
    roster.AddGroup(QStringLiteral("我的好友"), 0);
    roster.AddGroup(QStringLiteral("同事"), 0);
    std::vector<QImage> shots;
    {
        CGroupEditDlg move(theApp());
        move.m_mode = 2;
        move.m_oldText = QStringLiteral("小红");
        move.m_newText = QStringLiteral("我的好友");
        shots.push_back(Grab(move));
        // Runs after the grab, when the window is already on screen.
        testsupport::ExpectWindowLooksRight(&move);
    }
    {
        CBuddyRequestDlg request(theApp());
        request.m_requester = QStringLiteral("10003");
        request.m_message = QStringLiteral("我是老王，我们在同一个部门，请加我为好友，谢谢！");
        shots.push_back(Grab(request));
        testsupport::ExpectWindowLooksRight(&request);
    }
    roster.ClearRoster();
    Save(QStringLiteral("move_group_and_buddy_request"), shots);
}

TEST_F(Shots, InformationTexts) {
    std::vector<QImage> shots;
    for (int mode : {kInfoIntroduction, kInfoVoiceHelp, kInfoAbout, kInfoPromotion}) {
        CInfoDlg info(theApp());
        info.m_mode = mode;
        shots.push_back(Grab(info));
    }
    Save(QStringLiteral("information"), shots);
}

TEST_F(Shots, PortraitPanes) {
    QWidget host;
    host.resize(240, 120);
    // Declared after their parent, so they are destroyed before it; the other way round the host
    // would delete children that live on the stack.
    CVeskHtmlView picture(&host), fallback(&host);
    picture.setGeometry(10, 10, 100, 100);
    fallback.setGeometry(130, 10, 100, 100);
    // Wider than high, with a centred circle: 16 pixels are left at each side and 8 above and
    // below. A stretched or cropped portrait is therefore easy to see in the shot.
    QImage face(64, 48, QImage::Format_RGB32);
    face.fill(QColor(30, 120, 200));
    {
        // The block ends the painter before the image is saved.
        QPainter p(&face);
        p.setBrush(Qt::yellow);
        p.drawEllipse(QRect(16, 8, 32, 32));
    }
    const QString path = QString::fromStdString(m_dir.str()) + QStringLiteral("/face.png");
    ASSERT_TRUE(face.save(path));
    host.show();
    // For both panes the mode and the path are set before the page is opened; the second pane
    // differs only in taking the default portrait's path.
    picture.SetPageMode(CVeskHtmlView::kModeLocal);
    picture.SetPicturePath(path);
    picture.NavigateResource(kPortraitPageId);
    fallback.SetPageMode(CVeskHtmlView::kModeLocal);
    fallback.SetPicturePath(CVeskHtmlView::DefaultPortraitPath());
    fallback.NavigateResource(kPortraitPageId);
    Save(QStringLiteral("portrait_panes"), {Grab(host)});
}

} // namespace
