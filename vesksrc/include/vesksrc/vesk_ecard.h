#pragma once
// Electronic business cards of the "vesk:ecard" answer.

#include <iksemel.h>

#include "vesksrc/vesk_types.h"

constexpr int VESK_ECARD_FIELDS = 54;

// Texts of the card's children (a group child is named group_child); null
// when the card lacks one. They live in the stack the card was parsed with.
struct vesk_ecard {
    char* uid;
    char* fn;
    char* n_family;
    char* n_given;
    char* n_middle;
    char* n_prefix;
    char* n_suffix;
    char* version;
    char* nickname;
    char* photo;
    char* bday;
    char* addr_dom;
    char* addr_intl;
    char* addr_postal;
    char* addr_parcel;
    char* addr_work;
    char* addr_home;
    char* addr_pref;
    char* org;
    char* categories;
    char* title;
    char* label_dom;
    char* label_intl;
    char* label_postal;
    char* label_parcel;
    char* label_work;
    char* label_home;
    char* label_pref;
    char* tel_voice;
    char* tel_pref;
    char* tel_work;
    char* tel_home;
    char* tel_fax;
    char* tel_msg;
    char* tel_cell;
    char* tel_pager;
    char* tel_bbs;
    char* tel_modem;
    char* tel_car;
    char* tel_isdn;
    char* tel_video;
    char* tel_pcs;
    char* email_internet;
    char* email_x400;
    char* email_pref;
    char* mailer;
    char* tz;
    char* geo;
    char* role;
    char* key;
    char* logo;
    char* agent;
    char* rev;
    char* sound;
    vesk_ecard* next;
};

// Child path of field i ("n/family"), or null past the last field.
const char* vesk_ecard_field_path(int i);
// Text of field i of a card, or null.
const char* vesk_ecard_field(const vesk_ecard* card, int i);

// Fills a zeroed card from an "ecard" element, copying into stack.
void vesk_ecard_parse(vesk_ecard* card, iks* element, ikstack* stack);

// Builds the list of the "ecard" children of query in stack, in document
// order. Null when there is none (or memory ran out before the first).
vesk_ecard* vesk_ecard_list_parse(iks* query, ikstack* stack);
