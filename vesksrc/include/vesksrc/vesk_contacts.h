#pragma once
// The library's roster: groups of contacts, rebuilt from roster results and
// pushes and read by the application's roster model.

#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_form.h"
#include "vesksrc/vesk_types.h"

// Names of the three special groups (UTF-8).
#define VESK_GROUP_BLACKLIST "黑名单"
#define VESK_GROUP_STRANGERS "陌生人"
#define VESK_GROUP_BUDDIES " 我的好友"

// Group kinds.
enum {
    VESK_GROUP_KIND_NONE = 0,
    VESK_GROUP_KIND_BUDDIES = 2,
    VESK_GROUP_KIND_ORDINARY = 3,
    VESK_GROUP_KIND_ZONE = 4,
    VESK_GROUP_KIND_BLACKLIST = 8,
    VESK_GROUP_KIND_STRANGERS = 16,
    VESK_GROUP_KIND_EXCHANGE = 32,
};

// Contact classes.
enum {
    VESK_CLASS_ASK = 31, // a subscription is pending; the recount keeps it
    VESK_CLASS_BLACKLIST = 41,
    VESK_CLASS_ZONE = 193,
    VESK_CLASS_EXCHANGE = 194,
    VESK_CLASS_BUDDY = 223,
    VESK_CLASS_STRANGER = 249,
};

struct vesk_contact {
    uint8_t first;
    uint8_t selected;
    uint8_t status;     // presence status 0..7
    uint8_t kind_class; // VESK_CLASS_*
    uint8_t icon;
    uint8_t v_stream;
    uint8_t v_msg;
    uint8_t terminal_type;
    uint8_t cast_type; // zone items: 1 "cast", 2 "show"
    uint8_t cast_flag;
    char* identifier; // in the record's block
    char* nickname;
    char* extra;
    char* descr;
    vesk_form* forms;
    vesk_contact* next;
};

struct vesk_group {
    uint8_t expanded;
    uint8_t selected;
    uint8_t kind; // VESK_GROUP_KIND_*
    uint8_t fourth;
    char* name; // in the record's block
    uint16_t member_count;
    uint16_t online_count; // members whose status is neither 0 nor 7
    vesk_contact* first;
    vesk_group* next;
};

struct vesk_groups {
    int32_t zone; // 1 while a zone query is applied
    vesk_group* first;
    uint16_t count;
};

// The groups header comes first, so the list and its header share an address.
struct vesk_contacts {
    vesk_groups groups;
    vesk_agent* agent;
    vesk_userdata user_data;
    vesk_roster_cb cb;
    char stamp1[20];
    char stamp2[20];
};

int vesk_contacts_init(vesk_agent* agent, vesk_contacts** out);
void vesk_contacts_free(vesk_contacts* list);
// Frees every contact and group and makes the three special groups again.
void vesk_contacts_clear(vesk_contacts* list);

// Applies the items of a roster query ("jabber:iq:roster", "jabber:iq:veskzone"
// or "jabber:x:roster"). 0, or -1 when memory ran short.
int vesk_contacts_update(vesk_contacts* list, iks* query, const char* ns);
// Moves every member of one group into another (made when missing).
int vesk_contacts_move_group(vesk_contacts* list, const char* from, const char* to);
int vesk_contacts_add_stranger(vesk_contacts* list, const char* identifier);
// 1 when the group was found and removed with its members.
int vesk_contacts_remove_group(vesk_contacts* list, const char* name);
// Puts contact into group; a null group frees the contact.
int vesk_contacts_move(vesk_contacts* list, vesk_contact* contact, vesk_group* group);
void vesk_contacts_recount(vesk_contacts* list);

vesk_groups* vesk_contacts_groups(vesk_contacts* list);
vesk_group* vesk_contacts_find_group(const vesk_contacts* list, const char* name);
vesk_contact* vesk_contacts_find(const vesk_contacts* list, const char* identifier);
vesk_group* vesk_contacts_group_of(const vesk_contacts* list, const char* identifier);
vesk_group* vesk_contacts_get_group(vesk_contacts* list, const char* name);
vesk_contact* vesk_contacts_get_contact(vesk_contacts* list, const char* identifier,
                                        const char* nickname);

void vesk_contact_set_selected(vesk_contact* contact, int selected);
void vesk_group_set_selected(vesk_group* group, int selected);
void vesk_contacts_clear_selection(vesk_contacts* list);
int vesk_contacts_count_selected(const vesk_contacts* list);

vesk_contact* vesk_contact_new(const char* identifier, const char* nickname);
void vesk_contact_free(vesk_contact* contact);
void vesk_contact_set_nick(vesk_contact* contact, const char* nickname);
void vesk_contact_set_descr(vesk_contact* contact, const char* descr);
// Takes the chain; the old one is freed.
void vesk_contact_set_forms(vesk_contact* contact, vesk_form* forms);

void vesk_contacts_set_agent(vesk_contacts* list, vesk_agent* agent);
void vesk_contacts_set_user(vesk_contacts* list, vesk_userdata ud);
void vesk_contacts_set_cb(vesk_contacts* list, vesk_roster_cb cb);
void vesk_contacts_set_zone(vesk_contacts* list, int zone);
