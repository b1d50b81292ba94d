#pragma once
// The buddy list's rules, apart from the widget: where the headers and rows
// lie, what is under a point, the terminal icon and tooltip of a row, which
// menu a right press opens, what a drop does, which double-clicks and moves
// are refused, the special group names.

#include "app/roster_model.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

namespace buddylist {

constexpr int kHeaderHeight = 22;
constexpr int kScrollBarWidth = 14;
constexpr int kModeSmall = 1;
constexpr int kModeLarge = 2;

// One drawn line of the list, in content coordinates (0 is the list's top
// before scrolling): a group header, or a buddy row under an expanded group.
struct Row {
    bool header = true;
    int group = 0;  // index in the roster's groups
    int buddy = -1; // index in the group's buddies (rows only)
    QRect rect;
};
struct Layout {
    std::vector<Row> rows;
    int contentHeight = 0;
};
// Headers are 22 pixels high, rows the face height + 6; rows only under
// expanded groups.
Layout LayoutRoster(const CRosterModel& roster, int width, int rowHeight);
// The row under a point in content coordinates, or null.
const Row* RowAt(const Layout& layout, QPoint contentPoint);

// The MSN and QQ gateway groups (names compared without case).
bool IsGatewayGroup(const QString& group);
// The groups whose rows show the number only.
bool IsNumberGroup(const QString& group);
// "QQ", "MSN", "我的好友", "黑名单" and "陌生人", without regard to case.
bool IsSpecialGroupName(const QString& name);
// What refuse-strangers drops, for messages and live voice alike: a sender
// not in the roster or in "陌生人"; the service's own notices never.
bool IsStrangerSender(const CRosterModel& roster, const std::string& sender);

enum class TerminalIcon { Pc, Sms, Wap, MobileVoice, Mobile };
// SMS for an offline or invisible buddy, else by terminal type.
TerminalIcon TerminalIconFor(const BuddyRecord& buddy);
// The kind text of the tooltip for the same choice.
QString TerminalKindText(const BuddyRecord& buddy);
// Over the terminal icon (the row's last 30 pixels) the kind text alone;
// elsewhere the nickname, " (" mood ") " when there is one, "  -- " and the
// kind text. Plain text: it is shown by the plain tip window.
QString TooltipText(const BuddyRecord& buddy, bool overTerminalIcon);
// The status mark drawn at the face's lower right ("小状态": 0 away, 1 do
// not disturb), or -1.
int StatusMarkIndex(int status);

// Which menu a right press opens.
enum class MenuKind {
    None,
    NewGroupOnly, // the one item "创建新组"
    Group,
    GatewayBuddy,
    Blacklist,
    Stranger,
    UnreadBuddy,
    Buddy,
};
MenuKind MenuForHeader(const QString& group);
MenuKind MenuForBuddy(const BuddyRecord& buddy);

// What dropping a buddy of one group on another does.
enum class DropAction {
    None,
    Block,         // onto "黑名单"
    UnblockAndAdd, // out of "黑名单": unblocked and asked for again in the target
    Add,           // out of "陌生人": asked for as a contact of the target
    Move,          // between ordinary groups
};
DropAction DecideDrop(const QString& sourceGroup, const QString& targetGroup);

// A double-click on a row that must not open a chat, and why.
enum class OpenRefusal { None, Blacklisted, Pending };
OpenRefusal CheckOpen(const BuddyRecord& buddy);
QString OpenRefusalText(OpenRefusal refusal);

// The checks of the move-to-group dialog's answer.
enum class MoveCheck { Ok, NoTarget, SameGroup, IntoBlacklist, IntoStrangers };
MoveCheck CheckMove(const QString& sourceGroup, const QString& targetGroup);
QString MoveRefusalText(MoveCheck check);

// Scroll steps of a wheel turn (one step a notch of 120).
int WheelSteps(int angleDelta);
// While dragging: -1 within 20 pixels of the top edge, 1 within 20 of the
// bottom edge, else 0.
int DragScrollStep(int y, int height);

} // namespace buddylist
