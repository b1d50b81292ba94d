// Voice sending: the AMR frame cutter, batches of ten frames and type 1
// packets kept in the send cache for resending.
#include "vesksrc/vesk_voice.h"

#include "vesk_voice_internal.h"
#include "im/vesk_agent_record.h"
#include "vesksrc/vesk_audio_cache.h"

#include <cstring>

namespace {

int frame_size(uint8_t first) {
    int payload = vesk_amr_payload_size(first);
    return payload < 0 ? -1 : payload + 1;
}

// Bytes of the whole frames at the start of the batch; a partial frame may
// follow them.
int whole_frames_bytes(const vesk_agent* agent) {
    int pos = 0;
    for (int k = 0; k < agent->voice_frames; ++k)
        pos += frame_size(agent->voice_batch[pos]);
    return pos;
}

int send_one(vesk_agent* agent, const uint8_t* data, int len) {
    int seq = static_cast<int>(agent->voice_sequence);
    if (vesk_audio_cache_store_sent(agent->send_cache, data, len, seq) != seq) return 0;
    uint8_t p[VESK_VOICE_DATAGRAM_MAX];
    int n = vesk_voice_build(p, sizeof p, static_cast<uint32_t>(agent->session_id),
                             agent->voice_sequence, VESK_VOICE_AUDIO, agent->voice_message_id,
                             agent->conn_mode, data, len);
    vesk_agent_send_datagram(agent, p, n);
    ++agent->voice_sequence;
    return seq;
}

} // namespace

int vesk_agent_voice_send_chunk(vesk_agent* agent, const void* data, int len) {
    if (!agent || !data || len < 1 || agent->voice_sequence == 0 || !agent->send_cache) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int result = 0;
    // A piece longer than one packet body goes out as several packets.
    while (len > 0) {
        int part = len < VESK_VOICE_DATA_MAX ? len : VESK_VOICE_DATA_MAX;
        result = send_one(agent, p, part);
        if (!result) break;
        p += part;
        len -= part;
    }
    agent->voice_result = static_cast<uint16_t>(result);
    return result;
}

int vesk_agent_voice_feed(vesk_agent* agent, const void* data, int len) {
    if (!agent || !data || len < 1) return agent ? agent->voice_result : 0;
    if (agent->conn_mode != 0) return vesk_agent_voice_send_chunk(agent, data, len);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        int whole = whole_frames_bytes(agent);
        int partial = agent->voice_bytes - whole;
        int size = frame_size(partial ? agent->voice_batch[whole] : p[0]);
        if (size < 0) break; // not a frame: the rest of the piece is not audio
        int take = size - partial;
        if (take > len) take = len; // the frame continues in the next piece
        memcpy(agent->voice_batch + agent->voice_bytes, p, static_cast<size_t>(take));
        agent->voice_bytes = static_cast<uint16_t>(agent->voice_bytes + take);
        p += take;
        len -= take;
        if (partial + take < size) break;
        ++agent->voice_frames;
        if (agent->voice_frames == VESK_VOICE_BATCH_FRAMES) {
            vesk_agent_voice_send_chunk(agent, agent->voice_batch, agent->voice_bytes);
            agent->voice_frames = 0;
            agent->voice_bytes = 0;
        }
    }
    return agent->voice_result;
}

void vesk_voice_send_rest(vesk_agent* agent) {
    if (agent->conn_mode == 0) {
        int whole = whole_frames_bytes(agent);
        if (whole > 0) vesk_agent_voice_send_chunk(agent, agent->voice_batch, whole);
    }
    agent->voice_frames = 0;
    agent->voice_bytes = 0;
    uint8_t p[VESK_VOICE_PREFIX + 2];
    int n = vesk_voice_build(p, sizeof p, static_cast<uint32_t>(agent->session_id),
                             agent->voice_sequence, VESK_VOICE_AUDIO, agent->voice_message_id,
                             agent->conn_mode, nullptr, 0);
    for (int i = 0; i < 2; ++i)
        vesk_agent_send_datagram(agent, p, n);
}
