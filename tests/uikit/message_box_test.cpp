/*
 * Checks the message box from its pure parts up to the running dialog. A type selects the buttons,
 * each button has a command number counted from 1, and MessageBoxResult turns type and number into
 * the value exec() returns. Layout is computed from font metrics alone, so it is tested with fixed
 * numbers and no window. The dialog tests queue their work on a zero timer before calling exec(),
 * since exec() does not return until the box is closed.
 */
#include "support/skin_fixture.h"

#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace {

using namespace uikit;

// Icon flags do not change the result. A number without a button gives no value, except that 2
// cancels a box that has only an OK button, so such a box can still be dismissed.
TEST(MessageBoxResult, PerTypeAndCommand) {
    struct Case {
        unsigned type;
        int id;
        std::optional<int> result;
    } cases[] = {
        {kMbOk, 1, kIdOk},
        {kMbOk, 2, kIdCancel},
        {kMbOk | kMbIconExclamation, 2, kIdCancel},
        {kMbOk, 3, std::nullopt},
        {kMbOkCancel, 1, kIdOk},
        {kMbOkCancel, 2, kIdCancel},
        {kMbYesNoCancel, 1, kIdYes},
        {kMbYesNoCancel, 2, kIdNo},
        {kMbYesNoCancel, 3, kIdCancel},
        {kMbYesNo | kMbIconQuestion, 1, kIdYes},
        {kMbYesNo, 2, kIdNo},
        {kMbYesNo, 3, std::nullopt},
        {kMbRetryCancel, 1, kIdRetry},
        {kMbRetryCancel, 2, kIdCancel},
        {0x6, 1, kIdOk}, // outside the table: still closable
        {0x6, 2, kIdCancel},
        {kMbOk, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxResult(c.type, c.id), c.result) << c.type << " id " << c.id;
    EXPECT_EQ(MessageBoxButtons(kMbYesNoCancel),
              (QStringList{QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")}));
    EXPECT_EQ(MessageBoxButtons(0x6), QStringList{QStringLiteral("确定")});
}

TEST(MulDivRound, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDivRound(8, 7, 4), 14);
    EXPECT_EQ(MulDivRound(10, 7, 4), 18);  // 17.5
    EXPECT_EQ(MulDivRound(14, 13, 8), 23); // 22.75
    EXPECT_EQ(MulDivRound(-10, 7, 4), -18);
    // A zero divisor gives -1 instead of dividing, a value that a normal division can also
    // produce.
    EXPECT_EQ(MulDivRound(1, 1, 0), -1);
}

// The window is 4 wider and 12 higher than W and H. The button row is centred: (178 - 133) / 2 is
// 22 after rounding down, plus 4 gives x 26, and the second button follows at 26 + 63 + 7 = 96.
// The text starts after the icon and its gap, at 18 + 32 + 18 = 68.
TEST(LayoutMessageBox, TwoButtonsAndAnIcon) {
    // Average character 7 x 16, text 100 x 16.
    MessageBoxGeometry g = LayoutMessageBox(7, 16, QSize(100, 16), true, 2);
    // margins 14 / 16, icon gap 18, above 20, button 63 x 28, gap 7.
    // content 150 x 32; buttons 133; W = 178, H = 32 + 32 + 28 + 20 = 112.
    EXPECT_EQ(g.window, QSize(182, 124));
    EXPECT_EQ(g.icon, QRect(18, 43, 32, 32));
    EXPECT_EQ(g.text, QRect(68, 53, 100, 16));
    ASSERT_EQ(g.buttons.size(), 2u);
    EXPECT_EQ(g.buttons[0], QRect(26, 88, 63, 28));
    EXPECT_EQ(g.buttons[1], QRect(96, 88, 63, 28));
}

// The text is only 10 wide, so the button row decides: 203 plus two margins of 14 is 231. The
// first button then starts right at the margin, and so does the text, as there is no icon.
TEST(LayoutMessageBox, WideButtonsSetTheWidth) {
    MessageBoxGeometry g = LayoutMessageBox(7, 16, QSize(10, 16), false, 3);
    // buttons 3 x 63 + 2 x 7 = 203; W = 231.
    EXPECT_EQ(g.window.width(), 235);
    EXPECT_EQ(g.buttons[0].left(), 4 + 14);
    EXPECT_EQ(g.text.left(), 4 + 14);
}

using SkinMessageBoxTest = SkinFixture;

// Runs the box and sends it a key once its loop runs.
int RunWithKey(unsigned type, int key) {
    CSkinMessageBox box(QStringLiteral("<b>不是 HTML</b>"), type);
    // The box is the timer's context, so the lambda cannot run after the box is gone.
    QTimer::singleShot(0, &box, [&box, key] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The key goes to the focused widget, as a typed key would, and to the box itself if
        // nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
        QApplication::sendEvent(target, &press);
    });
    return box.exec();
}

// Escape acts as command 2 and Enter as command 1, which is why Escape means "no" even in the box
// that also has a cancel button.
TEST_F(SkinMessageBoxTest, EscapeAndEnterResultsPerType) {
    struct Case {
        unsigned type;
        int key;
        int result;
    } cases[] = {
        {kMbOk, Qt::Key_Escape, kIdCancel},          {kMbOk, Qt::Key_Return, kIdOk},
        {kMbOkCancel, Qt::Key_Escape, kIdCancel},    {kMbYesNo, Qt::Key_Escape, kIdNo},
        {kMbYesNoCancel, Qt::Key_Escape, kIdNo},     {kMbYesNo, Qt::Key_Return, kIdYes},
        {kMbRetryCancel, Qt::Key_Escape, kIdCancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunWithKey(c.type, c.key), c.result) << c.type << " key " << c.key;
}

TEST_F(SkinMessageBoxTest, ButtonsTextAndPlainTextShown) {
    CSkinMessageBox box(QStringLiteral("<i>x</i>"), kMbYesNo | kMbIconQuestion);
    // These checks run while the box is open, because isVisible() is true only when the parents
    // are shown too.
    QTimer::singleShot(0, &box, [&box] {
        ASSERT_EQ(box.Buttons().size(), 2u);
        EXPECT_EQ(box.Buttons()[0]->TooltipText(), QStringLiteral("是"));
        EXPECT_EQ(box.Buttons()[0]->width(), TextButtonWidth(QStringLiteral("是")));
        auto* text = box.findChild<QLabel*>(ControlName(kIdMessageText));
        ASSERT_NE(text, nullptr);
        // A label guesses the format by default and would take this text for markup.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), QStringLiteral("<i>x</i>"));
        auto* icon = box.findChild<QLabel*>(ControlName(kIdMessageIcon));
        EXPECT_TRUE(icon && icon->isVisible());
        box.Buttons()[1]->click();
    });
    EXPECT_EQ(box.exec(), kIdNo);
}

TEST_F(SkinMessageBoxTest, ALongTextGrowsTheBoxInHeight) {
    QString longText;
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("word ");
    CSkinMessageBox shortBox(QStringLiteral("short"), kMbOk);
    CSkinMessageBox longBox(longText, kMbOk);
    QSize shortSize;
    QSize longSize;
    QTimer::singleShot(0, &shortBox, [&] {
        shortSize = shortBox.size();
        shortBox.OnButton(1);
    });
    shortBox.exec();
    // This timer starts after the first box has closed; started earlier, it would fire inside the
    // first box's loop.
    QTimer::singleShot(0, &longBox, [&] {
        longSize = longBox.size();
        longBox.OnButton(1);
    });
    longBox.exec();
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    // The 2000 characters have to wrap: the box gets more than three times as high, while its
    // width stays near half the screen.
    EXPECT_GT(longSize.height(), shortSize.height() * 3);
    EXPECT_LE(longSize.width(), halfScreen + 60);
}

} // namespace
