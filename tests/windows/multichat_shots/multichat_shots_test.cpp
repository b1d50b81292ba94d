// The multi-person window with two participants and an own echo, and the
// history with an expanded group, the marked buddy and rows of every picture,
// grabbed from the screen.
#include "history/chat_history_dlg.h"
#include "history_test_support.h"
#include "multichat_test_support.h"
#include "testsupport/screen_shot.h"
#include "uikit/skin_list_ctrl.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

namespace {

// Shows the window and brings it to the front before the grab, since the picture is taken from the
// screen. The checks are EXPECTs because ASSERT cannot return from a function with a result, so
// after a failure the caller still gets whatever image came back.
QImage Grab(QWidget& w) {
    w.move(40, 40);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    bool shown = false;
    QImage shot = testsupport::GrabWindowShown(w, &shown);
    EXPECT_TRUE(shown);
    return shot;
}

void Save(const QImage& shot, const char* name) {
    QDir().mkpath(QStringLiteral(VESK_SHOTS_DIR));
    const QString path = QStringLiteral(VESK_SHOTS_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

// Each test asks this before it builds a window; on another Qt platform, such as offscreen, it is
// skipped instead of failing.
bool HasX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

class MultiChatShot : public multichat_test::MultiChatAgent {};

TEST_F(MultiChatShot, TwoParticipantsAndAnOwnEcho) {
    if (!HasX()) GTEST_SKIP() << "needs an X server";
    theApp().m_own.nick = QStringLiteral("小明");
    CMultiChatDlg window(theApp(), "10002-1700000000-7", false);
    vesk_msg* m = FromBob("10002-1700000000-7", "hi");
    auto r = Record(m, QStringLiteral("你好，晚上一起吃饭吗？ :)"));
    window.ShowReceived(r.get());
    window.Input()->setPlainText(QStringLiteral("好啊 (Y)"));
    window.OnSend();
    // Set after the send and never sent itself, so the picture also shows text waiting in the
    // input box.
    window.Input()->setPlainText(QStringLiteral("几点？"));
    ASSERT_EQ(window.Participants().size(), 2u);
    Save(Grab(window), "multichat_window");
}

class HistoryShot : public history_test::HistoryAgent {};

TEST_F(HistoryShot, AnExpandedGroupTheMarkedBuddyAndRowsOfEveryKind) {
    if (!HasX()) GTEST_SKIP() << "needs an X server";
    CChatHistoryDlg* window = CChatHistoryDlg::Open(theApp(), "10002@vesk");
    ASSERT_NE(window, nullptr);
    window->List()->setCurrentItem(window->List()->topLevelItem(0));
    window->ShowSelectedMessage(0);
    // Grabbed before the checks, which do not stop the test, so a wrong row count or a closed
    // group still leaves a picture to look at.
    const QImage shot = Grab(*window);
    EXPECT_EQ(window->List()->topLevelItemCount(), 5);
    EXPECT_TRUE(window->Tree()->topLevelItem(0)->isExpanded());
    Save(shot, "history_window");
    // The test deletes the window that Open returned; past the null check nothing returns early,
    // so this line is reached.
    delete window;
}

} // namespace
