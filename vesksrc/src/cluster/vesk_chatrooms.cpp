/*
 * Holds the chat rooms named by a query and the occupants seen in each, and applies room presences
 * to them. vesk_chatrooms_on_list replaces the whole list; vesk_chatrooms_apply_presence then
 * finds the sender's room by its bare address and adds or removes an occupant. Room records and
 * their strings live on an iksemel stack and go with it, while occupants are separate blocks in a
 * linked list and have to be freed before that stack is dropped. Room indexes hold until the next
 * list. The first occupant of a room stands for the user himself.
 */
#include "vesksrc/vesk_chatrooms.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "vesk_cluster_caps.h"
#include "vesksrc/vesk_port.h"

namespace {

constexpr size_t kStackChunk = 1024;
constexpr int kMaxRooms = 0xFFFF; // the count is 16 bits wide
// Bytes of a nickname that are stored, without the terminator. Storing, finding and removing have
// to share this limit, or a cut name would no longer match.
constexpr size_t kMaxNick = 1023;

// Gives null when the list is missing or the index is outside 0 to room_count - 1, so the -1 of a
// failed search can be passed on as it is.
vesk_chatroom* room_at(const vesk_chatrooms* rooms, int index) {
    if (!rooms || !rooms->rooms || index < 0 || index >= rooms->room_count) return nullptr;
    return &rooms->rooms[index];
}

// An absent attribute becomes an empty string. The copy belongs to the stack and must not be freed
// on its own.
char* stack_copy(ikstack* s, const char* text) {
    if (!text) text = "";
    return iks_stack_strdup(s, text, std::strlen(text));
}

void free_occupants(vesk_chatroom* room) {
    vesk_chatroom_occupant* o = room->first;
    while (o) {
        // The link is read before the block that holds it is freed.
        vesk_chatroom_occupant* next = o->next;
        vesk_port_free(o);
        o = next;
    }
    // Leaves a valid empty list, so clearing the same room twice does no harm.
    room->first = nullptr;
    room->occupant_count = 0;
}

} // namespace

// The code is the word's position in the table, whatever its case: "Member" gives 2. The table
// order has to agree with the VESK_MUC constants, since the result is compared with them. Null and
// unknown words count as none.
int vesk_muc_affiliation_code(const char* text) {
    static const char* const names[] = {"owner", "admin", "member", "outcast", "none"};
    if (text) {
        for (int i = 0; i < 5; ++i)
            if (strcasecmp(text, names[i]) == 0) return i;
    }
    return VESK_MUC_AFFILIATION_NONE;
}

int vesk_muc_role_code(const char* text) {
    static const char* const names[] = {"moderator", "participant", "visitor", "none"};
    if (text) {
        for (int i = 0; i < 4; ++i)
            if (strcasecmp(text, names[i]) == 0) return i;
    }
    return VESK_MUC_ROLE_NONE;
}

int vesk_chatrooms_init(vesk_chatrooms** out) {
    if (!out) return -1;
    *out = nullptr;
    auto* rooms = static_cast<vesk_chatrooms*>(vesk_port_calloc(sizeof(vesk_chatrooms)));
    if (!rooms) return -1;
    rooms->stack = iks_stack_new(kStackChunk, kStackChunk);
    if (!rooms->stack) {
        vesk_port_free(rooms);
        return -1;
    }
    *out = rooms;
    return 0;
}

void vesk_chatrooms_free(vesk_chatrooms* rooms) {
    if (!rooms) return;
    vesk_chatrooms_clear(rooms);
    if (rooms->stack) iks_stack_delete(rooms->stack);
    vesk_port_free(rooms);
}

void vesk_chatrooms_set_user(vesk_chatrooms* rooms, vesk_userdata ud) {
    if (rooms) rooms->user_data = ud;
}

void vesk_chatrooms_set_list_cb(vesk_chatrooms* rooms, vesk_chatrooms_list_cb cb) {
    if (rooms) rooms->on_list = cb;
}

void vesk_chatrooms_set_room_cb(vesk_chatrooms* rooms, vesk_chatrooms_room_cb cb) {
    if (rooms) rooms->on_room = cb;
}

vesk_chatrooms* vesk_chatrooms_self(vesk_chatrooms* rooms) {
    return rooms;
}

// Returns -1 with an empty list, and without calling on_list, when memory runs out. A null query
// gives an empty list too, but that is a success and is reported.
int vesk_chatrooms_on_list(vesk_chatrooms* rooms, iks* query) {
    if (!rooms) return -1;
    // The occupants are separate blocks: free them before their rooms go.
    vesk_chatrooms_clear(rooms);
    // These point into the old stack. Resetting them first keeps every index out of range if the
    // new stack cannot be made.
    rooms->rooms = nullptr;
    rooms->room_count = 0;
    if (rooms->stack) iks_stack_delete(rooms->stack);
    rooms->stack = iks_stack_new(kStackChunk, kStackChunk);
    if (!rooms->stack) return -1;

    // The array is taken in one piece, so the items are counted first. With 70000 items the count
    // stops at 65535, and the second pass stops at the same number.
    int count = 0;
    for (iks* c = query ? iks_first_tag(query) : nullptr; c && count < kMaxRooms;
         c = iks_next_tag(c))
        if (std::strcmp(iks_name(c), "item") == 0) ++count;
    if (count > 0) {
        rooms->rooms = static_cast<vesk_chatroom*>(
            iks_stack_alloc(rooms->stack, sizeof(vesk_chatroom) * static_cast<size_t>(count)));
        if (!rooms->rooms) return -1;
        std::memset(rooms->rooms, 0, sizeof(vesk_chatroom) * static_cast<size_t>(count));
        int i = 0;
        for (iks* c = iks_first_tag(query); c && i < count; c = iks_next_tag(c)) {
            if (std::strcmp(iks_name(c), "item") != 0) continue;
            vesk_chatroom* room = &rooms->rooms[i++];
            room->address = stack_copy(rooms->stack, iks_find_attrib(c, "jid"));
            room->name = stack_copy(rooms->stack, iks_find_attrib(c, "name"));
            room->type = stack_copy(rooms->stack, iks_find_attrib(c, "type"));
        }
        // Set last: until here the list counts as empty, so a failed array allocation leaves no
        // index that leads to a null array.
        rooms->room_count = static_cast<uint16_t>(count);
    }
    if (rooms->on_list) rooms->on_list(rooms->user_data);
    return 0;
}

// The match is exact, case included; of two rooms with the same address the lower index wins.
int vesk_chatrooms_find(const vesk_chatrooms* rooms, const char* address) {
    if (!rooms || !address) return -1;
    for (int i = 0; i < rooms->room_count; ++i) {
        const char* a = rooms->rooms[i].address;
        if (a && std::strcmp(a, address) == 0) return i;
    }
    return -1;
}

vesk_chatroom_occupant* vesk_chatrooms_find_occupant(const vesk_chatrooms* rooms, int index,
                                                     const char* nickname) {
    vesk_chatroom* room = room_at(rooms, index);
    if (!room || !nickname) return nullptr;
    // Stored nicknames are cut at kMaxNick: a longer one is compared as cut.
    for (vesk_chatroom_occupant* o = room->first; o; o = o->next)
        if (std::strncmp(o->nickname, nickname, kMaxNick) == 0) return o;
    return nullptr;
}

// Returns the occupant of that nickname, made if need be. The affiliation and role are used only
// for a new record. A null nickname is stored as an empty one. Null comes back for a bad index, a
// full room or lack of memory.
vesk_chatroom_occupant* vesk_chatrooms_add_occupant(vesk_chatrooms* rooms, int index,
                                                    const char* nickname, const char* affiliation,
                                                    const char* role) {
    vesk_chatroom* room = room_at(rooms, index);
    if (!room) return nullptr;
    if (!nickname) nickname = "";
    if (vesk_chatroom_occupant* known = vesk_chatrooms_find_occupant(rooms, index, nickname))
        return known;
    if (room->occupant_count == 0xFFFF) return nullptr;
    size_t len = strnlen(nickname, kMaxNick);
    // Record and nickname share one block, so a single free releases both. The record size is
    // rounded up to a multiple of four to place the text: 29 would become 32, and 32 stays 32.
    size_t head = (sizeof(vesk_chatroom_occupant) + 3) & ~size_t{3};
    auto* block = static_cast<char*>(vesk_port_calloc(head + len + 1));
    if (!block) return nullptr;
    auto* o = reinterpret_cast<vesk_chatroom_occupant*>(block);
    o->nickname = block + head;
    std::memcpy(o->nickname, nickname, len);
    o->affiliation = vesk_muc_affiliation_code(affiliation);
    o->role = vesk_muc_role_code(role);
    // Appended at the end, because the first entry is read as the user's own when someone leaves.
    vesk_chatroom_occupant** tail = &room->first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = o;
    ++room->occupant_count;
    return o;
}

void vesk_chatrooms_remove_occupant(vesk_chatrooms* rooms, int index, const char* nickname) {
    vesk_chatroom* room = room_at(rooms, index);
    if (!room || !nickname) return;
    // p is the link that leads to the occupant, so the first one is unlinked in the same way as a
    // later one.
    for (vesk_chatroom_occupant** p = &room->first; *p; p = &(*p)->next) {
        if (std::strncmp((*p)->nickname, nickname, kMaxNick) == 0) {
            vesk_chatroom_occupant* gone = *p;
            *p = gone->next;
            vesk_port_free(gone);
            --room->occupant_count;
            return;
        }
    }
}

void vesk_chatrooms_clear_room(vesk_chatrooms* rooms, int index) {
    if (vesk_chatroom* room = room_at(rooms, index)) free_occupants(room);
}

void vesk_chatrooms_clear(vesk_chatrooms* rooms) {
    if (!rooms) return;
    for (int i = 0; i < rooms->room_count; ++i)
        free_occupants(&rooms->rooms[i]);
}

// The text lies in the occupant's own block and goes with it.
const char* vesk_chatrooms_first_nick(const vesk_chatrooms* rooms, int index) {
    vesk_chatroom* room = room_at(rooms, index);
    return room && room->first ? room->first->nickname : nullptr;
}

// Values are cut to eight bits: an icon of 300 is stored as 44. Null is accepted, so the result of
// a failed add can be passed straight in.
void vesk_chatroom_occupant_set_caps(vesk_chatroom_occupant* occupant, int live_voice,
                                     int voice_message, int terminal_type, int icon) {
    if (!occupant) return;
    occupant->live_voice = static_cast<uint8_t>(live_voice);
    occupant->voice_message = static_cast<uint8_t>(voice_message);
    occupant->terminal_type = static_cast<uint8_t>(terminal_type);
    occupant->icon = static_cast<uint8_t>(icon);
}

// Returns 1 when the sender's room is listed and the presence was applied, else 0. result may be
// null. Its strings may point into the presence, so they must be used while that exists.
int vesk_chatrooms_apply_presence(vesk_chatrooms* rooms, const char* from, int available,
                                  iks* presence, vesk_chatroom_presence_result* result) {
    vesk_chatroom_presence_result local;
    if (!result) result = &local;
    *result = {};
    result->room = -1;
    if (!rooms || !from || !presence) return 0;
    vesk_jid_view jid;
    vesk_jid_split(from, &jid);
    if (!vesk_equal_nocase_n(jid.server, jid.server_len, "conference.vesk")) return 0;
    char bare[256];
    // Bare addresses of up to 255 bytes fit; a longer one is ignored.
    if (vesk_jid_bare_copy(from, bare, sizeof bare) != 0) return 0;
    int index = vesk_chatrooms_find(rooms, bare);
    if (index < 0) return 0;
    result->room = index;
    const char* nick = jid.resource ? jid.resource : "";

    iks* x = iks_find_with_attrib(presence, "x", "xmlns", "http://jabber.org/protocol/muc#user");
    iks* item = x ? iks_find(x, "item") : nullptr;
    const char* affiliation = item ? iks_find_attrib(item, "affiliation") : nullptr;
    if (!affiliation) affiliation = "none";
    const char* role = item ? iks_find_attrib(item, "role") : nullptr;

    if (available) {
        vesk_chatroom_occupant* o =
            vesk_chatrooms_add_occupant(rooms, index, nick, affiliation, role);
        vesk_presence_caps caps;
        vesk_presence_caps_read(presence, &caps);
        vesk_chatroom_occupant_set_caps(o, caps.live_voice, caps.voice_message, caps.terminal_type,
                                        caps.icon);
        return 1;
    }
    const char* self = vesk_chatrooms_first_nick(rooms, index);
    // Someone other than the first occupant is just taken off the list. In a room without
    // occupants the removal finds nothing.
    if (!self || strncasecmp(self, nick, kMaxNick) != 0) {
        vesk_chatrooms_remove_occupant(rooms, index, nick);
        return 1;
    }
    // The user himself left or was put out: the room is no longer his to watch.
    iks* reason = item ? iks_find(item, "reason") : nullptr;
    iks* status = x ? iks_find(x, "status") : nullptr;
    // A departure lacking either element carries no event. A found reason also proves that item is
    // not null for the lookups below.
    if (reason && status) {
        // "outcast" gives a ban, "none" or an unknown word a kick; "member" gives no event, though
        // the data is still filled in.
        int code = vesk_muc_affiliation_code(affiliation);
        if (code == VESK_MUC_OUTCAST)
            result->event = VESK_EVENT_ROOM_BANNED;
        else if (code == VESK_MUC_AFFILIATION_NONE)
            result->event = VESK_EVENT_ROOM_KICKED;
        iks* actor = iks_find(item, "actor");
        const char* actor_jid = actor ? iks_find_attrib(actor, "jid") : nullptr;
        result->data.actor = actor_jid ? actor_jid : "";
        const char* code_text = iks_find_attrib(status, "code");
        result->data.status = code_text ? std::atoi(code_text) : 0;
        const char* reason_text = iks_find_cdata(item, "reason");
        result->data.reason = reason_text ? reason_text : "";
    }
    // self points into a block freed here and must not be read afterwards. The room stays in the
    // list under its index.
    vesk_chatrooms_clear_room(rooms, index);
    return 1;
}
