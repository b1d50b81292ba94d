#pragma once
// The library's session record: identity, transport state, the sub-records of
// roster, inbox, rooms, groups and voice, the XML parser with its rules, and
// the application's callback table. The record is opaque here: callers set
// and read it only through the functions below.

#include "vesksrc/vesk_crypto.h"
#include "vesksrc/vesk_iks.h"
#include "vesksrc/vesk_stanza.h"
#include "vesksrc/vesk_stream.h"
#include "vesksrc/vesk_timer.h"
#include "vesksrc/vesk_types.h"

#include <cstdint>

// Declared by name only, since the record just points to them; code that looks inside needs their
// full definitions.
struct vesk_http_buffer;
struct vesk_http_request_queue;

constexpr int VESK_IM_COUNT = 4;
constexpr int VESK_KEY_TABLE_COUNT = VESK_CLIENT_KEY_TABLES;
constexpr int VESK_KEY_TABLE_SIZE = VESK_CLIENT_KEY_POSITIONS;
constexpr int VESK_DEFAULT_DISPATCH_PORT = 2246;

// Creates the agent; 0, or -1 when an allocation or a sub-record failed (the
// pointer may then be set; vesk_agent_free takes it).
int vesk_agent_init(vesk_agent** out);
// Frees the agent and everything it owns.
void vesk_agent_free(vesk_agent* agent);
int vesk_agent_reset_parser(vesk_agent* agent);

// Among the setters below, those returning void give the caller no sign of a refused value; only
// the int ones can report one.
void vesk_agent_set_userdata(vesk_agent* agent, vesk_userdata ud);
void vesk_agent_set_udp_socket(vesk_agent* agent, vesk_socket sock);
void vesk_agent_set_send_cb(vesk_agent* agent, vesk_send_cb cb);
void vesk_agent_set_roster_cb(vesk_agent* agent, vesk_roster_cb cb);
void vesk_agent_set_event_cb(vesk_agent* agent, vesk_event_cb cb);
void vesk_agent_set_error_cb(vesk_agent* agent, vesk_error_cb cb);
void vesk_agent_set_presence_cb(vesk_agent* agent, vesk_presence_cb cb);
void vesk_agent_set_roster_item_cb(vesk_agent* agent, vesk_roster_item_cb cb);
void vesk_agent_set_message_cb(vesk_agent* agent, vesk_message_cb cb);
void vesk_agent_set_voice_cb(vesk_agent* agent, vesk_voice_cb cb);
void vesk_agent_set_reset_cb(vesk_agent* agent, vesk_reset_cb cb);
void vesk_agent_set_http_cb(vesk_agent* agent, vesk_http_cb cb);
void vesk_agent_set_dispatch_cb(vesk_agent* agent, vesk_dispatch_cb cb);
void vesk_agent_set_tick(vesk_agent* agent, int n);
void vesk_agent_set_source(vesk_agent* agent, const char* text);
int vesk_agent_set_resource(vesk_agent* agent, const char* domain);
void vesk_agent_set_http_mode(vesk_agent* agent, int flag);
void vesk_agent_set_conn_mode(vesk_agent* agent, int mode);
int vesk_agent_set_options(vesk_agent* agent, int v_stream, int v_msg, int client_kind, int icon);
void vesk_agent_set_flags(vesk_agent* agent, int bare_numbers, int client_kind);
void vesk_agent_set_encryption(vesk_agent* agent, int flag);
void vesk_agent_set_server(vesk_agent* agent, const char* host, int port);
void vesk_agent_set_http_header(vesk_agent* agent, const char* line);
int vesk_agent_set_server_address(vesk_agent* agent, const char* host, int port);
int vesk_agent_set_socket(vesk_agent* agent, vesk_socket sock);
void vesk_agent_set_im_status(vesk_agent* agent, int index, int status);

// The status is kept in one byte, so only values from 0 to 255 can come back as they were set.
int vesk_agent_get_im_status(const vesk_agent* agent, int index);
int vesk_agent_get_port2(const vesk_agent* agent);

// Under 32 characters; sets cluster_domain and cluster_suffix ("@" + domain).
int vesk_set_cluster_domain_name(vesk_agent* agent, const char* domain);
const char* vesk_get_cluster_domain_name(const vesk_agent* agent);

// The callback table as set, in slot order; an empty slot is null.
struct vesk_agent_callbacks {
    vesk_send_cb send;
    vesk_roster_cb roster;
    vesk_vcard_cb vcard;
    vesk_search_cb search;
    vesk_presence_cb presence;
    vesk_error_cb error;
    vesk_voice_cb voice;
    vesk_roster_item_cb roster_item;
    vesk_http_cb http;
    vesk_dispatch_cb dispatch;
    vesk_message_cb message;
    vesk_event_cb event;
    vesk_reset_cb reset;
};

// Read access to what callers set or what the session learnt. Texts belong
// to the agent and stay valid until it changes them; null agents give empty
// texts, 0 and null.
const char* vesk_agent_get_user(const vesk_agent* agent);
const char* vesk_agent_get_own_jid(const vesk_agent* agent);
const char* vesk_agent_get_domain(const vesk_agent* agent);
const char* vesk_agent_get_source(const vesk_agent* agent);
const char* vesk_agent_get_http_header(const vesk_agent* agent);
// The stream server and the alternative of the last dispatch reply.
const char* vesk_agent_get_server_host(const vesk_agent* agent);
const char* vesk_agent_get_alt_host(const vesk_agent* agent);
// "url" and "version" of the last dispatch reply; null when it had none.
const char* vesk_agent_get_dispatch_url(const vesk_agent* agent);
const char* vesk_agent_get_dispatch_version(const vesk_agent* agent);
// Id of the login packet in flight (empty for the HTTP login request).
const char* vesk_agent_get_login_id(const vesk_agent* agent);
// HTTP session id; empty before the login reply.
const char* vesk_agent_get_sid(const vesk_agent* agent);
const char* vesk_agent_get_upload_url(const vesk_agent* agent);
// The texts of vesk_agent_set_string1 / _string2; null when unset or sent.
const char* vesk_agent_get_string1(const vesk_agent* agent);
const char* vesk_agent_get_string2(const vesk_agent* agent);
// The message of vesk_agent_set_chat_mode; null when unset or sent.
const vesk_msg* vesk_agent_get_chat_msg(const vesk_agent* agent);
int vesk_agent_get_tick(const vesk_agent* agent);
vesk_userdata vesk_agent_get_userdata(const vesk_agent* agent);
int vesk_agent_get_http_mode(const vesk_agent* agent);
int vesk_agent_get_conn_mode(const vesk_agent* agent);
// The values of vesk_agent_set_options; any pointer may be null.
void vesk_agent_get_options(const vesk_agent* agent, int* v_stream, int* v_msg, int* client_kind,
                            int* icon);
void vesk_agent_get_callbacks(const vesk_agent* agent, vesk_agent_callbacks* out);
// The inbox of received messages (the roster is vesk_agent_get_groups).
vesk_inbox* vesk_agent_get_inbox(vesk_agent* agent);

// Takes the identity a login takes (user, own identifier, domain and the
// inbox's owner) and, when password is not null, the password, without
// sending anything. 0, or -1 when a value does not fit.
int vesk_agent_set_identity(vesk_agent* agent, const char* number, const char* password);
// The voice server and session a login result names. 0, or -1 when the host
// does not fit or the port is no port (nothing changes then).
int vesk_agent_set_audio_server(vesk_agent* agent, const char* host, int port);
void vesk_agent_set_session_id(vesk_agent* agent, int session_id);
// The upload address a login result names. 0, or -1 when it does not fit.
int vesk_agent_set_upload_url(vesk_agent* agent, const char* url);
