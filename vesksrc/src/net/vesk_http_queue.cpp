// The ring of HTTP requests waiting for the one connection.
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_session.h"

#include <cstring>

vesk_http_request_queue* vesk_http_request_queue_create(int n) {
    if (n <= 0 || n > 255) return nullptr;
    auto* q =
        static_cast<vesk_http_request_queue*>(vesk_port_calloc(sizeof(vesk_http_request_queue)));
    if (!q) return nullptr;
    q->slots = static_cast<vesk_http_slot*>(vesk_port_calloc(sizeof(vesk_http_slot) * n));
    if (!q->slots) {
        vesk_port_free(q);
        return nullptr;
    }
    q->capacity = static_cast<uint8_t>(n);
    return q;
}

void vesk_http_queue_free(vesk_http_request_queue* q) {
    if (!q) return;
    for (int i = 0; i < q->capacity; ++i)
        vesk_port_free(q->slots[i].data);
    vesk_port_free(q->slots);
    vesk_port_free(q);
}

void vesk_http_queue_clear(vesk_http_request_queue* q) {
    if (!q) return;
    q->count = 0;
    q->read = 0;
    q->write = 0;
}

int vesk_http_queue_is_empty(const vesk_http_request_queue* q) {
    return !q || q->count == 0;
}

int vesk_http_queue_is_full(const vesk_http_request_queue* q) {
    return !q || q->count >= q->capacity;
}

int vesk_http_queue_push(vesk_http_request_queue* q, const char* data, int n) {
    if (!q || !data || n < 0 || vesk_http_queue_is_full(q)) return 0;
    vesk_http_slot& s = q->slots[q->write];
    if (s.size <= n) {
        int size = (n > VESK_HTTP_SLOT_MIN ? n : VESK_HTTP_SLOT_MIN) + 1;
        char* block = static_cast<char*>(vesk_port_calloc(static_cast<size_t>(size)));
        if (!block) return 0;
        vesk_port_free(s.data);
        s.data = block;
        s.size = size;
    }
    memcpy(s.data, data, static_cast<size_t>(n));
    s.data[n] = '\0';
    s.len = n;
    q->write = static_cast<uint8_t>((q->write + 1) % q->capacity);
    return ++q->count;
}

vesk_http_slot* vesk_http_queue_pop(vesk_http_request_queue* q) {
    if (vesk_http_queue_is_empty(q)) return nullptr;
    vesk_http_slot* s = &q->slots[q->read];
    q->read = static_cast<uint8_t>((q->read + 1) % q->capacity);
    --q->count;
    return s;
}

int vesk_http_queue_contains(const vesk_http_request_queue* q, const char* text) {
    if (!q || !text) return 0;
    for (int i = 0; i < q->count; ++i) {
        const vesk_http_slot& s = q->slots[(q->read + i) % q->capacity];
        if (s.data && strstr(s.data, text)) return 1;
    }
    return 0;
}
