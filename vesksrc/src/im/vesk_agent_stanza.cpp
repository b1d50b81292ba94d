// The agent's side of the stanza layer: parser set-up, the stream hook, the
// handing of received stanzas to the routing and the send path of built ones.
#include "vesk_agent_record.h"
#include "xml/vesk_stanza_route.h"
#include "vesksrc/vesk_machine_id.h"
#include "vesksrc/vesk_session.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kStack = 4096;
constexpr size_t kSmallStack = 1024;
constexpr size_t kOwnInfo = 64;

bool isTag(iks* x, const char* name) {
    return iks_type(x) == IKS_TAG && strcmp(iks_name(x), name) == 0;
}

void copyBounded(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}

// One child of the HTTP reply's "jabber" element.
void onHttpChild(vesk_agent* a, int type, iks* child) {
    if (isTag(child, "jerror")) {
        if (a->handlers.login_error)
            a->handlers.login_error(a, child);
    } else if (isTag(child, "sid")) {
        if (a->sid[0])
            return;
        const char* text = iks_cdata(iks_child(child));
        if (!text || strlen(text) >= sizeof a->sid)
            return;
        copyBounded(a->sid, sizeof a->sid, text);
        // The first poll goes out at once.
        vesk_agent_send_raw(a, " ");
    } else if (isTag(child, "id")) {
        if (!a->client_key[0])
            vesk_agent_derive_client_key(a, iks_cdata(iks_child(child)));
    } else {
        vesk_agent_dispatch_packet(a, type, child);
    }
}

} // namespace

int vesk_agent_init_iks_parser(vesk_agent* a) {
    a->parser = vesk_iks::iks_stream_new(IKS_NS_CLIENT, a, vesk_agent_stream_hook);
    if (!a->parser)
        return -1;
    a->packet_counter = 0;
    vesk_iks::iks_set_log_hook(a->parser, nullptr);
    vesk_iks::iks_set_send_hook(a->parser, vesk_agent_send_hook);
    a->filter = iks_filter_new();
    a->stack = vesk_iks_stack_new(kStack);
    a->stack_small = vesk_iks_stack_new(kSmallStack);
    // stack_info is never handed to the builders: own_info lives in it.
    a->stack_info = vesk_iks_stack_new(kSmallStack);
    if (!a->filter || !a->stack || !a->stack_small || !a->stack_info)
        return -1;
    a->own_info = static_cast<uint8_t*>(iks_stack_alloc(a->stack_info->s, kOwnInfo));
    if (!a->own_info)
        return -1;
    memset(a->own_info, 0, kOwnInfo);
    return vesk_filter_install(a);
}

void vesk_agent_free_parser(vesk_agent* a) {
    if (a->filter)
        iks_filter_delete(a->filter);
    vesk_iks::iks_stream_delete(a->parser);
    vesk_iks_stack_free(a->stack);
    vesk_iks_stack_free(a->stack_small);
    vesk_iks_stack_free(a->stack_info);
    a->filter = nullptr;
    a->parser = nullptr;
    a->stack = a->stack_small = a->stack_info = nullptr;
    a->own_info = nullptr;
    memset(a->rules, 0, sizeof a->rules);
}

int vesk_agent_set_handlers(vesk_agent* a, const vesk_stanza_handlers* handlers) {
    if (handlers)
        a->handlers = *handlers;
    else
        memset(&a->handlers, 0, sizeof a->handlers);
    if (a->filter)
        iks_filter_delete(a->filter);
    a->filter = iks_filter_new();
    if (!a->filter)
        return -1;
    return vesk_filter_install(a);
}

int vesk_agent_stream_hook(void* user_data, int type, iks* node) {
    auto* a = static_cast<vesk_agent*>(user_data);
    if (a->http_mode) {
        if (node && (type == VESK_NODE_NORMAL || type == VESK_NODE_ERROR))
            for (iks* c = iks_first_tag(node); c; c = iks_next_tag(c))
                onHttpChild(a, type, c);
        return IKS_OK;
    }
    if (type == VESK_NODE_START) {
        a->stream_open = 1;
        if (a->stream_login) {
            a->key_ready = 1;
            vesk_agent_derive_client_key(a, node ? iks_find_attrib(node, "id") : nullptr);
            // The stream login waited for this start to send its key.
            if (a->user[0])
                vesk_agent_send_auth(a);
        }
    } else if (type == VESK_NODE_STOP) {
        vesk_agent_set_im_status(a, 0, 0);
        return IKS_OK;
    }
    if (a->stream_open)
        vesk_agent_dispatch_packet(a, type, node);
    return IKS_OK;
}

int vesk_agent_dispatch_packet(vesk_agent* a, int type, iks* node) {
    vesk_stanza_route route = {a, &a->handlers, &a->login_pending, a->rules, &a->filter};
    return vesk_stanza_dispatch(&route, type, node);
}

// The filter and the own rules are filled from the handler slots; group
// rules get the group list, the others the agent.
int vesk_filter_install(vesk_agent* a) {
    const vesk_rule_targets targets = {&a->handlers, a, a->clusters, a->cluster_domain,
                                       a->cluster_suffix};
    return vesk_filter_fill(a->filter, a->rules, &targets);
}

int vesk_rules_dispatch(vesk_agent* a, ikspak* pak) {
    return vesk_rules_match(a->rules, pak);
}

int vesk_agent_send_packet(vesk_agent* a, int kind, iks* node) {
    if (!node || !a->parser)
        return -1;
    char id[sizeof a->client_key + 8];
    bool keyed = kind == VESK_PACKET_LOGIN && a->stream_login && a->key_ready && a->client_key[0];
    if (keyed)
        copyBounded(id, sizeof id, a->client_key);
    else
        snprintf(id, sizeof id, "jcl-%d", a->packet_counter);
    a->packet_counter = static_cast<uint16_t>(a->packet_counter + 1);
    if (!iks_insert_attrib(node, "id", id))
        return IKS_NOMEM;
    if (kind == VESK_PACKET_LOGIN)
        copyBounded(a->login_id, sizeof a->login_id, id);
    if (keyed) {
        char machine[33];
        if (vesk_machine_id(machine, sizeof machine) && !iks_insert_attrib(node, "id2", machine))
            return IKS_NOMEM;
    }
    if (!a->http_mode)
        return vesk_iks::iks_send(a->parser, node);
    char* text = iks_string(iks_stack(node), node);
    if (!text)
        return IKS_NOMEM;
    if (vesk_http_buffer_append(a->body, text, static_cast<int>(strlen(text))) != 0)
        return -1;
    // While a response is handled the stanzas wait and leave in one POST.
    if (!a->body_pending)
        vesk_agent_post_raw(a);
    return 0;
}

int vesk_agent_send_raw(vesk_agent* a, const char* text) {
    return a->parser ? vesk_iks::iks_send_raw(a->parser, text) : VESK_IKS_SEND_FAILED;
}
