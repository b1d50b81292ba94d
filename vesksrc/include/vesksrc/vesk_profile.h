#pragma once
// Person and group profiles read from "vcard-temp" answers and search items.

#include <cstdint>

#include <iksemel.h>

#include "vesksrc/vesk_types.h"

// A person's profile. Strings are null when the vCard lacks the element;
// they live in the stack the record was parsed with.
struct vesk_profile {
    char* version;
    char* jid;
    char* nickname;
    char* telephone; // "TEL", or "X_SECURITY_NUMBER" when present
    char* postcode;  // "PCODE" inside "ADR"; carries the sex
    char* role;      // carries the age
    char* region;
    char* brew_class_id;
    uint8_t brew_sms_supported;
    uint8_t brew_sms_accepted;
    uint8_t online;
    uint8_t icon;
    char* description;
    int32_t city;
    char* birthday;
    char* fax;
    char* email;
    int32_t rank;
    char* rank_name;
};

// Admission codes of a cluster.
enum {
    VESK_ADMISSION_OPEN = 0,
    VESK_ADMISSION_AUTH = 1,
    VESK_ADMISSION_CLOSE = 2,
};

// A cluster's profile. Made by vesk_cluster_profile_parse as one block (free
// with free()); filled in a stack by vesk_cluster_item_parse.
struct vesk_cluster_profile {
    char* address;
    char* nickname;
    char* owner;
    char* description;
    char* category;
    uint8_t speak;
    uint8_t admission;
};

// Fills profile from a vCard element; strings are copied into stack.
void vesk_profile_parse(vesk_profile* profile, iks* vcard, ikstack* stack);

// One block with an empty address.
vesk_cluster_profile* vesk_cluster_profile_parse(iks* vcard);
// The same with the address filled in (null leaves it empty).
vesk_cluster_profile* vesk_cluster_profile_parse_for(iks* vcard, const char* address);
void vesk_cluster_item_parse(vesk_cluster_profile* item, iks* element, ikstack* stack);

// Accessors the windows use, by the position of the field in the record.
const char* vesk_record_get2(const vesk_profile* profile);  // nickname
const char* vesk_record_get4(const vesk_profile* profile);  // postcode
int vesk_record_get_int5(const vesk_profile* profile);      // role as a number
int vesk_record_get_b34(const vesk_profile* profile);       // online
int vesk_record_get_b35(const vesk_profile* profile);       // icon
const char* vesk_record_get11(const vesk_profile* profile); // birthday
