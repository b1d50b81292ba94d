#pragma once
// One chat message as the library keeps it: made from an incoming message
// stanza or loaded from the stored inbox, read through the accessors and freed
// by vesk_msg_destroy. Every string is a UTF-8 copy owned by the record.

#include <cstddef>
#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_form.h"
#include "vesksrc/vesk_types.h"

// What a message carries (kind). File and picture links take their kind from
// the extension (vesk_msg_media_kind); 0 is a file of any other type.
enum {
    VESK_MSG_KIND_OTHER = 0,
    VESK_MSG_KIND_TEXT = 1,
    VESK_MSG_KIND_AMR = 3,
    VESK_MSG_KIND_GSM = 4,
    VESK_MSG_KIND_QCP = 5,
    VESK_MSG_KIND_MP3 = 6,
    VESK_MSG_KIND_GIF = 7,
    VESK_MSG_KIND_PNG = 8,
    VESK_MSG_KIND_JPG = 9,
    VESK_MSG_KIND_VOICE = 10,          // announced voice message
    VESK_MSG_KIND_VOICE_COMPLETE = 11, // its audio has been received
    VESK_MSG_KIND_3GP = 12,
    VESK_MSG_KIND_MP4 = 13,
    VESK_MSG_KIND_BMP = 14,
    VESK_MSG_KIND_TXT = 15,
    VESK_MSG_KIND_WBMP = 16,
    VESK_MSG_KIND_WAV = 17,
    VESK_MSG_KIND_MID = 18,
};

// Flag bits.
enum {
    VESK_MSG_OWN = 1,       // no sender: the user's own message
    VESK_MSG_ROOM = 2,      // chat-room message, or cluster message of type chat
    VESK_MSG_READ = 4,      // the user has opened it
    VESK_MSG_GROUPCHAT = 8, // chat-room groupchat, or cluster message of another type
    VESK_MSG_OUTSIDE = 16,  // zone or foreign sender: not written to the inbox file
    VESK_MSG_CAST = 32,     // cast message (always with 16)
    VESK_MSG_CLUSTER = 64,
};

// Mark bits.
enum {
    VESK_MSG_MARK_SHOW = 1,
};

// Limits of a record made from a stanza.
constexpr int VESK_MSG_MAX_RECEIVERS = 65;
constexpr size_t VESK_MSG_RECEIVER_MAX = 128; // 127 bytes and the terminator
constexpr size_t VESK_MSG_LINK_MAX = 240;     // 239 characters and the terminator
constexpr size_t VESK_MSG_PATH_MAX = 128;     // 127 characters and the terminator
constexpr uint16_t VESK_MSG_NO_ROOM = 0xFFFF;

struct vesk_msg {
    uint8_t kind;
    uint8_t flags;
    uint16_t length; // voice length in hundredths of a second
    char* text;      // link, or the local path of a voice message
    int32_t thread;
    uint32_t message_id; // 16 bits used
    uint32_t session_id;
    char* name;   // sender's name inside a cluster
    char* sender; // bare identifier, or the nickname in a chat room
    char* body;
    uint32_t recv_time; // seconds since 1970
    uint32_t sent_time;
    int32_t receiver_count;
    uint16_t room; // index in the chat-room list for flag 2, else 0
    uint8_t marks;
    char** receivers;
    vesk_form* form;
    char* gsid;
    char* style; // only valid inside the message callback
    // Unique among the records of the process, never reused: what callers
    // keep in place of the record's address (vesk_agent_inbox_by_id).
    uint64_t id;
};

// Makes the record from a message stanza. The link record is overwritten.
// Null when memory is short, and for a live voice link (sequence above 0).
vesk_msg* vesk_msg_from_stanza(vesk_agent* agent, ikspak* packet, vesk_url* url);
// The same with the cluster domain given (what vesk_msg_from_stanza reads
// from the agent).
vesk_msg* vesk_msg_from_packet(const char* cluster_domain, ikspak* packet, vesk_url* url);
void vesk_msg_destroy(vesk_msg* msg);
// A zeroed record with its own id, or null when memory is short.
vesk_msg* vesk_msg_new();
// Gives the record a new id, newer than every id given before.
void vesk_msg_renew_id(vesk_msg* msg);

// Kind of a file by its extension, case-insensitive; 0 when none matches.
int vesk_msg_media_kind(const char* ext);

// 1 when the packet is a chat-room message (host "conference.vesk").
int vesk_msg_is_conference(ikspak* packet);
// 1 when the packet comes from (or goes to) the cluster domain or
// "game.vesk". An empty cluster domain matches nothing.
int vesk_msg_is_cluster(vesk_agent* agent, ikspak* packet);
int vesk_msg_in_cluster(const char* cluster_domain, ikspak* packet);

// Accessors. The text accessors never give null: "" stands for an absent
// string.
uint64_t vesk_msg_get_id(const vesk_msg* msg);
int vesk_msg_get_type(const vesk_msg* msg);
int vesk_msg_get_flag(const vesk_msg* msg);
int vesk_msg_get_length(const vesk_msg* msg);
const char* vesk_msg_get_text(const vesk_msg* msg);
const char* vesk_msg_get_body(const vesk_msg* msg);
const char* vesk_msg_get_sender(const vesk_msg* msg);
const char* vesk_msg_get_name(const vesk_msg* msg);
uint32_t vesk_msg_get_recv_time(const vesk_msg* msg);
uint32_t vesk_msg_get_sent_time(const vesk_msg* msg);
int vesk_msg_receiver_count(const vesk_msg* msg);
// Receiver index, or "" out of range.
const char* vesk_msg_receiver(const vesk_msg* msg, int index);
const char* vesk_msg_get_gsid(const vesk_msg* msg);
const char* vesk_msg_get_style(const vesk_msg* msg);

// ORs bits into the flags and returns them.
int vesk_msg_set_flag(vesk_msg* msg, int bits);
void vesk_msg_set_sender(vesk_msg* msg, const char* identifier);
