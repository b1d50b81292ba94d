/*
 * Describes forms as records linked through next, which contacts hold as a chain and messages
 * through a single pointer.
 */
#pragma once
// The service's vesk:form element, parsed into one arena block.

#include <cstdint>

// The struct behind iksemel's iks, declared here so this header needs no iksemel include.
struct iks_struct;

enum {
    VESK_FORM_OTHER = 0,
    VESK_FORM_MSG = 1,
    VESK_FORM_WAP = 2,
    VESK_FORM_SMS = 3,
    VESK_FORM_IVR = 4,
};

struct vesk_form_option {
    char* name;
    char* value;
    char* to;
};

struct vesk_form {
    char* text;
    int32_t type;
    int32_t sub;
    int32_t auth;
    int32_t option_count;
    vesk_form_option* options;
    vesk_form* next;
};

vesk_form* vesk_form_parse(const char* text, iks_struct* element);
void vesk_form_free(vesk_form* form);
