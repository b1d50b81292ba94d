#include "dialogs/buddy_dialog_rules.h"

#include "app/app_context.h"
#include "uikit/control_ids.h"
#include "uikit/skin_message_box.h"

#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>

QStringList SelectableGroups(const CRosterModel& roster) {
    static const QStringList special = {QStringLiteral("QQ"), QStringLiteral("MSN"),
                                        kGroupStrangers, kGroupBlacklist};
    QStringList out;
    for (const auto& group : roster.m_groupList) {
        const bool isSpecial = std::any_of(special.begin(), special.end(), [&](const QString& s) {
            return group->name.compare(s, Qt::CaseInsensitive) == 0;
        });
        if (!isSpecial) out << group->name;
    }
    return out;
}

// Only the test uses the trimmed copy; callers go on with the text as typed, so " 123 " passes
// with its blanks.
bool IsBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

bool RefuseInput(IAppContext& context, QWidget* dialog,
                 const std::optional<InputRefusal>& refusal) {
    if (!refusal) return false;
    context.MessageBox(refusal->text, refusal->icon);
    if (QWidget* focus = dialog->findChild<QWidget*>(ControlName(refusal->focusId)))
        focus->setFocus();
    return true;
}

std::optional<InputRefusal> CheckAddBuddy(const QString& number, const QString& group) {
    if (IsBlank(number))
        return InputRefusal{QStringLiteral("您没有指定好友的Talvex号码。"), kMbIconExclamation,
                            kIdAddNumber};
    if (IsBlank(group))
        return InputRefusal{QStringLiteral("您没有指定好友的分组。"), kMbIconExclamation,
                            kIdAddGroup};
    return std::nullopt;
}

GroupEditTexts GroupEditTextsFor(int mode, const QString& currentGroup) {
    switch (mode) {
    case kEditRenameGroup:
        return {QStringLiteral("修改组名"), QStringLiteral("旧组名"), QStringLiteral("新组名"), {}};
    case kEditMoveBuddy:
        return {QStringLiteral("更换分组"),
                currentGroup == kGroupBlacklist ? QStringLiteral("号码")
                                                : QStringLiteral("昵    称"),
                QStringLiteral("原分组"), QStringLiteral("新分组")};
    case kEditNickname:
        return {QStringLiteral("修改昵称"), QStringLiteral("旧昵称"), QStringLiteral("新昵称"), {}};
    case kEditCreateGroup:
        return {QStringLiteral("创建新组"), {}, QStringLiteral("新组名"), {}};
    default:
        return {};
    }
}

std::optional<InputRefusal> CheckGroupEdit(int mode, const QString& newText,
                                           const QString& groupChoice) {
    QString empty;
    switch (mode) {
    case kEditRenameGroup:
        empty = QStringLiteral("对不起，新组名不能为空");
        break;
    case kEditNickname:
        empty = QStringLiteral("对不起，新昵称不能为空");
        break;
    case kEditCreateGroup:
        empty = QStringLiteral("对不起，新组的组名不能为空");
        break;
    // The move mode has no case of its own and lands here: it is judged by the chosen group, and
    // newText is ignored.
    default:
        if (IsBlank(groupChoice))
            return InputRefusal{QStringLiteral("组名不能为空"), kMbIconExclamation, kIdEditGroup};
        return std::nullopt;
    }
    if (IsBlank(newText)) return InputRefusal{empty, kMbIconInformation, kIdEditNew};
    return std::nullopt;
}

std::vector<InviteGroup> InviteTree(const CRosterModel& roster,
                                    const std::vector<std::string>& participants) {
    std::vector<InviteGroup> tree;
    for (const auto& group : roster.m_groupList) {
        if (group->name == kGroupBlacklist) continue;
        InviteGroup g;
        g.name = group->name;
        for (const auto& buddy : group->buddies) {
            if (buddy->pending || std::find(participants.begin(), participants.end(),
                                            buddy->fullId) != participants.end())
                continue;
            g.buddies.push_back({buddy->fullId, buddy->nickname, buddy->face});
        }
        // A group is added even when all its buddies were left out, so the tree can hold empty
        // groups.
        tree.push_back(std::move(g));
    }
    return tree;
}

// The sum excludes the buddy about to be ticked: 15 participants and 4 ticked give 19, so one more
// may follow; with 5 ticked the sum is 20 and the answer is no.
bool CanTickAnother(int ticked, int participantCount) {
    return ticked + participantCount < kInviteLimit;
}

// With 10 pixels a character and maxWidth 35, "abcdef" measures 60 and is cut: "abc" (30) still
// fits, "abcd" (40) does not, so the result is "abc" and "def". If even the first character is too
// wide, fit stays 0 and the whole text goes to the second part.
std::pair<QString, QString> SplitRequestText(const QString& text, int maxWidth,
                                             const std::function<int(const QString&)>& width) {
    if (width(text) < maxWidth) return {text, QString()};
    // Cut only where a character ends (a surrogate pair or a combined
    // character stays whole).
    QTextBoundaryFinder bounds(QTextBoundaryFinder::Grapheme, text);
    qsizetype fit = 0;
    // The finder starts at 0, so the first call gives the end of the first character; after the
    // last boundary it returns -1, which ends the loop.
    for (qsizetype at = bounds.toNextBoundary(); at > 0; at = bounds.toNextBoundary()) {
        if (width(text.left(at)) >= maxWidth) break;
        fit = at;
    }
    return {text.left(fit), text.mid(fit)};
}

// The comparison is exact, so any other text, the empty one included, counts as a refusal.
int RequestAnswerCode(const QString& answer) {
    if (answer == QStringLiteral("同意")) return 1;
    if (answer == QStringLiteral("同意并添加对方")) return 3;
    return 0;
}
