#pragma once
// The service's standing groups (clusters) the user belongs to or has seen in
// a room list, with their members, roles, messages and vCards, and the
// service's category tree.

#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_stanza.h"
#include "vesksrc/vesk_types.h"
#include "vesksrc/vesk_util.h"

struct vesk_cluster;
struct vesk_cluster_member;
struct vesk_cluster_profile;
struct vesk_vcard_summary;
struct vesk_results;

// Role codes.
enum {
    VESK_ROLE_UNKNOWN = 0,
    VESK_ROLE_ADMIN = 1,
    VESK_ROLE_AU_MEMBER = 2,
    VESK_ROLE_MEMBER = 3,
    VESK_ROLE_PENDING = 4,
    VESK_ROLE_BLACKLIST = 5,
    VESK_ROLE_NONE = 6,
    VESK_ROLE_OWNER = 7,
};

// Cluster callback event codes.
enum {
    VESK_CLUSTER_EV_RESET = 1,
    VESK_CLUSTER_EV_MEMBERS = 2,
    VESK_CLUSTER_EV_MESSAGE = 3,
    VESK_CLUSTER_EV_VCARD = 4,
    VESK_CLUSTER_EV_MEMBER_VCARD = 5,
    VESK_CLUSTER_EV_BULLETIN = 6,
    VESK_CLUSTER_EV_ROLE = 7,
    VESK_CLUSTER_EV_REMOVED = 8,
    VESK_CLUSTER_EV_NOTIFY = 9,
};

// List callback event codes.
enum {
    VESK_CLUSTERLIST_EV_REMOVED = 2,
    VESK_CLUSTERLIST_EV_LIST = 3,
    VESK_CLUSTERLIST_EV_JOINED = 4,
    VESK_CLUSTERLIST_EV_REFUSED = 5,
};

// Kinds of cluster, by the answer that first named it.
enum {
    VESK_CLUSTER_KIND_GROUP = 0,
    VESK_CLUSTER_KIND_ROOM = 1,
    VESK_CLUSTER_KIND_GAME = 2,
};

// Member presence states.
enum {
    VESK_MEMBER_AWAY = 0,
    VESK_MEMBER_AVAILABLE = 1,
    VESK_MEMBER_ENTERED = 2,
};

typedef void (*vesk_clusterlist_cb)(vesk_clusterlist* list, int code, vesk_cluster* cluster,
                                    vesk_userdata ud);
typedef void (*vesk_cluster_cb)(vesk_cluster* cluster, int code, void* arg, vesk_userdata ud);

struct vesk_cluster_category {
    char* name;
    int32_t depth; // 1 for the top level
    vesk_cluster_category* next;
    vesk_cluster_category* child;
};

struct vesk_cluster_member {
    char* jid;
    char* name;
    int32_t role;
    int32_t room_id;
    uint8_t icon;
    uint8_t live_voice;
    uint8_t voice_message;
    uint8_t terminal_type;
    uint8_t speak;
    uint8_t private_message;
    uint8_t state;
    struct vesk_vcard_summary* summary;
    vesk_cluster_member* next;
};

struct vesk_cluster {
    char* address;
    char* name;
    char* category;
    int32_t online;
    int32_t total;
    int32_t role; // the user's own role
    int32_t member_count;
    int32_t kind;
    int32_t active;
    int32_t presence_sent;
    vesk_ptrarray messages; // vesk_msg records, oldest first; the cluster owns them
    vesk_cluster_profile* vcard;
    vesk_cluster_member* first; // the user himself once he has joined
    vesk_cluster* next;
};

struct vesk_clusterlist {
    vesk_userdata user_data;
    vesk_clusterlist_cb on_list;
    vesk_cluster_cb on_cluster;
    int32_t count;
    int32_t join_state;
    vesk_cluster* last;
    vesk_cluster* first;
    vesk_cluster_category* categories;
    // The session the list belongs to: join answers and announcements send
    // presence through it. Not owned.
    vesk_agent* agent;
    // The answers of the directory services (search, profiles, ecards), kept
    // with the group list because they share its life and its stanzas.
    vesk_results* results;
};

int vesk_cluster_role_code(const char* text);
int vesk_cluster_join_state(int before, int now);

int vesk_clusterlist_init(vesk_clusterlist** out);
void vesk_clusterlist_free(vesk_clusterlist* list);
void vesk_clusterlist_set_user(vesk_clusterlist* list, vesk_userdata ud);
void vesk_clusterlist_set_agent(vesk_clusterlist* list, vesk_agent* agent);
void vesk_clusterlist_set_list_cb(vesk_clusterlist* list, vesk_clusterlist_cb cb);
void vesk_clusterlist_set_cluster_cb(vesk_clusterlist* list, vesk_cluster_cb cb);

// Lookups take a cluster address or a member%cluster address.
vesk_cluster* vesk_cluster_find(const vesk_clusterlist* list, const char* address);
vesk_cluster* vesk_cluster_find_active(const vesk_clusterlist* list, const char* address);
vesk_cluster_member* vesk_cluster_find_member(const vesk_cluster* cluster, const char* jid);
vesk_cluster_member* vesk_cluster_first_member(const vesk_cluster* cluster);

vesk_cluster* vesk_cluster_update(vesk_clusterlist* list, const char* address, const char* name,
                                  int online, int total, int role, const char* category);
void vesk_cluster_set_kind(vesk_cluster* cluster, int kind);
vesk_cluster_member* vesk_cluster_get_member(vesk_cluster* cluster, const char* jid,
                                             const char* name, int role);
void vesk_cluster_remove_member(vesk_cluster* cluster, const char* jid);
void vesk_cluster_member_free(vesk_cluster_member* member);
void vesk_cluster_member_set_caps(vesk_cluster_member* member, int mask, int live_voice,
                                  int voice_message, int terminal_type, int icon);
void vesk_cluster_member_set_talk(vesk_cluster_member* member, int mask, int speak,
                                  int private_message);
void vesk_cluster_member_set_state(vesk_cluster_member* member, int state);
void vesk_cluster_member_set_room(vesk_cluster_member* member, int room_id);
void vesk_cluster_clear(vesk_cluster* cluster);
void vesk_cluster_free(vesk_cluster* cluster);

int vesk_cluster_message_count(const vesk_cluster* cluster);
vesk_msg* vesk_cluster_message_get(const vesk_cluster* cluster, int index);

// Files a cluster message (flag 64) with its cluster. 1 when filed (the
// cluster then owns the record), 0 when no known cluster takes it.
int vesk_cluster_file_message(vesk_clusterlist* list, vesk_msg* msg);

// Requests. The agent may be null (nothing is sent then); 0 when sent.
int vesk_cluster_join(vesk_agent* agent, const char* address, int subscribe);
int vesk_cluster_send_presence(vesk_agent* agent, const char* address, const char* show);
// Sends the online presence to every cluster not yet greeted (room-list
// entries excepted).
void vesk_cluster_announce(vesk_agent* agent, vesk_clusterlist* list);

// Handlers of the stanza filter; each returns 1 when it took the packet.
int vesk_cluster_on_list(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_join_request(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_role(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_vcard(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_presence(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_bulletin(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_notify(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_category(vesk_clusterlist* list, ikspak* pak);
int vesk_cluster_on_members(vesk_clusterlist* list, ikspak* pak);

// Puts the handlers above into their slots of the stanza dispatch (the rule
// data of each is the group list).
void vesk_cluster_fill_handlers(vesk_stanza_handlers* handlers);

// Category tree from the text of a "CATEGORY" element; replaces the list's
// tree. Returns 0, or -1 when memory ran out (the part built so far is kept).
int vesk_cluster_categories_parse(vesk_clusterlist* list, const char* text);
void vesk_cluster_categories_free(vesk_cluster_category* node);
