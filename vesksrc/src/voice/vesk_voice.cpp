// Voice packets: building, sending and receiving.
#include "vesksrc/vesk_voice.h"

#include "vesk_voice_internal.h"
#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_audio_cache.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_sesslist.h"
#include "vesksrc/vesk_stream.h"
#include "vesksrc/vesk_url.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kLastSlot = VESK_AUDIO_SLOTS - 1;

struct Prefix {
    uint32_t session;
    uint32_t sequence;
    uint8_t type;
    uint16_t message;
    uint8_t mode; // the request byte for type 2
};

bool same_peer(const char* expected_host, int expected_port, const char* host, int port) {
    if (!host || !expected_host || port != expected_port) return false;
    if (strcasecmp(host, expected_host) == 0) return true;
    int64_t a = vesk_parse_ipv4(host);
    int64_t b = vesk_parse_ipv4(expected_host);
    if (b < 0) return true; // a named server: the port is all we can compare without resolving
    return a >= 0 && a == b;
}

void send_request_ack(vesk_agent* agent, uint32_t session, uint32_t sequence, uint16_t message) {
    uint8_t p[VESK_VOICE_PREFIX];
    int n = vesk_voice_build(p, sizeof p, session, sequence, VESK_VOICE_ACK, message,
                             agent->conn_mode, nullptr, -1);
    vesk_agent_send_datagram(agent, p, n);
}

void send_audio(vesk_agent* agent, uint32_t session, uint32_t sequence, uint16_t message,
                const void* data, int len) {
    uint8_t p[VESK_VOICE_DATAGRAM_MAX];
    int n = vesk_voice_build(p, sizeof p, session, sequence, VESK_VOICE_AUDIO, message,
                             agent->conn_mode, data, len);
    if (n > 0) vesk_agent_send_datagram(agent, p, n);
}

void break_trampoline(void* arg) {
    vesk_break(static_cast<vesk_agent*>(arg));
}

uint16_t owner_message(const vesk_msg* m) {
    return static_cast<uint16_t>(m->message_id);
}

void on_request(vesk_agent* agent, const Prefix& h) {
    vesk_audio_cache* cache = agent->send_cache;
    if (!cache || !vesk_audio_cache_is_for(cache, h.session, h.message)) return;
    if (h.mode == 0) {
        const vesk_audio_slot* s = vesk_audio_cache_slot(cache, static_cast<int>(h.sequence));
        if (s && h.sequence >= 1 && h.sequence <= kLastSlot)
            send_audio(agent, h.session, h.sequence, h.message, s->data, s->length);
        return;
    }
    // The header's number is one past the frames asked about.
    if (h.mode != 1 || h.sequence < 1 || h.sequence > VESK_AUDIO_SLOTS) return;
    int sent = 0;
    for (uint32_t i = 1; i < h.sequence; ++i) {
        const vesk_audio_slot* s = vesk_audio_cache_slot(cache, static_cast<int>(i));
        if (!s || !vesk_audio_cache_is_missing(cache, static_cast<int>(i))) continue;
        send_audio(agent, h.session, i, h.message, s->data, s->length);
        ++sent;
    }
    if (sent) send_audio(agent, h.session, h.sequence, h.message, nullptr, 0);
}

void end_received(vesk_agent* agent, bool with_data) {
    VESK_LOG(with_data ? "vesk_agent_parsez, audio done\n" : "vesk_agent_parsez, count==0\n");
    vesk_break(agent);
}

void on_audio(vesk_agent* agent, const Prefix& h, const uint8_t* body, int body_len) {
    vesk_audio_cache* cache = agent->recv_cache;
    if (!cache || !vesk_audio_cache_is_open_for(cache, h.session, h.message)) return;
    if (h.mode != agent->conn_mode || body_len < 2) return;
    int n = body[0] << 8 | body[1];
    if (n > body_len - 2) return; // length beyond the datagram
    vesk_timer_touch(&agent->timer);
    const uint8_t* data = body + 2;
    if (n > 0) {
        if (h.sequence < 1 || h.sequence > kLastSlot) return;
        int seq = static_cast<int>(h.sequence);
        bool fresh = vesk_audio_cache_slot(cache, seq) == nullptr;
        int gap = vesk_audio_cache_store_received(cache, data, n, seq);
        if (fresh && vesk_audio_cache_slot(cache, seq) && agent->voice_received < h.sequence) {
            agent->voice_received = h.sequence;
            if (agent->voice_cb)
                agent->voice_cb(cache->owner, data, n, h.sequence, agent->user_data);
        }
        if (gap) send_request_ack(agent, h.session, static_cast<uint32_t>(gap), h.message);
        if (vesk_audio_cache_is_complete(cache)) end_received(agent, true);
        return;
    }
    // The end: the sender's sequence number is one past its last frame.
    if (h.sequence < 1 || h.sequence > VESK_AUDIO_SLOTS) return;
    int last = static_cast<int>(h.sequence) - 1;
    vesk_audio_cache_set_total(cache, last);
    int asked = 0;
    for (int i = 1; i <= last; ++i) {
        if (!vesk_audio_cache_is_missing(cache, i)) continue;
        send_request_ack(agent, h.session, static_cast<uint32_t>(i), h.message);
        ++asked;
    }
    if (!asked) end_received(agent, false);
}

} // namespace

int vesk_voice_build(uint8_t* out, int cap, uint32_t session, uint32_t sequence, uint8_t type,
                     uint16_t message, uint8_t mode, const void* data, int len) {
    int need = VESK_VOICE_PREFIX + (len >= 0 ? 2 + len : 0);
    if (!out || len > VESK_VOICE_DATA_MAX || need > cap) return 0;
    vesk_stream s;
    vesk_stream_init(&s, out, cap);
    vesk_stream_write_u32(&s, session);
    vesk_stream_write_u32(&s, sequence);
    vesk_stream_write_u8(&s, type);
    vesk_stream_write_u16(&s, message);
    vesk_stream_write_u8(&s, mode);
    if (len >= 0) {
        vesk_stream_write_u16(&s, static_cast<uint16_t>(len));
        if (len > 0) vesk_stream_write(&s, data, len);
    }
    return s.position;
}

void vesk_agent_set_session_key(vesk_agent* agent, const char* key) {
    if (!agent || !key) return;
    size_t n = strnlen(key, sizeof agent->session_key - 1);
    memcpy(agent->session_key, key, n);
    agent->session_key[n] = '\0';
}

int vesk_agent_send_datagram(vesk_agent* agent, const void* packet, int len) {
    if (!agent || !packet || len < VESK_VOICE_PREFIX || !agent->send_cb) return -1;
    uint8_t type = static_cast<const uint8_t*>(packet)[8];
    if (type == VESK_VOICE_ACK)
        return agent->send_cb(agent->relay_host, agent->relay_port, agent->udp_socket, packet, len,
                              agent->user_data);
    return agent->send_cb(agent->audio_host, agent->audio_port, agent->udp_socket, packet, len,
                          agent->user_data);
}

int vesk_agent_parsez(vesk_agent* agent, const void* data, int len, const char* from_host,
                      int from_port) {
    if (!agent || !data || len < VESK_VOICE_PREFIX) return -1;
    vesk_stream s;
    vesk_stream_init(&s, const_cast<void*>(data), len);
    Prefix h;
    h.session = vesk_stream_read_u32(&s);
    h.sequence = vesk_stream_read_u32(&s);
    h.type = vesk_stream_read_u8(&s);
    h.message = vesk_stream_read_u16(&s);
    h.mode = vesk_stream_read_u8(&s);
    const uint8_t* body = static_cast<const uint8_t*>(data) + VESK_VOICE_PREFIX;
    int body_len = len - VESK_VOICE_PREFIX;
    switch (h.type) {
    case VESK_VOICE_REQUEST:
        if (!same_peer(agent->audio_host, agent->audio_port, from_host, from_port)) return -1;
        on_request(agent, h);
        return 0;
    case VESK_VOICE_RELAYED:
        if (!same_peer(agent->relay_host, agent->relay_port, from_host, from_port)) return -1;
        on_audio(agent, h, body, body_len);
        return 0;
    default:
        return -1;
    }
}

int vesk_agent_voice_queue(vesk_agent* agent, vesk_msg* msg, const char* relay_host,
                           int relay_port) {
    if (!agent || !msg || relay_port < 1 || relay_port > 65535) return -1;
    int64_t addr = vesk_parse_ipv4(relay_host);
    if (addr < 0) return -1;
    if (vesk_sesslist_add(agent->sessions, msg, static_cast<uint32_t>(addr),
                          htons(static_cast<uint16_t>(relay_port))) != 0)
        return -1;
    vesk_agent_next_voice(agent);
    return 0;
}

void vesk_agent_next_voice(vesk_agent* agent) {
    if (!agent || vesk_sesslist_any_busy(agent->sessions)) return;
    vesk_session_entry* e = vesk_sesslist_next_idle(agent->sessions);
    if (!e) return;
    e->busy = 1;
    agent->relay_port = ntohs(e->relay_port);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&e->relay_addr);
    snprintf(agent->relay_host, sizeof agent->relay_host, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    vesk_msg* msg = e->owner;
    vesk_agent_voice_listen(agent, msg);
    if (agent->message_cb) agent->message_cb(msg, agent->user_data);
}

void vesk_agent_voice_listen(vesk_agent* agent, vesk_msg* msg) {
    if (!agent || !msg || !agent->recv_cache) return;
    vesk_audio_cache* cache = agent->recv_cache;
    vesk_audio_cache_open(cache, msg);
    vesk_audio_cache_set_codec(cache, agent->conn_mode == 0 ? VESK_AUDIO_AMR : VESK_AUDIO_QCELP);
    vesk_audio_cache_set_cb(cache, agent->message_cb, agent->user_data);
    // Frames are handed on in order within one message; a new one starts over.
    agent->voice_received = 0;
    for (int i = 0; i < 2; ++i)
        send_request_ack(agent, msg->session_id, 0, owner_message(msg));
    vesk_timer_start(&agent->timer, VESK_VOICE_SILENCE_SECONDS, break_trampoline, agent);
}

void vesk_break(vesk_agent* agent) {
    if (!agent) return;
    VESK_LOG("vesk_break\n");
    vesk_audio_cache_close(agent->recv_cache);
    vesk_timer_stop(&agent->timer);
    vesk_sesslist_drop_head(agent->sessions);
    vesk_agent_next_voice(agent);
}

void vesk_agent_voice_detach(vesk_agent* agent, vesk_msg* msg) {
    if (!agent || !msg) return;
    vesk_audio_cache* recv = agent->recv_cache;
    bool was_receiving = recv && recv->owner == msg && recv->open_state == VESK_AUDIO_OPEN;
    if (recv && recv->owner == msg) vesk_audio_cache_reset(recv);
    vesk_audio_cache* send = agent->send_cache;
    if (send && send->owner == msg) {
        vesk_audio_cache_reset(send);
        agent->voice_sequence = 0;
    }
    if (vesk_sesslist_detach(agent->sessions, msg) || was_receiving) {
        vesk_timer_stop(&agent->timer);
        vesk_agent_next_voice(agent);
    }
}
