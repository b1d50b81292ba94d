#include "vesksrc/vesk_contacts.h"

#include <cstring>

#include "vesksrc/vesk_arena.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_util.h"

namespace {

const char* const STAMP_START = "2006-01-01 00:00:00";

bool is_special(const char* name) {
    return name &&
           (strcmp(name, VESK_GROUP_BLACKLIST) == 0 || strcmp(name, VESK_GROUP_STRANGERS) == 0 ||
            strcmp(name, VESK_GROUP_BUDDIES) == 0);
}

void reset_stamps(vesk_contacts* list) {
    memcpy(list->stamp1, STAMP_START, strlen(STAMP_START) + 1);
    memcpy(list->stamp2, STAMP_START, strlen(STAMP_START) + 1);
}

// The record and its name in one block.
vesk_group* group_new(const char* name, uint8_t kind) {
    size_t head = vesk_arena_round(sizeof(vesk_group));
    size_t len = strnlen(name, 65535);
    auto* block = static_cast<uint8_t*>(vesk_port_calloc(head + len + 1));
    if (!block) return nullptr;
    auto* group = reinterpret_cast<vesk_group*>(block);
    group->name = reinterpret_cast<char*>(block + head);
    memcpy(group->name, name, len);
    group->expanded = 1;
    group->fourth = 1;
    group->kind = kind;
    return group;
}

void group_free_members(vesk_group* group) {
    vesk_contact* c = group->first;
    while (c) {
        vesk_contact* next = c->next;
        vesk_contact_free(c);
        c = next;
    }
    group->first = nullptr;
    group->member_count = 0;
    group->online_count = 0;
}

void append_group(vesk_contacts* list, vesk_group* group) {
    vesk_group** link = &list->groups.first;
    while (*link)
        link = &(*link)->next;
    *link = group;
    list->groups.count = static_cast<uint16_t>(list->groups.count + 1);
}

// Unlinks group from the list and frees it with its members.
void remove_group_record(vesk_contacts* list, vesk_group* group) {
    for (vesk_group** link = &list->groups.first; *link; link = &(*link)->next) {
        if (*link != group) continue;
        *link = group->next;
        if (list->groups.count > 0)
            list->groups.count = static_cast<uint16_t>(list->groups.count - 1);
        group_free_members(group);
        vesk_port_free(group);
        return;
    }
}

int make_special_groups(vesk_contacts* list) {
    static const struct {
        const char* name;
        uint8_t kind;
    } specials[] = {{VESK_GROUP_BUDDIES, VESK_GROUP_KIND_BUDDIES},
                    {VESK_GROUP_STRANGERS, VESK_GROUP_KIND_STRANGERS},
                    {VESK_GROUP_BLACKLIST, VESK_GROUP_KIND_BLACKLIST}};
    int rc = 0;
    for (const auto& s : specials) {
        vesk_group* g = group_new(s.name, s.kind);
        if (!g) {
            rc = -1;
            continue;
        }
        append_group(list, g);
    }
    return rc;
}

void free_all_groups(vesk_contacts* list) {
    vesk_group* g = list->groups.first;
    while (g) {
        vesk_group* next = g->next;
        group_free_members(g);
        vesk_port_free(g);
        g = next;
    }
    list->groups.first = nullptr;
    list->groups.count = 0;
}

uint8_t class_of_kind(uint8_t kind) {
    switch (kind) {
    case VESK_GROUP_KIND_ZONE:
        return VESK_CLASS_ZONE;
    case VESK_GROUP_KIND_BLACKLIST:
        return VESK_CLASS_BLACKLIST;
    case VESK_GROUP_KIND_STRANGERS:
        return VESK_CLASS_STRANGER;
    case VESK_GROUP_KIND_EXCHANGE:
        return VESK_CLASS_EXCHANGE;
    default:
        return VESK_CLASS_BUDDY;
    }
}

bool attr_is(iks* x, const char* name, const char* value) {
    const char* v = iks_find_attrib(x, name);
    return v && strcmp(v, value) == 0;
}

// The "vesk:form" children of a zone item, chained in document order.
vesk_form* item_forms(iks* item, const char* identifier, bool* failed) {
    vesk_form* first = nullptr;
    vesk_form** link = &first;
    for (iks* c = iks_first_tag(item); c; c = iks_next_tag(c)) {
        if (!attr_is(c, "xmlns", "vesk:form")) continue;
        vesk_form* f = vesk_form_parse(identifier, c);
        if (!f) {
            *failed = true;
            continue;
        }
        *link = f;
        link = &f->next;
    }
    return first;
}

// Lookups for one roster update. Without them every item walks the whole list
// to find its contact and walks its group to the end: quadratic in the roster.
// The chains stay the record of truth; the tables only shortcut the walks.
struct ContactSlot {
    vesk_contact* contact; // null: free, or a freed contact's slot (gone)
    vesk_group* group;     // the group whose chain holds it
    vesk_contact* prev;    // its predecessor there, null at the head
    bool gone;
};

struct GroupSlot {
    vesk_group* group;
    vesk_contact* tail;
    bool gone;
};

struct RosterIndex {
    ContactSlot* contacts = nullptr;
    size_t contact_mask = 0;
    GroupSlot* groups = nullptr;
    size_t group_mask = 0;
    vesk_group* last_group = nullptr;
};

size_t hash_text(const char* text) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = (h ^ *p) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

// A power of two that keeps the table at most half full after `entries`.
size_t table_size(size_t entries) {
    size_t n = 16;
    while (n < entries * 2 + 2)
        n <<= 1;
    return n;
}

// Slots are taken in order and never reused, so among equal keys the first
// one filed is the first one found, as a walk of the list finds it.
ContactSlot* contact_slot(const RosterIndex* ix, const char* id, const vesk_contact* exact) {
    for (size_t i = hash_text(id) & ix->contact_mask, n = 0; n <= ix->contact_mask;
         i = (i + 1) & ix->contact_mask, ++n) {
        ContactSlot* s = &ix->contacts[i];
        if (!s->contact && !s->gone) return nullptr;
        if (s->contact && (exact ? s->contact == exact : strcmp(s->contact->identifier, id) == 0))
            return s;
    }
    return nullptr;
}

ContactSlot* contact_slot_add(RosterIndex* ix, vesk_contact* c) {
    for (size_t i = hash_text(c->identifier) & ix->contact_mask, n = 0; n <= ix->contact_mask;
         i = (i + 1) & ix->contact_mask, ++n) {
        ContactSlot* s = &ix->contacts[i];
        if (s->contact || s->gone) continue;
        s->contact = c;
        return s;
    }
    return nullptr;
}

GroupSlot* group_slot(const RosterIndex* ix, const char* name, const vesk_group* exact) {
    for (size_t i = hash_text(name) & ix->group_mask, n = 0; n <= ix->group_mask;
         i = (i + 1) & ix->group_mask, ++n) {
        GroupSlot* s = &ix->groups[i];
        if (!s->group && !s->gone) return nullptr;
        if (s->group && (exact ? s->group == exact : strcmp(s->group->name, name) == 0)) return s;
    }
    return nullptr;
}

GroupSlot* group_slot_add(RosterIndex* ix, vesk_group* g) {
    for (size_t i = hash_text(g->name) & ix->group_mask, n = 0; n <= ix->group_mask;
         i = (i + 1) & ix->group_mask, ++n) {
        GroupSlot* s = &ix->groups[i];
        if (s->group || s->gone) continue;
        s->group = g;
        return s;
    }
    return nullptr;
}

void index_close(RosterIndex* ix) {
    vesk_port_free(ix->contacts);
    vesk_port_free(ix->groups);
    *ix = RosterIndex{};
}

// Sized for what the list holds plus one new contact and one new group per
// item. False (and no index) when memory ran short: the caller walks instead.
bool index_open(RosterIndex* ix, const vesk_contacts* list, size_t items) {
    size_t contacts = 0, groups = 0;
    for (vesk_group* g = list->groups.first; g; g = g->next) {
        ++groups;
        for (vesk_contact* c = g->first; c; c = c->next)
            ++contacts;
    }
    size_t csize = table_size(contacts + items), gsize = table_size(groups + items);
    ix->contacts = static_cast<ContactSlot*>(vesk_port_calloc(csize * sizeof(ContactSlot)));
    ix->groups = static_cast<GroupSlot*>(vesk_port_calloc(gsize * sizeof(GroupSlot)));
    if (!ix->contacts || !ix->groups) {
        index_close(ix);
        return false;
    }
    ix->contact_mask = csize - 1;
    ix->group_mask = gsize - 1;
    for (vesk_group* g = list->groups.first; g; g = g->next) {
        GroupSlot* gs = group_slot_add(ix, g);
        vesk_contact* prev = nullptr;
        for (vesk_contact* c = g->first; c; prev = c, c = c->next) {
            ContactSlot* s = contact_slot_add(ix, c);
            s->group = g;
            s->prev = prev;
        }
        gs->tail = prev;
        ix->last_group = g;
    }
    return true;
}

bool indexed(const RosterIndex* ix) {
    return ix->contacts != nullptr;
}

vesk_contact* index_find(const vesk_contacts* list, const RosterIndex* ix, const char* id) {
    if (!indexed(ix)) return vesk_contacts_find(list, id);
    ContactSlot* s = contact_slot(ix, id, nullptr);
    return s ? s->contact : nullptr;
}

bool index_placed(const vesk_contacts* list, const RosterIndex* ix, vesk_contact* c) {
    if (!indexed(ix)) return vesk_contacts_group_of(list, c->identifier) != nullptr;
    return contact_slot(ix, c->identifier, c) != nullptr;
}

vesk_contact* index_get_contact(vesk_contacts* list, const RosterIndex* ix, const char* id,
                                const char* nickname) {
    if (!indexed(ix)) return vesk_contacts_get_contact(list, id, nickname);
    if (vesk_contact* c = index_find(list, ix, id)) {
        if (nickname) vesk_contact_set_nick(c, nickname);
        return c;
    }
    if (!*id) return nullptr;
    return vesk_contact_new(id, nickname);
}

vesk_group* index_get_group(vesk_contacts* list, RosterIndex* ix, const char* name) {
    if (!indexed(ix)) return vesk_contacts_get_group(list, name);
    if (GroupSlot* s = group_slot(ix, name, nullptr)) return s->group;
    vesk_group* g = group_new(name, VESK_GROUP_KIND_NONE);
    if (!g) return nullptr;
    if (ix->last_group)
        ix->last_group->next = g;
    else
        list->groups.first = g;
    ix->last_group = g;
    list->groups.count = static_cast<uint16_t>(list->groups.count + 1);
    group_slot_add(ix, g);
    return g;
}

// What vesk_contacts_move does, from the tables.
void index_move(vesk_contacts* list, RosterIndex* ix, vesk_contact* contact, vesk_group* group) {
    if (!indexed(ix)) {
        vesk_contacts_move(list, contact, group);
        return;
    }
    ContactSlot* s = contact_slot(ix, contact->identifier, contact);
    vesk_group* old = s ? s->group : nullptr;
    if (old && old == group) return;
    if (old) {
        vesk_contact* next = contact->next;
        if (s->prev)
            s->prev->next = next;
        else
            old->first = next;
        if (next) {
            if (ContactSlot* ns = contact_slot(ix, next->identifier, next)) ns->prev = s->prev;
        } else if (GroupSlot* gs = group_slot(ix, old->name, old)) {
            gs->tail = s->prev;
        }
        contact->next = nullptr;
        if (old->member_count > 0) old->member_count = static_cast<uint16_t>(old->member_count - 1);
    }
    if (group) {
        GroupSlot* gs = group_slot(ix, group->name, group);
        if (!s) s = contact_slot_add(ix, contact);
        contact->next = nullptr;
        vesk_contact* tail = gs ? gs->tail : nullptr;
        if (!gs)
            for (tail = group->first; tail && tail->next; tail = tail->next) {
            }
        if (tail)
            tail->next = contact;
        else
            group->first = contact;
        if (gs) gs->tail = contact;
        if (s) {
            s->group = group;
            s->prev = tail;
        }
        group->member_count = static_cast<uint16_t>(group->member_count + 1);
    } else {
        if (s) *s = ContactSlot{nullptr, nullptr, nullptr, true};
        vesk_contact_free(contact);
    }
    if (old && !old->first && !is_special(old->name)) {
        if (GroupSlot* gs = group_slot(ix, old->name, old)) *gs = GroupSlot{nullptr, nullptr, true};
        bool was_last = old == ix->last_group;
        remove_group_record(list, old);
        if (was_last) {
            ix->last_group = nullptr;
            for (vesk_group* g = list->groups.first; g; g = g->next)
                ix->last_group = g;
        }
    }
}

} // namespace

int vesk_contacts_init(vesk_agent* agent, vesk_contacts** out) {
    if (!out) return -1;
    *out = nullptr;
    auto* list = static_cast<vesk_contacts*>(vesk_port_calloc(sizeof(vesk_contacts)));
    if (!list) return -1;
    list->agent = agent;
    reset_stamps(list);
    *out = list;
    return make_special_groups(list);
}

void vesk_contacts_free(vesk_contacts* list) {
    if (!list) return;
    free_all_groups(list);
    vesk_port_free(list);
}

void vesk_contacts_clear(vesk_contacts* list) {
    if (!list) return;
    free_all_groups(list);
    make_special_groups(list);
    reset_stamps(list);
}

vesk_groups* vesk_contacts_groups(vesk_contacts* list) {
    return list ? &list->groups : nullptr;
}

vesk_group* vesk_contacts_find_group(const vesk_contacts* list, const char* name) {
    if (!list || !name) return nullptr;
    for (vesk_group* g = list->groups.first; g; g = g->next)
        if (strcmp(g->name, name) == 0) return g;
    return nullptr;
}

vesk_contact* vesk_contacts_find(const vesk_contacts* list, const char* identifier) {
    if (!list || !identifier) return nullptr;
    for (vesk_group* g = list->groups.first; g; g = g->next)
        for (vesk_contact* c = g->first; c; c = c->next)
            if (strcmp(c->identifier, identifier) == 0) return c;
    return nullptr;
}

vesk_group* vesk_contacts_group_of(const vesk_contacts* list, const char* identifier) {
    if (!list || !identifier) return nullptr;
    for (vesk_group* g = list->groups.first; g; g = g->next)
        for (vesk_contact* c = g->first; c; c = c->next)
            if (strcmp(c->identifier, identifier) == 0) return g;
    return nullptr;
}

vesk_group* vesk_contacts_get_group(vesk_contacts* list, const char* name) {
    if (!list || !name) return nullptr;
    if (vesk_group* g = vesk_contacts_find_group(list, name)) return g;
    vesk_group* g = group_new(name, VESK_GROUP_KIND_NONE);
    if (g) append_group(list, g);
    return g;
}

vesk_contact* vesk_contacts_get_contact(vesk_contacts* list, const char* identifier,
                                        const char* nickname) {
    if (!list || !identifier) return nullptr;
    if (vesk_contact* c = vesk_contacts_find(list, identifier)) {
        if (nickname) vesk_contact_set_nick(c, nickname);
        return c;
    }
    if (!*identifier) return nullptr;
    return vesk_contact_new(identifier, nickname);
}

int vesk_contacts_move(vesk_contacts* list, vesk_contact* contact, vesk_group* group) {
    if (!list || !contact) return 0;
    vesk_group* old = nullptr;
    vesk_contact** old_link = nullptr;
    for (vesk_group* g = list->groups.first; g && !old; g = g->next) {
        for (vesk_contact** link = &g->first; *link; link = &(*link)->next) {
            if (*link == contact) {
                old = g;
                old_link = link;
                break;
            }
        }
    }
    if (old == group && old) return 0;
    if (old) {
        // Unlink before appending, so the chains never share a tail.
        *old_link = contact->next;
        contact->next = nullptr;
        if (old->member_count > 0) old->member_count = static_cast<uint16_t>(old->member_count - 1);
    }
    if (group) {
        contact->next = nullptr;
        vesk_contact** link = &group->first;
        while (*link)
            link = &(*link)->next;
        *link = contact;
        group->member_count = static_cast<uint16_t>(group->member_count + 1);
    } else {
        // No target: the contact leaves the list, held or not.
        vesk_contact_free(contact);
    }
    if (old && !old->first && !is_special(old->name)) remove_group_record(list, old);
    return 0;
}

void vesk_contacts_recount(vesk_contacts* list) {
    if (!list) return;
    // Empty groups go first, so the counts describe what is left.
    for (vesk_group** link = &list->groups.first; *link;) {
        vesk_group* g = *link;
        if (g->first || is_special(g->name)) {
            link = &g->next;
            continue;
        }
        *link = g->next;
        vesk_port_free(g);
    }
    list->groups.count = 0;
    for (vesk_group* g = list->groups.first; g; g = g->next) {
        g->member_count = 0;
        g->online_count = 0;
        if (strcmp(g->name, VESK_GROUP_BLACKLIST) == 0)
            g->kind = VESK_GROUP_KIND_BLACKLIST;
        else if (strcmp(g->name, VESK_GROUP_STRANGERS) == 0)
            g->kind = VESK_GROUP_KIND_STRANGERS;
        else if (strcmp(g->name, VESK_GROUP_BUDDIES) == 0)
            g->kind = VESK_GROUP_KIND_BUDDIES;
        else if (g->kind == VESK_GROUP_KIND_NONE)
            g->kind = VESK_GROUP_KIND_ORDINARY;
        uint8_t code = class_of_kind(g->kind);
        for (vesk_contact* c = g->first; c; c = c->next) {
            g->member_count = static_cast<uint16_t>(g->member_count + 1);
            if (g->kind == VESK_GROUP_KIND_BLACKLIST) c->status = 0;
            if (c->status != 0 && c->status != 7)
                g->online_count = static_cast<uint16_t>(g->online_count + 1);
            if (c->kind_class != VESK_CLASS_ASK) c->kind_class = code;
        }
        list->groups.count = static_cast<uint16_t>(list->groups.count + 1);
    }
}

int vesk_contacts_update(vesk_contacts* list, iks* query, const char* ns) {
    if (!list || !query) return 0;
    bool zone = ns && strcmp(ns, "jabber:iq:veskzone") == 0;
    bool roster = ns && strcmp(ns, "jabber:iq:roster") == 0;
    bool exchange = ns && strcmp(ns, "jabber:x:roster") == 0;
    list->groups.zone = zone ? 1 : 0;
    bool failed = false;
    size_t items = 0;
    for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item))
        ++items;
    RosterIndex ix;
    index_open(&ix, list, items);
    for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
        if (strcmp(iks_name(item), "item") != 0) continue;
        const char* group_text = iks_find_cdata(item, "group");
        const char* jid = iks_find_attrib(item, "jid");
        const char* name = iks_find_attrib(item, "name");
        const char* subscription = iks_find_attrib(item, "subscription");
        const char* ask = iks_find_attrib(item, "ask");
        const char* type = iks_find_attrib(item, "type");
        const char* cast = iks_find_attrib(item, "cast");
        const char* descr = iks_find_attrib(item, "descr");
        const char* status = iks_find_attrib(item, "status");
        if (!jid || !*jid) continue;

        if (!ask && subscription &&
            (strcmp(subscription, "none") == 0 || strcmp(subscription, "from") == 0)) {
            vesk_contact* c = index_find(list, &ix, jid);
            if (!c || c->kind_class == VESK_CLASS_BLACKLIST) {
                index_close(&ix);
                list->groups.zone = 0;
                return failed ? -1 : 0;
            }
            index_move(list, &ix, c, nullptr);
            continue;
        }

        const char* target = nullptr;
        bool no_group = false;
        char named[512];
        if (group_text && *group_text) {
            if (roster) {
                named[0] = ' ';
                size_t n = strnlen(group_text, sizeof named - 2);
                memcpy(named + 1, group_text, n);
                named[n + 1] = '\0';
                target = named;
            } else {
                target = group_text;
            }
        } else if (status) {
            if (strcmp(status, "block") == 0)
                target = VESK_GROUP_BLACKLIST;
            else
                no_group = true;
        } else {
            target = VESK_GROUP_BUDDIES;
        }

        vesk_contact* contact = index_get_contact(list, &ix, jid, name);
        if (!contact) {
            failed = true;
            continue;
        }
        vesk_group* group = no_group ? nullptr : index_get_group(list, &ix, target);
        if (!no_group && !group) {
            failed = true;
            if (!index_placed(list, &ix, contact)) vesk_contact_free(contact);
            continue;
        }
        if (group) {
            vesk_contact_set_descr(contact, descr);
            if (zone) {
                vesk_contact_set_forms(contact, item_forms(item, jid, &failed));
                group->kind = VESK_GROUP_KIND_ZONE;
                contact->status = 1;
                contact->cast_type = type && strcmp(type, "cast") == 0   ? 1
                                     : type && strcmp(type, "show") == 0 ? 2
                                                                         : 0;
            } else if (exchange) {
                group->kind = VESK_GROUP_KIND_EXCHANGE;
            }
            contact->kind_class = ask ? VESK_CLASS_ASK : VESK_CLASS_BUDDY;
            contact->cast_flag = cast && strcmp(cast, "yes") == 0 ? 1 : 0;
        }
        index_move(list, &ix, contact, group);
    }
    index_close(&ix);
    if (list->cb) {
        vesk_contacts_recount(list);
        list->cb(list, list->user_data);
    }
    list->groups.zone = 0;
    return failed ? -1 : 0;
}

int vesk_contacts_move_group(vesk_contacts* list, const char* from, const char* to) {
    if (!list || !from || !to || strcmp(from, to) == 0) return 0;
    vesk_group* source = vesk_contacts_find_group(list, from);
    if (!source) return 0;
    vesk_group* target = vesk_contacts_get_group(list, to);
    if (!target) return 0;
    // The whole chain goes to the target's end in its order, as one move per
    // member would put it, without walking the target once per member.
    if (source->first) {
        vesk_contact** tail = &target->first;
        while (*tail)
            tail = &(*tail)->next;
        uint16_t moved = 0;
        for (vesk_contact* c = source->first; c; c = c->next)
            ++moved;
        target->member_count = static_cast<uint16_t>(target->member_count + moved);
        source->member_count =
            static_cast<uint16_t>(source->member_count > moved ? source->member_count - moved : 0);
        *tail = source->first;
        source->first = nullptr;
        if (!is_special(source->name)) remove_group_record(list, source);
    }
    return 0;
}

int vesk_contacts_add_stranger(vesk_contacts* list, const char* identifier) {
    if (!list || !identifier || !*identifier || vesk_contacts_find(list, identifier)) return 0;
    vesk_group* strangers = vesk_contacts_get_group(list, VESK_GROUP_STRANGERS);
    vesk_contact* c = vesk_contact_new(identifier, nullptr);
    if (!strangers || !c) {
        vesk_contact_free(c);
        return -1;
    }
    c->kind_class = VESK_CLASS_STRANGER;
    vesk_contacts_move(list, c, strangers);
    return 0;
}

int vesk_contacts_remove_group(vesk_contacts* list, const char* name) {
    vesk_group* g = vesk_contacts_find_group(list, name);
    if (!g) return 0;
    if (is_special(g->name))
        group_free_members(g);
    else
        remove_group_record(list, g);
    return 1;
}

void vesk_contact_set_selected(vesk_contact* contact, int selected) {
    if (contact) contact->selected = selected ? 1 : 0;
}

void vesk_group_set_selected(vesk_group* group, int selected) {
    if (!group) return;
    group->selected = selected ? 1 : 0;
    for (vesk_contact* c = group->first; c; c = c->next)
        c->selected = group->selected;
}

void vesk_contacts_clear_selection(vesk_contacts* list) {
    if (!list) return;
    for (vesk_group* g = list->groups.first; g; g = g->next)
        vesk_group_set_selected(g, 0);
}

int vesk_contacts_count_selected(const vesk_contacts* list) {
    if (!list) return 0;
    int n = 0;
    for (vesk_group* g = list->groups.first; g; g = g->next)
        for (vesk_contact* c = g->first; c; c = c->next)
            n += c->selected ? 1 : 0;
    return n;
}

vesk_contact* vesk_contact_new(const char* identifier, const char* nickname) {
    if (!identifier) return nullptr;
    size_t head = vesk_arena_round(sizeof(vesk_contact));
    size_t len = strnlen(identifier, 65535);
    auto* block = static_cast<uint8_t*>(vesk_port_calloc(head + len + 1));
    if (!block) return nullptr;
    auto* c = reinterpret_cast<vesk_contact*>(block);
    c->identifier = reinterpret_cast<char*>(block + head);
    memcpy(c->identifier, identifier, len);
    vesk_contact_set_nick(c, nickname);
    return c;
}

void vesk_contact_free(vesk_contact* contact) {
    if (!contact) return;
    vesk_port_free(contact->nickname);
    vesk_port_free(contact->extra);
    vesk_port_free(contact->descr);
    vesk_form_free(contact->forms);
    vesk_port_free(contact);
}

void vesk_contact_set_nick(vesk_contact* contact, const char* nickname) {
    if (contact) vesk_set_string(&contact->nickname, nickname);
}

void vesk_contact_set_descr(vesk_contact* contact, const char* descr) {
    if (contact) vesk_set_string(&contact->descr, descr);
}

void vesk_contact_set_forms(vesk_contact* contact, vesk_form* forms) {
    if (!contact) {
        vesk_form_free(forms);
        return;
    }
    if (contact->forms != forms) vesk_form_free(contact->forms);
    contact->forms = forms;
}

void vesk_contacts_set_agent(vesk_contacts* list, vesk_agent* agent) {
    if (list) list->agent = agent;
}

void vesk_contacts_set_user(vesk_contacts* list, vesk_userdata ud) {
    if (list) list->user_data = ud;
}

void vesk_contacts_set_cb(vesk_contacts* list, vesk_roster_cb cb) {
    if (list) list->cb = cb;
}

void vesk_contacts_set_zone(vesk_contacts* list, int zone) {
    if (list) list->groups.zone = zone;
}
