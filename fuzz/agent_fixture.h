#pragma once
// A wired agent for the receive-path targets: every callback reads what it is
// handed, so a record freed too early or left dangling shows up under ASan.

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_session.h"

#include "fuzz_support.h"

#include <cstring>
#include <string>

namespace fuzzsupport {

inline void touch(const char* text) {
    if (text) sink(strlen(text));
}

inline int on_send(const char*, int, vesk_socket, const void* data, int len, vesk_userdata) {
    if (len > 0) sink(static_cast<const uint8_t*>(data)[len - 1]);
    return len;
}
inline void on_roster(vesk_contacts* list, vesk_userdata) {
    for (vesk_group* g = list ? list->groups.first : nullptr; g; g = g->next) {
        touch(g->name);
        for (vesk_contact* c = g->first; c; c = c->next)
            touch(c->identifier);
    }
}
inline void on_presence(int, int, vesk_contact* c, vesk_userdata) {
    if (c) touch(c->identifier);
}
inline void on_error(int, const char* text, vesk_userdata) {
    touch(text);
}
inline void on_message(vesk_msg* m, vesk_userdata) {
    touch(vesk_msg_get_body(m));
    touch(vesk_msg_get_sender(m));
    touch(vesk_msg_get_text(m));
    touch(vesk_msg_get_style(m));
    for (int i = 0; i < vesk_msg_receiver_count(m); ++i)
        touch(vesk_msg_receiver(m, i));
}
inline void on_event(int, void*, vesk_userdata) {}
inline void on_item(int, int, vesk_userdata) {}

// Kinds of agent state the input starts in.
enum AgentState {
    STATE_OPEN = 0,         // the stream is open, nothing sent
    STATE_LOGIN_SENT = 1,   // the login went out, its answer is awaited
    STATE_LOGGED_IN = 2,    // the login result came
    STATE_STREAM_LOGIN = 3, // the stream login waits for the server's start
    STATE_COUNT = 4,
};

constexpr char kStreamStart[] = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                "xmlns:stream='http://etherx.jabber.org/streams' id='s1' "
                                "from='vesk'>";

inline void feed(vesk_agent* a, const std::string& text) {
    vesk_agent_recv(a, text.data(), static_cast<int>(text.size()));
}

inline std::string http_ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline vesk_agent* make_agent(bool http) {
    vesk_agent* a = nullptr;
    if (vesk_agent_init(&a) != 0) {
        vesk_agent_free(a);
        return nullptr;
    }
    vesk_agent_set_send_cb(a, on_send);
    vesk_agent_set_roster_cb(a, on_roster);
    vesk_agent_set_presence_cb(a, on_presence);
    vesk_agent_set_error_cb(a, on_error);
    vesk_agent_set_message_cb(a, on_message);
    vesk_agent_set_event_cb(a, on_event);
    vesk_agent_set_roster_item_cb(a, on_item);
    vesk_agent_set_userdata(a, 1);
    vesk_agent_set_http_mode(a, http ? 1 : 0);
    vesk_agent_set_server_address(a, "10.9.8.7", http ? 8000 : 5222);
    return a;
}

// Brings the agent to the state by the exchanges a real session has.
inline void enter_state(vesk_agent* a, int state) {
    const bool http = a->http_mode != 0;
    if (state == STATE_STREAM_LOGIN) a->stream_login = 1;
    if (state != STATE_OPEN) vesk_agent_login(a, "100", "secret", "1.0", 0);
    if (http) {
        if (state == STATE_OPEN) return;
        vesk_agent_tick(a);
        if (state != STATE_LOGGED_IN) return;
        feed(a, http_ok("<jabber><sid>S1</sid><id>0123456789abcdef0123456789abcdef</id>"
                        "<iq type='result'><x xmlns='jabber:x:config'/></iq></jabber>"));
        vesk_agent_tick(a);
        return;
    }
    if (state != STATE_STREAM_LOGIN) feed(a, kStreamStart);
    if (state == STATE_LOGGED_IN)
        feed(a, std::string("<iq type='result' id='") + a->login_id +
                    "'><query xmlns='jabber:iq:auth'><x xmlns='jabber:x:config'/></query></iq>");
}

// Feeds the bytes after the first to the agent in pieces of the given size,
// ticking after each piece when asked, then frees the agent.
inline void feed_and_free(vesk_agent* a, const uint8_t* data, size_t size, size_t piece, bool tick) {
    for (size_t at = 1; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        vesk_agent_recv(a, reinterpret_cast<const char*>(data + at), static_cast<int>(n));
        if (tick) vesk_agent_tick(a);
    }
    vesk_agent_free(a);
}

} // namespace fuzzsupport
