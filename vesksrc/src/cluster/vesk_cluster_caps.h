#pragma once
// Helpers the group and room modules share: the capability children of a
// presence, and the pieces of an address.

#include <cstddef>
#include <cstdint>

#include <iksemel.h>

// Bits telling which capability children a presence carries.
enum {
    VESK_CAPS_V_STREAM = 1,
    VESK_CAPS_V_MSG = 2,
    VESK_CAPS_BREW = 4,
    VESK_CAPS_PC = 8,
    VESK_CAPS_ICON = 16,
    VESK_CAPS_SPEAK = 32,
    VESK_CAPS_PRVTMSG = 64,
};

struct vesk_presence_caps {
    int mask;
    int live_voice;
    int voice_message;
    int terminal_type;
    int icon;
    int speak;
    int private_message;
};

// Reads "v_stream", "v_msg", the terminal children, "icon", "speak" and
// "prvtmsg" of a presence element.
void vesk_presence_caps_read(iks* presence, vesk_presence_caps* caps);

// True when the child's text is "yes".
bool vesk_child_is_yes(iks* x, const char* name);

// The address pieces, views into the text (not terminated).
struct vesk_jid_view {
    const char* bare; // user@server
    size_t bare_len;
    const char* server;
    size_t server_len;
    const char* resource; // null when the address has no "/"
};

void vesk_jid_split(const char* text, vesk_jid_view* out);

// Copies the bare address into out (capacity cap, always terminated);
// returns 0, or -1 when it did not fit or the text is null.
int vesk_jid_bare_copy(const char* text, char* out, size_t cap);

// Case-insensitive comparison of n bytes with a terminated text of that length.
bool vesk_equal_nocase_n(const char* a, size_t n, const char* b);
