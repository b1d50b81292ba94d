// Messages, presence and subscription requests.
#include "vesksrc/vesk_handlers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vesk_handlers_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_chatrooms.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_url.h"
#include "vesksrc/vesk_voice.h"

using namespace vesk_handlers;

namespace {

// Domains of the service's own accounts and gateways.
bool inside_service(const char* identifier) {
    static const char* const domains[] = {"vesk", "msn.vesk", "qq.vesk", "cluster.qq.vesk",
                                          "freesms.vesk"};
    const char* domain = domain_of(identifier);
    if (!domain) return false;
    for (const char* d : domains)
        if (iks_strcasecmp(domain, d) == 0) return true;
    return false;
}

bool has_domain(const char* identifier, const char* domain) {
    const char* d = domain_of(identifier);
    return d && iks_strcasecmp(d, domain) == 0;
}

bool same_id(const char* a, const char* b) {
    return a && b && iks_strcasecmp(a, b) == 0;
}

const vesk_contact* zone_contact(const vesk_agent* a, const char* identifier) {
    const vesk_contact* c = vesk_contacts_find(a->contacts, identifier);
    return c && c->kind_class == VESK_CLASS_ZONE ? c : nullptr;
}

// Flags 16 and 32 and the show mark of a one-to-one message; known is the
// sender's contact, or null.
void mark_outside(const vesk_agent* a, vesk_msg* msg, const vesk_contact* known) {
    if (msg->flags & VESK_MSG_OWN) {
        mark_own_outside(a, msg);
        return;
    }
    const char* sender = vesk_msg_get_sender(msg);
    if (known && known->kind_class == VESK_CLASS_ZONE) {
        if (known->cast_type == 1)
            msg->flags |= VESK_MSG_OUTSIDE | VESK_MSG_CAST;
        else if (known->cast_type == 2)
            msg->marks |= VESK_MSG_MARK_SHOW;
        msg->flags |= VESK_MSG_OUTSIDE;
    }
    if (!inside_service(sender)) {
        msg->flags |= VESK_MSG_OUTSIDE;
        if (has_domain(sender, "cast.vesk")) msg->flags |= VESK_MSG_CAST;
        if (same_id(sender, "user@example.com")) msg->marks |= VESK_MSG_MARK_SHOW;
    }
}

// Index of the room the message belongs to, from the sender's bare address
// (or the "to" address of the user's own message).
uint16_t room_of(const vesk_agent* a, const ikspak* pak) {
    char bare[256];
    if (pak->from && pak->from->partial)
        copy_text(bare, sizeof bare, pak->from->partial);
    else
        copy_text(bare, sizeof bare, iks_find_attrib(pak->x, "to"));
    if (char* slash = strchr(bare, '/')) *slash = '\0';
    int index = vesk_chatrooms_find(a->chatrooms, bare);
    return index < 0 ? VESK_MSG_NO_ROOM : static_cast<uint16_t>(index);
}

void drop_style(vesk_msg* msg) {
    vesk_port_free(msg->style);
    msg->style = nullptr;
}

int child_yes(iks* x, const char* name) {
    const char* text = iks_find_cdata(x, name);
    return text && strcmp(text, "yes") == 0;
}

} // namespace

void vesk_handlers::mark_own_outside(const vesk_agent* a, vesk_msg* msg) {
    for (int i = 0; i < msg->receiver_count; ++i) {
        const char* r = vesk_msg_receiver(msg, i);
        if (zone_contact(a, r) || !inside_service(r)) {
            msg->flags |= VESK_MSG_OUTSIDE;
            return;
        }
    }
}

int vesk_presence_terminal_type(iks* x) {
    static const char* const order[] = {"pc", "kjava", "sms", "wap", "ivr", "ppc"};
    if (!x) return 0;
    const char* first = iks_find(x, "brew") ? "brew" : "norbrew";
    if (child_yes(x, first)) return 1;
    for (int i = 0; i < 6; ++i)
        if (child_yes(x, order[i])) return i + 2;
    return 0;
}

int vesk_agent_on_message(vesk_agent* a, ikspak* pak) {
    if (!a || !pak || pak->subtype == IKS_TYPE_ERROR) return 0;
    vesk_msg* msg = vesk_inbox_file(a->inbox, pak, a->url);
    if (!msg) return 1;
    bool cluster = msg->flags & VESK_MSG_CLUSTER;
    bool room = !cluster && (msg->flags & VESK_MSG_ROOM);
    if (room) msg->room = room_of(a, pak);
    // One walk of the roster serves the marks and the stranger check.
    const vesk_contact* known = nullptr;
    if (!cluster && !room) {
        if (!(msg->flags & VESK_MSG_OWN))
            known = vesk_contacts_find(a->contacts, vesk_msg_get_sender(msg));
        mark_outside(a, msg, known);
    }

    if (cluster) {
        // The group list owns what it files; the rest is not kept.
        if (!vesk_cluster_file_message(a->clusters, msg))
            vesk_msg_destroy(msg);
        else
            drop_style(msg);
        return 1;
    }
    const char* sender = msg->sender;
    if (!room && !(msg->flags & VESK_MSG_OWN) && has_domain(sender, "vesk") &&
        !same_id(sender, a->own_jid) && !known)
        vesk_contacts_add_stranger(a->contacts, sender);

    if (msg->kind == VESK_MSG_KIND_VOICE) {
        // The voice path tells the application once the relay is taken.
        drop_style(msg);
        if (vesk_agent_voice_queue(a, msg, a->url->host, a->url->port) == 0) return 1;
        // No relay to listen to: the announcement is still shown.
        if (a->message_cb) a->message_cb(msg, a->user_data);
        return 1;
    }
    if (a->message_cb) a->message_cb(msg, a->user_data);
    drop_style(msg);
    return 1;
}

int vesk_agent_on_presence(vesk_agent* a, ikspak* pak) {
    if (!a || !pak) return IKS_FILTER_PASS;
    vesk_chatrooms_on_presence(a, pak);
    if (pak->subtype != IKS_TYPE_AVAILABLE && pak->subtype != IKS_TYPE_UNAVAILABLE)
        return IKS_FILTER_EAT;
    if (!pak->from || !pak->from->partial) return IKS_FILTER_EAT;
    vesk_contact* c = vesk_contacts_find(a->contacts, pak->from->partial);
    if (!c) {
        // A gateway's own address has no user part.
        if (pak->from->user || !pak->from->server) return IKS_FILTER_EAT;
        for (int i = 1; i <= 3; ++i) {
            const char* name = a->im_names[i];
            if (name && iks_strncasecmp(pak->from->server, name, strlen(name)) == 0) {
                vesk_agent_set_im_status(a, i, pak->show);
                break;
            }
        }
        return IKS_FILTER_EAT;
    }
    iks* x = pak->x;
    int v_stream = child_yes(x, "v_stream");
    int v_msg = child_yes(x, "v_msg");
    int terminal = vesk_presence_terminal_type(x);
    const char* icon = iks_find_cdata(x, "icon");
    if (a->bare_numbers && iks_find(x, "descr")) {
        const char* descr = iks_find_cdata(x, "descr");
        vesk_contact_set_descr(c, descr ? descr : "");
    }
    int previous = c->status;
    c->status = static_cast<uint8_t>(pak->show);
    c->icon = static_cast<uint8_t>(icon ? atoi(icon) : 0);
    c->v_stream = static_cast<uint8_t>(v_stream);
    c->v_msg = static_cast<uint8_t>(v_msg);
    c->terminal_type = static_cast<uint8_t>(terminal);
    vesk_contacts_recount(a->contacts);
    if (a->presence_cb) a->presence_cb(pak->show, previous, c, a->user_data);
    return IKS_FILTER_EAT;
}

int vesk_agent_on_subscription(vesk_agent* a, ikspak* pak) {
    if (!a || !pak || !pak->from || !pak->from->partial) return IKS_FILTER_PASS;
    const char* bare = pak->from->partial;
    if (pak->subtype == IKS_TYPE_SUBSCRIBE) {
        const vesk_contact* c = vesk_contacts_find(a->contacts, bare);
        // A blocked contact is neither granted nor put to the user again.
        if (c && c->kind_class == VESK_CLASS_BLACKLIST) return IKS_FILTER_EAT;
        if (!c || c->kind_class == VESK_CLASS_STRANGER) {
            if (strchr(bare, '@')) {
                const char* words[3] = {bare, iks_find_cdata(pak->x, "status"), nullptr};
                if (a->event_cb) a->event_cb(VESK_EVENT_SUBSCRIBE_REQUEST, words, a->user_data);
            }
            return IKS_FILTER_EAT;
        }
        vesk_agent_send_s10n(a, bare, 1);
    } else if (pak->subtype == IKS_TYPE_UNSUBSCRIBED) {
        const char* status = iks_find_cdata(pak->x, "status");
        if (status && iks_strcasecmp(status, "autoreply") == 0) return IKS_FILTER_EAT;
        char user[64];
        copy_text(user, sizeof user, pak->from->user ? pak->from->user : bare);
        char text[160];
        snprintf(text, sizeof text, "%s%s%s", vesk_agent_text(a, 3), user, vesk_agent_text(a, 4));
        if (a->error_cb) a->error_cb(VESK_ERR_SUBSCRIPTION_REFUSED, text, a->user_data);
    }
    return IKS_FILTER_EAT;
}
