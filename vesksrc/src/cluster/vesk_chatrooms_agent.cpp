// Room presences as the agent's presence handler hands them over.
#include "vesksrc/vesk_chatrooms.h"

#include "im/vesk_agent_record.h"

// Needs the full address, because the nickname is the part after the slash. Returns 0 for subtypes
// other than available and unavailable, and for senders whose room is not listed.
int vesk_chatrooms_on_presence(vesk_agent* agent, ikspak* pak) {
    if (!agent || !pak || !pak->x || !pak->from || !pak->from->full) return 0;
    int available;
    if (pak->subtype == IKS_TYPE_AVAILABLE)
        available = 1;
    else if (pak->subtype == IKS_TYPE_UNAVAILABLE)
        available = 0;
    else
        return 0;
    vesk_chatrooms* rooms = agent->chatrooms;
    vesk_chatroom_presence_result result;
    if (!vesk_chatrooms_apply_presence(rooms, pak->from->full, available, pak->x, &result))
        return 0;
    if (result.event && agent->event_cb)
        agent->event_cb(result.event, &result.data, agent->user_data);
    // The nonzero answer above implies that rooms is not null.
    if (rooms->on_room) rooms->on_room(result.room, rooms->user_data);
    return 1;
}
