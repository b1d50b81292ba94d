#pragma once
// Voice messages as UDP packets: a 12-byte big-endian prefix (session id,
// sequence number, type, message id, mode) and a body by type. Sending cuts
// AMR into frames and sends batches of ten; receiving caches the frames, asks
// the relay for lost ones and hands frames on in order. The application
// carries the datagrams (vesk_send_cb out, vesk_agent_parsez in).

#include "vesksrc/vesk_types.h"

enum {
    VESK_VOICE_AUDIO = 1,   // client to voice server: audio
    VESK_VOICE_REQUEST = 2, // voice server to client: send frames again
    VESK_VOICE_ACK = 3,     // client to relay: announce, acknowledge or ask
    VESK_VOICE_RELAYED = 4, // relay to client: audio
};

constexpr int VESK_VOICE_PREFIX = 12;
constexpr int VESK_VOICE_DATAGRAM_MAX = 1024;
// Audio bytes one type 1 packet carries after its length word.
constexpr int VESK_VOICE_DATA_MAX = VESK_VOICE_DATAGRAM_MAX - VESK_VOICE_PREFIX - 2;
constexpr int VESK_VOICE_BATCH_FRAMES = 10;
constexpr int VESK_VOICE_SILENCE_SECONDS = 10;

// The key text of voice links; at most 63 characters.
void vesk_agent_set_session_key(vesk_agent* agent, const char* key);

// Sending (recording path).
vesk_msg* vesk_api_voice_begin(vesk_agent* agent);
vesk_msg* vesk_agent_voice_begin(vesk_agent* agent);
// Returns the result of the last packet step (the sequence number stored, or 0).
int vesk_agent_voice_feed(vesk_agent* agent, const void* data, int len);
int vesk_agent_voice_send_chunk(vesk_agent* agent, const void* data, int len);
// Returns the message the send cache belonged to (null when nothing was begun).
vesk_msg* vesk_agent_voice_end(vesk_agent* agent);

// Sends one built packet to the voice server, or to the relay for type 3.
int vesk_agent_send_datagram(vesk_agent* agent, const void* packet, int len);

// One received datagram. from_host and from_port name its source (dotted
// text as the socket gave it); packets from anyone but the voice server
// (requests) or the relay of the session being received (audio) are dropped.
// Returns 0 when the packet was taken, -1 when ignored.
int vesk_agent_parsez(vesk_agent* agent, const void* data, int len, const char* from_host,
                      int from_port);

// Receiving: queue an announced voice message behind the others; -1 when the
// queue is full or the relay address is not a dotted IPv4 address.
int vesk_agent_voice_queue(vesk_agent* agent, vesk_msg* msg, const char* relay_host,
                           int relay_port);
void vesk_agent_next_voice(vesk_agent* agent);
void vesk_agent_voice_listen(vesk_agent* agent, vesk_msg* msg);
void vesk_break(vesk_agent* agent);
// The message is about to be freed: nothing of the voice path may keep it.
void vesk_agent_voice_detach(vesk_agent* agent, vesk_msg* msg);
