// The HTTP session: requests queued and sent one at a time, polls, posts of
// the collected stanzas, and the responses with their Content-Length.
#include "net/vesk_session_internal.h"
#include "vesk_http_session.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_session.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

constexpr std::string_view kPollMark = "/cache.xml?sid=";
constexpr std::string_view kBlankLine = "\r\n\r\n";

bool isPoll(const char* data, int len) {
    return data && len > 0 &&
           std::string_view(data, static_cast<size_t>(len)).find(kPollMark) !=
               std::string_view::npos;
}

void callReset(vesk_agent* a) {
    if (a->reset_cb) a->reset_cb(a->user_data);
}

// The stanzas collected while the response was handled leave together.
void postCollected(vesk_agent* a) {
    a->body_pending = 0;
    if (!vesk_http_buffer_is_empty(a->body)) vesk_agent_post_raw(a);
}

void exchangeOver(vesk_agent* a) {
    callReset(a);
    postCollected(a);
    a->request_len = 0;
    a->request_stamp = 0;
}

bool expectingBody(const vesk_agent* a) {
    return a->http_content_length > 0 && a->http_remaining > 0;
}

// The value of the Content-Length line of the head, or -1 when it has none.
long contentLength(const char* head, size_t len) {
    static const char name[] = "content-length";
    constexpr size_t nameLen = sizeof name - 1;
    std::string_view text(head, len);
    size_t line = text.find("\r\n");
    while (line != std::string_view::npos) {
        size_t start = line + 2;
        if (start + nameLen < len && strncasecmp(head + start, name, nameLen) == 0) {
            size_t i = start + nameLen;
            while (i < len && (head[i] == ' ' || head[i] == '\t'))
                ++i;
            if (i < len && head[i] == ':') {
                ++i;
                while (i < len && (head[i] == ' ' || head[i] == '\t'))
                    ++i;
                long v = 0;
                for (; i < len && head[i] >= '0' && head[i] <= '9'; ++i)
                    v = v > (INT_MAX - 9) / 10 ? INT_MAX : v * 10 + (head[i] - '0');
                return v;
            }
        }
        line = text.find("\r\n", start);
    }
    return -1;
}

void onHead(vesk_agent* a, const char* head, size_t len) {
    // Each response body is a document of its own.
    vesk_iks::iks_disconnect(a->parser);
    a->body_pending = 1;
    // The request was answered: a time-out no longer sends it again.
    a->request_len = 0;
    long length = contentLength(head, len);
    a->http_content_length = length > 0 ? static_cast<int32_t>(length) : 0;
    a->http_remaining = a->http_content_length;
    if (length == 0) exchangeOver(a);
}

// Takes head bytes; returns how many of data belong to the head.
int takeHead(vesk_agent* a, const char* data, int len) {
    size_t have = static_cast<size_t>(a->http_head_len);
    size_t room = sizeof a->http_head - have;
    size_t take = static_cast<size_t>(len) < room ? static_cast<size_t>(len) : room;
    memcpy(a->http_head + have, data, take);
    std::string_view text(a->http_head, have + take);
    size_t end = text.find(kBlankLine, have > 3 ? have - 3 : 0);
    if (end == std::string_view::npos) {
        if (take < static_cast<size_t>(len) || have + take == sizeof a->http_head) {
            // No head is this long: give the exchange up.
            a->http_head_len = 0;
            a->body_pending = 0;
            a->http_content_length = 0;
            a->http_remaining = 0;
            exchangeOver(a);
            return len;
        }
        a->http_head_len = static_cast<int32_t>(have + take);
        return len;
    }
    size_t headLen = end + kBlankLine.size();
    a->http_head_len = 0;
    onHead(a, a->http_head, headLen);
    return static_cast<int>(headLen - have);
}

void takeBody(vesk_agent* a, const char* data, int len) {
    if (a->parser) vesk_iks::iks_stream_parse(a->parser, data, static_cast<size_t>(len));
    if (a->http_content_length > 0) {
        a->http_remaining -= len;
        if (a->http_remaining <= 0) exchangeOver(a);
    } else {
        // Without a length the end is unknown: post now, the time-out ends it.
        postCollected(a);
        a->body_pending = 1;
    }
}

// The request that the tick sends next.
void takeCurrent(vesk_agent* a, const vesk_http_slot* s) {
    char* copy = static_cast<char*>(vesk_port_calloc(static_cast<size_t>(s->len) + 1));
    if (!copy) return;
    memcpy(copy, s->data, static_cast<size_t>(s->len));
    vesk_port_free(a->request_data);
    a->request_data = copy;
    a->request_len = s->len;
}

int buildPoll(vesk_agent* a, char* out, size_t size) {
    char sid[sizeof a->sid * 3];
    if (vesk_request_encode(a->sid, sid, sizeof sid) < 0) return -1;
    const char* host = a->server_host;
    int port = a->server_port;
    int n = a->extra_header[0]
                ? vesk_format(out, size, "GET http://%s:%d/cache.xml?sid=%s HTTP/1.1\r\n", host,
                              port, sid)
                : vesk_format(out, size, "GET /cache.xml?sid=%s HTTP/1.1\r\n", sid);
    if (n < 0) return -1;
    int m = vesk_format(out + n, size - static_cast<size_t>(n),
                        "Host: %s:%d\r\nUser-Agent: %s\r\n%sX-Online-Host: %s:%d\r\n"
                        "Content-Type: text/xml\r\nContent-Length: %d\r\n\r\n",
                        host, port, VESK_USER_AGENT, a->extra_header, host, port, 0);
    return m < 0 ? -1 : n + m;
}

} // namespace

int vesk_http_send_hook(vesk_agent* a, const char* data, int len) {
    if (len > 0 && data[0] == ' ') {
        // The keep-alive blank becomes a poll once there is a session.
        if (!a->sid[0]) return 0;
        char poll[1024];
        int n = buildPoll(a, poll, sizeof poll);
        return n < 0 ? -1 : vesk_agent_transport_send(a, poll, n);
    }
    return vesk_agent_transport_send(a, data, len);
}

int vesk_http_transport_send(vesk_agent* a, const char* data, int len) {
    if (a->dispatch_pending == 1) {
        // The dispatch request goes at once, ahead of everything queued.
        vesk_http_queue_clear(a->queue);
        a->request_stamp = 0;
        a->request_len = 0;
        callReset(a);
        a->idle_ticks = 0;
        return a->send_cb ? a->send_cb(nullptr, 0, a->socket, data, len, a->user_data) : 0;
    }
    if (!data || len <= 0) return 0;
    if (isPoll(data, len) && vesk_http_queue_contains(a->queue, kPollMark.data())) return 0;
    vesk_http_queue_push(a->queue, data, len);
    return 0;
}

int vesk_http_recv(vesk_agent* a, const char* data, int len) {
    while (len > 0) {
        int used;
        if (a->http_head_len > 0 || (!expectingBody(a) && vesk_is_http_head(data, len))) {
            used = takeHead(a, data, len);
        } else {
            used = expectingBody(a) && a->http_remaining < len ? a->http_remaining : len;
            takeBody(a, data, used);
        }
        data += used;
        len -= used;
    }
    return 0;
}

void vesk_http_tick(vesk_agent* a) {
    if (a->request_stamp && a->tick_count - a->request_stamp >= a->request_timeout) {
        callReset(a);
        a->request_stamp = 0;
        a->body_pending = 0;
        a->http_head_len = 0;
        a->http_content_length = 0;
        a->http_remaining = 0;
        if (isPoll(a->request_data, a->request_len)) a->request_len = 0;
    }
    if (a->request_len == 0 && a->request_stamp == 0) {
        if (vesk_http_slot* s = vesk_http_queue_pop(a->queue)) takeCurrent(a, s);
    }
    if (a->request_stamp == 0 && a->request_len > 0 && a->send_cb) {
        if (a->send_cb(nullptr, 0, a->socket, a->request_data, a->request_len, a->user_data) > 0)
            a->request_stamp = a->tick_count;
    }
    if (a->request_stamp == 0 && !vesk_http_buffer_is_empty(a->body)) vesk_agent_post_raw(a);
}

int vesk_agent_post_raw(vesk_agent* a) {
    if (!a || !a->http_mode || !a->sid[0] || vesk_http_buffer_is_empty(a->body)) return -1;
    // A full queue would drop the POST and its stanzas with it: they stay in
    // the body instead, and the tick posts them once a request has gone.
    if (vesk_http_queue_is_full(a->queue)) return -1;
    if (vesk_http_buffer_set_target(a->body, a->sid, a->server_host, a->server_port) != 0)
        return -1;
    const char* request = vesk_http_post_header(a->body, a->extra_header, a->extra_header[0]);
    int rc = request ? vesk_agent_send_raw(a, request) : -1;
    a->body_pending = 0;
    vesk_http_buffer_reset(a->body);
    return rc == 0 ? 0 : -1;
}
