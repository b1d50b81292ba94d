#pragma once
// The two session transports: the HTTP exchanges (body buffer of the POST,
// queue of waiting requests, login-sid, poll, post, tick) and the XML stream
// over TCP (stream login, plain login, keep-alive).

#include "vesksrc/vesk_types.h"

#include <cstdint>

// Bytes kept in front of the stanzas for the POST header; the header and
// "<jabber>" end exactly here.
constexpr int VESK_HTTP_HEADER_RESERVE = 512;
constexpr int VESK_HTTP_BODY_SIZE = 4096;
constexpr int VESK_HTTP_QUEUE_SIZE = 8;
// A slot's block is at least this big, so most requests reuse it.
constexpr int VESK_HTTP_SLOT_MIN = 2048;
// Seconds of silence after which the TCP stream sends its keep-alive blank.
constexpr int VESK_KEEPALIVE_TICKS = 150;
constexpr char VESK_USER_AGENT[] = "vesklib";

// The stanzas of the next POST, behind a reserve for its header.
struct vesk_http_buffer {
    char* data;
    int32_t capacity;
    int32_t used; // VESK_HTTP_HEADER_RESERVE when no stanza waits
    uint8_t empty;
    char sid[16];
    char host[20];
    uint16_t port;
};

vesk_http_buffer* vesk_http_buffer_create(int size);
void vesk_http_buffer_free(vesk_http_buffer* buffer);
// 0, or -1 when a value does not fit (the target is then emptied).
int vesk_http_buffer_set_target(vesk_http_buffer* buffer, const char* sid, const char* host,
                                int port);
// 0, or -1 when the buffer cannot grow: then it is reset and the data lost.
int vesk_http_buffer_append(vesk_http_buffer* buffer, const void* data, int n);
// Writes the POST header in front of "<jabber>" so that both end at byte
// 512, and appends "</jabber>". absolute selects the proxy form of the
// request line. Returns the first byte of the request (NUL-terminated), or
// null when the buffer is empty or the header does not fit.
const char* vesk_http_post_header(vesk_http_buffer* buffer, const char* extra_header, int absolute);
void vesk_http_buffer_reset(vesk_http_buffer* buffer);
int vesk_http_buffer_is_empty(const vesk_http_buffer* buffer);

struct vesk_http_slot {
    char* data; // NUL-terminated
    int32_t len;
    int32_t size;
};

// Requests waiting for their turn, oldest first.
struct vesk_http_request_queue {
    uint8_t capacity;
    uint8_t count;
    uint8_t read;
    uint8_t write;
    vesk_http_slot* slots;
};

vesk_http_request_queue* vesk_http_request_queue_create(int n);
void vesk_http_queue_free(vesk_http_request_queue* queue);
void vesk_http_queue_clear(vesk_http_request_queue* queue);
int vesk_http_queue_is_empty(const vesk_http_request_queue* queue);
int vesk_http_queue_is_full(const vesk_http_request_queue* queue);
// The new count, or 0 when the queue is full or memory is short.
int vesk_http_queue_push(vesk_http_request_queue* queue, const char* data, int n);
// The oldest slot, valid until the next push; null when empty.
vesk_http_slot* vesk_http_queue_pop(vesk_http_request_queue* queue);
int vesk_http_queue_contains(const vesk_http_request_queue* queue, const char* text);

// Logs in over the transport the agent is set to. 0 or the send result; -1
// when the parser cannot be rebuilt or an argument does not fit its field
// (nothing is sent then).
int vesk_agent_login(vesk_agent* agent, const char* number, const char* password,
                     const char* version, int invisible);
// The HTTP login-sid request, queued.
int vesk_agent_login_request(vesk_agent* agent, const char* number, const char* password,
                             const char* version);
// The authentication iq of the stream login, after the stream start.
int vesk_agent_send_auth(vesk_agent* agent);
// HTTP mode with a session: queues a poll. 0 or the send result.
int vesk_agent_keepalive(vesk_agent* agent);
// The once-a-second pump of both transports.
int vesk_agent_tick(vesk_agent* agent);
// Queues the waiting stanzas as one POST. 0, or -1 when there is no session,
// nothing waits or the header cannot be written.
int vesk_agent_post_raw(vesk_agent* agent);
