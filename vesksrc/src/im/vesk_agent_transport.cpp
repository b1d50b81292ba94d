// Where sends, received bytes and ticks go: the dispatch reply first, then
// the HTTP session or the XML stream over TCP with its keep-alive.
#include "net/vesk_session_internal.h"
#include "vesk_agent_record.h"
#include "vesk_http_session.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_session.h"

int vesk_agent_send_hook(void* user_data, vesk_socket, const char* data, int len, int) {
    auto* a = static_cast<vesk_agent*>(user_data);
    if (a->http_mode) return vesk_http_send_hook(a, data, len);
    return vesk_agent_transport_send(a, data, len);
}

int vesk_agent_transport_send(vesk_agent* a, const char* data, int len) {
    if (a->http_mode) return vesk_http_transport_send(a, data, len);
    a->idle_ticks = 0;
    if (!a->send_cb) return 0;
    int sent = a->send_cb(nullptr, 0, a->socket, data, len, a->user_data);
    // Part of a stanza on the wire is as bad as none.
    return sent == len ? sent : -1;
}

int vesk_agent_recv(vesk_agent* a, const char* data, int len) {
    if (!a || !data || len <= 0) return 0;
    if (a->dispatch_pending == 1 && len >= 5 && vesk_is_http_head(data, len)) {
        a->dispatch_pending = 0;
        a->request_len = 0;
        a->request_stamp = 0;
        if (a->http_mode && a->reset_cb) a->reset_cb(a->user_data);
        vesk_agent_on_dispatch(a, data, len);
        return 0;
    }
    if (a->http_mode) return vesk_http_recv(a, data, len);
    if (!a->parser) return 0;
    int rc = vesk_iks::iks_stream_parse(a->parser, data, static_cast<size_t>(len));
    if (rc == IKS_BADXML) {
        VESK_LOG("xml: bad input at byte %lu, line %lu", iks_nr_bytes(a->parser->parser),
                 iks_nr_lines(a->parser->parser));
        vesk_agent_send_raw(a, "</stream:stream>");
    }
    return rc;
}

int vesk_agent_keepalive(vesk_agent* a) {
    if (!a || !a->http_mode || !a->sid[0]) return 0;
    return vesk_agent_send_raw(a, " ");
}

int vesk_agent_tick(vesk_agent* a) {
    if (!a) return 0;
    ++a->tick_count;
    ++a->idle_ticks;
    if (a->http_mode) {
        vesk_http_tick(a);
    } else if (static_cast<long long>(a->tick_multiplier) * a->idle_ticks >= VESK_KEEPALIVE_TICKS) {
        // A single blank keeps the stream alive; sending it restarts the count.
        vesk_agent_send_raw(a, " ");
    }
    vesk_timer_tick(&a->timer);
    return 0;
}
