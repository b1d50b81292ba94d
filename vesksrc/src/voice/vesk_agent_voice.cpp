// Creation and release of the agent's voice records.
#include "vesk_agent_voice.h"

#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_audio_cache.h"
#include "vesksrc/vesk_sesslist.h"

int vesk_agent_init_voice_records(vesk_agent* a) {
    if (vesk_audio_cache_init(&a->recv_cache) != 0 || vesk_audio_cache_init(&a->send_cache) != 0)
        return -1;
    return vesk_sesslist_init(&a->sessions);
}

void vesk_agent_free_voice_records(vesk_agent* a) {
    if (a->sessions) vesk_sesslist_free(a->sessions);
    if (a->recv_cache) vesk_audio_cache_free(a->recv_cache);
    if (a->send_cache) vesk_audio_cache_free(a->send_cache);
    a->sessions = nullptr;
    a->recv_cache = a->send_cache = nullptr;
}
