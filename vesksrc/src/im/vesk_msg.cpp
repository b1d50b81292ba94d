#include "vesksrc/vesk_msg.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vesk_agent_record.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_strtok.h"
#include "vesksrc/vesk_url.h"
#include "vesksrc/vesk_util.h"

namespace {

const char* const CONFERENCE_HOST = "conference.vesk";
const char* const GAME_HOST = "game.vesk";

bool contains_nocase(const char* text, const char* word) {
    if (!text || !word || !*word) return false;
    size_t n = strlen(word);
    for (const char* p = text; *p; ++p)
        if (iks_strncasecmp(p, word, n) == 0) return true;
    return false;
}

bool has_sender(const ikspak* packet) {
    return packet->from && packet->from->partial && *packet->from->partial;
}

// The text of an element, as iks_find_cdata gives it.
const char* text_of(iks* tag) {
    iks* c = iks_child(tag);
    return c && iks_type(c) == IKS_CDATA ? iks_cdata(c) : nullptr;
}

// What the record reads of a message's children, found in one walk (the
// first of each kind counts, as a lookup by name would give it).
struct Children {
    const char* body = nullptr;
    const char* style = nullptr;
    const char* gsid = nullptr;
    const char* thread = nullptr;
    iks* oob = nullptr;
    iks* delay = nullptr;
    iks* form = nullptr;
};

Children read_children(iks* x) {
    Children r;
    bool body = false, style = false, gsid = false, thread = false;
    for (iks* c = iks_first_tag(x); c; c = iks_next_tag(c)) {
        const char* name = iks_name(c);
        if (!name) continue;
        if (strcmp(name, "x") == 0) {
            const char* ns = iks_find_attrib(c, "xmlns");
            if (!ns) continue;
            if (!r.oob && strcmp(ns, "jabber:x:oob") == 0)
                r.oob = c;
            else if (!r.delay && strcmp(ns, "jabber:x:delay") == 0)
                r.delay = c;
            else if (!r.form && strcmp(ns, "vesk:form") == 0)
                r.form = c;
        } else if (!body && strcmp(name, "body") == 0) {
            body = true;
            r.body = text_of(c);
        } else if (!style && strcmp(name, "style") == 0) {
            style = true;
            r.style = text_of(c);
        } else if (!gsid && strcmp(name, "gsid") == 0) {
            gsid = true;
            r.gsid = text_of(c);
        } else if (!thread && strcmp(name, "thread") == 0) {
            thread = true;
            r.thread = text_of(c);
        }
    }
    return r;
}

// One path component of letters, digits, "_" and "-".
bool safe_component(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (!isalnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

// "data/" + name + "." + extension of a voice link. The name comes from a
// peer, so anything but one plain file name falls back to the link's numbers.
void voice_path(const vesk_url* url, char* out, size_t size) {
    const char* ext = safe_component(url->ext) ? url->ext : "amr";
    int n = -1;
    if (safe_component(url->file)) n = snprintf(out, size, "data/%s.%s", url->file, ext);
    if (n < 0 || static_cast<size_t>(n) >= size)
        snprintf(out, size, "data/%u_%u.%s", static_cast<unsigned>(url->session_id),
                 static_cast<unsigned>(url->message_id), ext);
}

int32_t thread_number(const char* text) {
    if (!text) return 0;
    long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void read_link(vesk_msg* msg, const char* link, vesk_url* url, bool* live) {
    vesk_url_parse(url, link);
    const char* scheme = url->scheme ? url->scheme : "";
    if (contains_nocase(scheme, "ptt")) {
        if (url->sequence_id > 0) {
            *live = true;
            return;
        }
        char path[VESK_MSG_PATH_MAX];
        voice_path(url, path, sizeof path);
        msg->kind = VESK_MSG_KIND_VOICE;
        msg->text = vesk_strdup(path);
        msg->session_id = static_cast<uint32_t>(url->session_id);
        msg->message_id = url->message_id;
    } else if (contains_nocase(scheme, "http") || contains_nocase(scheme, "rtsp")) {
        char built[VESK_MSG_LINK_MAX];
        vesk_url_build(url, built, sizeof built);
        if (*built) msg->text = vesk_strdup(built);
        msg->kind = static_cast<uint8_t>(vesk_msg_media_kind(url->ext));
    }
}

} // namespace

int vesk_msg_media_kind(const char* ext) {
    static const struct {
        const char* ext;
        int kind;
    } table[] = {{"txt", 15},  {"gif", 7},  {"png", 8},  {"jpg", 9},  {"jpeg", 9}, {"bmp", 14},
                 {"amr", 3},   {"gsm", 4},  {"qcp", 5},  {"mp3", 6},  {"3gp", 12}, {"mp4", 13},
                 {"wbmp", 16}, {"wav", 17}, {"mid", 18}, {"midi", 18}};
    if (!ext || !*ext) return 0;
    for (const auto& e : table)
        if (iks_strcasecmp(ext, e.ext) == 0) return e.kind;
    return 0;
}

int vesk_msg_is_conference(ikspak* packet) {
    if (!packet) return 0;
    if (packet->from)
        return packet->from->server && iks_strcasecmp(packet->from->server, CONFERENCE_HOST) == 0;
    return contains_nocase(iks_find_attrib(packet->x, "to"), CONFERENCE_HOST) ? 1 : 0;
}

int vesk_msg_in_cluster(const char* cluster_domain, ikspak* packet) {
    if (!packet) return 0;
    bool domain = cluster_domain && *cluster_domain;
    if (packet->from) {
        const char* server = packet->from->server;
        if (!server) return 0;
        return (domain && iks_strcasecmp(server, cluster_domain) == 0) ||
               iks_strcasecmp(server, GAME_HOST) == 0;
    }
    const char* to = iks_find_attrib(packet->x, "to");
    return (domain && contains_nocase(to, cluster_domain)) || contains_nocase(to, GAME_HOST);
}

vesk_msg* vesk_msg_from_packet(const char* cluster_domain, ikspak* packet, vesk_url* url) {
    if (!packet || !packet->x) return nullptr;
    iks* x = packet->x;
    bool sender = has_sender(packet);
    const char* list = iks_find_attrib(x, sender ? "list" : "to");
    bool conference = vesk_msg_is_conference(packet);
    bool cluster = vesk_msg_in_cluster(cluster_domain, packet);
    const Children kids = read_children(x);
    iks* oob = kids.oob;

    auto* msg = vesk_msg_new();
    if (!msg) return nullptr;
    msg->kind = VESK_MSG_KIND_TEXT;
    const char* body = kids.body;
    const char* style = kids.style;
    const char* gsid = kids.gsid;

    uint32_t now = static_cast<uint32_t>(time(nullptr));
    msg->recv_time = now;
    msg->sent_time = now;
    if (sender) {
        if (iks* delay = kids.delay)
            msg->sent_time =
                static_cast<uint32_t>(vesk_port_parse_stamp(iks_find_attrib(delay, "stamp")));
    }

    const char* link = oob ? iks_find_cdata(oob, "url") : nullptr;
    if (link && *link && url) {
        bool live = false;
        read_link(msg, link, url, &live);
        if (live) {
            // Streamed as voice packets: nothing is filed.
            VESK_LOG("vesk_msg_destroy: %s:%d\n", __FILE__, __LINE__);
            vesk_msg_destroy(msg);
            return nullptr;
        }
    }

    if (!sender) {
        msg->flags |= VESK_MSG_OWN | VESK_MSG_READ;
    } else if (conference) {
        msg->sender = vesk_strdup(packet->from->resource ? packet->from->resource : "");
    } else {
        msg->sender = vesk_strdup(packet->from->partial);
    }

    if (list && *list) {
        vesk_tokens tokens;
        vesk_tokens_split(&tokens, list, ';');
        msg->receivers = static_cast<char**>(
            vesk_port_calloc(sizeof(char*) * static_cast<size_t>(tokens.count)));
        if (msg->receivers) {
            msg->receiver_count = tokens.count;
            char one[VESK_MSG_RECEIVER_MAX];
            for (int i = 0; i < tokens.count; ++i)
                msg->receivers[i] = vesk_strdup(vesk_tokens_get(&tokens, i, one, sizeof one));
        }
    }
    VESK_LOG("msg->receiver_count = %d\n", msg->receiver_count);

    msg->thread = thread_number(kids.thread);
    msg->body = vesk_strdup(body);

    if (cluster) {
        msg->name = vesk_strdup(iks_find_attrib(x, "name"));
        msg->flags |= VESK_MSG_CLUSTER;
        msg->flags |= packet->subtype == IKS_TYPE_CHAT ? VESK_MSG_ROOM : VESK_MSG_GROUPCHAT;
        msg->room = VESK_MSG_NO_ROOM;
    } else if (conference) {
        msg->flags |= VESK_MSG_ROOM;
        if (packet->subtype == IKS_TYPE_GROUPCHAT) msg->flags |= VESK_MSG_GROUPCHAT;
    } else if (!(msg->flags & VESK_MSG_OWN)) {
        if (iks* form = kids.form)
            msg->form = vesk_form_parse(packet->from->partial, form);
    }

    if (!(msg->flags & VESK_MSG_OWN)) msg->style = vesk_strdup(style);
    if (gsid && *gsid) msg->gsid = vesk_strdup(gsid);
    return msg;
}

vesk_msg* vesk_msg_from_stanza(vesk_agent* agent, ikspak* packet, vesk_url* url) {
    return vesk_msg_from_packet(agent ? agent->cluster_domain : nullptr, packet, url);
}

int vesk_msg_is_cluster(vesk_agent* agent, ikspak* packet) {
    return vesk_msg_in_cluster(agent ? agent->cluster_domain : nullptr, packet);
}

void vesk_msg_destroy(vesk_msg* msg) {
    if (!msg) return;
    vesk_port_free(msg->sender);
    vesk_port_free(msg->name);
    if (msg->receivers) {
        for (int i = 0; i < msg->receiver_count; ++i)
            vesk_port_free(msg->receivers[i]);
        vesk_port_free(msg->receivers);
    }
    vesk_port_free(msg->body);
    vesk_port_free(msg->text);
    vesk_form_free(msg->form);
    vesk_port_free(msg->style);
    vesk_port_free(msg->gsid);
    vesk_port_free(msg);
}

namespace {
const char* text_or_empty(const char* s) {
    return s ? s : "";
}
} // namespace

void vesk_msg_renew_id(vesk_msg* msg) {
    // Ids only grow: an id names one record for the life of the process,
    // whatever address the next record is given.
    static std::atomic<uint64_t> last{0};
    if (msg) msg->id = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

vesk_msg* vesk_msg_new() {
    auto* msg = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
    vesk_msg_renew_id(msg);
    return msg;
}

uint64_t vesk_msg_get_id(const vesk_msg* msg) {
    return msg ? msg->id : 0;
}

int vesk_msg_get_type(const vesk_msg* msg) {
    return msg ? msg->kind : 0;
}
int vesk_msg_get_flag(const vesk_msg* msg) {
    return msg ? msg->flags : 0;
}
int vesk_msg_get_length(const vesk_msg* msg) {
    return msg ? msg->length : 0;
}
const char* vesk_msg_get_text(const vesk_msg* msg) {
    return text_or_empty(msg ? msg->text : nullptr);
}
const char* vesk_msg_get_body(const vesk_msg* msg) {
    return text_or_empty(msg ? msg->body : nullptr);
}
const char* vesk_msg_get_sender(const vesk_msg* msg) {
    return text_or_empty(msg ? msg->sender : nullptr);
}
const char* vesk_msg_get_name(const vesk_msg* msg) {
    return text_or_empty(msg ? msg->name : nullptr);
}
uint32_t vesk_msg_get_recv_time(const vesk_msg* msg) {
    return msg ? msg->recv_time : 0;
}
uint32_t vesk_msg_get_sent_time(const vesk_msg* msg) {
    return msg ? msg->sent_time : 0;
}
int vesk_msg_receiver_count(const vesk_msg* msg) {
    return msg ? msg->receiver_count : 0;
}
const char* vesk_msg_receiver(const vesk_msg* msg, int index) {
    if (!msg || !msg->receivers || index < 0 || index >= msg->receiver_count) return "";
    return text_or_empty(msg->receivers[index]);
}
const char* vesk_msg_get_gsid(const vesk_msg* msg) {
    return text_or_empty(msg ? msg->gsid : nullptr);
}
const char* vesk_msg_get_style(const vesk_msg* msg) {
    return text_or_empty(msg ? msg->style : nullptr);
}

int vesk_msg_set_flag(vesk_msg* msg, int bits) {
    if (!msg) return 0;
    msg->flags = static_cast<uint8_t>(msg->flags | bits);
    return msg->flags;
}

void vesk_msg_set_sender(vesk_msg* msg, const char* identifier) {
    if (msg) vesk_set_string(&msg->sender, identifier);
}
