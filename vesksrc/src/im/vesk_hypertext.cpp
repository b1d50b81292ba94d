// Chat messages: the receivers by chat mode, the per-message style and group
// session id, the message stanza with its children, and the filing of the
// sent message as the user's own.
#include "vesksrc/vesk_requests.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vesk_handlers_internal.h"
#include "vesk_requests_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_util.h"

using namespace vesk_requests;

namespace {

static_assert(sizeof(vesk_agent::load_buffer) > VESK_RECEIVERS_MAX,
              "the receiver text and its terminator live in load_buffer");

// The receiver text being built: "a;b;c;" within VESK_RECEIVERS_MAX characters.
struct receivers {
    char* text;
    size_t len;
    bool overflow;
};

void add_receiver(receivers* r, const char* id) {
    if (!id || !*id || r->overflow) return;
    size_t n = strlen(id);
    if (r->len + n + 1 > static_cast<size_t>(VESK_RECEIVERS_MAX)) {
        // Sending to some of them only would look like success to the user.
        r->overflow = true;
        return;
    }
    memcpy(r->text + r->len, id, n);
    r->text[r->len + n] = ';';
    r->len += n + 1;
    r->text[r->len] = '\0';
}

bool is_own(const vesk_agent* a, const vesk_msg* msg) {
    if (msg->flags & VESK_MSG_OWN) return true;
    return !msg->sender || !*msg->sender || strcasecmp(msg->sender, a->own_jid) == 0;
}

// The receivers of the chat mode into load_buffer, and the thread replied to.
// False when there is nobody or they do not fit.
bool build_receivers(vesk_agent* a, int32_t* thread) {
    receivers r{reinterpret_cast<char*>(a->load_buffer), 0, false};
    r.text[0] = '\0';
    *thread = 0;
    int mode = a->chat_mode;
    if (mode == VESK_CHAT_SELECTED) {
        for (vesk_group* g = a->contacts ? a->contacts->groups.first : nullptr; g; g = g->next)
            for (vesk_contact* c = g->first; c; c = c->next)
                if (c->selected) add_receiver(&r, c->identifier);
    } else if (mode == 1 || mode == 5 || mode == 3 || mode == 7) {
        // The message may have been removed since the mode was set.
        vesk_msg* msg = a->chat_msg;
        if (msg && vesk_inbox_find(a->inbox, VESK_INBOX_MESSAGES, msg) >= 0) {
            *thread = msg->thread;
            if (!is_own(a, msg)) add_receiver(&r, msg->sender);
            if (mode == 3 || mode == 7)
                for (int i = 0; i < msg->receiver_count; ++i)
                    add_receiver(&r, vesk_msg_receiver(msg, i));
        }
    }
    if (r.overflow || r.len == 0) {
        r.text[0] = '\0';
        return false;
    }
    r.text[r.len - 1] = '\0';
    return true;
}

// The sent stanza as the user's own message, filed where a received one
// would be. Null when no record is kept.
vesk_msg* file_own(vesk_agent* a, iks* node) {
    ikspak* pak = vesk_iks::iks_packet(node);
    vesk_msg* msg = pak ? vesk_inbox_file(a->inbox, pak, a->url) : nullptr;
    if (!msg) return nullptr;
    if (msg->flags & VESK_MSG_CLUSTER) {
        if (vesk_cluster_file_message(a->clusters, msg)) return msg;
        vesk_msg_destroy(msg);
        return nullptr;
    }
    // Not written to the inbox file when it leaves the service, as the same
    // message received would not be.
    if (!(msg->flags & VESK_MSG_ROOM)) vesk_handlers::mark_own_outside(a, msg);
    return msg;
}

void take_string(char** field, const char* text) {
    vesk_port_free(*field);
    *field = text ? vesk_strdup(text) : nullptr;
}

// Builds and sends the message; 0 when it went out, the record in *out.
int send_hypertext(vesk_agent* a, const char* body, const char* link, const char* subject,
                   const char** tags, int tag_count, vesk_msg** out) {
    *out = nullptr;
    int32_t thread = 0;
    if (!a || !build_receivers(a, &thread)) return -1;
    const char* to = reinterpret_cast<const char*>(a->load_buffer);
    iks* m = vesk_iks::iks_make_msg(0, to, body ? body : "", a->stack);
    if (!m) return -1;
    bool ok = true;
    if (a->string1) ok = ok && add_text(m, "style", a->string1);
    if (a->string2) ok = ok && add_text(m, "gsid", a->string2);
    if (thread != 0) {
        char number[16];
        snprintf(number, sizeof number, "%d", thread);
        ok = ok && add_text(m, "thread", number);
    }
    if (subject) ok = ok && add_text(m, "subject", subject);
    for (int i = 0; tags && i < tag_count; ++i)
        if (tags[i]) ok = ok && add_text(m, "tag", tags[i]);
    if (link && *link) {
        iks* x = iks_insert(m, "x");
        ok = ok && x && iks_insert_attrib(x, "xmlns", "jabber:x:oob") && add_text(x, "url", link) &&
             add_text(x, "desc", nullptr);
    }
    if (!ok || send(a, m) != 0) return -1;
    // Both belong to this message only.
    take_string(&a->string1, nullptr);
    take_string(&a->string2, nullptr);
    *out = file_own(a, m);
    return 0;
}

} // namespace

void vesk_agent_set_chat_mode(vesk_agent* a, vesk_msg* msg, int mode) {
    if (!a) return;
    a->chat_msg = msg;
    a->chat_mode = static_cast<uint8_t>(mode);
}

void vesk_agent_set_string1(vesk_agent* a, const char* text) {
    if (a) take_string(&a->string1, text);
}

void vesk_agent_set_string2(vesk_agent* a, const char* text) {
    if (a) take_string(&a->string2, text);
}

vesk_msg* vesk_agent_jsnd_c2s_hypertext(vesk_agent* a, const char* body, const char* link,
                                        const char* subject, const char** tags, int tag_count) {
    vesk_msg* msg = nullptr;
    send_hypertext(a, body, link, subject, tags, tag_count, &msg);
    return msg;
}

vesk_msg* vesk_agent_send_text(vesk_agent* a, const char* body) {
    return vesk_agent_jsnd_c2s_hypertext(a, body, nullptr, nullptr, nullptr, 0);
}

vesk_msg* vesk_agent_send_file(vesk_agent* a, const char* body, const char* path_or_link) {
    if (!a || !path_or_link || !*path_or_link) return nullptr;
    if (strncasecmp(path_or_link, "http://", 7) == 0)
        return vesk_agent_jsnd_c2s_hypertext(a, body, path_or_link, nullptr, nullptr, 0);
    const char* url = vesk_agent_http_upload(a, path_or_link, 0);
    if (!url) return nullptr;
    char link[VESK_HTTP_RESULT_MAX];
    copy_fit(link, sizeof link, url);
    return vesk_agent_jsnd_c2s_hypertext(a, body, link, nullptr, nullptr, 0);
}
