#pragma once
// The rules of the add-buddy, invite, buddy-request and group-edit dialogs,
// without their windows.

#include "app/roster_model.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Groups a buddy can be put in by hand: every roster group but "QQ", "MSN",
// "陌生人" and "黑名单" (without regard to case), in roster order.
QStringList SelectableGroups(const CRosterModel& roster);

// A text of blanks only counts as empty.
bool IsBlank(const QString& text);

// One failed input check: the message, its icon and the control that gets
// the focus (the control's id).
struct InputRefusal {
    QString text;
    unsigned icon = 0;
    int focusId = 0;
};

constexpr int kAddNumberLimit = 10;
constexpr int kAddNoteLimit = 40;
constexpr int kIdAddNumber = 1055;
constexpr int kIdAddGroup = 1057;
constexpr int kIdAddNote = 1132;

class IAppContext;
class QWidget;
// Shows a refusal (when there is one) and gives its control the focus; true
// when the input was refused.
bool RefuseInput(IAppContext& context, QWidget* dialog, const std::optional<InputRefusal>& refusal);

// The add-buddy confirmation: an empty number, then an empty group, refused.
std::optional<InputRefusal> CheckAddBuddy(const QString& number, const QString& group);

// The group-edit dialog's modes.
enum GroupEditMode {
    kEditRenameGroup = 1,
    kEditMoveBuddy = 2,
    kEditNickname = 3,
    kEditCreateGroup = 4,
};

constexpr int kGroupNameLimit = 20;
constexpr int kIdEditOld = 1113;
constexpr int kIdEditNew = 1114;
constexpr int kIdEditGroup = 1115;

struct GroupEditTexts {
    QString title;
    QString first; // empty: no first row (the old name is hidden)
    QString second;
    QString third; // empty: no group row
};
// The title and labels of a mode; in the move mode the first label is "号码"
// for a buddy of "黑名单" (currentGroup).
GroupEditTexts GroupEditTextsFor(int mode, const QString& currentGroup);

// The confirmation by mode: an empty new name (modes 1, 3, 4), an empty
// target group (mode 2 and any other value), refused.
std::optional<InputRefusal> CheckGroupEdit(int mode, const QString& newText,
                                           const QString& groupChoice);

// The invitation's limit: the chat's participants and the ticked buddies.
constexpr int kInviteLimit = 20;

// One buddy of the invite tree; the identifier is a copy, so a roster rebuild
// while the dialog runs frees nothing it holds.
struct InviteBuddy {
    std::string id;
    QString nickname;
    int face = 0;
};
struct InviteGroup {
    QString name;
    std::vector<InviteBuddy> buddies;
};
// The tree's groups: every roster group but "黑名单" in order, each with its
// buddies that are not waiting for the other side's consent and are not in
// the chat already (exact identifiers).
std::vector<InviteGroup> InviteTree(const CRosterModel& roster,
                                    const std::vector<std::string>& participants);
// Whether one more buddy may be ticked.
bool CanTickAnother(int ticked, int participantCount);

// The request text on lines 3 and 4 of the buddy-request dialog: the longest
// beginning narrower than maxWidth stays on line 3 (never cut inside a
// character), the rest goes to line 4 unwrapped.
std::pair<QString, QString> SplitRequestText(const QString& text, int maxWidth,
                                             const std::function<int(const QString&)>& width);

// The buddy-request dialog's answers and what each sends (1 accept, 3 accept
// and add back, 0 refuse).
int RequestAnswerCode(const QString& answer);
