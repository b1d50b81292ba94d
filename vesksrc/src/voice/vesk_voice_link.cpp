// Beginning and ending a sent voice message: the "ptt" link that announces
// it, and the send cache that keeps its frames for resending.
#include "vesksrc/vesk_voice.h"

#include "vesk_voice_internal.h"
#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_audio_cache.h"
#include "vesksrc/vesk_requests.h"

#include <cstdio>

namespace {

// The session key is part of the link; the link is never logged.
vesk_msg* send_link(vesk_agent* agent, uint32_t sequence) {
    char link[512];
    const char* ext = agent->conn_mode == 0 ? "amr" : "qcp";
    int n = snprintf(link, sizeof link,
                     "ptt://%s:%d/%d_%d.%s?session_id=%d;message_id=%d;session_key=%s;"
                     "sequence_id=%d",
                     agent->audio_host, agent->audio_port, agent->session_id,
                     agent->voice_message_id, ext, agent->session_id, agent->voice_message_id,
                     agent->session_key, static_cast<int>(sequence));
    if (n < 0 || n >= static_cast<int>(sizeof link)) return nullptr;
    return vesk_agent_jsnd_c2s_hypertext(agent, "", link, nullptr, nullptr, 0);
}

} // namespace

vesk_msg* vesk_agent_voice_begin(vesk_agent* agent) {
    if (!agent) return nullptr;
    ++agent->voice_message_id;
    agent->voice_sequence = 0;
    agent->voice_frames = 0;
    agent->voice_bytes = 0;
    agent->voice_result = 0;
    vesk_msg* msg = send_link(agent, 0);
    if (!msg) return nullptr; // nobody to send to: nothing is recorded for it
    vesk_audio_cache_open(agent->send_cache, msg);
    vesk_audio_cache_set_codec(agent->send_cache,
                               agent->conn_mode == 0 ? VESK_AUDIO_AMR : VESK_AUDIO_QCELP);
    agent->voice_sequence = 1;
    return msg;
}

vesk_msg* vesk_api_voice_begin(vesk_agent* agent) {
    return vesk_agent_voice_begin(agent);
}

vesk_msg* vesk_agent_voice_end(vesk_agent* agent) {
    if (!agent || agent->voice_sequence == 0) return nullptr;
    vesk_voice_send_rest(agent);
    send_link(agent, agent->voice_sequence);
    vesk_msg* owner = agent->send_cache ? agent->send_cache->owner : nullptr;
    vesk_audio_cache_close(agent->send_cache);
    agent->voice_sequence = 0;
    return owner;
}
