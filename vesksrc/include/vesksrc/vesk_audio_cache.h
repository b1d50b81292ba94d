#pragma once
// One voice message's frames by sequence number: 512 slots over a 64 KB data
// area, with the sent / acknowledged / received state of each, the rules the
// packet layer uses to ask for lost frames, and the cached voice file written
// when the message is complete.

#include "vesksrc/vesk_types.h"

constexpr int VESK_AUDIO_SLOTS = 512;
constexpr int VESK_AUDIO_DATA = 65536;

enum {
    VESK_SLOT_EMPTY = 0,
    VESK_SLOT_SENT = 1,
    VESK_SLOT_ACKED = 2,
    VESK_SLOT_RECEIVED = 4,
};

enum {
    VESK_AUDIO_NEVER_OPENED = 0,
    VESK_AUDIO_OPEN = 1,
    VESK_AUDIO_COMPLETE = 2,
};

enum {
    VESK_AUDIO_AMR = 0,
    VESK_AUDIO_QCELP = 1,
};

struct vesk_audio_slot {
    uint8_t* data; // inside the cache's data area; null while empty
    uint16_t length;
    uint8_t state;    // VESK_SLOT_*
    uint8_t duration; // hundredths of a second, 2 per frame
};

struct vesk_audio_cache {
    vesk_msg* owner;
    uint32_t expected; // total frames announced by the sender, 0 until known
    uint32_t highest;  // largest slot index stored or announced (at most 511)
    vesk_audio_slot slots[VESK_AUDIO_SLOTS];
    uint32_t write_pos; // next free byte of data
    uint8_t data[VESK_AUDIO_DATA];
    vesk_message_cb done_cb; // called with the owner when the message is complete
    vesk_userdata done_ud;
    uint32_t open_state; // VESK_AUDIO_*
    uint8_t codec;       // VESK_CODEC_*
    uint8_t total_known;
};

int vesk_audio_cache_init(vesk_audio_cache** out);
// Frees without writing anything; close first to keep the frames.
void vesk_audio_cache_free(vesk_audio_cache* cache);
void vesk_audio_cache_reset(vesk_audio_cache* cache);
// Closes an open cache first, then starts over for the message.
int vesk_audio_cache_open(vesk_audio_cache* cache, vesk_msg* owner);
void vesk_audio_cache_set_codec(vesk_audio_cache* cache, int codec);
void vesk_audio_cache_set_cb(vesk_audio_cache* cache, vesk_message_cb cb, vesk_userdata ud);

// Stores n bytes in slot i. Returns i, or 0 when refused: i outside 1..511,
// n < 1 or above 65535, slot taken, or too little room left.
int vesk_audio_cache_store(vesk_audio_cache* cache, const void* bytes, int n, int i);
int vesk_audio_cache_store_sent(vesk_audio_cache* cache, const void* bytes, int n, int i);
// Returns 0, or the sequence number of an earlier frame to ask for again.
int vesk_audio_cache_store_received(vesk_audio_cache* cache, const void* bytes, int n, int i);
// Returns 0, or the sequence number of an earlier frame to send again.
int vesk_audio_cache_mark_acked(vesk_audio_cache* cache, int i);
void vesk_audio_cache_set_total(vesk_audio_cache* cache, int n);
// i when slot i is neither acknowledged nor received, else 0.
int vesk_audio_cache_is_missing(const vesk_audio_cache* cache, int i);
int vesk_audio_cache_is_complete(const vesk_audio_cache* cache);
const vesk_audio_slot* vesk_audio_cache_slot(const vesk_audio_cache* cache, int i);
int vesk_audio_cache_is_for(const vesk_audio_cache* cache, uint32_t session_id, int message_id);
int vesk_audio_cache_is_open_for(const vesk_audio_cache* cache, uint32_t session_id,
                                 int message_id);

// Writes the cached file "data/<session>_<message>.amr" or ".qcp" (when any
// frame was stored), turns the owner into a
// received voice message, calls the completion callback; open state complete.
void vesk_audio_cache_close(vesk_audio_cache* cache);
// Writes the AMR / QCP file; nothing when it cannot be created. 0 or -1.
int vesk_audio_cache_write_amr(const vesk_audio_cache* cache, const char* path);
int vesk_audio_cache_write_qcp(const vesk_audio_cache* cache, const char* path);

// Counts the frames of a piece (at most 10) and returns their duration in
// hundredths of a second; also adds it to the owner's length when there is one.
int vesk_audio_count_amr(vesk_audio_cache* cache, const void* bytes, int n);
int vesk_audio_count_qcelp(vesk_audio_cache* cache, const void* bytes, int n);
// Payload bytes behind a frame's first byte, or -1 for a type that has none.
int vesk_amr_payload_size(uint8_t first);
