#pragma once
// Conference rooms of the "conference.vesk" host and their occupants, kept up
// to date from the occupants' presences.

#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_types.h"

// Affiliation codes.
enum {
    VESK_MUC_OWNER = 0,
    VESK_MUC_ADMIN = 1,
    VESK_MUC_MEMBER = 2,
    VESK_MUC_OUTCAST = 3,
    VESK_MUC_AFFILIATION_NONE = 4,
};

// Role codes.
enum {
    VESK_MUC_MODERATOR = 0,
    VESK_MUC_PARTICIPANT = 1,
    VESK_MUC_VISITOR = 2,
    VESK_MUC_ROLE_NONE = 3,
};

// Agent event codes raised when the user is put out of a room.
enum {
    VESK_EVENT_ROOM_BANNED = 6,
    VESK_EVENT_ROOM_KICKED = 7,
};

// One block: the record with its nickname behind it, freed with one free().
struct vesk_chatroom_occupant {
    char* nickname;
    int32_t affiliation;
    int32_t role;
    uint8_t icon;
    uint8_t live_voice;
    uint8_t voice_message;
    uint8_t terminal_type;
    vesk_chatroom_occupant* next;
};

struct vesk_chatroom {
    char* address; // strings live in the room list's stack
    char* name;
    char* type;
    uint16_t occupant_count;
    vesk_chatroom_occupant* first;
};

typedef void (*vesk_chatrooms_list_cb)(vesk_userdata ud);
// A room's occupants changed (room index).
typedef void (*vesk_chatrooms_room_cb)(int room, vesk_userdata ud);

struct vesk_chatrooms {
    uint16_t room_count;
    vesk_chatroom* rooms;
    ikstack* stack; // rooms and their strings; replaced by every new room list
    vesk_userdata user_data;
    vesk_chatrooms_list_cb on_list;
    vesk_chatrooms_room_cb on_room;
};

// Handed to the agent's event callback with code 6 (banned) or 7 (kicked);
// valid only during the call.
struct vesk_chatroom_event {
    const char* actor; // "" when the server names none
    int status;
    const char* reason;
};

// What the own presence in a room ended with; the agent raises the event.
struct vesk_chatroom_presence_result {
    int room;  // index of the room, -1 when the presence was not for a known room
    int event; // 0, or VESK_EVENT_ROOM_BANNED / VESK_EVENT_ROOM_KICKED
    vesk_chatroom_event data;
};

int vesk_muc_affiliation_code(const char* text);
int vesk_muc_role_code(const char* text);

int vesk_chatrooms_init(vesk_chatrooms** out);
void vesk_chatrooms_free(vesk_chatrooms* rooms);
void vesk_chatrooms_set_user(vesk_chatrooms* rooms, vesk_userdata ud);
void vesk_chatrooms_set_list_cb(vesk_chatrooms* rooms, vesk_chatrooms_list_cb cb);
void vesk_chatrooms_set_room_cb(vesk_chatrooms* rooms, vesk_chatrooms_room_cb cb);
vesk_chatrooms* vesk_chatrooms_self(vesk_chatrooms* rooms);

// A "jabber:iq:browse" answer of the conference host: replaces the room list.
int vesk_chatrooms_on_list(vesk_chatrooms* rooms, iks* query);

int vesk_chatrooms_find(const vesk_chatrooms* rooms, const char* address);
vesk_chatroom_occupant* vesk_chatrooms_add_occupant(vesk_chatrooms* rooms, int index,
                                                    const char* nickname, const char* affiliation,
                                                    const char* role);
void vesk_chatrooms_remove_occupant(vesk_chatrooms* rooms, int index, const char* nickname);
void vesk_chatrooms_clear_room(vesk_chatrooms* rooms, int index);
void vesk_chatrooms_clear(vesk_chatrooms* rooms);
const char* vesk_chatrooms_first_nick(const vesk_chatrooms* rooms, int index);
vesk_chatroom_occupant* vesk_chatrooms_find_occupant(const vesk_chatrooms* rooms, int index,
                                                     const char* nickname);
void vesk_chatroom_occupant_set_caps(vesk_chatroom_occupant* occupant, int live_voice,
                                     int voice_message, int terminal_type, int icon);

// Applies one presence stanza to the rooms. `from` is the sender's whole
// address, `available` 1 for an available presence, 0 for unavailable.
// Returns 1 when the presence was for a known room, else 0. The texts in
// `result->data` point into the stanza.
int vesk_chatrooms_apply_presence(vesk_chatrooms* rooms, const char* from, int available,
                                  iks* presence, vesk_chatroom_presence_result* result);

// The agent's presence handler offers every presence here first. A room
// presence updates the occupants; the user's own removal raises the agent's
// event 6 (banned) or 7 (kicked) with a vesk_chatroom_event, and the room
// callback hears of every handled presence. Returns 1 when it was a presence
// of a known room.
int vesk_chatrooms_on_presence(vesk_agent* agent, ikspak* pak);
