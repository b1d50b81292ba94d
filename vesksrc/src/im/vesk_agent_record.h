#pragma once
// The agent record. Only the library's own sources see its fields; callers
// hold it as the opaque type of vesksrc/vesk_agent.h and use its accessors.

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_crypto.h"
#include "vesksrc/vesk_iks.h"
#include "vesksrc/vesk_stanza.h"
#include "vesksrc/vesk_stream.h"
#include "vesksrc/vesk_timer.h"
#include "vesksrc/vesk_types.h"

#include <cstdint>

struct vesk_http_buffer;
struct vesk_http_request_queue;

struct vesk_agent {
    vesk_socket socket;
    int32_t session_id;
    int32_t tick_multiplier;
    int32_t idle_ticks;
    uint16_t server_port;
    uint16_t audio_port;
    uint16_t voice_message_id;
    uint8_t stream_open;
    uint8_t invisible_login;
    vesk_socket udp_socket;
    uint32_t voice_sequence;
    uint32_t voice_received;
    vesk_stream header_stream;
    vesk_stream body_stream;
    uint16_t relay_port;
    char relay_host[256];
    char dispatch_host[34];
    int32_t dispatch_port;
    char alt_host[32];
    int32_t alt_port;
    uint8_t header_buffer[9];
    uint8_t body_buffer[1015];
    char server_host[20];
    char audio_host[128];
    char own_jid[256];
    char user[64];
    char password[32];
    char domain[32];
    char session_key[64];
    const char* im_names[VESK_IM_COUNT];
    char source[64];
    char version[64];
    uint8_t im_status[VESK_IM_COUNT];
    uint8_t icon;
    uint8_t v_stream;
    uint8_t v_msg;
    uint8_t client_kind;
    vesk_contacts* contacts;
    vesk_inbox* inbox;
    vesk_chatrooms* chatrooms;
    vesk_clusterlist* clusters;
    vesk_audio_cache* recv_cache;
    vesk_audio_cache* send_cache;
    vesk_sesslist* sessions;
    uint8_t voice_batch[320];
    uint16_t voice_frames;
    uint16_t voice_bytes;
    uint16_t voice_result;
    vesk_http* http;
    int32_t http_content_length;
    int32_t http_remaining;
    char extra_header[192];
    vesk_config* config;
    vesk_timer timer;
    vesk_iks::stream* parser;
    iksfilter* filter;
    vesk_userdata user_data;
    vesk_iks_stack* stack;
    vesk_iks_stack* stack_small;
    vesk_iks_stack* stack_info;
    uint8_t* own_info;
    vesk_url* url;
    int32_t dispatch_pending;
    int32_t login_pending;
    int32_t http_mode;
    int32_t tick_count;
    int32_t body_pending;
    vesk_http_buffer* body;
    int32_t request_stamp;
    vesk_http_request_queue* queue;
    char* request_data;
    int32_t request_len;
    int32_t request_timeout;
    char upload_url[256];
    vesk_rule rules[VESK_RULE_COUNT];
    uint8_t load_buffer[1024];
    char local_path[256];
    char dispatch_id[64];
    char dispatch_password[32];
    char sid[16];
    char* dispatch_url;
    char* dispatch_version;
    char* dispatch_dest;
    char* dispatch_mo;
    vesk_msg* chat_msg;
    uint8_t chat_mode;
    uint8_t conn_mode;
    uint16_t packet_counter;

    // Callback table, in slot order.
    vesk_send_cb send_cb;
    vesk_roster_cb roster_cb;
    vesk_vcard_cb vcard_cb;
    vesk_search_cb search_cb;
    vesk_presence_cb presence_cb;
    vesk_error_cb error_cb;
    vesk_voice_cb voice_cb;
    vesk_roster_item_cb roster_item_cb;
    vesk_http_cb http_cb;
    vesk_dispatch_cb dispatch_cb;
    vesk_message_cb message_cb;
    vesk_event_cb event_cb;
    vesk_reset_cb reset_cb;

    uint8_t bare_numbers;
    uint8_t stream_login;
    char client_key[33];
    uint8_t key_ready;
    // Positions of the server text that make the client key.
    uint8_t key_tables[VESK_KEY_TABLE_COUNT][VESK_KEY_TABLE_SIZE];
    char* string1;
    char* string2;
    char* portrait_host;
    char* ad_server;
    uint16_t ad_enabled;
    uint16_t ad_interval;
    char* cfg_url;
    char* fpage;
    char* fpage_name;
    char* clustername;
    char disp_host[48];
    int32_t disp_port;
    char cluster_domain[32];
    char cluster_suffix[36];
    int32_t port2;
    int32_t name_counter;

    // Where the dispatch hands received packets.
    vesk_stanza_handlers handlers;
    // Id of the login packet, so the login result is its answer; empty for
    // the HTTP login request, which is no packet.
    char login_id[48];
    // HTTP mode: a response head arriving in pieces is kept until its blank line.
    char http_head[2048];
    int32_t http_head_len;
};
