#include "vesksrc/vesk_audio_cache.h"

#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxFramesPerPiece = 10;
constexpr int kGapDistance = 5;

void add_length(vesk_msg* owner, int hundredths) {
    int sum = owner->length + hundredths;
    owner->length = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

bool slot_index_ok(int i) {
    return i >= 1 && i < VESK_AUDIO_SLOTS;
}

int count_frames(vesk_audio_cache* cache, const void* bytes, int n, int (*payload)(uint8_t)) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int pos = 0;
    int duration = 0;
    for (int frames = 0; p && pos < n && frames < kMaxFramesPerPiece; ++frames) {
        int size = payload(p[pos]);
        pos += 1 + (size > 0 ? size : 0);
        duration += 2;
    }
    if (cache && cache->owner) add_length(cache->owner, duration);
    return duration;
}

int qcelp_payload_size(uint8_t rate) {
    static const int sizes[5] = {0, 3, 7, 16, 34};
    return rate < 5 ? sizes[rate] : 0;
}

int amr_count_size(uint8_t first) {
    int size = vesk_amr_payload_size(first);
    return size > 0 ? size : 0;
}

// Bytes of the stored slots 1..highest, in slot order.
uint32_t stored_bytes(const vesk_audio_cache* cache) {
    uint32_t total = 0;
    for (uint32_t i = 1; i <= cache->highest; ++i)
        total += cache->slots[i].length;
    return total;
}

bool put(FILE* f, const void* data, size_t n) {
    return vesk_port_fwrite(f, data, n) == n;
}

bool put_le32(FILE* f, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return put(f, b, 4);
}

// Slots 1..highest that hold data; runs lying back to back in the data area go
// out in one write.
bool put_slots(FILE* f, const vesk_audio_cache* cache) {
    const uint8_t* run = nullptr;
    size_t run_len = 0;
    for (uint32_t i = 1; i <= cache->highest; ++i) {
        const vesk_audio_slot& s = cache->slots[i];
        if (!s.data) continue;
        if (run && run + run_len == s.data) {
            run_len += s.length;
            continue;
        }
        if (run && !put(f, run, run_len)) return false;
        run = s.data;
        run_len = s.length;
    }
    return !run || put(f, run, run_len);
}

int finish(FILE* f, bool ok) {
    if (vesk_port_fclose(f) != 0) ok = false;
    return ok ? 0 : -1;
}

} // namespace

int vesk_amr_payload_size(uint8_t first) {
    static const int sizes[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
    int type = (first >> 3) & 15;
    return type <= 8 ? sizes[type] : -1;
}

int vesk_audio_cache_init(vesk_audio_cache** out) {
    if (!out) return -1;
    *out = static_cast<vesk_audio_cache*>(vesk_port_calloc(sizeof(vesk_audio_cache)));
    return *out ? 0 : -1;
}

void vesk_audio_cache_free(vesk_audio_cache* cache) {
    vesk_port_free(cache);
}

void vesk_audio_cache_reset(vesk_audio_cache* cache) {
    if (!cache) return;
    uint8_t codec = cache->codec;
    memset(cache->slots, 0, sizeof cache->slots);
    cache->write_pos = 0;
    cache->owner = nullptr;
    cache->done_cb = nullptr;
    cache->done_ud = 0;
    cache->expected = 0;
    cache->highest = 0;
    cache->total_known = 0;
    cache->open_state = VESK_AUDIO_NEVER_OPENED;
    cache->codec = codec;
}

int vesk_audio_cache_open(vesk_audio_cache* cache, vesk_msg* owner) {
    if (!cache) return -1;
    if (cache->open_state == VESK_AUDIO_OPEN) vesk_audio_cache_close(cache);
    vesk_audio_cache_reset(cache);
    cache->owner = owner;
    cache->open_state = VESK_AUDIO_OPEN;
    return 0;
}

void vesk_audio_cache_set_codec(vesk_audio_cache* cache, int codec) {
    if (cache) cache->codec = codec == VESK_AUDIO_AMR ? VESK_AUDIO_AMR : VESK_AUDIO_QCELP;
}

void vesk_audio_cache_set_cb(vesk_audio_cache* cache, vesk_message_cb cb, vesk_userdata ud) {
    if (!cache) return;
    cache->done_cb = cb;
    cache->done_ud = ud;
}

int vesk_audio_cache_store(vesk_audio_cache* cache, const void* bytes, int n, int i) {
    if (!cache || !bytes || !slot_index_ok(i) || n < 1 || n > 0xFFFF) return 0;
    vesk_audio_slot& s = cache->slots[i];
    if (s.data || s.state != VESK_SLOT_EMPTY) return 0;
    if (VESK_AUDIO_DATA - cache->write_pos < static_cast<uint32_t>(n)) return 0;
    s.data = cache->data + cache->write_pos;
    memcpy(s.data, bytes, static_cast<size_t>(n));
    s.length = static_cast<uint16_t>(n);
    cache->write_pos += static_cast<uint32_t>(n);
    if (static_cast<uint32_t>(i) > cache->highest) cache->highest = static_cast<uint32_t>(i);
    int duration = cache->codec == VESK_AUDIO_AMR ? vesk_audio_count_amr(cache, bytes, n)
                                                  : vesk_audio_count_qcelp(cache, bytes, n);
    s.duration = static_cast<uint8_t>(duration);
    return i;
}

int vesk_audio_cache_store_sent(vesk_audio_cache* cache, const void* bytes, int n, int i) {
    int r = vesk_audio_cache_store(cache, bytes, n, i);
    if (r) cache->slots[i].state = VESK_SLOT_SENT;
    return r;
}

int vesk_audio_cache_store_received(vesk_audio_cache* cache, const void* bytes, int n, int i) {
    if (!cache || !slot_index_ok(i)) return 0;
    if (vesk_audio_cache_store(cache, bytes, n, i)) cache->slots[i].state = VESK_SLOT_RECEIVED;
    if (i > kGapDistance && cache->slots[i - kGapDistance].state != VESK_SLOT_RECEIVED)
        return i - kGapDistance;
    return 0;
}

int vesk_audio_cache_mark_acked(vesk_audio_cache* cache, int i) {
    if (!cache || !slot_index_ok(i)) return 0;
    if (cache->slots[i].data) cache->slots[i].state = VESK_SLOT_ACKED;
    if (i > kGapDistance && cache->slots[i - kGapDistance].state != VESK_SLOT_ACKED)
        return i - kGapDistance;
    return 0;
}

void vesk_audio_cache_set_total(vesk_audio_cache* cache, int n) {
    if (!cache || n < 0) return;
    cache->expected = static_cast<uint32_t>(n);
    cache->total_known = 1;
    uint32_t top = n < VESK_AUDIO_SLOTS ? static_cast<uint32_t>(n) : VESK_AUDIO_SLOTS - 1;
    if (top > cache->highest) cache->highest = top;
}

int vesk_audio_cache_is_missing(const vesk_audio_cache* cache, int i) {
    if (!cache || !slot_index_ok(i)) return 0;
    uint8_t st = cache->slots[i].state;
    return st == VESK_SLOT_ACKED || st == VESK_SLOT_RECEIVED ? 0 : i;
}

int vesk_audio_cache_is_complete(const vesk_audio_cache* cache) {
    if (!cache || !cache->total_known) return 0;
    long long last = static_cast<long long>(cache->expected) - 2;
    if (last + 1 < 2) return 1;
    if (last >= VESK_AUDIO_SLOTS) last = VESK_AUDIO_SLOTS - 1;
    for (long long i = 1; i <= last; ++i)
        if (vesk_audio_cache_is_missing(cache, static_cast<int>(i))) return 0;
    return 1;
}

const vesk_audio_slot* vesk_audio_cache_slot(const vesk_audio_cache* cache, int i) {
    if (!cache || i < 0 || i >= VESK_AUDIO_SLOTS || !cache->slots[i].data) return nullptr;
    return &cache->slots[i];
}

int vesk_audio_cache_is_for(const vesk_audio_cache* cache, uint32_t session_id, int message_id) {
    if (!cache || !cache->owner) return 0;
    return cache->owner->session_id == session_id &&
           static_cast<int>(cache->owner->message_id & 0xFFFF) == message_id;
}

int vesk_audio_cache_is_open_for(const vesk_audio_cache* cache, uint32_t session_id,
                                 int message_id) {
    return cache && cache->open_state == VESK_AUDIO_OPEN &&
           vesk_audio_cache_is_for(cache, session_id, message_id);
}

void vesk_audio_cache_close(vesk_audio_cache* cache) {
    VESK_LOG("vesk_audio_cache_close\n");
    if (!cache || !cache->owner || cache->open_state == VESK_AUDIO_COMPLETE) return;
    vesk_msg* owner = cache->owner;
    if (cache->highest > 0) {
        char path[64];
        snprintf(path, sizeof path, "%s%u_%d.%s", "data/", owner->session_id,
                 static_cast<int>(owner->message_id & 0xFFFF),
                 cache->codec == VESK_AUDIO_AMR ? "amr" : "qcp");
        if (cache->codec == VESK_AUDIO_AMR)
            vesk_audio_cache_write_amr(cache, path);
        else
            vesk_audio_cache_write_qcp(cache, path);
    }
    owner->kind = VESK_MSG_KIND_VOICE_COMPLETE;
    if (cache->done_cb && cache->done_ud) {
        cache->done_cb(owner, cache->done_ud);
        cache->expected = 0;
    }
    cache->open_state = VESK_AUDIO_COMPLETE;
    VESK_LOG("vesk_audio_cache_close set COMPLETE_AUDIO\n");
}

int vesk_audio_cache_write_amr(const vesk_audio_cache* cache, const char* path) {
    if (!cache || !path) return -1;
    FILE* f = vesk_port_fcreate_private(path);
    if (!f) return -1;
    bool ok = put(f, "#!AMR\n", 6) && put_slots(f, cache);
    return finish(f, ok);
}

int vesk_audio_cache_write_qcp(const vesk_audio_cache* cache, const char* path) {
    if (!cache || !path) return -1;
    uint32_t d = stored_bytes(cache);
    uint32_t pad = d & 1;
    uint32_t length = cache->owner ? cache->owner->length : 0;
    uint32_t entries = length / 100;

    uint8_t head[194] = {};
    auto le32 = [&head](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            head[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    auto le16 = [&head](int at, uint16_t v) {
        head[at] = static_cast<uint8_t>(v);
        head[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    static const uint8_t codec_id[16] = {0x41, 0x6D, 0x7F, 0x5E, 0x15, 0xB1, 0xD0, 0x11,
                                         0xBA, 0x91, 0x00, 0x80, 0x5F, 0xB4, 0xB9, 0x7E};
    static const uint8_t rate_map[8] = {34, 4, 16, 3, 7, 2, 3, 1};
    memcpy(head, "RIFF", 4);
    le32(4, d + pad + 4 * entries + 202);
    memcpy(head + 8, "QLCMfmt ", 8);
    le32(16, 150);
    head[20] = 1;
    head[21] = 0;
    memcpy(head + 22, codec_id, sizeof codec_id);
    le16(38, 2);
    memcpy(head + 40, "Qcelp 13K", 9);
    le16(120, 13000);
    le16(122, 35);
    le16(124, 160);
    le16(126, 8000);
    le16(128, 16);
    le32(130, 5);
    memcpy(head + 134, rate_map, sizeof rate_map);
    memcpy(head + 170, "vrat", 4);
    le32(174, 8);
    le32(178, 1);
    le32(182, length / 2);
    memcpy(head + 186, "data", 4);
    le32(190, d);

    FILE* f = vesk_port_fcreate_private(path);
    if (!f) return -1;
    bool ok = put(f, head, sizeof head) && put_slots(f, cache);
    if (ok && pad) ok = put(f, "", 1);
    ok = ok && put(f, "offs", 4) && put_le32(f, 4 * entries + 8) && put_le32(f, 10) &&
         put_le32(f, entries);
    // One entry per second of voice: the offset of packets 6, 11, 16, ...
    // The chunk announces exactly `entries`; positions past the last packet
    // point at the end of the data so the RIFF sizes stay true.
    uint32_t offset = 0;
    uint32_t packet = 0;
    uint32_t written = 0;
    for (uint32_t i = 1; ok && i <= cache->highest && written < entries; ++i) {
        const vesk_audio_slot& s = cache->slots[i];
        if (!s.data) continue;
        ++packet;
        if (packet > 1 && (packet - 1) % 5 == 0) {
            ok = put_le32(f, offset);
            ++written;
        }
        offset += s.length;
    }
    for (; ok && written < entries; ++written)
        ok = put_le32(f, d);
    return finish(f, ok);
}

int vesk_audio_count_amr(vesk_audio_cache* cache, const void* bytes, int n) {
    return count_frames(cache, bytes, n, amr_count_size);
}

int vesk_audio_count_qcelp(vesk_audio_cache* cache, const void* bytes, int n) {
    return count_frames(cache, bytes, n, qcelp_payload_size);
}
