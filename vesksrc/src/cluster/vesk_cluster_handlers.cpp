// Stanzas of the cluster service and of the game host, applied to the list.
#include "vesk_cluster_internal.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "vesk_cluster_caps.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_vcard.h"
#include "vesksrc/vesk_voice.h"

namespace {

// Null also covers a missing packet, so a handler that holds a sender, or a cluster found through
// one, can read pak without testing it.
const char* sender_of(ikspak* pak) {
    return pak && pak->from && pak->from->partial ? pak->from->partial : nullptr;
}

bool named(iks* x, const char* name) {
    return std::strcmp(iks_name(x), name) == 0;
}

// arg changes with the code: a reason text, a member, a vcard, a query or null. The receiver has
// to go by the code before using it.
void cluster_event(vesk_clusterlist* list, vesk_cluster* cluster, int code, void* arg) {
    if (list->on_cluster) list->on_cluster(cluster, code, arg, list->user_data);
}

// "12/30" gives 12 and 30; anything without a slash gives 0 and 0.
void parse_online(const char* text, int* online, int* total) {
    *online = 0;
    *total = 0;
    if (!text) return;
    const char* slash = std::strchr(text, '/');
    if (!slash) return;
    *online = std::atoi(text);
    *total = std::atoi(slash + 1);
}

} // namespace

// Takes both plain lists and the answer to a join, told apart by the namespace. With several
// items, last and join_state describe the final one stored, so the event after the loop is about
// that one.
int vesk_cluster_on_list(vesk_clusterlist* list, ikspak* pak) {
    if (!list || !pak || !pak->query) return 0;
    const char* ns = pak->ns ? pak->ns : "";
    bool join = std::strcmp(ns, "vesk:cluster:join") == 0;
    int made_kind = VESK_CLUSTER_KIND_GROUP;
    if (std::strcmp(ns, "vesk:cluster:roomlist") == 0)
        made_kind = VESK_CLUSTER_KIND_ROOM;
    else if (std::strcmp(ns, "vesk:game:roomlist") == 0)
        made_kind = VESK_CLUSTER_KIND_GAME;

    // An answer without items must not report the cluster of an earlier one.
    list->last = nullptr;
    list->join_state = 0;
    for (iks* item = iks_first_tag(pak->query); item; item = iks_next_tag(item)) {
        if (!named(item, "item")) continue;
        const char* jid = iks_find_attrib(item, "jid");
        if (!jid) continue;
        int online = 0, total = 0;
        parse_online(iks_find_attrib(item, "online"), &online, &total);
        // Has to be asked before the update, which adds the cluster. Only a new one gets its kind
        // here, so a known group stays a group even if a room list names it.
        bool known = vesk_cluster_find(list, jid) != nullptr;
        vesk_cluster* c =
            vesk_cluster_update(list, jid, iks_find_attrib(item, "name"), online, total,
                                vesk_cluster_role_code(iks_find_attrib(item, "subscription")),
                                iks_find_cdata(item, "group"));
        if (c && !known) vesk_cluster_set_kind(c, made_kind);
    }

    // Steps 1 and 3 are reported as a plain list, like no step at all. A role going from pending
    // to member is step 5 and is reported as joined.
    int code = VESK_CLUSTERLIST_EV_LIST;
    if (join) {
        switch (list->join_state) {
        case 2:
        case 5:
            code = VESK_CLUSTERLIST_EV_JOINED;
            break;
        case 4:
            code = VESK_CLUSTERLIST_EV_REFUSED;
            break;
        case 6:
            code = VESK_CLUSTERLIST_EV_REMOVED;
            break;
        default:
            break;
        }
    }
    // The replies below read last and join_state again, so the callback must not leave last
    // pointing at a freed cluster.
    if (list->on_list) list->on_list(list, code, list->last, list->user_data);

    // Step 2 is reported as joined but sends no presence, while step 5 does both.
    if (join) {
        const char* show = nullptr;
        if (list->join_state == 1)
            show = "online";
        else if (list->join_state == 3)
            show = "create";
        else if (list->join_state == 5)
            show = "member";
        if (show && list->last) vesk_cluster_send_presence(list->agent, list->last->address, show);
    } else {
        vesk_cluster_announce(list->agent, list);
    }
    return 1;
}

// Passes on the first item alone, as address, status and nickname in that order. A word is null
// when its attribute is absent, and the strings belong to the packet.
int vesk_cluster_on_join_request(vesk_clusterlist* list, ikspak* pak) {
    if (!list || !pak || !pak->query) return 0;
    iks* item = iks_find(pak->query, "item");
    if (!item) return 1;
    const char* words[3] = {iks_find_attrib(item, "jid"), iks_find_attrib(item, "status"),
                            iks_find_attrib(item, "nickname")};
    vesk_cluster_agent_event(list, VESK_CLUSTER_AGENT_JOIN_REQUEST, words);
    return 1;
}

int vesk_cluster_on_role(vesk_clusterlist* list, ikspak* pak) {
    if (!list || !pak || !pak->query) return 0;
    for (iks* item = iks_first_tag(pak->query); item; item = iks_next_tag(item)) {
        if (!named(item, "item")) continue;
        const char* jid = iks_find_attrib(item, "jid");
        // The same address serves twice: the part after '%' finds the cluster, the whole of it the
        // member.
        vesk_cluster* c = vesk_cluster_find(list, jid);
        if (!c) continue;
        int role = vesk_cluster_role_code(iks_find_attrib(item, "role"));
        int event = VESK_CLUSTER_EV_ROLE;
        vesk_cluster_member* m = vesk_cluster_find_member(c, jid);
        if (role == VESK_ROLE_BLACKLIST || role == VESK_ROLE_NONE) {
            // The first member is taken for the user himself: his record stays and the event tells
            // of the removal, while others are just taken off. Testing c->first matters in an
            // empty cluster, where it and m are both null and would compare equal.
            if (c->first && c->first == m)
                event = VESK_CLUSTER_EV_REMOVED;
            else
                vesk_cluster_remove_member(c, jid);
        } else if (m) {
            m->role = role;
            // The user's own role is kept on the cluster as well, where the next list compares it
            // with the new one.
            if (m == c->first) c->role = role;
        }
        // A push naming someone who is not (yet) in the member list changes
        // nothing: it is no word about the user's own role.
        const char* reason = iks_find_cdata(item, "reason");
        // reason may be null and belongs to the packet, so the receiver must not change or free
        // it.
        cluster_event(list, c, event, const_cast<char*>(reason));
    }
    return 1;
}

// A sender with '%' is a member, one without it the cluster itself. A card from an unknown sender,
// or one that yields no result, raises no event and leaves the old card in place.
int vesk_cluster_on_vcard(vesk_clusterlist* list, ikspak* pak) {
    const char* from = sender_of(pak);
    if (!list || !from || !pak->query) return 0;
    vesk_cluster* c = vesk_cluster_find(list, from);
    if (!c) return 1;
    if (std::strchr(from, '%')) {
        vesk_cluster_member* m = vesk_cluster_find_member(c, from);
        if (!m) return 1;
        struct vesk_vcard_summary* summary = vesk_vcard_summary(pak->query);
        if (!summary) return 1;
        // Freed only once the new summary exists. The member owns that one from here, and
        // vesk_cluster_member_free releases it.
        vesk_port_free(m->summary);
        m->summary = summary;
        cluster_event(list, c, VESK_CLUSTER_EV_MEMBER_VCARD, m);
        return 1;
    }
    vesk_cluster_profile* vcard = vesk_cluster_profile_parse_for(pak->query, c->address);
    if (!vcard) return 1;
    // The cluster takes over its card in the same way, and vesk_cluster_free releases it.
    vesk_port_free(c->vcard);
    c->vcard = vcard;
    cluster_event(list, c, VESK_CLUSTER_EV_VCARD, vcard);
    return 1;
}

int vesk_cluster_on_members(vesk_clusterlist* list, ikspak* pak) {
    const char* from = sender_of(pak);
    vesk_cluster* c = vesk_cluster_find_active(list, from);
    if (!c || !pak->query) return 1;
    // Stops at the first child that is not an item, where vesk_cluster_on_list skips such children
    // and goes on.
    for (iks* item = iks_first_tag(pak->query); item && named(item, "item");
         item = iks_next_tag(item)) {
        vesk_cluster_member* m =
            vesk_cluster_get_member(c, iks_find_attrib(item, "jid"), iks_find_attrib(item, "name"),
                                    vesk_cluster_role_code(iks_find_attrib(item, "role")));
        if (m) {
            // With only the icon bit set the voice fields keep their values. The terminal type is
            // handed back unchanged because the setter writes it regardless of the mask.
            if (const char* icon = iks_find_attrib(item, "icon"))
                vesk_cluster_member_set_caps(m, VESK_CAPS_ICON, 0, 0, m->terminal_type,
                                             std::atoi(icon));
        }
        // Sent for each item read, even if no member was stored for it; a list without items
        // raises no event.
        cluster_event(list, c, VESK_CLUSTER_EV_MEMBERS, nullptr);
    }
    return 1;
}

int vesk_cluster_on_presence(vesk_clusterlist* list, ikspak* pak) {
    const char* from = sender_of(pak);
    vesk_cluster* c = vesk_cluster_find_active(list, from);
    if (!c || !pak->x) return 1;
    iks* x = pak->x;
    vesk_presence_caps caps;
    vesk_presence_caps_read(x, &caps);
    // A missing role child gives unknown, which leaves a known member's role alone and does not
    // count as none in the test below.
    int role = vesk_cluster_role_code(iks_find_cdata(x, "role"));
    int code = VESK_CLUSTER_EV_MEMBERS;
    // Both children together mean a fresh start: messages and members are dropped, and the sender,
    // if stored below, becomes the first member, the one taken for the user himself.
    if ((caps.mask & VESK_CAPS_SPEAK) && (caps.mask & VESK_CAPS_PRVTMSG)) {
        // The voice path may hold one of the messages about to be freed.
        for (int i = 0; i < vesk_cluster_message_count(c); ++i)
            vesk_agent_voice_detach(list->agent, vesk_cluster_message_get(c, i));
        vesk_cluster_clear(c);
        code = VESK_CLUSTER_EV_RESET;
    }
    bool available = pak->subtype == IKS_TYPE_AVAILABLE;
    // Going unavailable takes a member out of a room or game. In a group he stays listed as away,
    // unless his role is none.
    if (!available && (c->kind == VESK_CLUSTER_KIND_GAME || c->kind == VESK_CLUSTER_KIND_ROOM ||
                       role == VESK_ROLE_NONE)) {
        vesk_cluster_remove_member(c, from);
    } else if (vesk_cluster_member* m =
                   vesk_cluster_get_member(c, from, iks_find_cdata(x, "name"), role)) {
        const char* show = iks_find_cdata(x, "show");
        // "enter" wins over the subtype; away is what remains for an unavailable sender without
        // it.
        int state = VESK_MEMBER_AWAY;
        if (show && std::strcmp(show, "enter") == 0)
            state = VESK_MEMBER_ENTERED;
        else if (available)
            state = VESK_MEMBER_AVAILABLE;
        vesk_cluster_member_set_state(m, state);
        vesk_cluster_member_set_caps(m, caps.mask, caps.live_voice, caps.voice_message,
                                     caps.terminal_type, caps.icon);
        vesk_cluster_member_set_talk(m, caps.mask, caps.speak, caps.private_message);
        const char* room = iks_find_cdata(x, "roomid");
        // Without a roomid the member is put back to room 0.
        vesk_cluster_member_set_room(m, room ? std::atoi(room) : 0);
    }
    // Sent even if nothing was stored, as for a new sender with role none in a group.
    cluster_event(list, c, code, nullptr);
    return 1;
}

int vesk_cluster_on_bulletin(vesk_clusterlist* list, ikspak* pak) {
    // The query is handed on unread and may be null.
    if (vesk_cluster* c = vesk_cluster_find_active(list, sender_of(pak)))
        cluster_event(list, c, VESK_CLUSTER_EV_BULLETIN, pak->query);
    return 1;
}

int vesk_cluster_on_notify(vesk_clusterlist* list, ikspak* pak) {
    // Unlike a bulletin, a notice also reaches a cluster that is not active.
    if (vesk_cluster* c = vesk_cluster_find(list, sender_of(pak)))
        cluster_event(list, c, VESK_CLUSTER_EV_NOTIFY, pak->query);
    return 1;
}

int vesk_cluster_on_category(vesk_clusterlist* list, ikspak* pak) {
    if (!list || !pak || !pak->query) return 0;
    // A failure is only logged: the categories built so far are already in place, and the stanza
    // counts as handled.
    if (vesk_cluster_categories_parse(list, iks_find_cdata(pak->query, "CATEGORY")) != 0)
        VESK_LOG("vesk_cluster_on_category: out of memory\n");
    return 1;
}

namespace {

// The cast checks nothing, so the data given along with these hooks has to be a vesk_clusterlist.
vesk_clusterlist* as_list(void* data) {
    return static_cast<vesk_clusterlist*>(data);
}

int hook_list(void* d, ikspak* p) {
    return vesk_cluster_on_list(as_list(d), p);
}
int hook_category(void* d, ikspak* p) {
    return vesk_cluster_on_category(as_list(d), p);
}
int hook_join_request(void* d, ikspak* p) {
    return vesk_cluster_on_join_request(as_list(d), p);
}
int hook_profile(void* d, ikspak* p) {
    return vesk_cluster_on_vcard(as_list(d), p);
}
int hook_roles(void* d, ikspak* p) {
    return vesk_cluster_on_role(as_list(d), p);
}
int hook_presence(void* d, ikspak* p) {
    return vesk_cluster_on_presence(as_list(d), p);
}
int hook_bulletin(void* d, ikspak* p) {
    return vesk_cluster_on_bulletin(as_list(d), p);
}
int hook_notice(void* d, ikspak* p) {
    return vesk_cluster_on_notify(as_list(d), p);
}

// The member list comes as a result only; other types pass on.
int hook_roster(void* d, ikspak* p) {
    // Passing leaves the packet to other filter rules, eating ends it here. A result is eaten even
    // if its cluster is unknown or not active.
    if (!p || p->subtype != IKS_TYPE_RESULT) return IKS_FILTER_PASS;
    vesk_cluster_on_members(as_list(d), p);
    return IKS_FILTER_EAT;
}

} // namespace

// Fills in the group entries and leaves the rest of the table as it was. The list is not stored
// here: it has to reach each hook as its first argument.
void vesk_cluster_fill_handlers(vesk_stanza_handlers* h) {
    if (!h) return;
    h->group_list = hook_list;
    h->group_category = hook_category;
    h->group_join_request = hook_join_request;
    h->group_profile = hook_profile;
    h->group_roles = hook_roles;
    h->group_presence = hook_presence;
    h->group_bulletin = hook_bulletin;
    h->group_notice = hook_notice;
    h->group_roster = hook_roster;
}
