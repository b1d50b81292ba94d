#include "vesksrc/vesk_ecard.h"

#include <cstring>

namespace {

struct Field {
    const char* path;
    char* vesk_ecard::*member;
};

const Field kFields[VESK_ECARD_FIELDS] = {
    {"uid", &vesk_ecard::uid},
    {"fn", &vesk_ecard::fn},
    {"n/family", &vesk_ecard::n_family},
    {"n/given", &vesk_ecard::n_given},
    {"n/middle", &vesk_ecard::n_middle},
    {"n/prefix", &vesk_ecard::n_prefix},
    {"n/suffix", &vesk_ecard::n_suffix},
    {"version", &vesk_ecard::version},
    {"nickname", &vesk_ecard::nickname},
    {"photo", &vesk_ecard::photo},
    {"bday", &vesk_ecard::bday},
    {"addr/dom", &vesk_ecard::addr_dom},
    {"addr/intl", &vesk_ecard::addr_intl},
    {"addr/postal", &vesk_ecard::addr_postal},
    {"addr/parcel", &vesk_ecard::addr_parcel},
    {"addr/work", &vesk_ecard::addr_work},
    {"addr/home", &vesk_ecard::addr_home},
    {"addr/pref", &vesk_ecard::addr_pref},
    {"org", &vesk_ecard::org},
    {"categories", &vesk_ecard::categories},
    {"title", &vesk_ecard::title},
    {"label/dom", &vesk_ecard::label_dom},
    {"label/intl", &vesk_ecard::label_intl},
    {"label/postal", &vesk_ecard::label_postal},
    {"label/parcel", &vesk_ecard::label_parcel},
    {"label/work", &vesk_ecard::label_work},
    {"label/home", &vesk_ecard::label_home},
    {"label/pref", &vesk_ecard::label_pref},
    {"tel/voice", &vesk_ecard::tel_voice},
    {"tel/pref", &vesk_ecard::tel_pref},
    {"tel/work", &vesk_ecard::tel_work},
    {"tel/home", &vesk_ecard::tel_home},
    {"tel/fax", &vesk_ecard::tel_fax},
    {"tel/msg", &vesk_ecard::tel_msg},
    {"tel/cell", &vesk_ecard::tel_cell},
    {"tel/pager", &vesk_ecard::tel_pager},
    {"tel/bbs", &vesk_ecard::tel_bbs},
    {"tel/modem", &vesk_ecard::tel_modem},
    {"tel/car", &vesk_ecard::tel_car},
    {"tel/isdn", &vesk_ecard::tel_isdn},
    {"tel/video", &vesk_ecard::tel_video},
    {"tel/pcs", &vesk_ecard::tel_pcs},
    {"email/internet", &vesk_ecard::email_internet},
    {"email/x400", &vesk_ecard::email_x400},
    {"email/pref", &vesk_ecard::email_pref},
    {"mailer", &vesk_ecard::mailer},
    {"tz", &vesk_ecard::tz},
    {"geo", &vesk_ecard::geo},
    {"role", &vesk_ecard::role},
    {"key", &vesk_ecard::key},
    {"logo", &vesk_ecard::logo},
    {"agent", &vesk_ecard::agent},
    {"rev", &vesk_ecard::rev},
    {"sound", &vesk_ecard::sound},
};

} // namespace

const char* vesk_ecard_field_path(int i) {
    return i >= 0 && i < VESK_ECARD_FIELDS ? kFields[i].path : nullptr;
}

const char* vesk_ecard_field(const vesk_ecard* card, int i) {
    if (!card || i < 0 || i >= VESK_ECARD_FIELDS) return nullptr;
    return card->*kFields[i].member;
}

void vesk_ecard_parse(vesk_ecard* card, iks* element, ikstack* stack) {
    if (!card || !element || !stack) return;
    for (const Field& f : kFields) {
        const char* slash = std::strchr(f.path, '/');
        const char* text = nullptr;
        if (!slash) {
            text = iks_find_cdata(element, f.path);
        } else {
            char group[16];
            size_t n = static_cast<size_t>(slash - f.path);
            std::memcpy(group, f.path, n);
            group[n] = '\0';
            if (iks* g = iks_find(element, group)) text = iks_find_cdata(g, slash + 1);
        }
        if (text) card->*f.member = iks_stack_strdup(stack, text, std::strlen(text));
    }
}

vesk_ecard* vesk_ecard_list_parse(iks* query, ikstack* stack) {
    if (!query || !stack) return nullptr;
    vesk_ecard* first = nullptr;
    vesk_ecard** tail = &first;
    for (iks* c = iks_first_tag(query); c; c = iks_next_tag(c)) {
        if (std::strcmp(iks_name(c), "ecard") != 0) continue;
        auto* card = static_cast<vesk_ecard*>(iks_stack_alloc(stack, sizeof(vesk_ecard)));
        if (!card) break;
        std::memset(card, 0, sizeof(vesk_ecard));
        vesk_ecard_parse(card, c, stack);
        *tail = card;
        tail = &card->next;
    }
    return first;
}
