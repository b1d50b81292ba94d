#pragma once
// Buffered byte stream over a caller's buffer: memory, read from a handle or
// write to a handle. Multi-byte integers are big-endian. The stream never
// allocates (only vesk_stream_read_string returns a new block).

#include <cstdint>

enum {
    VESK_STREAM_MEMORY = 0,
    VESK_STREAM_READ = 1,
    VESK_STREAM_WRITE = 2,
};

// Handles are file pointers or sockets; this value means none.
constexpr intptr_t VESK_STREAM_NO_HANDLE = -1;

typedef int (*vesk_stream_write_fn)(intptr_t handle, const void* data, int n);
typedef int (*vesk_stream_read_fn)(intptr_t handle, void* buffer, int n);
typedef void (*vesk_stream_close_fn)(intptr_t handle);

struct vesk_stream {
    uint8_t* buffer;
    int32_t size;     // capacity of the buffer
    int32_t position; // next byte to read or write
    int32_t filled;   // the first fill has run
    int32_t mode;     // VESK_STREAM_*
    intptr_t handle;
    vesk_stream_write_fn write_fn; // null: vesk_port_fwrite
    vesk_stream_read_fn read_fn;   // null: vesk_port_fread
    vesk_stream_close_fn close_fn; // null: vesk_port_fclose
    int32_t total;                 // bytes ever put in by the write operations
    int32_t length; // valid bytes (reading) or room (writing) from the buffer's start
    uint8_t at_end; // the source gave its last byte (a read of 0 or -1)
    uint8_t failed; // a write-out wrote fewer bytes than asked, or a memory stream overflowed
};

int vesk_stream_init(vesk_stream* s, void* buffer, int size);
void vesk_stream_set_io(vesk_stream* s, int mode, intptr_t handle, vesk_stream_read_fn read_fn,
                        vesk_stream_write_fn write_fn, vesk_stream_close_fn close_fn);
void vesk_stream_open_file(vesk_stream* s, int mode, const char* path);
void vesk_stream_close(vesk_stream* s);
void vesk_stream_flush(vesk_stream* s);
void vesk_stream_rewind(vesk_stream* s);
// Makes n bytes available (reading) or room for n bytes (writing) as far as
// the source and the buffer allow.
void vesk_stream_ensure(vesk_stream* s, int n);

int vesk_stream_write(vesk_stream* s, const void* bytes, int n);
int vesk_stream_put(vesk_stream* s, const void* bytes, int n);
void vesk_stream_write_u8(vesk_stream* s, uint8_t value);
void vesk_stream_write_u16(vesk_stream* s, uint16_t value);
void vesk_stream_write_u32(vesk_stream* s, uint32_t value);
// A 16-bit length, then the bytes; texts longer than 65535 bytes are cut.
void vesk_stream_write_string(vesk_stream* s, const char* text);

int vesk_stream_get(vesk_stream* s, void* out, int n);
int vesk_stream_read(vesk_stream* s, void* out, int n);
// 0 at the end of the data (the position does not move).
uint8_t vesk_stream_read_u8(vesk_stream* s);
uint16_t vesk_stream_read_u16(vesk_stream* s);
uint32_t vesk_stream_read_u32(vesk_stream* s);
// New block (free with vesk_port_free), or null for length 0.
char* vesk_stream_read_string(vesk_stream* s);
// One line without CR and LF into max bytes, always terminated; a longer line
// is cut and its rest up to the LF dropped. Returns the stored length.
int vesk_stream_read_line(vesk_stream* s, char* out, int max);
int vesk_stream_skip(vesk_stream* s, int n);
// Pointer to n bytes in place, or null when fewer are there (reading) or the
// buffer cannot hold n (writing).
uint8_t* vesk_stream_take(vesk_stream* s, int n);
int vesk_stream_eof(vesk_stream* s);
int vesk_stream_remaining(const vesk_stream* s);
