#pragma once
// What the agent does with received stanzas: login refusal and login result,
// errors, messages, presence, subscriptions, roster and zone results, the
// registration push and the small result events.

#include <iksemel.h>

#include "vesksrc/vesk_stanza.h"
#include "vesksrc/vesk_types.h"

// Error callback codes of the login refusal.
enum {
    VESK_ERR_SUBSCRIPTION_REFUSED = 0,
    VESK_ERR_NO_MEMORY = 1,
    VESK_ERR_PASSWORD = 401,
    VESK_ERR_VERSION = 411,
    VESK_ERR_CONNECTION = 506,
    VESK_ERR_ELSEWHERE = 600,
};

// Event callback codes raised here.
enum {
    VESK_EVENT_REGISTER_PUSH = 1,
    VESK_EVENT_SUBSCRIBE_REQUEST = 3, // data: const char* words[3] {identifier, status, null}
    VESK_EVENT_ECARD_COUNT = 4,       // data: int* number
    VESK_EVENT_CASTURL = 8,           // data: const char* words[3] {jid, casturl, null}
    VESK_EVENT_OUTCALL = 10,
};

// Texts handed to callbacks by index (UTF-8): 0 blacklist, 1 strangers,
// 2 the whole refusal format, 3 and 4 its two halves, any other index the
// my-buddies group name.
const char* vesk_agent_text(const vesk_agent* agent, int index);

// Error code of a login refusal text; the first listed text it contains wins.
int vesk_login_error_code(const char* text);
// 1 for the codes that end (401, 411) or restart (506, 600) the session. The
// error callback gets them only from the service: the login refusal and error
// stanzas of the server; a peer's error stanza carrying one is raised with 0.
int vesk_is_session_error(int code);

// The cast service: the address of cast results (event 8), taken only from it.
#define VESK_CAST_SERVICE "user@example.com"

// Puts the handlers below into their slots of the stanza dispatch.
void vesk_handlers_fill(vesk_stanza_handlers* handlers);

void vesk_agent_on_login_error(vesk_agent* agent, iks* jerror);
int vesk_agent_on_stanza_error(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_roster_exchange(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_message(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_config(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_register(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_outcall(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_ecard_count(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_presence(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_subscription(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_roster(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_roster_result(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_zone(vesk_agent* agent, ikspak* pak);
int vesk_agent_on_casturl(vesk_agent* agent, ikspak* pak);

// Answers a subscription request: 0 refuses, anything else grants; 3 also
// adds the requester to the roster and asks for his presence in return.
int vesk_agent_send_s10n(vesk_agent* agent, const char* identifier, int answer);

// Terminal type of a presence (or occupant) element: the first capability
// child saying "yes", 0 when none does.
int vesk_presence_terminal_type(iks* presence);
