/*
 * Fills the roster model from the vesk contact list. RebuildRoster walks the library's groups,
 * takes a record from the model for each contact, has FillBuddyFromContact write it, and appends
 * the records group by group. BuddyFromContact and StatusFromContact turn a single contact into a
 * separate record or status update. Records and strings are used again where they can be.
 */
#include "main/roster_rebuild.h"

#include "app/text_convert.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"

#include <QAnyStringView>

#include <memory>
#include <vector>

// Drops one leading space, so " Friends" shows as "Friends"; a second space would stay. Null gives
// an empty name.
QString GroupDisplayName(const char* libraryName) {
    if (!libraryName) return {};
    if (libraryName[0] == ' ') ++libraryName;
    return QString::fromUtf8(libraryName);
}

namespace {

bool IsNumberNamedGroup(const QString& group) {
    return group == kGroupStrangers || group == kGroupBlacklist;
}

// Types outside 1 to 6 count as 0.
int TerminalOf(const vesk_contact* c) {
    const int t = c->terminal_type;
    return t >= 1 && t <= 6 ? t : 0;
}

// Assigns only a text that changed: a record used again keeps its strings.
void SetText(QString& text, const char* utf8) {
    if (!QAnyStringView::equal(text, QUtf8StringView(utf8))) text = QString::fromUtf8(utf8);
}

} // namespace

// The record may still hold the last build's values, so each field taken from the contact has to
// be written even when it is empty or zero. The contact must not be null.
void FillBuddyFromContact(BuddyRecord& b, const vesk_contact* c, const QString& groupName) {
    b.rowKind = kRowKindBuddy;
    b.dragging = false;
    b.rowRect = QRect(); // drawn again after the rebuild
    b.face = vesk_record_get_b4(c);
    b.status = vesk_contact_get_presence(c);
    b.pending = vesk_contact_get_b3(c) == VESK_CLASS_ASK;
    b.voiceCapable = vesk_record_get_b5(c) == 1 || vesk_record_get_b6(c) == 1;
    // Compares the string's storage, not its text, so that the record ends up sharing the group's
    // copy.
    if (!b.groupName.isSharedWith(groupName)) b.groupName = groupName;
    const char* id = c->identifier ? c->identifier : "";
    if (b.fullId != id) {
        b.fullId = id;
        // The number depends on the identifier alone, so it is worked out again only when that
        // changes.
        b.number = StripJidDomain(QString::fromUtf8(id));
    }
    const char* name = vesk_contact_get_name(c);
    // Strangers and blacklisted contacts show their number even if they have a name; elsewhere the
    // number stands in for an empty name.
    if (IsNumberNamedGroup(groupName) || !*name)
        b.nickname = b.number; // shares the number's text
    else
        SetText(b.nickname, name);
    SetText(b.signature, vesk_record_get6(c));
    b.terminalType = TerminalOf(c);
    b.castFlag = vesk_record_get_b9(c) != 0;
}

BuddyRecord BuddyFromContact(const vesk_contact* c, const QString& groupName) {
    BuddyRecord b;
    if (c) FillBuddyFromContact(b, c, groupName);
    return b;
}

// Reads status, terminal and voice the same way as FillBuddyFromContact; keep the two in step, or
// a status change and a rebuild would show different values. A null contact gives a default
// update.
CRosterModel::StatusUpdate StatusFromContact(const vesk_contact* c) {
    CRosterModel::StatusUpdate u;
    if (!c) return u;
    u.fullId = c->identifier ? c->identifier : "";
    u.status = vesk_contact_get_presence(c);
    u.face = vesk_record_get_b4(c);
    u.terminalType = TerminalOf(c);
    u.voiceCapable = vesk_record_get_b5(c) == 1 || vesk_record_get_b6(c) == 1;
    u.signature = QString::fromUtf8(vesk_record_get6(c));
    return u;
}

// Returns whether the agent was online. If not, the roster is left empty: BeginRebuild has cleared
// the groups and EndRebuild frees the records not taken.
bool RebuildRoster(vesk_agent* agent, CRosterModel& roster) {
    roster.BeginRebuild();
    const bool online = agent && vesk_agent_get_im_status(agent, 0) != 0;
    if (online) {
        vesk_contacts* list = vesk_agent_get_groups(agent);
        const vesk_group* first = list ? vesk_contacts_groups(list)->first : nullptr;
        for (const vesk_group* g = first; g; g = vesk_group_next(g)) {
            const QString name = GroupDisplayName(g->name);
            // Two library groups that show the same name are one group here.
            GroupRecord* group = roster.FindGroup(name);
            if (!group) group = roster.AddGroup(name, roster.GetSavedGroupState(name));
            std::vector<std::unique_ptr<BuddyRecord>> onlineFirst;
            std::vector<std::unique_ptr<BuddyRecord>> offline;
            for (const vesk_contact* c = vesk_group_first_item(g); c; c = c->next) {
                // A contact listed in two groups gets the kept record the first time and a new one
                // the second.
                std::unique_ptr<BuddyRecord> record = roster.ReuseRecord(c->identifier);
                FillBuddyFromContact(*record, c, group->name);
                (IsOfflineStatus(record->status) ? offline : onlineFirst)
                    .push_back(std::move(record));
            }
            // Online buddies in reverse order of arrival, then the offline ones.
            std::vector<std::unique_ptr<BuddyRecord>> ordered;
            // Arrivals A online, B offline, C online and D offline end as C, A, B, D.
            ordered.reserve(onlineFirst.size() + offline.size());
            for (auto it = onlineFirst.rbegin(); it != onlineFirst.rend(); ++it)
                ordered.push_back(std::move(*it));
            for (auto& record : offline)
                ordered.push_back(std::move(record));
            roster.AppendBuddies(group, std::move(ordered));
        }
        // These two groups are added even when the library does not list them.
        for (const QString& special : {kGroupStrangers, kGroupBlacklist})
            if (!roster.FindGroup(special))
                roster.AddGroup(special, roster.GetSavedGroupState(special));
        // The lookup keeps a name from appearing twice when the library already lists it.
        for (const QString& empty : roster.m_emptyGroups)
            if (!roster.FindGroup(empty)) roster.AddGroup(empty, roster.GetSavedGroupState(empty));
    }
    roster.EndRebuild();
    return online;
}
