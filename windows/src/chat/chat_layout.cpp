/*
 * Computes the chat window's geometry and makes its small decisions from plain values, without
 * touching a widget or keeping state. Every position is derived anew from the client size, so a
 * resize needs just another ComputeLayout call. The hint and key rules are ordered tests in which
 * the first match wins, so reordering them changes the result.
 */
#include "chat/chat_layout.h"

#include <algorithm>

// Ltrb takes edges, not a width and height. At the minimum size of 461 x 370 the input box spans x
// 11 to 254 and y 296 to 357, and the send area starts at that same 254.
ChatLayout ComputeLayout(QSize size) {
    const int W = size.width();
    const int H = size.height();
    ChatLayout l;
    l.client = QRect(0, 0, W, H);
    l.input = Ltrb(11, H - 74, W - 207, H - 13);
    l.sendArea = Ltrb(W - 207, H - 74, W - 129, H - 13);
    l.display = Ltrb(11, 60, W - 129, H - 101);
    l.addressee = Ltrb(11, 40, W - 285, 56);
    l.peerName = Ltrb(51, 40, W - 315, 56);
    l.hint = Ltrb(W - 160, 40, W - 10, 56);
    // On to the display's right edge in a wider window: 80 pixels hardly
    // hold "附件信息[ext]", and nothing else lies in that row.
    l.attachment = Ltrb(259, H - 96, std::max(339, W - 129), H - 80);
    l.ownPortrait = Ltrb(W - 116, H - 133, W - 16, H - 33);
    l.peerPortrait = Ltrb(W - 116, 65, W - 16, 165);
    l.transferFrame = Ltrb(W - 122, H - 181, W - 10, H - 141);
    l.minimize = QPoint(W - 95, 0);
    l.maximize = QPoint(W - 55, 0);
    l.close = QPoint(W - 35, 0);
    l.hide = QPoint(W - 22, H - 80);
    l.emoticon = QPoint(10, H - 100);
    l.file = QPoint(60, H - 100);
    l.talk = QPoint(146, H - 100);
    l.font = QPoint(232, H - 100);
    l.send = QPoint(W - 196, H - 52);
    l.ownArrow = QPoint(W - 34, H - 31);
    l.peerArrow = QPoint(W - 34, 167);
    l.transferBar = QPoint(W - 110, H - 175);
    l.transferCancel = QPoint(W - 35, H - 175);
    l.labelProgress = QPoint(W - 110, H - 160);
    l.labelPercent = QPoint(W - 78, H - 160);
    l.labelSign = QPoint(W - 56, H - 160);
    return l;
}

// Adds the width to left() because QRect::right() lies one pixel short of the edge. The division's
// remainder goes to the bar: a height of 61 gives a third of 20 and a bar of 21.
QRect RecordingBarRect(QRect r) {
    const int third = r.height() / 3;
    return Ltrb(r.left() + 4, r.top() + third, r.left() + r.width() - 4,
                r.top() + r.height() - third);
}

// Status 0 or 7 hides whatever the terminal could receive, and voiceCapable counts only when no
// earlier test matched.
QString PeerHint(const BuddyRecord& peer) {
    if (peer.status == 0 || peer.status == 7) return QStringLiteral("短信在线，请留言");
    if (peer.terminalType == 2) return QStringLiteral("PC登录,请发送图片和语音");
    if (peer.groupName.compare(QLatin1String("QQ"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QQ登录,请发送图片和语音");
    if (peer.groupName.compare(QLatin1String("MSN"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("MSN登录,请发送图片和语音");
    if (peer.voiceCapable) return QStringLiteral("手机登录,请发送图片和语音");
    return QStringLiteral("手机登录,请聊天");
}

// Control is tested as one bit, so Ctrl+Shift+Enter breaks the line too, while Shift+Enter sends.
ChatKey ClassifyChatKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return (modifiers & Qt::ControlModifier) ? ChatKey::NewLine : ChatKey::Send;
    if (key == Qt::Key_Escape) return ChatKey::Swallow;
    return ChatKey::Pass;
}
