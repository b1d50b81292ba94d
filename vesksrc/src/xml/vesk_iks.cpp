// XML stream object on iksemel's SAX parser, and the Jabber helpers.
#include "vesksrc/vesk_iks.h"

#include "vesksrc/vesk_port.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kChunk = 4096;
constexpr size_t kRecvBuffer = 4096;
constexpr size_t kPacketStackKeep = 64 * 1024;

using vesk_iks::stream;

const char* const kShowNames[] = {nullptr, nullptr, "chat", "away", "xa", "dnd", "busy", "iv"};

int callHook(stream* st, int type, iks* node) {
    return st->stream_hook ? st->stream_hook(st->user_data, type, node) : IKS_OK;
}

// Attribute values arrive from the SAX layer still escaped.
bool copyAttribs(iks* x, char** atts) {
    ikstack* s = iks_stack(x);
    for (int i = 0; atts && atts[i]; i += 2) {
        const char* value = atts[i + 1] ? atts[i + 1] : "";
        char* plain = iks_unescape(s, const_cast<char*>(value), strlen(value));
        if (!plain || !iks_insert_attrib(x, atts[i], plain)) return false;
    }
    return true;
}

int tagHook(void* ud, char* name, char** atts, int type) {
    auto* st = static_cast<stream*>(ud);
    if (type == IKS_OPEN || type == IKS_SINGLE) {
        iks* x;
        if (!st->current) {
            // A new top-level element. The trees before it are no longer
            // used, but a stack cannot be emptied in place: it is kept while
            // small and made anew once it has grown, so ordinary stanzas do
            // not cost a fresh block each.
            size_t allocated = 0;
            iks_stack_stat(st->packet_stack, &allocated, nullptr);
            if (allocated > kPacketStackKeep) {
                ikstack* fresh = iks_stack_new(kChunk, kChunk);
                if (!fresh) return IKS_NOMEM;
                iks_stack_delete(st->packet_stack);
                st->packet_stack = fresh;
            }
            x = iks_new_within(name, st->packet_stack);
        } else {
            x = iks_insert(st->current, name);
        }
        if (!x || !copyAttribs(x, atts)) return IKS_NOMEM;
        if (!st->current && strcmp(name, "stream:stream") == 0) {
            int rc = callHook(st, VESK_NODE_START, x);
            if (rc != IKS_OK) return rc;
        } else {
            st->current = x;
        }
    }
    if (type == IKS_CLOSE || type == IKS_SINGLE) {
        iks* x = st->current;
        if (!x) return callHook(st, VESK_NODE_STOP, nullptr);
        iks* parent = iks_parent(x);
        if (!parent) {
            st->current = nullptr;
            int kind =
                strcmp(iks_name(x), "stream:error") == 0 ? VESK_NODE_ERROR : VESK_NODE_NORMAL;
            return callHook(st, kind, x);
        }
        st->current = parent;
    }
    return IKS_OK;
}

int cdataHook(void* ud, char* data, size_t len) {
    auto* st = static_cast<stream*>(ud);
    if (st->current && len > 0 && !iks_insert_cdata(st->current, data, len)) return IKS_NOMEM;
    return IKS_OK;
}

void deleteHook(void* ud) {
    auto* st = static_cast<stream*>(ud);
    st->sock = VESK_INVALID_SOCKET;
    st->current = nullptr;
    st->flags = 0;
}

char* dupIn(ikstack* s, const char* text, size_t len) {
    return iks_stack_strdup(s, text, len);
}

bool addChild(iks* x, const char* name, const char* text) {
    iks* c = iks_insert(x, name);
    if (!c) return false;
    return !text || !*text || iks_insert_cdata(c, text, strlen(text));
}

iks* newRoot(vesk_iks_stack* stack, const char* name) {
    if (!stack) return nullptr;
    vesk_iks::iks_stack_clear(stack);
    return stack->s ? iks_new_within(name, stack->s) : nullptr;
}

} // namespace

vesk_iks_stack* vesk_iks_stack_new(size_t chunk) {
    auto* st = static_cast<vesk_iks_stack*>(vesk_port_calloc(sizeof(vesk_iks_stack)));
    if (!st) return nullptr;
    st->chunk = chunk;
    st->s = iks_stack_new(chunk, chunk);
    if (!st->s) {
        vesk_port_free(st);
        return nullptr;
    }
    return st;
}

void vesk_iks_stack_free(vesk_iks_stack* stack) {
    if (!stack) return;
    if (stack->s) iks_stack_delete(stack->s);
    vesk_port_free(stack);
}

namespace vesk_iks {

stream* iks_stream_new(const char* name_space, void* user_data, stream_hook_fn hook) {
    ikstack* s = iks_stack_new(kChunk, kChunk);
    if (!s) return nullptr;
    auto* st = static_cast<stream*>(iks_stack_alloc(s, sizeof(stream)));
    ikstack* packets = iks_stack_new(kChunk, kChunk);
    if (!st || !packets) {
        if (packets) iks_stack_delete(packets);
        iks_stack_delete(s);
        return nullptr;
    }
    memset(st, 0, sizeof *st);
    st->stream_stack = s;
    st->packet_stack = packets;
    st->user_data = user_data;
    st->stream_hook = hook;
    st->sock = VESK_INVALID_SOCKET;
    st->name_space = name_space ? dupIn(s, name_space, strlen(name_space)) : nullptr;
    st->parser = iks_sax_extend(s, st, tagHook, cdataHook, deleteHook);
    if (!st->parser || (name_space && !st->name_space)) {
        iks_stack_delete(packets);
        iks_stack_delete(s);
        return nullptr;
    }
    return st;
}

void iks_stream_delete(stream* st) {
    if (!st) return;
    ikstack* packets = st->packet_stack;
    // The parser owns the stream stack, and the stream object lies in it.
    iks_parser_delete(st->parser);
    iks_stack_delete(packets);
}

int iks_stream_parse(stream* st, const char* data, size_t len) {
    if (!st || !data || len == 0) return IKS_OK;
    return ::iks_parse(st->parser, data, len, 0);
}

int iks_connect_fd(stream* st, vesk_socket sock) {
    if (!st->recv_buffer)
        st->recv_buffer = static_cast<char*>(iks_stack_alloc(st->stream_stack, kRecvBuffer));
    if (!st->recv_buffer) return 1;
    st->sock = sock;
    st->flags |= STREAM_FD_ATTACHED;
    return 0;
}

void iks_set_send_hook(stream* st, send_hook_fn hook) {
    st->send_hook = hook;
}

void iks_set_log_hook(stream* st, log_hook_fn hook) {
    st->log_hook = hook;
}

int iks_send_raw(stream* st, const char* text) {
    if (!st || !text || !st->send_hook) return VESK_IKS_SEND_FAILED;
    int len = static_cast<int>(strlen(text));
    if (st->send_hook(st->user_data, st->sock, text, len, 0) == -1) return VESK_IKS_SEND_FAILED;
    if (st->log_hook) st->log_hook(st->user_data, text, len, 0);
    return IKS_OK;
}

int iks_send(stream* st, iks* node) {
    if (!node) return IKS_NOMEM;
    char* text = iks_string(iks_stack(node), node);
    if (!text) return IKS_NOMEM;
    return iks_send_raw(st, text);
}

int iks_send_header(stream* st, const char* to) {
    char header[288];
    int n = snprintf(header, sizeof header,
                     "<?xml version='1.0'?><stream:stream "
                     "xmlns:stream='http://etherx.jabber.org/streams' xmlns='%s' to='%s'>",
                     st->name_space ? st->name_space : "", to ? to : "");
    if (n < 0 || static_cast<size_t>(n) >= sizeof header) return VESK_IKS_SEND_FAILED;
    return iks_send_raw(st, header);
}

void iks_disconnect(stream* st) {
    if (!st) return;
    vesk_socket sock = st->sock;
    unsigned flags = st->flags;
    iks_parser_reset(st->parser);
    // Only the parse state starts over; an attached socket stays attached.
    st->current = nullptr;
    st->sock = sock;
    st->flags = flags;
}

iksid* iks_id_new(ikstack* s, const char* text) {
    if (!s || !text) return nullptr;
    if (strncmp(text, "jabber:", 7) == 0) text += 7;
    auto* id = static_cast<iksid*>(iks_stack_alloc(s, sizeof(iksid)));
    if (!id) return nullptr;
    memset(id, 0, sizeof *id);
    // One block for the texts: the whole, then the bare part when a resource
    // follows, then the user part; the resource and the server are the tails
    // of the first two. Every sender of every stanza passes here.
    const size_t len = strlen(text);
    const char* slash = strchr(text, '/');
    const size_t bare = slash ? static_cast<size_t>(slash - text) : len;
    const char* at = static_cast<const char*>(memchr(text, '@', bare));
    const size_t user = at ? static_cast<size_t>(at - text) : 0;
    char* block = static_cast<char*>(
        iks_stack_alloc(s, len + 1 + (slash ? bare + 1 : 0) + (at ? user + 1 : 0)));
    if (!block) return nullptr;
    memcpy(block, text, len + 1);
    id->full = block;
    char* next = block + len + 1;
    if (slash) {
        memcpy(next, text, bare);
        next[bare] = '\0';
        id->partial = next;
        id->resource = block + bare + 1;
        next += bare + 1;
    } else {
        id->partial = id->full;
    }
    if (at) {
        memcpy(next, text, user);
        next[user] = '\0';
        id->user = next;
        id->server = id->partial + user + 1;
    } else {
        id->server = id->partial;
    }
    return id;
}

ikspak* iks_packet(iks* x) {
    if (!x) return nullptr;
    ikstack* s = iks_stack(x);
    auto* pak = static_cast<ikspak*>(iks_stack_alloc(s, sizeof(ikspak)));
    if (!pak) return nullptr;
    memset(pak, 0, sizeof *pak);
    pak->x = x;
    pak->from = vesk_iks::iks_id_new(s, iks_find_attrib(x, "from"));
    pak->id = iks_find_attrib(x, "id");
    const char* name = iks_name(x);
    const char* type = iks_find_attrib(x, "type");
    auto sub = [&](int v) { pak->subtype = static_cast<enum iksubtype>(v); };
    auto show = [&](int v) { pak->show = static_cast<enum ikshowtype>(v); };
    if (strcmp(name, "message") == 0) {
        pak->type = IKS_PAK_MESSAGE;
        if (type) {
            if (strcmp(type, "chat") == 0)
                sub(IKS_TYPE_CHAT);
            else if (strcmp(type, "groupchat") == 0)
                sub(IKS_TYPE_GROUPCHAT);
            else if (strcmp(type, "headline") == 0)
                sub(IKS_TYPE_HEADLINE);
            else if (strcmp(type, "error") == 0)
                sub(IKS_TYPE_ERROR);
        }
    } else if (strcmp(name, "presence") == 0) {
        pak->type = IKS_PAK_PRESENCE;
        if (!type) {
            sub(IKS_TYPE_AVAILABLE);
            show(IKS_SHOW_AVAILABLE);
            const char* sh = iks_find_cdata(x, "show");
            for (int v = 2; sh && v <= VESK_SHOW_IV; ++v)
                if (strcmp(sh, kShowNames[v]) == 0) show(v);
        } else if (strcmp(type, "unavailable") == 0) {
            sub(IKS_TYPE_UNAVAILABLE);
            show(IKS_SHOW_UNAVAILABLE);
        } else if (strcmp(type, "probe") == 0) {
            sub(IKS_TYPE_PROBE);
        } else if (strcmp(type, "error") == 0) {
            sub(IKS_TYPE_ERROR);
        } else {
            static const char* const s10n[] = {"subscribe", "subscribed", "unsubscribe",
                                               "unsubscribed"};
            for (int i = 0; i < 4; ++i) {
                if (strcmp(type, s10n[i]) == 0) {
                    pak->type = IKS_PAK_S10N;
                    sub(IKS_TYPE_SUBSCRIBE + i);
                }
            }
        }
    } else if (strcmp(name, "iq") == 0) {
        pak->type = IKS_PAK_IQ;
        if (type) {
            if (strcmp(type, "get") == 0)
                sub(IKS_TYPE_GET);
            else if (strcmp(type, "set") == 0)
                sub(IKS_TYPE_SET);
            else if (strcmp(type, "result") == 0)
                sub(IKS_TYPE_RESULT);
            else if (strcmp(type, "error") == 0)
                sub(IKS_TYPE_ERROR);
        }
        pak->query = iks_first_tag(x);
        if (pak->query) pak->ns = iks_find_attrib(pak->query, "xmlns");
    }
    return pak;
}

void iks_stack_clear(vesk_iks_stack* stack) {
    if (!stack) return;
    ikstack* fresh = iks_stack_new(stack->chunk, stack->chunk);
    if (stack->s) iks_stack_delete(stack->s);
    stack->s = fresh;
}

iks* iks_make_auth(iksid* id, const char* password, vesk_iks_stack* stack) {
    iks* x = newRoot(stack, "iq");
    if (!x || !iks_insert_attrib(x, "type", "set")) return nullptr;
    iks* q = iks_insert(x, "query");
    if (!q || !iks_insert_attrib(q, "xmlns", IKS_NS_AUTH)) return nullptr;
    if (!addChild(q, "username", id ? id->user : nullptr) ||
        !addChild(q, "resource", id ? id->resource : nullptr) || !addChild(q, "password", password))
        return nullptr;
    return x;
}

iks* iks_make_msg(int type, const char* to, const char* body, vesk_iks_stack* stack) {
    iks* x = newRoot(stack, "message");
    if (!x) return nullptr;
    const char* t = type == IKS_TYPE_CHAT        ? "chat"
                    : type == IKS_TYPE_GROUPCHAT ? "groupchat"
                    : type == IKS_TYPE_HEADLINE  ? "headline"
                                                 : nullptr;
    if ((t && !iks_insert_attrib(x, "type", t)) || (to && !iks_insert_attrib(x, "to", to)))
        return nullptr;
    if (body && !addChild(x, "body", body)) return nullptr;
    return x;
}

iks* iks_make_s10n(int type, const char* to, const char* status, vesk_iks_stack* stack) {
    static const char* const names[] = {"subscribe", "subscribed", "unsubscribe", "unsubscribed",
                                        "probe"};
    iks* x = newRoot(stack, "presence");
    if (!x) return nullptr;
    if (type >= IKS_TYPE_SUBSCRIBE && type <= IKS_TYPE_PROBE &&
        !iks_insert_attrib(x, "type", names[type - IKS_TYPE_SUBSCRIBE]))
        return nullptr;
    if ((to && !iks_insert_attrib(x, "to", to)) || (status && !addChild(x, "status", status)))
        return nullptr;
    return x;
}

iks* iks_make_pres(int show, const char* status, vesk_iks_stack* stack) {
    iks* x = newRoot(stack, "presence");
    if (!x) return nullptr;
    if (show == IKS_SHOW_UNAVAILABLE && !iks_insert_attrib(x, "type", "unavailable"))
        return nullptr;
    if (show >= 2 && show <= VESK_SHOW_IV && !addChild(x, "show", kShowNames[show])) return nullptr;
    if (status && !addChild(x, "status", status)) return nullptr;
    return x;
}

iks* iks_make_iq(int type, const char* xmlns, vesk_iks_stack* stack) {
    iks* x = newRoot(stack, "iq");
    if (!x) return nullptr;
    const char* t = type == IKS_TYPE_ERROR    ? "error"
                    : type == IKS_TYPE_GET    ? "get"
                    : type == IKS_TYPE_SET    ? "set"
                    : type == IKS_TYPE_RESULT ? "result"
                                              : nullptr;
    if (t && !iks_insert_attrib(x, "type", t)) return nullptr;
    iks* q = iks_insert(x, "query");
    if (!q || (xmlns && !iks_insert_attrib(q, "xmlns", xmlns))) return nullptr;
    return x;
}

} // namespace vesk_iks
