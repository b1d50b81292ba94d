// Screenshots of the menus, the drift window with two unread messages, three
// stacked popups, the system-message window, the do-not-disturb dialog and
// the update progress at 25 %, grabbed from the screen so the window shapes
// show as the user sees them.
#include "app/client_app.h"
#include "dialogs/sms_quiet_dlg.h"
#include "dialogs/update_progress_dlg.h"
#include "main/popup_menus.h"
#include "notify/drift_dlg.h"
#include "notify/notify_dlg.h"
#include "notify/sysmsg_dlg.h"
#include "testsupport/screen_shot.h"
#include "testsupport/window_checks.h"
#include "uikit/bitmap_file.h"
#include "uikit/bmp_menu.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Parent and command target for the menus under test. OnCommand does nothing, so a command that a
// menu might report changes nothing in the program.
class Owner : public QWidget, public IMenuCommandTarget {
  public:
    void OnCommand(int) override {}
};

// GTEST_SKIP in SetUp keeps the test body from running, so the tests can take the X screen and the
// skin for granted. MenuShot calls Grab while the menu is still up and hands the picture back for
// Save.
class Shots : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        if (!QFileInfo::exists(ProgramPath(QStringLiteral("SkinBmp\\浮动窗口背景.bmp"))))
            GTEST_SKIP() << "no skin in " << VESK_PROGRAM_DIR;
        // mkpath makes missing parents too and accepts a folder that is already there. A folder
        // that could not be made shows up later as a failed save.
        QDir().mkpath(QStringLiteral(VESK_SHOTS_DIR));
    }

    // The rectangle once the screen shows the windows as they painted.
    static QImage Grab(const QRect& r, std::initializer_list<QWidget*> windows) {
        bool shown = false;
        QImage shot = testsupport::GrabScreenShowing(r, windows, &shown);
        // This check does not end the test, so the picture is returned even when the windows never
        // showed, and the saved file then tells what was on the screen instead.
        EXPECT_TRUE(shown) << "the screen never showed the windows";
        return shot;
    }
    // An ASSERT in a helper returns from the helper only: after a null image the calling test goes
    // on, already marked as failed. The name becomes part of the file name, so "drift" gives
    // notify_drift.png.
    static void Save(const QImage& image, const char* name) {
        ASSERT_FALSE(image.isNull()) << name;
        const QString path =
            QStringLiteral(VESK_SHOTS_DIR "/notify_%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // Shows the menu the builder makes, grabs it and closes it.
    static QImage MenuShot(const std::function<int(QWidget*)>& show, QSize* size = nullptr) {
        Owner owner;
        owner.setGeometry(100, 100, 10, 10);
        // Declared before the timer whose slot writes to it, so it outlives the last tick.
        QImage shot;
        // Once the menu is up and on the screen it is grabbed and closed.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            CBmpMenu* menu = PopupMenus().Menu();
            // The conditions follow the stages of coming up: no menu object yet, not shown, no
            // native window, not exposed. A tick that meets one of them leaves, and the next looks
            // again 5 ms later.
            if (!menu || !menu->isVisible() || !menu->windowHandle() ||
                !menu->windowHandle()->isExposed())
                return;
            // Stopped before the grab, so that no further tick can enter this slot while Grab
            // waits for the screen.
            look.stop();
            shot = Grab(menu->geometry(), {menu});
            if (size) *size = menu->size();
            menu->hide();
        });
        // The timer has to run before show is called: shot is returned right after that call, so
        // only ticks that arrive during it can fill it.
        look.start(5);
        // A fixed pointer position, just outside the owner that covers 100 to 109 both ways, keeps
        // the run from depending on where the pointer was left.
        QCursor::setPos(120, 120);
        EXPECT_EQ(show(&owner), 1);
        return shot;
    }
};

TEST_F(Shots, MainAndBuddyMenus) {
    Save(MenuShot([](QWidget* o) { return ShowMainMenu(o); }), "main_menu");
    Save(MenuShot([](QWidget* o) { return ShowBuddyMenu(o, kBigFaceMode); }), "buddy_menu");
}

// The strip's name lies in its bottom rows, which a menu of one or two items
// shows whole: the menu is at least as tall.
TEST_F(Shots, OneAndTwoItemMenusShowTheStripsName) {
    const struct {
        const char* name;
        std::function<int(QWidget*)> show;
    } menus[] = {
        {"one_item_menu", [](QWidget* o) { return ShowAttachDeleteMenu(o); }},
        {"two_item_menu", [](QWidget* o) { return ShowAttachOpenMenu(o); }},
    };
    for (const auto& m : menus) {
        QSize size;
        const QImage shot = MenuShot(m.show, &size);
        Save(shot, m.name);
        EXPECT_GE(size.height(), uikit::kMenuStripNameRows) << m.name;
        // The name's white pixels show in the strip.
        int white = 0;
        // Each comparison adds 0 or 1, so this counts the nearly white pixels (lightness runs to
        // 255) in the strip's columns over the full height. A null shot has height 0 and leaves
        // the count at 0, which fails the check below.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < uikit::kMenuStripWidth; ++x)
                white += shot.pixelColor(x, y).lightness() > 240;
        EXPECT_GT(white, 40) << m.name;
    }
}

// A message box carries the program's name as its caption, and its buttons
// and texts fit.
TEST_F(Shots, MessageBoxWithItsCaption) {
    CSkinMessageBox box(QStringLiteral("您真的要删除该联系人吗？"), kMbOkCancel | kMbIconQuestion);
    box.move(100, 100);
    // show() returns at once, so the test itself can grab and inspect the box while it is up.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    Save(Grab(box.frameGeometry(), {&box}), "message_box");
    auto* caption = box.findChild<QLabel*>(QStringLiteral("caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Talvex"));
    EXPECT_TRUE(caption->isVisible());
    testsupport::ExpectWindowLooksRight(&box);
    box.reject();
}

TEST_F(Shots, DriftWindowWithTwoUnread) {
    CClientApp& app = theApp();
    app.m_own.nick = QStringLiteral("爱丽丝的手机");
    // Each record goes to the front, so the list ends up with 13900000000@vesk first and vesk
    // second. It is filled before the window is created and shown.
    for (const char* sender : {"vesk", "13900000000@vesk"}) {
        auto record = std::make_unique<UnreadMessage>();
        record->sender = sender;
        app.m_unreadList.push_front(std::move(record));
    }
    CDriftDlg drift;
    drift.Create();
    drift.move(200, 200);
    drift.ShowDrift();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drift));
    EXPECT_FALSE(drift.Shape().isEmpty());
    EXPECT_TRUE(drift.NewMessageButton()->isVisible());
    // Four pixels more on each side, so a 100 by 50 window gives a 108 by 58 picture with the
    // background around the window's shape.
    Save(Grab(drift.frameGeometry().adjusted(-4, -4, 4, 4), {&drift}), "drift");
    // The list belongs to the program's object, which outlives this test; later tests must not
    // find these records.
    app.m_unreadList.clear();
}

TEST_F(Shots, ThreeStackedPopups) {
    CNotifyPopups popups;
    // Long lifetimes, so the first popup is still up when the third has been waited for and
    // grabbed.
    popups.SetLifetimes(60000, 60000);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    popups.SetWorkArea(work);
    popups.ShowMessage(1, QStringLiteral("鲍勃"), "10002@vesk",
                       QStringLiteral("晚上一起吃饭吗？我在老地方等你"));
    popups.ShowMessage(2, QStringLiteral("卡罗"), "10003@vesk",
                       QStringLiteral("<b>不是粗体</b> & 纯文本"));
    popups.ShowMessage(0, QStringLiteral("大卫"), "10004@vesk",
                       QStringLiteral("hello, this is a long message"));
    const std::vector<CNotifyDlg*> live = popups.MessagePopups();
    // Has to end the test on a wrong count, because the lines below index up to live[2].
    ASSERT_EQ(live.size(), 3u);
    for (CNotifyDlg* p : live)
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    // The union of the first and the last popup spans the one stacked between them.
    const QRect all = live[0]->frameGeometry().united(live[2]->frameGeometry());
    Save(Grab(all.adjusted(-6, -6, 6, 6), {live[0], live[1], live[2]}), "popups");
    popups.CloseAll();
}

TEST_F(Shots, SystemMessageWindow) {
    CSysMsgDlg dialog;
    dialog.SetText(QStringLiteral("\r\n  Talvex新版本已发布，点击确定下载升级包。<b>纯文本</b>"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Save(Grab(dialog.frameGeometry().adjusted(-4, -4, 4, 4), {&dialog}), "sysmsg");
}

TEST_F(Shots, QuietPeriodDialog) {
    CSmsQuietDlg dialog;
    dialog.m_choice = QStringLiteral("三天不接收短信");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Save(Grab(dialog.frameGeometry().adjusted(-4, -4, 4, 4), {&dialog}), "sms_quiet");
}

TEST_F(Shots, UpdateProgressAtAQuarter) {
    CUpdateProgressDlg dialog(theApp());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // 512 of 2048 KiB is a quarter, so the position has to read 25.
    dialog.SetProgress(512 * 1024, 2048 * 1024);
    EXPECT_EQ(dialog.Position(), 25);
    Save(Grab(dialog.frameGeometry().adjusted(-4, -4, 4, 4), {&dialog}), "update_progress");
}

} // namespace
