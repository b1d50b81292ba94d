/*
 * Holds the contact list as groups of buddy records, with m_byId leading from an identifier to its
 * first record and that record's group. Normally the groups own the records and the index only
 * points at them. Between BeginRebuild and EndRebuild the index owns the records not yet taken
 * back, known by a build number other than m_build. A rebuild empties the groups, takes old
 * records through ReuseRecord, places them again and drops the rest. Changes to groups and records
 * go through Changed, which holds back the callback while an update is open.
 */
#include "app/roster_model.h"

#include <algorithm>

// In an unfinished rebuild, records of the last build belong to no group and must be deleted here;
// the others are freed by their owners.
CRosterModel::~CRosterModel() {
    if (m_rebuilding)
        for (auto& [id, place] : m_byId)
            if (place.built != m_build) delete place.buddy;
}

void CRosterModel::BeginUpdate() {
    ++m_updateDepth;
}

// Updates nest, and only the outermost end calls back, once for all the changes. The flag is
// cleared first, so a callback that changes the model starts afresh.
void CRosterModel::EndUpdate() {
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_changedInUpdate) {
        m_changedInUpdate = false;
        if (m_layoutChanged) m_layoutChanged();
    }
}

void CRosterModel::Changed() {
    if (m_updateDepth > 0) {
        m_changedInUpdate = true;
        return;
    }
    if (m_layoutChanged) m_layoutChanged();
}

GroupRecord* CRosterModel::AddGroup(const QString& name, int expanded) {
    auto group = std::make_unique<GroupRecord>();
    group->name = name;
    group->expanded = expanded;
    GroupRecord* added = group.get();
    m_groupList.push_back(std::move(group));
    Changed();
    return added;
}

// Outside a rebuild every entry carries the current build number, so a second record of an
// identifier returns early and the delete below is not reached.
void CRosterModel::IndexBuddy(BuddyRecord* buddy, GroupRecord* group) {
    auto [entry, added] = m_byId.try_emplace(buddy->fullId, Place{buddy, group, m_build});
    Place& place = entry->second;
    if (!added) {
        // Taken by ReuseRecord, or (a rebuild that did not take it) the last
        // build's: this record is now the identifier's first.
        if (place.buddy && place.built == m_build) return;
        delete place.buddy;
        place = Place{buddy, group, m_build};
    }
    // Counts identifiers placed in this build, not records; EndRebuild compares it with the index
    // size.
    ++m_placed;
}

void CRosterModel::BeginRebuild() {
    BeginUpdate();
    m_rebuilding = true;
    ++m_build;
    m_placed = 0;
    // The records move into the index's keeping. It holds one record of each
    // identifier; a second record of one (rare) goes with its group, and only
    // then is each record looked up.
    size_t records = 0;
    for (const auto& group : m_groupList)
        records += group->buddies.size();
    // Equal counts mean no identifier occurs twice. With 5 records and 4 identifiers, the one
    // record the index does not name stays unreleased and is destroyed by ClearGroups.
    const bool allIndexed = records == m_byId.size();
    for (const auto& group : m_groupList)
        for (auto& buddy : group->buddies) {
            if (!allIndexed) {
                auto found = m_byId.find(std::string_view(buddy->fullId));
                if (found == m_byId.end() || found->second.buddy != buddy.get()) continue;
            }
            (void)buddy.release();
        }
    ClearGroups();
}

// Gives the caller ownership of the old record, with its old field values still in it, or of a new
// one if there is none to take. The entry stays, marked as taken, so a second request for the same
// identifier gets a new record.
std::unique_ptr<BuddyRecord> CRosterModel::ReuseRecord(const char* fullId) {
    auto found = m_rebuilding && fullId ? m_byId.find(std::string_view(fullId)) : m_byId.end();
    if (found == m_byId.end() || found->second.built == m_build)
        return std::make_unique<BuddyRecord>();
    std::unique_ptr<BuddyRecord> record(found->second.buddy);
    found->second = Place{nullptr, nullptr, m_build};
    return record;
}

void CRosterModel::EndRebuild() {
    // Most rebuilds find every identifier again; otherwise the entries of
    // those gone go, with the records no group took.
    if (m_placed != m_byId.size()) {
        // Example: of 100 identifiers 98 return and 1 is new, so 99 are placed among 101 entries
        // and 2 are erased. An entry taken but not placed holds null and is erased without a
        // delete.
        for (auto it = m_byId.begin(); it != m_byId.end();) {
            Place& place = it->second;
            if (place.buddy && place.built == m_build) {
                ++it;
                continue;
            }
            if (place.built != m_build) delete place.buddy;
            it = m_byId.erase(it);
        }
    }
    m_rebuilding = false;
    EndUpdate();
}

BuddyRecord* CRosterModel::AddBuddyToGroup(const BuddyRecord& buddy) {
    GroupRecord* group = FindGroup(buddy.groupName);
    if (!group) return nullptr;
    auto record = std::make_unique<BuddyRecord>(buddy);
    record->dragging = false;
    BuddyRecord* added = record.get();
    // Offline records go to the back and online ones to the front, so the latest online one comes
    // first.
    if (IsOfflineStatus(record->status)) {
        group->buddies.push_back(std::move(record));
    } else {
        group->buddies.insert(group->buddies.begin(), std::move(record));
        ++group->onlineCount;
    }
    ++group->totalCount;
    IndexBuddy(added, group);
    Changed();
    return added;
}

void CRosterModel::AppendBuddies(GroupRecord* group,
                                 std::vector<std::unique_ptr<BuddyRecord>> buddies) {
    if (!group) return;
    // As AddBuddyToGroup one by one would leave them: the new online buddies
    // ahead of the group's buddies, the new offline ones behind.
    std::vector<std::unique_ptr<BuddyRecord>> merged;
    merged.reserve(group->buddies.size() + buddies.size());
    std::vector<std::unique_ptr<BuddyRecord>> offline;
    for (auto& record : buddies) {
        if (!record) continue;
        record->dragging = false;
        // Sharing the group's string data spares a separate copy of the name in each record.
        if (!record->groupName.isSharedWith(group->name)) record->groupName = group->name;
        ++group->totalCount;
        IndexBuddy(record.get(), group);
        if (IsOfflineStatus(record->status)) {
            offline.push_back(std::move(record));
        } else {
            ++group->onlineCount;
            merged.push_back(std::move(record));
        }
    }
    // Example: A (online) and X (offline) in the group, then B online, Y offline and C online
    // appended, gives B, C, A, X, Y.
    for (auto& record : group->buddies)
        merged.push_back(std::move(record));
    for (auto& record : offline)
        merged.push_back(std::move(record));
    group->buddies = std::move(merged);
    Changed();
}

// Saves each group's expanded state for GetSavedGroupState before the groups go. The former states
// are replaced, so clearing an already empty list leaves none.
void CRosterModel::ClearGroups() {
    m_groupStates.clear();
    m_groupStates.reserve(m_groupList.size());
    for (const auto& group : m_groupList)
        m_groupStates.emplace_back(group->expanded, group->name);
    m_groupList.clear();
    Changed();
}

void CRosterModel::ClearRoster() {
    m_byId.clear();
    ClearGroups();
}

int CRosterModel::GetSavedGroupState(const QString& name) const {
    for (const auto& [expanded, groupName] : m_groupStates)
        if (groupName == name) return expanded;
    return 0;
}

// Needs an index entry with a live record and group, so it belongs outside a rebuild. Only the
// identifier's first record is updated.
bool CRosterModel::UpdateBuddyStatus(const StatusUpdate& update) {
    auto found = m_byId.find(update.fullId);
    if (found == m_byId.end()) return false;
    BuddyRecord* buddy = found->second.buddy;
    GroupRecord* group = found->second.group;
    const bool wasOffline = IsOfflineStatus(buddy->status);
    const bool nowOffline = IsOfflineStatus(update.status);
    // The count moves only when the buddy crosses between offline and online: going offline turns
    // 3 into 2, while a change from one online status to another leaves 3.
    if (wasOffline && !nowOffline)
        ++group->onlineCount;
    else if (!wasOffline && nowOffline)
        --group->onlineCount;
    buddy->status = update.status;
    buddy->terminalType = update.terminalType;
    buddy->voiceCapable = update.voiceCapable;
    buddy->signature = update.signature;

    auto& list = group->buddies;
    auto at = std::find_if(list.begin(), list.end(),
                           [buddy](const auto& record) { return record.get() == buddy; });
    if (at != list.end()) {
        // Moved out before the erase, which would otherwise destroy the record; buddy and the
        // index entry keep pointing at it.
        std::unique_ptr<BuddyRecord> moved = std::move(*at);
        list.erase(at);
        if (nowOffline) {
            list.push_back(std::move(moved));
        } else {
            moved->face = update.face;
            list.insert(list.begin(), std::move(moved));
        }
    }
    Changed();
    return true;
}

void CRosterModel::RemoveBuddy(const BuddyRecord* buddy) {
    if (!buddy) return;
    // Copied because the erase below destroys the record, while its identifier is still needed for
    // the index.
    const std::string fullId = buddy->fullId;
    for (const auto& group : m_groupList) {
        auto& list = group->buddies;
        auto at = std::find_if(list.begin(), list.end(),
                               [buddy](const auto& record) { return record.get() == buddy; });
        if (at == list.end()) continue;
        list.erase(at);
        // The index named this record only when it was the first of its
        // identifier; the next one, if any, takes its place.
        auto indexed = m_byId.find(fullId);
        if (indexed != m_byId.end() && indexed->second.buddy == buddy) {
            m_byId.erase(indexed);
            for (const auto& g : m_groupList)
                for (const auto& b : g->buddies)
                    if (b->fullId == fullId && !m_byId.count(fullId)) IndexBuddy(b.get(), g.get());
        }
        Changed();
        return;
    }
}

BuddyRecord* CRosterModel::FindBuddyById(const std::string& fullId) const {
    auto found = m_byId.find(fullId);
    return found == m_byId.end() ? nullptr : found->second.buddy;
}

GroupRecord* CRosterModel::FindGroup(const QString& name) const {
    for (const auto& group : m_groupList)
        if (group->name == name) return group.get();
    return nullptr;
}

// Compares addresses and searches the groups, so it also finds a second record of an identifier,
// which the index does not name.
GroupRecord* CRosterModel::GroupOf(const BuddyRecord* buddy) const {
    for (const auto& group : m_groupList)
        for (const auto& record : group->buddies)
            if (record.get() == buddy) return group.get();
    return nullptr;
}

// Ignores case, as IsEmptyGroup does, whereas FindGroup wants the exact name. Removes the first
// match only.
bool CRosterModel::TakeOutEmptyGroup(const QString& name) {
    for (auto it = m_emptyGroups.begin(); it != m_emptyGroups.end(); ++it) {
        if (it->compare(name, Qt::CaseInsensitive) == 0) {
            m_emptyGroups.erase(it);
            return true;
        }
    }
    return false;
}

// Mode 1 looks for a group name, mode 2 for a buddy's number, both exact; other modes find
// nothing.
bool CRosterModel::FindInGroups(const QString& text, int mode) const {
    if (mode == 1) return FindGroup(text) != nullptr;
    if (mode == 2) {
        for (const auto& group : m_groupList)
            for (const auto& buddy : group->buddies)
                if (buddy->number == text) return true;
    }
    return false;
}

bool CRosterModel::IsEmptyGroup(const QString& name) const {
    return std::any_of(m_emptyGroups.begin(), m_emptyGroups.end(),
                       [&](const QString& g) { return g.compare(name, Qt::CaseInsensitive) == 0; });
}
