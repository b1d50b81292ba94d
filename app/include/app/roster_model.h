#pragma once
// The user interface's roster: an ordered list of groups, each with its
// buddies, online ones first. Rebuilt from the library on every roster change;
// presence changes update single entries through an index by identifier, so a
// large roster stays fast. UI thread only.

#include "app/roster_records.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CRosterModel {
  public:
    CRosterModel() = default;
    ~CRosterModel();
    CRosterModel(const CRosterModel&) = delete;
    CRosterModel& operator=(const CRosterModel&) = delete;

    // Groups in display order.
    std::vector<std::unique_ptr<GroupRecord>> m_groupList;
    // Expanded flags kept across rebuilds for the whole run: (expanded, name).
    std::vector<std::pair<int, QString>> m_groupStates;
    // Groups the user made that have no member yet (names).
    std::vector<QString> m_emptyGroups;

    // Called after every change that moves rows (the buddy list relayouts).
    // Inside BeginUpdate/EndUpdate it is called once, at EndUpdate.
    void SetLayoutChanged(std::function<void()> callback) { m_layoutChanged = std::move(callback); }
    void BeginUpdate();
    void EndUpdate();

    // Appends a group at the tail.
    GroupRecord* AddGroup(const QString& name, int expanded);
    // Adds a copy of the template to the first group of its group name: an
    // online buddy at the head (raising the online count), an offline one at
    // the tail. Null when no group has that name.
    BuddyRecord* AddBuddyToGroup(const BuddyRecord& buddy);
    // Adds a whole group's buddies, given online ones first: the online ones
    // go ahead of the group's buddies, the offline ones behind (as
    // AddBuddyToGroup one by one would place them); counts and the index
    // follow. The rebuild fills each group at once this way, in linear time.
    void AppendBuddies(GroupRecord* group, std::vector<std::unique_ptr<BuddyRecord>> buddies);
    // Remembers every group's expanded flag by name, then empties the roster.
    void ClearRoster();
    // A rebuild that keeps the records of the buddies it finds again: between
    // BeginRebuild (an update that starts as ClearRoster does) and EndRebuild,
    // ReuseRecord hands out the old record of an identifier, or a new one.
    // Their texts need not be made again, and a roster of thousands is not
    // freed and allocated anew at every roster change. Records not taken
    // again are freed at EndRebuild.
    void BeginRebuild();
    std::unique_ptr<BuddyRecord> ReuseRecord(const char* fullId);
    void EndRebuild();
    // The flag the last ClearRoster kept for the name; 0 when none.
    int GetSavedGroupState(const QString& name) const;

    // New presence values of one buddy (first record with that identifier):
    // counts adjusted, moved to the head (online, with the new face) or the
    // tail (offline) of its group. False when no record has the identifier.
    struct StatusUpdate {
        std::string fullId;
        int status = 0;
        int face = 0;
        int terminalType = 0;
        bool voiceCapable = false;
        QString signature;
    };
    bool UpdateBuddyStatus(const StatusUpdate& update);
    // Unlinks and frees the record; counts stay until the next rebuild.
    void RemoveBuddy(const BuddyRecord* buddy);

    BuddyRecord* FindBuddyById(const std::string& fullId) const;
    GroupRecord* FindGroup(const QString& name) const;
    GroupRecord* GroupOf(const BuddyRecord* buddy) const;
    // mode 1: is there a group of that name; mode 2: a buddy with that number.
    bool FindInGroups(const QString& text, int mode) const;
    // Removes the member-less group of that name (without regard to case),
    // once the server learns the group with its first member; whether there
    // was one.
    bool TakeOutEmptyGroup(const QString& name);

    int BuddyCount() const { return static_cast<int>(m_byId.size()); }

    // The name is one of the groups kept without members (without case).
    bool IsEmptyGroup(const QString& name) const;

  private:
    void Changed();
    void ClearGroups();
    void IndexBuddy(BuddyRecord* buddy, GroupRecord* group);

    struct Place {
        BuddyRecord* buddy;
        GroupRecord* group;
        unsigned built = 0; // the rebuild that placed the record
    };
    // Looks identifiers up without making a string of them.
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
    };
    // First record of each identifier, over the groups in order. During a
    // rebuild it also holds the last build's records (owned here until taken
    // again or freed at EndRebuild) and the entries ReuseRecord took (no
    // record until the group takes it).
    std::unordered_map<std::string, Place, IdHash, std::equal_to<>> m_byId;
    unsigned m_build = 0;
    bool m_rebuilding = false;
    size_t m_placed = 0; // entries of this build with their record
    std::function<void()> m_layoutChanged;
    int m_updateDepth = 0;
    bool m_changedInUpdate = false;
};
