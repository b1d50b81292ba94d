#pragma once
// The application's read side of the agent's model: roster walk, contact
// marks for the next message, display names, the inbox, message receivers,
// account names and contact capabilities. Nothing here sends a stanza.

#include "vesksrc/vesk_types.h"

// Roster walk: the contact list (its first group is
// vesk_contacts_groups(list)->first), a group's first contact, the next group.
vesk_contacts* vesk_agent_get_groups(vesk_agent* agent);
vesk_contact* vesk_group_first_item(const vesk_group* group);
vesk_group* vesk_group_next(const vesk_group* group);

// The nickname without its one leading blank; "" without one.
const char* vesk_contact_get_name(const vesk_contact* contact);
int vesk_contact_get_presence(const vesk_contact* contact);
// The contact's class (VESK_CLASS_*).
int vesk_contact_get_b3(const vesk_contact* contact);

// Identifiers without "@" are looked up with "@vesk".
vesk_contact* vesk_agent_find_contact(vesk_agent* agent, const char* identifier);
vesk_group* vesk_agent_find_group_of(vesk_agent* agent, const vesk_contact* contact);

// Marks for the receivers of chat mode 0. contact_mark returns 0, or -1 for
// an unknown identifier.
int vesk_agent_contact_mark(vesk_agent* agent, const char* identifier);
// Sets or clears the contact's mark; its group counts as selected when all
// its members are.
void vesk_agent_contact_set_flag(vesk_agent* agent, vesk_contact* contact, int flag);
void vesk_agent_contacts_clear_flags(vesk_agent* agent);
int vesk_agent_contacts_count_flagged(vesk_agent* agent);

// Display name of an identifier: the own identifier for none, a contact's
// name (its identifier when the name is empty), a group member's name for an
// address of the group service, else the identifier itself. list is the
// contact list to look in; null for the agent's.
const char* vesk_agent_lookup_name(vesk_agent* agent, vesk_contacts* list, const char* identifier);
const char* vesk_agent_get_name_of(vesk_agent* agent, const char* identifier);
// The member's nick in a group message, else the sender's display name.
const char* vesk_agent_get_sender_name(vesk_agent* agent, const vesk_msg* msg);

// The inbox's message list.
vesk_msg* vesk_agent_inbox_get(vesk_agent* agent, int index);
// Destroys the message; the count before, or -1.
int vesk_agent_inbox_remove(vesk_agent* agent, int index);
int vesk_agent_inbox_count(vesk_agent* agent);
int vesk_agent_inbox_index(vesk_agent* agent, const vesk_msg* msg);
// Whether the message list still holds the record, at once whatever its length.
bool vesk_agent_inbox_holds(vesk_agent* agent, const vesk_msg* msg);
// The message of the messages list with the id, or null once it is gone.
vesk_msg* vesk_agent_inbox_by_id(vesk_agent* agent, uint64_t id);
int vesk_agent_inbox_load(vesk_agent* agent, const char* path);
int vesk_agent_inbox_save(vesk_agent* agent, const char* path);
// The inbox.dat bytes of the inbox as it is now (vesk_inbox_encode), to be
// written by vesk_inbox_write_file without the agent.
int vesk_agent_inbox_encode(vesk_agent* agent, char** data, int* length);

const char* vesk_msg_get_from(const vesk_msg* msg);
// Display name of receiver n; "" out of range.
const char* vesk_msg_receiver_name(vesk_agent* agent, const vesk_msg* msg, int n);
// Identifier of receiver n; "" out of range.
const char* vesk_msg_get_receiver(const vesk_msg* msg, int n);

// Account names (index 0 own account, 1-3 gateways) and their passwords.
const char* vesk_agent_get_config(vesk_agent* agent, int index);
int vesk_agent_set_config(vesk_agent* agent, int index, const char* text);
int vesk_agent_set_config2(vesk_agent* agent, int index, const char* text);

// Contact capabilities as the last presence gave them.
const char* vesk_record_get6(const vesk_contact* contact); // description, "" without one
int vesk_record_get_b4(const vesk_contact* contact);       // icon
int vesk_record_get_b5(const vesk_contact* contact);       // takes voice streams
int vesk_record_get_b6(const vesk_contact* contact);       // takes voice messages
int vesk_record_get_b9(const vesk_contact* contact);       // cast flag
void vesk_record_clear_b9(vesk_contact* contact);
// Terminal type 1 brew, 2 pc, 3 kjava, 4 sms, 5 wap, 6 ivr.
int vesk_record_is_kind1(const vesk_contact* contact);
int vesk_record_is_kind2(const vesk_contact* contact);
int vesk_record_is_kind3(const vesk_contact* contact);
int vesk_record_is_kind4(const vesk_contact* contact);
int vesk_record_is_kind5(const vesk_contact* contact);
int vesk_record_is_kind6(const vesk_contact* contact);
