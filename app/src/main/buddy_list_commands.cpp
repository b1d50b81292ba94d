// The buddy list's drop and the commands of its group and buddy menus. Agent
// calls go through the session; the list changes when the library reports the
// roster change, except for the groups kept without members.
#include "main/buddy_list_wnd.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/text_convert.h"
#include "app/window_factory.h"
#include "main/roster_rebuild.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_requests.h"

using namespace buddylist;

namespace {

// Modes of the group and nickname dialog.
constexpr int kEditRenameGroup = 1;
constexpr int kEditMoveBuddy = 2;
constexpr int kEditNickname = 3;
constexpr int kEditNewGroup = 4;

// Runs the dialog in a mode with its first field (and, when moving a
// buddy, the current group in the second); the answer, or nothing when
// cancelled.
std::optional<QString> RunEdit(int mode, const QString& oldText,
                               const QString& currentGroup = QString()) {
    GroupEditInput io;
    io.mode = mode;
    io.oldText = oldText;
    io.newText = currentGroup;
    if (!WindowFactory().RunGroupEdit(&io)) return std::nullopt;
    return mode == kEditMoveBuddy ? io.groupChoice : io.newText;
}

// The identifier with its domain, as the library takes it.
std::string WithDomain(const QString& number) {
    // For numbers typed by the user. Records carry a fullId and are passed to the library without
    // this step.
    std::string id = number.toStdString();
    AppendJidDomain(id);
    return id;
}

const QString kSpecialNameRefusal = QStringLiteral("您所选择的组名为特殊组名，不能修改!");

// Runs the call with the agent under its lock; nothing without an agent.
template <class F> void WithAgent(F&& call) {
    theApp().Session().Call([&](vesk_agent* agent) {
        if (agent) call(agent);
    });
}

} // namespace

void CBuddyListWnd::Drop(const BuddyRecord& buddy, const QString& target) {
    // Copies: the calls below may rebuild nothing now, but the record is the
    // roster's and must not be trusted past them.
    const std::string id = buddy.fullId;
    const QString source = buddy.groupName;
    const DropAction action = DecideDrop(source, target);
    if (action == DropAction::None) return;
    const QByteArray group = target.toUtf8();
    WithAgent([&](vesk_agent* agent) {
        switch (action) {
        case DropAction::Block:
            vesk_agent_block(agent, id.c_str());
            break;
        case DropAction::UnblockAndAdd:
            vesk_agent_unblock(agent, id.c_str());
            m_roster.TakeOutEmptyGroup(target);
            vesk_agent_add_contact(agent, group.constData(), id.c_str(), "", "");
            break;
        case DropAction::Add:
            m_roster.TakeOutEmptyGroup(target);
            vesk_agent_add_contact(agent, group.constData(), id.c_str(), "", "");
            break;
        case DropAction::Move:
            m_roster.TakeOutEmptyGroup(target);
            vesk_agent_update_contact(agent, id.c_str(), group.constData());
            break;
        case DropAction::None:
            break;
        }
    });
}

// Buddy commands act on the selection and the rename and delete group commands on m_menuGroup. A
// right press sets the one or the other before its menu opens. Unknown ids are ignored.
void CBuddyListWnd::OnCommand(int id) {
    switch (id) {
    case kCmdWriteMessage:
        OnWriteMessage();
        break;
    case kCmdChatHistory:
        OnChatHistory();
        break;
    case kCmdDetails:
        OnDetails();
        break;
    case kCmdEditNickname:
        OnEditNickname();
        break;
    case kCmdMoveToGroup:
        OnMoveToGroup();
        break;
    case kCmdDeleteBuddy:
        OnDeleteBuddy();
        break;
    case kCmdUnblockOrAdd:
        OnAddOrUnblock();
        break;
    case kCmdBlock:
        OnBlock();
        break;
    case kCmdFaceSize:
        // Flips between the two face sizes; SetMode then lays the list out again with the new row
        // height.
        SetMode(m_mode == kModeLarge ? kModeSmall : kModeLarge);
        break;
    case kCmdBlog:
        OnBlog();
        break;
    case kCmdNewGroup:
        OnNewGroup();
        break;
    case kCmdDeleteGroup:
        OnDeleteGroup();
        break;
    case kCmdRenameGroup:
        OnRenameGroup();
        break;
    case kCmdVoiceCall:
        OnVoiceCall();
        break;
    default:
        break;
    }
}

void CBuddyListWnd::OnWriteMessage() {
    // The signal carries no buddy: whoever handles it has to ask for the selection, which must
    // therefore stay set.
    if (SelectedBuddy()) emit OpenChatRequested();
}

void CBuddyListWnd::OnChatHistory() {
    if (const BuddyRecord* b = SelectedBuddy()) WindowFactory().OpenChatHistory(b->fullId);
}

void CBuddyListWnd::OnDetails() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    // Id and group are copied first, so nothing here depends on the record while the dialog runs.
    const std::string id = b->fullId;
    const QString group = b->groupName;
    WindowFactory().RunBuddyInfo(id, group);
}

void CBuddyListWnd::OnEditNickname() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const BuddyRecord copy = *b;
    const std::optional<QString> nick = RunEdit(kEditNickname, copy.nickname);
    if (!nick) return;
    // Every row of that number (a number may stand in two groups).
    for (const auto& group : m_roster.m_groupList)
        for (const auto& row : group->buddies)
            if (row->number == copy.number) row->nickname = *nick;
    update();
    WithAgent([&](vesk_agent* agent) {
        vesk_agent_roster_set(agent, copy.fullId.c_str(), nick->toUtf8().constData());
    });
}

void CBuddyListWnd::OnMoveToGroup() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const BuddyRecord copy = *b;
    const std::optional<QString> target = RunEdit(kEditMoveBuddy, copy.nickname, copy.groupName);
    if (!target) return;
    const MoveCheck check = CheckMove(copy.groupName, *target);
    if (check != MoveCheck::Ok) {
        Box(MoveRefusalText(check), kMbOk | kMbIconExclamation);
        return;
    }
    m_roster.TakeOutEmptyGroup(*target);
    WithAgent([&](vesk_agent* agent) {
        vesk_agent_update_contact(agent, copy.fullId.c_str(), target->toUtf8().constData());
    });
}

void CBuddyListWnd::OnDeleteBuddy() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const std::string id = b->fullId;
    const bool blocked = b->groupName == kGroupBlacklist;
    if (Box(QStringLiteral("您真的要删除该联系人吗？"), kMbOkCancel | kMbIconQuestion) != kIdOk)
        return;
    WithAgent([&](vesk_agent* agent) {
        if (blocked)
            vesk_agent_unblock(agent, id.c_str());
        else
            vesk_agent_subscribe_reply(agent, id.c_str());
    });
    // The row is found again: the box ran an event loop.
    if (const BuddyRecord* row = SelectedBuddy()) {
        ClearSelection();
        m_roster.RemoveBuddy(row);
    }
    Relayout();
}

void CBuddyListWnd::OnAddOrUnblock() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const BuddyRecord copy = *b;
    const std::optional<AddBuddyInput> request = WindowFactory().RunAddBuddy(window(), copy.number);
    if (!request) return;
    if (request->number.trimmed().isEmpty()) {
        Box(QStringLiteral("您没有指定好友的Talvex号码。"), kMbOk | kMbIconExclamation);
        return;
    }
    if (request->group.trimmed().isEmpty()) {
        Box(QStringLiteral("您没有指定好友的分组。"), kMbOk | kMbIconExclamation);
        return;
    }
    const bool blocked = copy.groupName == kGroupBlacklist;
    if (blocked) {
        WithAgent([&](vesk_agent* agent) { vesk_agent_unblock(agent, copy.fullId.c_str()); });
    } else {
        Box(QStringLiteral("你已经请求增加对方为好友，请等待对方验证。"),
            kMbOk | kMbIconExclamation);
    }
    m_roster.TakeOutEmptyGroup(request->group);
    WithAgent([&](vesk_agent* agent) {
        vesk_agent_add_contact(agent, request->group.toUtf8().constData(),
                               WithDomain(request->number).c_str(), "",
                               request->note.toUtf8().constData());
    });
}

void CBuddyListWnd::OnBlock() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const std::string id = b->fullId;
    if (Box(QStringLiteral("您真的要将该好友放入黑名单吗"), kMbOkCancel | kMbIconQuestion) != kIdOk)
        return;
    WithAgent([&](vesk_agent* agent) { vesk_agent_block(agent, id.c_str()); });
}

void CBuddyListWnd::OnBlog() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const std::string id = b->fullId;
    for (const auto& group : m_roster.m_groupList)
        for (const auto& row : group->buddies)
            if (row->fullId == id) row->castFlag = false;
    update();
    WithAgent([&](vesk_agent* agent) {
        vesk_agent_get_casturl(agent, id.c_str());
        if (vesk_contact* contact = vesk_agent_find_contact(agent, id.c_str()))
            vesk_record_clear_b9(contact);
    });
}

void CBuddyListWnd::OnNewGroup() {
    const std::optional<QString> name = RunEdit(kEditNewGroup, QString());
    // Cancelling and a blank name both end the command without a message.
    if (!name || name->trimmed().isEmpty()) return;
    if (IsSpecialGroupName(*name)) {
        Box(kSpecialNameRefusal, kMbOk | kMbIconExclamation);
        return;
    }
    if (m_roster.FindGroup(*name)) return; // the group is there already
    m_roster.AddGroup(*name, 0);
    // The library is not told about a group without members, so this list is what remembers it.
    // The test keeps a name from being entered twice.
    if (!m_roster.IsEmptyGroup(*name)) m_roster.m_emptyGroups.push_back(*name);
    Relayout();
}

void CBuddyListWnd::OnDeleteGroup() {
    // Looked up by name because the menu was opened earlier; null means the group has gone since.
    const GroupRecord* group = m_roster.FindGroup(m_menuGroup);
    if (!group) return;
    // Only a group without buddies can be deleted here. The message tells the user to empty it
    // first.
    if (!group->buddies.empty()) {
        Box(QStringLiteral("请先清空该组所有好友，该组会自动删除"), kMbOk | kMbIconExclamation);
        return;
    }
    m_roster.TakeOutEmptyGroup(group->name);
    // The library is not involved. The signal announces the change, and no layout is made here.
    emit BuddyListChanged();
}

void CBuddyListWnd::OnRenameGroup() {
    const GroupRecord* group = m_roster.FindGroup(m_menuGroup);
    if (!group) return;
    const QString old = group->name;
    const std::optional<QString> name = RunEdit(kEditRenameGroup, old);
    if (!name || name->trimmed().isEmpty() || *name == old) return;
    if (IsSpecialGroupName(*name)) {
        Box(kSpecialNameRefusal, kMbOk | kMbIconExclamation);
        return;
    }
    GroupRecord* now = m_roster.FindGroup(old); // found again after the dialog
    if (now && now->buddies.empty() && m_roster.IsEmptyGroup(old)) {
        m_roster.TakeOutEmptyGroup(old);
        m_roster.m_emptyGroups.push_back(*name);
        now->name = *name;
        m_menuGroup = *name;
        Relayout();
        return;
    }
    WithAgent([&](vesk_agent* agent) {
        vesk_api_rename_group(agent, old.toUtf8().constData(), name->toUtf8().constData());
    });
}

void CBuddyListWnd::OnVoiceCall() {
    const BuddyRecord* b = SelectedBuddy();
    if (!b) return;
    const QByteArray number = b->number.toUtf8();
    WithAgent([&](vesk_agent* agent) { vesk_agent_outcall(agent, number.constData()); });
}
