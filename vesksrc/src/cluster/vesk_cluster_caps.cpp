/*
 * Reads the capability children of a presence into a plain struct and cuts an address into bare,
 * server and resource parts. A mask records which children were there, so a caller can tell "no"
 * from not sent and leave that field alone. The address parts are views into the caller's text,
 * which has to outlive them.
 */
#include "vesk_cluster_caps.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

bool vesk_child_is_yes(iks* x, const char* name) {
    const char* text = iks_find_cdata(x, name);
    return text && std::strcmp(text, "yes") == 0;
}

void vesk_presence_caps_read(iks* presence, vesk_presence_caps* caps) {
    *caps = {};
    if (!presence) return;
    if (iks_find(presence, "v_stream")) {
        caps->mask |= VESK_CAPS_V_STREAM;
        caps->live_voice = vesk_child_is_yes(presence, "v_stream") ? 1 : 0;
    }
    if (iks_find(presence, "v_msg")) {
        caps->mask |= VESK_CAPS_V_MSG;
        caps->voice_message = vesk_child_is_yes(presence, "v_msg") ? 1 : 0;
    }
    // If "brew" is there, "norbrew" is not looked at, whatever either says.
    const char* brew = iks_find(presence, "brew") ? "brew" : "norbrew";
    if (iks_find(presence, brew)) caps->mask |= VESK_CAPS_BREW;
    if (iks_find(presence, "pc")) caps->mask |= VESK_CAPS_PC;
    // The first child saying "yes" in table order decides, and the type is its place plus one:
    // brew or norbrew 1, pc 2, up to ivr 6. Place 0 uses brew, so the null is not read.
    static const char* const kinds[] = {nullptr, "pc", "kjava", "sms", "wap", "ivr"};
    for (int i = 0; i < 6; ++i) {
        if (vesk_child_is_yes(presence, i == 0 ? brew : kinds[i])) {
            caps->terminal_type = i + 1;
            break;
        }
    }
    // The handheld kind is only told apart by clients that also send "ivr".
    if (caps->terminal_type == 0 && iks_find(presence, "ivr") && vesk_child_is_yes(presence, "ppc"))
        caps->terminal_type = 7;
    if (const char* icon = iks_find_cdata(presence, "icon")) {
        caps->mask |= VESK_CAPS_ICON;
        caps->icon = std::atoi(icon);
    } else if (iks_find(presence, "icon")) {
        // An empty icon element was still sent, so the bit is set and the icon stays 0.
        caps->mask |= VESK_CAPS_ICON;
    }
    if (iks_find(presence, "speak")) {
        caps->mask |= VESK_CAPS_SPEAK;
        caps->speak = vesk_child_is_yes(presence, "speak") ? 1 : 0;
    }
    if (iks_find(presence, "prvtmsg")) {
        caps->mask |= VESK_CAPS_PRVTMSG;
        caps->private_message = vesk_child_is_yes(presence, "prvtmsg") ? 1 : 0;
    }
}

void vesk_jid_split(const char* text, vesk_jid_view* out) {
    *out = {};
    if (!text) return;
    if (std::strncmp(text, "jabber:", 7) == 0) text += 7;
    const char* slash = std::strchr(text, '/');
    out->bare = text;
    out->bare_len = slash ? static_cast<size_t>(slash - text) : std::strlen(text);
    out->resource = slash ? slash + 1 : nullptr;
    // Searched only up to the slash, so an '@' in the resource is not taken for the separator.
    // "jabber:bob@host/phone" gives bare "bob@host", server "host" and resource "phone".
    const char* at = static_cast<const char*>(std::memchr(text, '@', out->bare_len));
    out->server = at ? at + 1 : text;
    out->server_len = out->bare_len - static_cast<size_t>(out->server - text);
}

int vesk_jid_bare_copy(const char* text, char* out, size_t cap) {
    if (cap == 0) return -1;
    out[0] = '\0';
    if (!text) return -1;
    vesk_jid_view v;
    vesk_jid_split(text, &v);
    if (v.bare_len >= cap) return -1;
    std::memcpy(out, v.bare, v.bare_len);
    out[v.bare_len] = '\0';
    return 0;
}

bool vesk_equal_nocase_n(const char* a, size_t n, const char* b) {
    return std::strlen(b) == n && strncasecmp(a, b, n) == 0;
}
