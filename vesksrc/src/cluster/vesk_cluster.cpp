/*
 * Keeps clusters, each with its members and messages, in linked lists under one vesk_clusterlist,
 * next to a tree of categories. vesk_cluster_update and vesk_cluster_get_member find a record or
 * append a new one, and the setters then fill in what a stanza carried. The list owns its
 * clusters, and a cluster owns its members, strings and vcard, so freeing the list releases them
 * too. An update also leaves the touched cluster and the step in the user's role on the list, for
 * the caller to read afterwards.
 */
#include "vesksrc/vesk_cluster.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "vesk_cluster_internal.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_search.h"

namespace {

constexpr int kFirstMessageSlots = 128;
constexpr size_t kMaxCategoryName = 127;
// Deeper paths are cut: the tree is walked recursively.
constexpr int kMaxCategoryDepth = 32;

// The cluster part of member%cluster, or the whole text.
const char* cluster_part(const char* address) {
    // "bob%team@host" gives "team@host", so a member's address finds his cluster.
    const char* pct = std::strchr(address, '%');
    return pct ? pct + 1 : address;
}

} // namespace

// Case is ignored. Null or an unfamiliar word gives VESK_ROLE_UNKNOWN, which is kept apart from
// VESK_ROLE_NONE: unknown leaves a known member's role as it is, while none is a role like the
// others.
int vesk_cluster_role_code(const char* text) {
    struct Role {
        const char* word;
        int code;
    };
    static const Role roles[] = {
        {"owner", VESK_ROLE_OWNER},         {"admin", VESK_ROLE_ADMIN},
        {"au-member", VESK_ROLE_AU_MEMBER}, {"member", VESK_ROLE_MEMBER},
        {"pending", VESK_ROLE_PENDING},     {"blacklist", VESK_ROLE_BLACKLIST},
        {"none", VESK_ROLE_NONE},
    };
    if (!text) return VESK_ROLE_UNKNOWN;
    for (const Role& r : roles)
        if (strcasecmp(text, r.word) == 0) return r.code;
    return VESK_ROLE_UNKNOWN;
}

// Turns a change of role into a step number, from which vesk_cluster_on_list picks its event and
// its reply. 0 means no step to act on, as when the role stays the same or was blacklist or
// unknown before. From none, pending gives 1, member 2 and owner 3.
int vesk_cluster_join_state(int before, int now) {
    if (before == VESK_ROLE_NONE) {
        if (now == VESK_ROLE_PENDING) return 1;
        if (now == VESK_ROLE_MEMBER) return 2;
        if (now == VESK_ROLE_OWNER) return 3;
        return 0;
    }
    // An application was refused (4) or accepted (5).
    if (before == VESK_ROLE_PENDING) {
        if (now == VESK_ROLE_NONE) return 4;
        if (now == VESK_ROLE_MEMBER) return 5;
        return 0;
    }
    // Falling from one of these four ranks to none is 6; a move between them, such as member to
    // admin, gives 0.
    if ((before == VESK_ROLE_ADMIN || before == VESK_ROLE_AU_MEMBER || before == VESK_ROLE_MEMBER ||
         before == VESK_ROLE_OWNER) &&
        now == VESK_ROLE_NONE)
        return 6;
    return 0;
}

int vesk_clusterlist_init(vesk_clusterlist** out) {
    if (!out) return -1;
    *out = nullptr;
    auto* list = static_cast<vesk_clusterlist*>(vesk_port_calloc(sizeof(vesk_clusterlist)));
    if (!list) return -1;
    if (vesk_results_init(&list->results) != 0) {
        vesk_port_free(list);
        return -1;
    }
    *out = list;
    return 0;
}

void vesk_clusterlist_free(vesk_clusterlist* list) {
    if (!list) return;
    vesk_cluster* c = list->first;
    while (c) {
        vesk_cluster* next = c->next;
        vesk_cluster_free(c);
        c = next;
    }
    vesk_cluster_categories_free(list->categories);
    vesk_results_free(list->results);
    vesk_port_free(list);
}

void vesk_clusterlist_set_user(vesk_clusterlist* list, vesk_userdata ud) {
    if (list) list->user_data = ud;
}

void vesk_clusterlist_set_agent(vesk_clusterlist* list, vesk_agent* agent) {
    if (list) list->agent = agent;
}

void vesk_clusterlist_set_list_cb(vesk_clusterlist* list, vesk_clusterlist_cb cb) {
    if (list) list->on_list = cb;
}

void vesk_clusterlist_set_cluster_cb(vesk_clusterlist* list, vesk_cluster_cb cb) {
    if (list) list->on_cluster = cb;
}

// Takes a cluster's address or that of one of its members. The comparison is exact, case included.
vesk_cluster* vesk_cluster_find(const vesk_clusterlist* list, const char* address) {
    if (!list || !address) return nullptr;
    const char* key = cluster_part(address);
    for (vesk_cluster* c = list->first; c; c = c->next)
        if (c->address && std::strcmp(c->address, key) == 0) return c;
    return nullptr;
}

// A cluster whose active flag is not 1 counts as absent, which is how the handlers for members,
// presences and bulletins ignore it.
vesk_cluster* vesk_cluster_find_active(const vesk_clusterlist* list, const char* address) {
    vesk_cluster* c = vesk_cluster_find(list, address);
    return c && c->active == 1 ? c : nullptr;
}

// Members are matched by their whole address, not by the cluster part.
vesk_cluster_member* vesk_cluster_find_member(const vesk_cluster* cluster, const char* jid) {
    if (!cluster || !jid) return nullptr;
    for (vesk_cluster_member* m = cluster->first; m; m = m->next)
        if (m->jid && std::strcmp(m->jid, jid) == 0) return m;
    return nullptr;
}

vesk_cluster_member* vesk_cluster_first_member(const vesk_cluster* cluster) {
    return cluster ? cluster->first : nullptr;
}

// Pass the plain cluster address: it is stored whole, while searches look only at what follows a
// '%'. If a new cluster cannot be made, null is returned and the list is unchanged.
vesk_cluster* vesk_cluster_update(vesk_clusterlist* list, const char* address, const char* name,
                                  int online, int total, int role, const char* category) {
    if (!list || !address) return nullptr;
    vesk_cluster* c = vesk_cluster_find(list, address);
    if (c) {
        vesk_replace_string(&c->name, name);
        vesk_replace_string(&c->category, category ? category : "");
    } else {
        c = static_cast<vesk_cluster*>(vesk_port_calloc(sizeof(vesk_cluster)));
        if (!c) return nullptr;
        c->address = vesk_strdup(address);
        c->name = vesk_strdup(name ? name : "");
        c->category = vesk_strdup(category ? category : "");
        // The parts are checked together before the cluster is linked, so a failure can free it
        // without unlinking.
        if (vesk_ptrarray_init(&c->messages, kFirstMessageSlots) != 0 || !c->address || !c->name ||
            !c->category) {
            vesk_cluster_free(c);
            return nullptr;
        }
        // A new cluster starts from none, so a first role of member yields join state 2 below.
        c->role = VESK_ROLE_NONE;
        vesk_cluster** tail = &list->first;
        while (*tail)
            tail = &(*tail)->next;
        *tail = c;
        ++list->count;
    }
    // Has to come before c->role is overwritten, since it compares the old role with the new one.
    list->join_state = vesk_cluster_join_state(c->role, role);
    list->last = c;
    c->online = online;
    // A total of 0 counts as not told and keeps the earlier figure; online is taken as it comes.
    if (total != 0) c->total = total;
    c->role = role;
    return c;
}

void vesk_cluster_set_kind(vesk_cluster* cluster, int kind) {
    if (cluster) cluster->kind = kind;
}

vesk_cluster_member* vesk_cluster_get_member(vesk_cluster* cluster, const char* jid,
                                             const char* name, int role) {
    if (!cluster || !jid) return nullptr;
    if (vesk_cluster_member* m = vesk_cluster_find_member(cluster, jid)) {
        vesk_replace_string(&m->name, name);
        // A stanza without a readable role must not wipe out the one already known.
        if (role != VESK_ROLE_UNKNOWN) m->role = role;
        return m;
    }
    // In a group, none means the sender is no member, so no record is made. Clusters of other
    // kinds do get one.
    if (cluster->kind == VESK_CLUSTER_KIND_GROUP && role == VESK_ROLE_NONE) return nullptr;
    auto* m = static_cast<vesk_cluster_member*>(vesk_port_calloc(sizeof(vesk_cluster_member)));
    if (!m) return nullptr;
    m->jid = vesk_strdup(jid);
    m->name = vesk_strdup(name ? name : "");
    if (!m->jid || !m->name) {
        vesk_cluster_member_free(m);
        return nullptr;
    }
    m->role = role;
    // Appended at the end so that the first member stays first: the role handler takes that one
    // for the user himself.
    vesk_cluster_member** tail = &cluster->first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = m;
    ++cluster->member_count;
    return m;
}

// Does not unlink the member. The caller has to take it off the list first, or reset the list
// afterwards as vesk_cluster_clear does.
void vesk_cluster_member_free(vesk_cluster_member* member) {
    if (!member) return;
    vesk_port_free(member->summary);
    vesk_port_free(member->jid);
    vesk_port_free(member->name);
    vesk_port_free(member);
}

void vesk_cluster_remove_member(vesk_cluster* cluster, const char* jid) {
    if (!cluster || !jid) return;
    for (vesk_cluster_member** p = &cluster->first; *p; p = &(*p)->next) {
        if ((*p)->jid && std::strcmp((*p)->jid, jid) == 0) {
            vesk_cluster_member* gone = *p;
            *p = gone->next;
            // jid is not read after this, so it may be the member's own string.
            vesk_cluster_member_free(gone);
            --cluster->member_count;
            return;
        }
    }
}

// The mask bits are those of the VESK_CAPS values: 1 for v_stream, 2 for v_msg, 16 for icon. A
// field whose bit is clear keeps its value. terminal_type has no such guard, so a caller that does
// not know it has to pass the current one.
void vesk_cluster_member_set_caps(vesk_cluster_member* member, int mask, int live_voice,
                                  int voice_message, int terminal_type, int icon) {
    if (!member) return;
    if (mask & 16) member->icon = static_cast<uint8_t>(icon);
    if (mask & 1) member->live_voice = live_voice ? 1 : 0;
    if (mask & 2) member->voice_message = voice_message ? 1 : 0;
    member->terminal_type = static_cast<uint8_t>(terminal_type);
}

// Same mask, with 32 for speak and 64 for prvtmsg: a mask of 32 leaves private_message alone.
void vesk_cluster_member_set_talk(vesk_cluster_member* member, int mask, int speak,
                                  int private_message) {
    if (!member) return;
    if (mask & 32) member->speak = static_cast<uint8_t>(speak);
    if (mask & 64) member->private_message = static_cast<uint8_t>(private_message);
}

void vesk_cluster_member_set_state(vesk_cluster_member* member, int state) {
    if (member) member->state = static_cast<uint8_t>(state);
}

void vesk_cluster_member_set_room(vesk_cluster_member* member, int room_id) {
    if (member) member->room_id = room_id;
}

// Empties the cluster but leaves it in the list with its address, role and kind, ready to be
// filled again.
void vesk_cluster_clear(vesk_cluster* cluster) {
    if (!cluster) return;
    vesk_cluster_clear_messages(cluster);
    vesk_cluster_member* m = cluster->first;
    while (m) {
        vesk_cluster_member* next = m->next;
        vesk_cluster_member_free(m);
        m = next;
    }
    cluster->first = nullptr;
    cluster->member_count = 0;
}

// Neither unlinks the cluster nor lowers the list's count. It is also called on a cluster that
// vesk_cluster_update could only half build, so it has to cope with absent parts.
void vesk_cluster_free(vesk_cluster* cluster) {
    if (!cluster) return;
    vesk_cluster_clear(cluster);
    vesk_ptrarray_free(&cluster->messages);
    vesk_port_free(cluster->vcard);
    vesk_port_free(cluster->address);
    vesk_port_free(cluster->name);
    vesk_port_free(cluster->category);
    vesk_port_free(cluster);
}

int vesk_cluster_message_count(const vesk_cluster* cluster) {
    return cluster ? cluster->messages.count : 0;
}

vesk_msg* vesk_cluster_message_get(const vesk_cluster* cluster, int index) {
    if (!cluster) return nullptr;
    return static_cast<vesk_msg*>(vesk_ptrarray_get(&cluster->messages, index));
}

// Siblings are walked in the loop and only children by recursion, so the call depth follows the
// depth of the tree, not the number of categories.
void vesk_cluster_categories_free(vesk_cluster_category* node) {
    while (node) {
        vesk_cluster_category* next = node->next;
        vesk_cluster_categories_free(node->child);
        vesk_port_free(node->name);
        vesk_port_free(node);
        node = next;
    }
}

namespace {

// Finds a name among siblings or appends it. Names equal but for case share a node, which keeps
// the first spelling. Comparing lengths as well stops a prefix from matching: "Sport" is not
// "Sports".
vesk_cluster_category* category_child(vesk_cluster_category** first, const char* name, size_t len,
                                      int depth) {
    vesk_cluster_category** tail = first;
    for (; *tail; tail = &(*tail)->next)
        if (std::strlen((*tail)->name) == len && strncasecmp((*tail)->name, name, len) == 0)
            return *tail;
    auto* node =
        static_cast<vesk_cluster_category*>(vesk_port_calloc(sizeof(vesk_cluster_category)));
    if (!node) return nullptr;
    node->name = static_cast<char*>(vesk_port_calloc(len + 1));
    if (!node->name) {
        vesk_port_free(node);
        return nullptr;
    }
    std::memcpy(node->name, name, len);
    node->depth = depth;
    *tail = node;
    return node;
}

} // namespace

// Paths are split at ';' and levels at '/': "a/b;a/c" gives one node a at depth 1 with children b
// and c at depth 2. Null text gives an empty tree. On -1 the tree built so far still replaces the
// old one.
int vesk_cluster_categories_parse(vesk_clusterlist* list, const char* text) {
    if (!list) return -1;
    vesk_cluster_category* root = nullptr;
    int rc = 0;
    const char* p = text ? text : "";
    while (*p) {
        const char* path_end = std::strchr(p, ';');
        if (!path_end) path_end = p + std::strlen(p);
        vesk_cluster_category** level = &root;
        int depth = 1;
        const char* q = p;
        while (q < path_end) {
            // The search stops at path_end, so in "a;b/c" the slash of the second path is not
            // taken for one of the first.
            const char* name_end = static_cast<const char*>(std::memchr(q, '/', path_end - q));
            if (!name_end) name_end = path_end;
            size_t len = static_cast<size_t>(name_end - q);
            // Names are cut here, so siblings that share their first 127 bytes, case aside, fall
            // onto one node.
            if (len > kMaxCategoryName) len = kMaxCategoryName;
            // An empty name uses up no level: "a//b" is read as "a/b". Names beyond the depth
            // limit are passed over.
            if (len > 0 && depth <= kMaxCategoryDepth) {
                vesk_cluster_category* node = category_child(level, q, len, depth);
                if (!node) {
                    // The break ends this path only; the outer loop goes on with the next one.
                    rc = -1;
                    break;
                }
                level = &node->child;
                ++depth;
            }
            q = name_end < path_end ? name_end + 1 : path_end;
        }
        p = *path_end ? path_end + 1 : path_end;
    }
    vesk_cluster_categories_free(list->categories);
    list->categories = root;
    return rc;
}
