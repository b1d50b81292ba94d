#include "vesksrc/vesk_profile.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "vesksrc/vesk_arena.h"

namespace {

char* stack_copy(ikstack* stack, const char* text) {
    if (!text || !stack) return nullptr;
    return iks_stack_strdup(stack, text, std::strlen(text));
}

int int_of(iks* x, const char* name) {
    const char* text = iks_find_cdata(x, name);
    return text ? std::atoi(text) : 0;
}

// Text of a child that may be present but empty: "" then, null when absent.
const char* text_or_empty(iks* x, const char* name) {
    iks* child = iks_find(x, name);
    if (!child) return nullptr;
    const char* text = iks_cdata(iks_child(child));
    return text ? text : "";
}

int admission_code(const char* text) {
    if (!text) return VESK_ADMISSION_OPEN;
    if (std::strcmp(text, "auth") == 0) return VESK_ADMISSION_AUTH;
    if (std::strcmp(text, "close") == 0) return VESK_ADMISSION_CLOSE;
    return VESK_ADMISSION_OPEN;
}

bool yes_nocase(const char* text) {
    return text && strcasecmp(text, "yes") == 0;
}

} // namespace

void vesk_profile_parse(vesk_profile* profile, iks* vcard, ikstack* stack) {
    if (!profile) return;
    *profile = {};
    if (!vcard) return;
    profile->jid = stack_copy(stack, iks_find_attrib(vcard, "jid"));
    profile->nickname = stack_copy(stack, iks_find_cdata(vcard, "NICKNAME"));
    const char* tel = iks_find_cdata(vcard, "TEL");
    if (iks_find(vcard, "X_SECURITY_NUMBER")) tel = iks_find_cdata(vcard, "X_SECURITY_NUMBER");
    profile->telephone = stack_copy(stack, tel);
    if (iks* adr = iks_find(vcard, "ADR")) {
        profile->postcode = stack_copy(stack, iks_find_cdata(adr, "PCODE"));
        profile->region = stack_copy(stack, iks_find_cdata(adr, "REGION"));
        profile->city = int_of(adr, "HLR_CITY");
    }
    profile->role = stack_copy(stack, iks_find_cdata(vcard, "ROLE"));
    profile->brew_class_id = stack_copy(stack, iks_find_cdata(vcard, "X_BREWCLASSID"));
    profile->brew_sms_supported = static_cast<uint8_t>(int_of(vcard, "X_SUPPORTBREWSMS"));
    profile->brew_sms_accepted = static_cast<uint8_t>(int_of(vcard, "X_ACCEPTBREWSMS"));
    const char* online = iks_find_cdata(vcard, "ONLINE");
    profile->online = online && std::strcmp(online, "yes") == 0 ? 1 : 0;
    profile->icon = static_cast<uint8_t>(int_of(vcard, "ICON"));
    profile->description = stack_copy(stack, text_or_empty(vcard, "DESC"));
    profile->birthday = stack_copy(stack, iks_find_cdata(vcard, "BIRTHDAY"));
    profile->fax = stack_copy(stack, iks_find_cdata(vcard, "FAX"));
    profile->email = stack_copy(stack, iks_find_cdata(vcard, "EMAIL"));
    profile->rank = int_of(vcard, "RANK");
    profile->rank_name = stack_copy(stack, iks_find_cdata(vcard, "RANK_NAME"));
}

vesk_cluster_profile* vesk_cluster_profile_parse_for(iks* vcard, const char* address) {
    if (!vcard) return nullptr;
    const char* nick = iks_find_cdata(vcard, "NICKNAME");
    const char* owner = iks_find_cdata(vcard, "OWNER");
    const char* desc = iks_find_cdata(vcard, "DESC");
    const char* category = iks_find_cdata(vcard, "CATEGORY");
    size_t size = vesk_arena_round(sizeof(vesk_cluster_profile)) + vesk_arena_strsize(address) +
                  vesk_arena_strsize(nick) + vesk_arena_strsize(owner) + vesk_arena_strsize(desc) +
                  vesk_arena_strsize(category);
    vesk_arena arena;
    if (vesk_arena_init(&arena, size) != 0) return nullptr;
    auto* p =
        static_cast<vesk_cluster_profile*>(vesk_arena_alloc(&arena, sizeof(vesk_cluster_profile)));
    p->address = vesk_arena_strdup(&arena, address);
    p->nickname = vesk_arena_strdup(&arena, nick);
    p->owner = vesk_arena_strdup(&arena, owner);
    p->description = vesk_arena_strdup(&arena, desc);
    p->category = vesk_arena_strdup(&arena, category);
    p->speak = yes_nocase(iks_find_cdata(vcard, "SPEAK")) ? 1 : 0;
    p->admission = static_cast<uint8_t>(admission_code(iks_find_cdata(vcard, "AUTH")));
    return p;
}

vesk_cluster_profile* vesk_cluster_profile_parse(iks* vcard) {
    return vesk_cluster_profile_parse_for(vcard, nullptr);
}

void vesk_cluster_item_parse(vesk_cluster_profile* item, iks* element, ikstack* stack) {
    if (!item) return;
    *item = {};
    if (!element) return;
    item->address = stack_copy(stack, iks_find_attrib(element, "jid"));
    item->nickname = stack_copy(stack, iks_find_cdata(element, "NICKNAME"));
    item->owner = stack_copy(stack, iks_find_cdata(element, "OWNER"));
    item->description = stack_copy(stack, iks_find_cdata(element, "DESC"));
    item->category = stack_copy(stack, iks_find_cdata(element, "CATEGORY"));
    item->speak = yes_nocase(iks_find_cdata(element, "SPEAK")) ? 1 : 0;
    item->admission = static_cast<uint8_t>(admission_code(iks_find_cdata(element, "AUTH")));
}

const char* vesk_record_get2(const vesk_profile* profile) {
    return profile ? profile->nickname : nullptr;
}

const char* vesk_record_get4(const vesk_profile* profile) {
    return profile ? profile->postcode : nullptr;
}

int vesk_record_get_int5(const vesk_profile* profile) {
    return profile && profile->role ? std::atoi(profile->role) : 0;
}

int vesk_record_get_b34(const vesk_profile* profile) {
    return profile ? profile->online : 0;
}

int vesk_record_get_b35(const vesk_profile* profile) {
    return profile ? profile->icon : 0;
}

const char* vesk_record_get11(const vesk_profile* profile) {
    return profile ? profile->birthday : nullptr;
}
