#include "vesksrc/vesk_vcard.h"

#include <strings.h>

#include "vesksrc/vesk_arena.h"

struct vesk_vcard_summary* vesk_vcard_summary(iks* vcard) {
    if (!vcard) return nullptr;
    const char* nick = iks_find_cdata(vcard, "NICKNAME");
    const char* tel = iks_find_cdata(vcard, "TELEPHONE");
    const char* email = iks_find_cdata(vcard, "EMAIL");
    const char* desc = iks_find_cdata(vcard, "DESC");
    size_t size = vesk_arena_round(sizeof(struct vesk_vcard_summary)) + vesk_arena_strsize(nick) +
                  vesk_arena_strsize(tel) + vesk_arena_strsize(email) + vesk_arena_strsize(desc);
    vesk_arena arena;
    if (vesk_arena_init(&arena, size) != 0) return nullptr;
    auto* s = static_cast<struct vesk_vcard_summary*>(
        vesk_arena_alloc(&arena, sizeof(struct vesk_vcard_summary)));
    s->nickname = vesk_arena_strdup(&arena, nick);
    s->telephone = vesk_arena_strdup(&arena, tel);
    s->email = vesk_arena_strdup(&arena, email);
    s->description = vesk_arena_strdup(&arena, desc);
    const char* sex = iks_find_cdata(vcard, "SEX");
    if (sex && strcasecmp(sex, "F") == 0)
        s->sex = VESK_SEX_FEMALE;
    else if (sex && strcasecmp(sex, "M") == 0)
        s->sex = VESK_SEX_MALE;
    return s;
}
