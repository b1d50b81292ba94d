#pragma once
// What the application asks of the service through the agent: presence,
// roster and group changes, the blacklist, gateway registration, password,
// profile, SMS and call-out requests, chat messages with their receivers,
// and the file transfers with the addresses and names they use.
//
// Every request is built in the agent's stack and sent at once (in HTTP mode
// it joins the body buffer; several stanzas of one request leave in one
// post). Identifiers without "@" get "@vesk"; identifiers longer than 63
// characters are refused. A request returns 0 when it was sent and -1 when
// it was refused or had nothing to send (an unknown contact, a text that
// does not fit); the user is not told, the service simply sees nothing.

#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_types.h"

// Identifier buffers: 63 characters and the terminator.
constexpr int VESK_ID_MAX = 64;
// The receiver text of one message ("a;b;c"), in characters.
constexpr int VESK_RECEIVERS_MAX = 1022;
// Smallest buffer vesk_agent_make_name writes into.
constexpr int VESK_MAKE_NAME_MIN = 64;

// Services of the gateway registration (the agent's IM names).
enum {
    VESK_SERVICE_MSN = 1,
    VESK_SERVICE_QQ = 3,
};

// Options of the QQ registration.
enum {
    VESK_REGISTER_INVISIBLE = 1,
    VESK_REGISTER_GROUP = 2,
};

// Chat modes: who receives the next hypertext message.
enum {
    VESK_CHAT_SELECTED = 0, // every selected contact, in list order
    VESK_CHAT_REPLY = 1,    // the sender of the given message (5 too)
    VESK_CHAT_GROUP = 3,    // its sender and every receiver (7 too)
};

// Presence, with the capability children; show 0-7. The own session's status
// then becomes show.
int vesk_agent_send_presence(vesk_agent* agent, int show, const char* status);

// A roster item set with identifier, name and group, then a subscription
// request with the status text.
int vesk_agent_add_contact(vesk_agent* agent, const char* group, const char* identifier,
                           const char* name, const char* status);
// New name of a known contact; it stays in its group.
int vesk_agent_roster_set(vesk_agent* agent, const char* identifier, const char* name);
int vesk_api_roster_set(vesk_agent* agent, const char* identifier, const char* name);
// Moves a known contact to the group; it keeps its name.
int vesk_agent_update_contact(vesk_agent* agent, const char* identifier, const char* group);
int vesk_api_update_contact(vesk_agent* agent, const char* identifier, const char* group);
// Removes a buddy (an "unsubscribe"); nothing for anyone else.
int vesk_agent_subscribe_reply(vesk_agent* agent, const char* identifier);
int vesk_api_subscribe_reply(vesk_agent* agent, const char* identifier);
int vesk_agent_rename_group(vesk_agent* agent, const char* old_name, const char* new_name);
int vesk_api_rename_group(vesk_agent* agent, const char* old_name, const char* new_name);
// Unavailable presence, "unsubscribe" for a buddy, and the blacklist entry.
int vesk_agent_block(vesk_agent* agent, const char* identifier);
int vesk_agent_unblock(vesk_agent* agent, const char* identifier);

// Gateway account of service 1 (MSN) or 3 (QQ); options VESK_REGISTER_*.
int vesk_agent_register(vesk_agent* agent, const char* user, const char* password, int service,
                        int options);
int vesk_agent_gateway_register(vesk_agent* agent, const char* user, const char* password,
                                int service, int options);
int vesk_agent_change_password(vesk_agent* agent, const char* password);
// The callback gets the answer once.
int vesk_agent_get_vcard(vesk_agent* agent, const char* identifier, vesk_vcard_cb callback);
// SMS do-not-disturb: code 2 is three days, 3 a week, any other the code itself.
int vesk_agent_sms_status(vesk_agent* agent, int code);
// Invitation SMS. "number;rest" sends to the number less its last character
// and carries the rest in "multi".
int vesk_agent_send_sms(vesk_agent* agent, const char* number, const char* body);
int vesk_agent_outcall(vesk_agent* agent, const char* number);
int vesk_agent_get_casturl(vesk_agent* agent, const char* identifier);

// Receivers of the next hypertext messages; the message is read only while
// it is in the inbox.
void vesk_agent_set_chat_mode(vesk_agent* agent, vesk_msg* msg, int mode);
// Style and group session id of the next hypertext message only.
void vesk_agent_set_string1(vesk_agent* agent, const char* text);
void vesk_agent_set_string2(vesk_agent* agent, const char* text);
// Sends a message to the receivers of the chat mode and files it as the
// user's own. Null when nothing was sent (no receiver, receivers longer than
// 1022 characters, a failed send) or when no record was kept.
vesk_msg* vesk_agent_jsnd_c2s_hypertext(vesk_agent* agent, const char* body, const char* link,
                                        const char* subject, const char** tags, int tag_count);
// The same without link, subject or tags.
vesk_msg* vesk_agent_send_text(vesk_agent* agent, const char* body);
// An "http://" link is sent as it is; anything else is a local file, uploaded
// first. Null when nothing was sent.
vesk_msg* vesk_agent_send_file(vesk_agent* agent, const char* body, const char* path_or_link);

// Transfers in three steps, so that the network part runs without the agent
// lock: prepare (under the lock) copies from the agent what the transfer
// needs into a record of its own (address, extra header, callback, user
// data); vesk_transfer_run (without the lock) touches only that record, the
// files and the network; finish (under the lock) keeps the result in the
// agent's file client and frees the record. Progress goes to the agent's
// vesk_http_cb with the given word, or with the agent's user data for 0.
struct vesk_transfer;
vesk_transfer* vesk_agent_upload_prepare(vesk_agent* agent, const char* path,
                                         vesk_userdata progress);
vesk_transfer* vesk_agent_portrait_prepare(vesk_agent* agent, const char* path);
vesk_transfer* vesk_agent_get_prepare(vesk_agent* agent, const vesk_msg* msg,
                                      vesk_userdata progress);
vesk_transfer* vesk_agent_fetch_prepare(vesk_agent* agent, const char* url, vesk_userdata progress);
// The address an upload returned, or the local path of a download; "" on failure.
const char* vesk_transfer_run(vesk_transfer* transfer);
// The result as kept by the agent (valid until the next finish), or null when
// the transfer failed.
const char* vesk_agent_transfer_finish(vesk_agent* agent, vesk_transfer* transfer);
// Drops a prepared transfer that is not finished.
void vesk_transfer_free(vesk_transfer* transfer);
// Makes a transfer that runs on another thread fail at once (its run then
// returns ""); before the run it makes the run fail without connecting. Call
// it only while the record exists, that is before its finish or free.
void vesk_transfer_cancel(vesk_transfer* transfer);

// The three steps in one call, for callers that may hold the lock throughout.
const char* vesk_agent_http_upload(vesk_agent* agent, const char* path, vesk_userdata progress);
// Downloads the message's link into "data/"; the local name, also copied into
// name when given. Null on failure.
const char* vesk_agent_http_get(vesk_agent* agent, const vesk_msg* msg, char* name = nullptr,
                                int size = 0);
const char* vesk_agent_http_fetch(vesk_agent* agent, const char* url, vesk_userdata progress);
// The portrait page address of an identifier; "" until the upload address is known.
const char* vesk_agent_portrait_url(vesk_agent* agent, const char* identifier);
// Uploads a portrait picture; its address, or "" on failure.
const char* vesk_agent_portrait_upload(vesk_agent* agent, const char* path);
// "data/" and the file name of the message's link, or "" without one.
const char* vesk_msg_local_path(vesk_agent* agent, const vesk_msg* msg);
// A new session name: own number, time and counter. Its length, or 0 when the
// buffer holds fewer than 64 bytes.
int vesk_agent_make_name(vesk_agent* agent, char* buffer, int size);
