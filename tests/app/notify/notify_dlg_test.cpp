// The notification popups and the system-message window: placement, preview
// and stacking as tables, lifetimes with the popups' own timers (shortened),
// and the system-message window's plain text and results.
#include "notify/notify_dlg.h"
#include "notify/sysmsg_dlg.h"

#include "app/client_app.h"
#include "skin_fixture.h"
#include "testsupport/user_input.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixed in place of the real screen, so every expected rectangle can be worked out by hand: the
// right edge is at 1280 and the bottom at 994.
const QRect kWork(0, 0, 1280, 994);

TEST(PopupPlacement, BottomRightThenUpwards) {
    // A popup is 190 by 135 and keeps 10 pixels from the right and 5 from the bottom: 1280 - 190 -
    // 10 = 1080 and 994 - 135 - 5 = 854. The second area ends at the same corner, 100 + 1180 and
    // 50 + 944, so it gives the same rectangle.
    EXPECT_EQ(notify::BaseRect(kWork), QRect(1080, 854, 190, 135));
    // A work area that does not start at the corner keeps its own offset.
    EXPECT_EQ(notify::BaseRect(QRect(100, 50, 1180, 944)), QRect(1080, 854, 190, 135));
    EXPECT_EQ(notify::NextMessageRect(std::nullopt, kWork), QRect(1080, 854, 190, 135));
    // A popup goes directly above the previous one with no gap: 854 - 135 = 719. The column stays
    // at 1080.
    EXPECT_EQ(notify::NextMessageRect(QRect(1080, 854, 190, 135), kWork),
              QRect(1080, 719, 190, 135));
}

TEST(PopupPreview, TwentyGbkBytesWithoutHalfACharacter) {
    struct Case {
        // A Chinese character takes two bytes in GBK. After 19 letters the next one would end at
        // byte 21, so it is left out whole; after 18 letters it ends exactly at 20 and stays. Ten
        // Chinese characters fill the limit and the eleventh goes.
        QString message, preview;
    } cases[] = {
        {QString(19, QLatin1Char('a')) + QStringLiteral("中文"), QString(19, QLatin1Char('a'))},
        {QString(18, QLatin1Char('a')) + QStringLiteral("中文"),
         QString(18, QLatin1Char('a')) + QStringLiteral("中")},
        {QString(25, QLatin1Char('b')), QString(20, QLatin1Char('b'))},
        {QStringLiteral("一二三四五六七八九十十一"), QStringLiteral("一二三四五六七八九十")},
        {QStringLiteral("短"), QStringLiteral("短")},
        {QString(), QString()},
        // A character GBK cannot hold stands as one byte, a surrogate pair whole.
        {QString(19, QLatin1Char('c')) + QStringLiteral("😀x"),
         QString(19, QLatin1Char('c')) + QStringLiteral("😀")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notify::Preview(c.message), c.preview) << c.message.toStdString();
    // With true the text announces that the buddy came online and the message is not used. With
    // false the dots follow the preview even when nothing was cut, as with this two-character
    // message.
    EXPECT_EQ(notify::PopupText(true, QStringLiteral("鲍勃"), QString()),
              QStringLiteral("鲍勃\n上线了"));
    EXPECT_EQ(notify::PopupText(false, QStringLiteral("鲍勃"), QStringLiteral("你好")),
              QStringLiteral("鲍勃说:\n你好......"));
}

class Popups : public SkinFixture {
  protected:
    // The work area is set after the base fixture is up and before any popup is shown, since
    // placement depends on it.
    void SetUp() override {
        SkinFixture::SetUp();
        popups.SetWorkArea(kWork);
    }
    // The popups member outlives this method, so open popups are closed by hand while the base
    // fixture is still in place.
    void TearDown() override {
        popups.CloseAll();
        SkinFixture::TearDown();
    }
    CNotifyPopups popups;
};

TEST_F(Popups, ThreeMessagesStackAndGoInTheOrderTheyCame) {
    popups.SetLifetimes(100, 300);
    std::vector<int> gone;
    for (int i = 0; i < 3; ++i) {
        CNotifyDlg* p = popups.ShowMessage(1, QStringLiteral("鲍勃"), "10002@vesk",
                                           QStringLiteral("第%1条").arg(i));
        // The index is captured by value, so each popup reports its own number when it is
        // destroyed. The 20 ms wait below staggers the starts, which gives the expiries a definite
        // order.
        QObject::connect(p, &QObject::destroyed, [&gone, i] { gone.push_back(i); });
        QTest::qWait(20);
    }
    const std::vector<CNotifyDlg*> live = popups.MessagePopups();
    ASSERT_EQ(live.size(), 3u);
    // The list runs from oldest to newest, each popup 135 pixels above the one before: 854, 719,
    // 584.
    EXPECT_EQ(live[0]->geometry(), QRect(1080, 854, 190, 135));
    EXPECT_EQ(live[1]->geometry(), QRect(1080, 719, 190, 135));
    EXPECT_EQ(live[2]->geometry(), QRect(1080, 584, 190, 135));
    for (CNotifyDlg* p : live) {
        // A popup may appear while the user is typing in another window, so it must neither
        // activate itself nor accept the focus.
        EXPECT_TRUE(p->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(p->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(p->Mode(), CNotifyDlg::kModeMessage);
    }
    EXPECT_EQ(live[2]->Text(), QStringLiteral("鲍勃说:\n第2条......"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gone.size() == 3; }, 3000));
    EXPECT_EQ(gone, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(popups.MessagePopups().empty());
    // With none left the next one starts at the bottom again.
    EXPECT_EQ(popups.ShowMessage(0, QStringLiteral("x"), "x", {})->geometry(),
              QRect(1080, 854, 190, 135));
}

TEST_F(Popups, ABurstStacksNoHigherThanTheWorkArea) {
    std::vector<CNotifyDlg*> made;
    for (int i = 0; i < 40; ++i)
        made.push_back(popups.ShowMessage(0, QStringLiteral("鲍勃"), "10002@vesk",
                                          QStringLiteral("第%1条").arg(i)));
    // 994 pixels hold seven popups of 135 above one another.
    const std::vector<CNotifyDlg*> live = popups.MessagePopups();
    ASSERT_EQ(live.size(), 7u);
    // The seventh popup has its top at 854 - 6 * 135 = 44. An eighth would start at -91, outside
    // the area, so ShowMessage returns null from index 7 on, and callers must expect that.
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i] != nullptr, i < 7) << i;
    for (CNotifyDlg* p : live)
        EXPECT_TRUE(kWork.contains(p->geometry())) << p->geometry().top();
}

TEST_F(Popups, PlacementLooksOnlyAtLivePopups) {
    CNotifyDlg* first = popups.ShowMessage(0, QStringLiteral("a"), "a", {});
    CNotifyDlg* second = popups.ShowMessage(0, QStringLiteral("b"), "b", {});
    // The newest goes early: the next one is placed above the one still there.
    second->close();
    // The closed popup may leave the list only once events are handled, so the test waits for that
    // before it asks for the next placement.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return popups.MessagePopups().size() == 1; }, 3000));
    CNotifyDlg* third = popups.ShowMessage(0, QStringLiteral("c"), "c", {});
    EXPECT_EQ(third->geometry().top(), first->geometry().top() - 135);
}

TEST_F(Popups, ANewOnlinePopupReplacesTheOpenOneAtOnce) {
    popups.SetLifetimes(200, 200);
    // QPointer turns null when the popup is deleted. The check after the replacement can therefore
    // accept both a popup already destroyed and one that is merely hidden and waits for deletion.
    QPointer<CNotifyDlg> first = popups.ShowOnline(1, QStringLiteral("鲍勃"));
    EXPECT_EQ(first->Text(), QStringLiteral("鲍勃\n上线了"));
    EXPECT_EQ(first->geometry(), QRect(1080, 854, 190, 135));
    CNotifyDlg* second = popups.ShowOnline(2, QStringLiteral("卡罗"));
    EXPECT_EQ(popups.Online(), second);
    EXPECT_TRUE(!first || !first->isVisible());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return popups.Online() == nullptr; }, 3000));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return first.isNull(); }, 3000));
    // HideOpenDialogs takes an open one away.
    popups.ShowOnline(0, QStringLiteral("x"));
    popups.HideOnline();
    EXPECT_EQ(popups.Online(), nullptr);
}

TEST_F(Popups, APopupCannotBeDragged) {
    CNotifyDlg* p = popups.ShowMessage(0, QStringLiteral("a"), "a", {});
    const QPoint at = p->pos();
    // The pointer moves by 40 and 30 pixels with the button held; a draggable window would change
    // its position by that much.
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(p, QPoint(90, 40));
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(90, 40));
    EXPECT_EQ(p->pos(), at);
}

using SysMsg = SkinFixture;

TEST_F(SysMsg, PlainTextAndItsResults) {
    struct Case {
        int button;
        int result;
    } cases[] = {{CSysMsgDlg::kIdOkButton, kIdOk},
                 {CSysMsgDlg::kIdCancelButton, kIdCancel},
                 {kIdCloseButton, kIdCancel}};
    for (const Case& c : cases) {
        CSysMsgDlg dialog;
        dialog.SetText(QStringLiteral("\r\n  <b>系统</b> & 通知"));
        QString shown;
        QSize size;
        QRect edit;
        // DoModal blocks, so the checks and the click are queued first and run inside its event
        // loop, when the dialog is open. The values are copied out because they are compared after
        // it returns.
        QTimer::singleShot(0, &dialog, [&] {
            auto* text = dialog.findChild<QPlainTextEdit*>(ControlName(CSysMsgDlg::kIdTextEdit));
            ASSERT_NE(text, nullptr);
            shown = text->toPlainText();
            size = dialog.size();
            edit = text->geometry();
            EXPECT_TRUE(text->isReadOnly());
            auto* button = dialog.findChild<CSkinButton*>(ControlName(c.button));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.button;
        // The leading \r\n comes back as a single \n, while the spaces, the tags and the ampersand
        // stay as typed: the text is not read as markup.
        EXPECT_EQ(shown, QStringLiteral("\n  <b>系统</b> & 通知"));
        EXPECT_EQ(size, QSize(250, 200));
        // A QRect made from two corners includes both, so the edit is 229 - 20 + 1 = 210 wide and
        // 167 - 58 + 1 = 110 high.
        EXPECT_EQ(edit, QRect(QPoint(20, 58), QPoint(229, 167)));
    }
    CSysMsgDlg escaped;
    QTimer::singleShot(0, &escaped, [&] { QTest::keyClick(&escaped, Qt::Key_Escape); });
    EXPECT_EQ(escaped.DoModal(), kIdCancel);
}

} // namespace
