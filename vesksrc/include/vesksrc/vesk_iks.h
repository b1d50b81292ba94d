#pragma once
// The library's XML stream object and Jabber helpers on iksemel's SAX parser,
// DOM tree and stacks: identifier splitting, packet classification with the
// service's extra show values, the stanza builders and the send path.

#include "vesksrc/vesk_types.h"

#include <iksemel.h>

// Show values the service adds to iksemel's.
constexpr int VESK_SHOW_BUSY = 6;
constexpr int VESK_SHOW_IV = 7;

// Hook types handed to the stream hook.
enum {
    VESK_NODE_START = 0,
    VESK_NODE_NORMAL = 1,
    VESK_NODE_ERROR = 2,
    VESK_NODE_STOP = 3,
};

// Result of the send operations when the send hook fails.
constexpr int VESK_IKS_SEND_FAILED = IKS_NET_RWERR;

// A stack the builders can empty. iksemel's stacks are opaque and cannot be
// emptied in place, so emptying replaces the stack by a new one of the same
// chunk size; nodes built in it before are gone.
struct vesk_iks_stack {
    ikstack* s;
    size_t chunk;
};

vesk_iks_stack* vesk_iks_stack_new(size_t chunk);
void vesk_iks_stack_free(vesk_iks_stack* stack);

// These helpers carry the names libiksemel exports too; the namespace keeps them apart.
namespace vesk_iks {

typedef int (*stream_hook_fn)(void* user_data, int type, iks* node);
typedef int (*send_hook_fn)(void* user_data, vesk_socket sock, const char* data, int len,
                            int flags);
typedef void (*log_hook_fn)(void* user_data, const char* data, int len, int incoming);

constexpr unsigned STREAM_FD_ATTACHED = 1;

struct stream {
    iksparser* parser;     // lives in stream_stack, which it owns
    ikstack* stream_stack; // the stream object, name space and receive buffer
    ikstack* packet_stack; // the tree of the stanza being received
    char* name_space;
    void* user_data;
    stream_hook_fn stream_hook;
    send_hook_fn send_hook;
    log_hook_fn log_hook;
    iks* current;
    char* recv_buffer;
    vesk_socket sock;
    unsigned flags;
};

stream* iks_stream_new(const char* name_space, void* user_data, stream_hook_fn hook);
void iks_stream_delete(stream* st);
// Feeds received bytes (not NUL-terminated; length 0 does nothing). Returns
// iksemel's result: IKS_OK, IKS_NOMEM, IKS_BADXML or a hook's non-zero value.
int iks_stream_parse(stream* st, const char* data, size_t len);
int iks_connect_fd(stream* st, vesk_socket sock);
void iks_set_send_hook(stream* st, send_hook_fn hook);
void iks_set_log_hook(stream* st, log_hook_fn hook);
int iks_send_raw(stream* st, const char* text);
int iks_send(stream* st, iks* node);
int iks_send_header(stream* st, const char* to);
void iks_disconnect(stream* st);

iksid* iks_id_new(ikstack* s, const char* text);
ikspak* iks_packet(iks* node);

// Each builder first empties the stack and builds there; null when memory is short.
void iks_stack_clear(vesk_iks_stack* stack);
iks* iks_make_auth(iksid* id, const char* password, vesk_iks_stack* stack);
iks* iks_make_msg(int type, const char* to, const char* body, vesk_iks_stack* stack);
iks* iks_make_s10n(int type, const char* to, const char* status, vesk_iks_stack* stack);
iks* iks_make_pres(int show, const char* status, vesk_iks_stack* stack);
iks* iks_make_iq(int type, const char* xmlns, vesk_iks_stack* stack);

} // namespace vesk_iks
