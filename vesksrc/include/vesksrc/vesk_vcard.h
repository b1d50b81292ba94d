#pragma once
// Short profile of a cluster member, read from the member's vCard.

#include <cstdint>

#include <iksemel.h>

enum {
    VESK_SEX_UNKNOWN = 0,
    VESK_SEX_MALE = 1,
    VESK_SEX_FEMALE = 2,
};

// One block holding the record and its strings; free with vesk_port_free.
struct vesk_vcard_summary {
    char* nickname;
    int32_t sex;
    char* telephone;
    char* email;
    char* description;
};

struct vesk_vcard_summary* vesk_vcard_summary(iks* vcard);
