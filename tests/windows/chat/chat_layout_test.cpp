#include "chat/chat_layout.h"
#include "uikit/skin_button.h"

#include <QFontMetrics>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(ChatLayout, RectanglesFollowTheClientSize) {
    for (const QSize size : {QSize(461, 370), QSize(800, 600), QSize(1280, 1000)}) {
        const int W = size.width();
        const int H = size.height();
        const ChatLayout l = ComputeLayout(size);
        EXPECT_EQ(l.input, QRect(11, H - 74, W - 218, 61));
        EXPECT_EQ(l.sendArea, QRect(W - 207, H - 74, 78, 61));
        EXPECT_EQ(l.display, QRect(11, 60, W - 140, H - 161));
        EXPECT_EQ(l.addressee, QRect(11, 40, W - 296, 16));
        EXPECT_EQ(l.hint, QRect(W - 160, 40, 150, 16));
        EXPECT_EQ(l.attachment, QRect(259, H - 96, std::max(80, W - 129 - 259), 16));
        // The line holds its text, in the window's font made as small as
        // needed but legible.
        const QString line = QStringLiteral("附件信息[docx]");
        const QFont font = FitFontToWidth(KitFont(14), line, l.attachment.width(), 11);
        EXPECT_GE(font.pixelSize(), 11);
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), l.attachment.width());
        EXPECT_EQ(l.ownPortrait, QRect(W - 116, H - 133, 100, 100));
        EXPECT_EQ(l.peerPortrait, QRect(W - 116, 65, 100, 100));
        EXPECT_EQ(l.peerName, QRect(51, 40, W - 366, 16));
        EXPECT_EQ(l.close, QPoint(W - 35, 0));
        EXPECT_EQ(l.maximize, QPoint(W - 55, 0));
        EXPECT_EQ(l.minimize, QPoint(W - 95, 0));
        EXPECT_EQ(l.send, QPoint(W - 196, H - 52));
        EXPECT_EQ(l.talk, QPoint(146, H - 100));
        EXPECT_EQ(l.ownArrow, QPoint(W - 34, H - 31));
        EXPECT_EQ(l.peerArrow, QPoint(W - 34, 167));
        EXPECT_EQ(l.transferBar, QPoint(W - 110, H - 175));
        EXPECT_EQ(l.transferCancel, QPoint(W - 35, H - 175));
        // The input box and the send area meet; nothing overlaps the display.
        EXPECT_EQ(l.input.right() + 1, l.sendArea.left());
        EXPECT_FALSE(l.display.intersects(l.input));
        EXPECT_FALSE(l.display.intersects(l.peerPortrait));
        EXPECT_FALSE(l.ownPortrait.intersects(l.peerPortrait));
    }
    // The recording bar covers the middle third of the input box.
    EXPECT_EQ(RecordingBarRect(QRect(0, 0, 243, 60)), QRect(4, 20, 235, 20));
}

TEST(ChatLayout, HintTakesTheStatusFirst) {
    struct Case {
        int status;
        int terminal;
        const char* group;
        bool voice;
        const char* hint;
    };
    // Status 7 and 0 give the offline text whatever the terminal and voice flag say. Rows three
    // and four differ only in terminal, the last two only in voice.
    const Case cases[] = {
        {7, 2, "我的好友", true, "短信在线，请留言"},
        {0, 2, "我的好友", true, "短信在线，请留言"},
        {1, 2, "qq", false, "PC登录,请发送图片和语音"},
        {1, 1, "qq", false, "QQ登录,请发送图片和语音"},
        {3, 1, "MSN", false, "MSN登录,请发送图片和语音"},
        {1, 1, "我的好友", true, "手机登录,请发送图片和语音"},
        {1, 1, "我的好友", false, "手机登录,请聊天"},
    };
    for (const Case& c : cases) {
        BuddyRecord b;
        b.status = c.status;
        b.terminalType = c.terminal;
        b.groupName = QString::fromUtf8(c.group);
        b.voiceCapable = c.voice;
        EXPECT_EQ(PeerHint(b).toStdString(), c.hint) << c.status << " " << c.terminal;
    }
}

TEST(ChatLayout, Keys) {
    EXPECT_EQ(ClassifyChatKey(Qt::Key_Return, Qt::NoModifier), ChatKey::Send);
    // Qt reports the keypad's Enter with KeypadModifier set, so a test for exactly NoModifier
    // would miss it.
    EXPECT_EQ(ClassifyChatKey(Qt::Key_Enter, Qt::KeypadModifier), ChatKey::Send);
    EXPECT_EQ(ClassifyChatKey(Qt::Key_Return, Qt::ControlModifier), ChatKey::NewLine);
    EXPECT_EQ(ClassifyChatKey(Qt::Key_Escape, Qt::NoModifier), ChatKey::Swallow);
    EXPECT_EQ(ClassifyChatKey(Qt::Key_A, Qt::NoModifier), ChatKey::Pass);
}

} // namespace
