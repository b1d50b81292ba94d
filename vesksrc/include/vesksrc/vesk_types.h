#pragma once
// Names every module of the library shares: the records that point at each
// other and the application's callback types. Each record is defined in the
// header of the module that makes and frees it.

#include <cstddef>
#include <cstdint>

struct vesk_agent;
struct vesk_contacts;
struct vesk_contact;
struct vesk_group;
struct vesk_inbox;
struct vesk_msg;
struct vesk_chatrooms;
struct vesk_clusterlist;
struct vesk_audio_cache;
struct vesk_sesslist;
struct vesk_config;
struct vesk_http;
struct vesk_url;

// The application's word handed back as the last argument of every callback.
// Wide enough to carry a pointer.
typedef uintptr_t vesk_userdata;

// Socket handles inside the library; -1 is the one invalid value.
typedef int vesk_socket;
constexpr vesk_socket VESK_INVALID_SOCKET = -1;

// Callback table of the agent, in slot order.
typedef int (*vesk_send_cb)(const char* host, int port, vesk_socket sock, const void* data,
                            int len, vesk_userdata ud);
typedef void (*vesk_roster_cb)(vesk_contacts* contacts, vesk_userdata ud);
typedef void (*vesk_vcard_cb)(void* vcard, vesk_userdata ud);
typedef void (*vesk_search_cb)(void* result, vesk_userdata ud);
typedef void (*vesk_presence_cb)(int status, int previous, vesk_contact* contact,
                                 vesk_userdata ud);
typedef void (*vesk_error_cb)(int code, const char* text, vesk_userdata ud);
typedef void (*vesk_voice_cb)(void* owner, const void* frame, int len, unsigned sequence,
                              vesk_userdata ud);
typedef void (*vesk_roster_item_cb)(int service, int status, vesk_userdata ud);
typedef void (*vesk_http_cb)(vesk_userdata ud, long done, long total);
typedef void (*vesk_dispatch_cb)(const char* host, int port, vesk_userdata ud);
typedef void (*vesk_message_cb)(vesk_msg* msg, vesk_userdata ud);
typedef void (*vesk_event_cb)(int code, void* data, vesk_userdata ud);
typedef void (*vesk_reset_cb)(vesk_userdata ud);
