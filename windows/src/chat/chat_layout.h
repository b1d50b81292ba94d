#pragma once
// The one-to-one chat window's rules that need no window: where everything
// goes at a client size, the hint about what the peer can receive, and what
// a key does.

#include "app/roster_records.h"
#include "dialogs/dialog_parts.h" // Ltrb

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <Qt>

constexpr QSize kChatMinimumSize(461, 370);
// A press above this drags the window.
constexpr int kChatDragBand = 35;
// A right press below this opens the help menu.
constexpr int kChatHelpMenuTop = 16;

struct ChatLayout {
    QRect client;
    QRect input;
    QRect sendArea; // white, right of the input box
    QRect display;
    QRect addressee;
    QRect peerName; // hand cursor, a click opens the peer's profile
    QRect hint;
    QRect attachment;
    QRect ownPortrait;
    QRect peerPortrait;
    QRect transferFrame; // around the transfer group while a worker runs
    // Top-left corners of the buttons.
    QPoint minimize, maximize, close, hide;
    QPoint emoticon, file, font, talk, send;
    QPoint ownArrow, peerArrow;
    QPoint transferBar, transferCancel, labelProgress, labelPercent, labelSign;
};

ChatLayout ComputeLayout(QSize client);

// The recording bar's place inside the input box's client rectangle: 4
// pixels in on the left and right, the middle third of the height.
QRect RecordingBarRect(QRect inputClient);

// What the peer can receive, by status first, then terminal and group.
QString PeerHint(const BuddyRecord& peer);

enum class ChatKey {
    Send,    // Enter
    NewLine, // Ctrl+Enter: a line break at the end of the input
    Swallow, // Esc: the window stays open
    Pass,
};
ChatKey ClassifyChatKey(int key, Qt::KeyboardModifiers modifiers);
