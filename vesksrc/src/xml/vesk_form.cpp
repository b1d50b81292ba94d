// Parser of the service's vesk:form element.
#include "vesksrc/vesk_form.h"

#include "vesksrc/vesk_arena.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"

#include <iksemel.h>

#include <cstring>
#include <strings.h>

namespace {

bool isOption(iks* child) {
    return iks_type(child) == IKS_TAG && strcmp(iks_name(child), "option") == 0;
}

int formType(const char* type) {
    if (!type) return VESK_FORM_OTHER;
    if (strcasecmp(type, "msg") == 0) return VESK_FORM_MSG;
    if (strcasecmp(type, "wap") == 0) return VESK_FORM_WAP;
    if (strcasecmp(type, "sms") == 0) return VESK_FORM_SMS;
    if (strcasecmp(type, "ivr") == 0) return VESK_FORM_IVR;
    return VESK_FORM_OTHER;
}

} // namespace

vesk_form* vesk_form_parse(const char* text, iks_struct* element) {
    const char* type = element ? iks_find_attrib(element, "type") : nullptr;
    const char* extype = element ? iks_find_attrib(element, "extype") : nullptr;
    if (!extype && element) extype = iks_find_attrib(element, "ztype");
    const char* auth = element ? iks_find_attrib(element, "auth") : nullptr;

    int count = 0;
    size_t strings = 0;
    for (iks* c = element ? iks_child(element) : nullptr; c; c = iks_next(c)) {
        if (!isOption(c)) continue;
        ++count;
        strings += vesk_arena_strsize(iks_find_attrib(c, "name"));
        strings += vesk_arena_strsize(iks_find_attrib(c, "value"));
        strings += vesk_arena_strsize(iks_find_attrib(c, "to"));
    }
    size_t total = vesk_arena_round(sizeof(vesk_form)) +
                   vesk_arena_round(sizeof(vesk_form_option) * count) + vesk_arena_strsize(text) +
                   strings;
    vesk_arena arena;
    if (vesk_arena_init(&arena, total) != 0) return nullptr;
    auto* form = static_cast<vesk_form*>(vesk_arena_alloc(&arena, sizeof(vesk_form)));
    if (!form) {
        vesk_port_free(arena.buffer);
        return nullptr;
    }
    form->type = formType(type);
    form->sub = form->type == VESK_FORM_WAP && extype && (extype[0] == 's') ? 1 : 0;
    form->auth = auth && strcmp(auth, "yes") == 0 ? 1 : 0;
    form->text = vesk_arena_strdup(&arena, text);
    if (count > 0) {
        form->options = static_cast<vesk_form_option*>(
            vesk_arena_alloc(&arena, sizeof(vesk_form_option) * count));
        int i = 0;
        for (iks* c = iks_child(element); c && form->options && i < count; c = iks_next(c)) {
            if (!isOption(c)) continue;
            form->options[i].name = vesk_arena_strdup(&arena, iks_find_attrib(c, "name"));
            form->options[i].value = vesk_arena_strdup(&arena, iks_find_attrib(c, "value"));
            form->options[i].to = vesk_arena_strdup(&arena, iks_find_attrib(c, "to"));
            ++i;
        }
        form->option_count = form->options ? count : 0;
    }
    form->next = nullptr;
    VESK_LOG("form: type = <0x%p><%s><%d>\n", static_cast<void*>(form), type ? type : "",
             form->type);
    return form;
}

void vesk_form_free(vesk_form* form) {
    while (form) {
        vesk_form* next = form->next;
        vesk_port_free(form);
        form = next;
    }
}
