#include "vesksrc/vesk_inbox.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_stream.h"
#include "vesksrc/vesk_voice.h"

namespace {

constexpr int MESSAGES_START = 256;
constexpr int ROOMS_START = 128;

vesk_ptrarray* list_of(vesk_inbox* inbox, int list) {
    if (!inbox) return nullptr;
    if (list == VESK_INBOX_MESSAGES) return &inbox->messages;
    if (list == VESK_INBOX_ROOMS) return &inbox->rooms;
    return nullptr;
}

const vesk_ptrarray* list_of(const vesk_inbox* inbox, int list) {
    return list_of(const_cast<vesk_inbox*>(inbox), list);
}

// Files a record into the messages list; false when memory ran short.
bool append_message(vesk_inbox* inbox, vesk_msg* msg) {
    // The list stays in the order of its ids, so an id is found by halving:
    // a record made before the last one filed gets a newer id (nobody has
    // been told its id before it is filed).
    const int count = inbox->messages.count;
    const auto* last =
        count > 0 ? static_cast<const vesk_msg*>(vesk_ptrarray_get(&inbox->messages, count - 1))
                  : nullptr;
    if (msg->id == 0 || (last && last->id >= msg->id)) vesk_msg_renew_id(msg);
    if (vesk_ptrset_add(&inbox->held, msg) != 0) return false;
    if (vesk_ptrarray_append(&inbox->messages, msg) == 0) return true;
    vesk_ptrset_remove(&inbox->held, msg);
    return false;
}

// A file of the data folder: "data/" and one plain file name behind it.
bool data_file(const char* text) {
    if (!text || strncmp(text, "data/", 5) != 0) return false;
    const char* name = text + 5;
    if (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    return strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr;
}

// The voice path may still hold the record: it lets go before it is freed.
void forget(vesk_inbox* inbox, vesk_msg* msg) {
    vesk_ptrset_remove(&inbox->held, msg);
    if (inbox->agent) vesk_agent_voice_detach(inbox->agent, msg);
    vesk_msg_destroy(msg);
}

// Write side of the save: the bytes go into memory; running short of it is
// remembered.
struct memory_sink {
    std::string* bytes;
    bool failed;
};

int sink_write(intptr_t handle, const void* data, int n) {
    auto* sink = reinterpret_cast<memory_sink*>(handle);
    if (n <= 0 || sink->failed) return 0;
    try {
        sink->bytes->append(static_cast<const char*>(data), static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        sink->failed = true;
        return 0;
    }
    return n;
}

void sink_close(intptr_t) {}

void write_entry(vesk_stream* s, const vesk_msg* msg) {
    vesk_stream_write_u8(s, msg->kind);
    vesk_stream_write_u8(s, msg->flags);
    vesk_stream_write_u16(s, msg->length);
    vesk_stream_write_string(s, msg->text);
    vesk_stream_write_u16(s, static_cast<uint16_t>(msg->message_id));
    vesk_stream_write_u32(s, msg->session_id);
    vesk_stream_write_string(s, msg->sender);
    vesk_stream_write_string(s, msg->body);
    vesk_stream_write_u32(s, msg->recv_time);
    vesk_stream_write_u32(s, msg->sent_time);
    int count = msg->receivers && msg->receiver_count > 0 ? msg->receiver_count : 0;
    if (count > 65535) count = 65535;
    vesk_stream_write_u16(s, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        vesk_stream_write_u32(s, 0);
        vesk_stream_write_string(s, msg->receivers[i]);
    }
}

// Reading side of the load: every read must yield all its bytes, else the
// entry is cut off.
enum read_result { READ_OK, READ_SHORT, READ_NOMEM };

bool read_exact(vesk_stream* s, void* out, int n) {
    return vesk_stream_read(s, out, n) == n;
}

bool read_u8(vesk_stream* s, uint8_t* v) {
    return read_exact(s, v, 1);
}

bool read_u16(vesk_stream* s, uint16_t* v) {
    uint8_t b[2];
    if (!read_exact(s, b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
}

bool read_u32(vesk_stream* s, uint32_t* v) {
    uint8_t b[4];
    if (!read_exact(s, b, 4)) return false;
    *v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
    return true;
}

read_result read_string(vesk_stream* s, char** out) {
    *out = nullptr;
    uint16_t len = 0;
    if (!read_u16(s, &len)) return READ_SHORT;
    if (len == 0) return READ_OK;
    auto* text = static_cast<char*>(vesk_port_calloc(static_cast<size_t>(len) + 1));
    if (!text) return READ_NOMEM;
    if (!read_exact(s, text, len)) {
        vesk_port_free(text);
        return READ_SHORT;
    }
    *out = text;
    return READ_OK;
}

#define READ_FIELD(expr)                                                                           \
    do {                                                                                           \
        if (!(expr)) return READ_SHORT;                                                            \
    } while (0)
#define READ_TEXT(field)                                                                           \
    do {                                                                                           \
        read_result r_ = read_string(s, &(field));                                                 \
        if (r_ != READ_OK) return r_;                                                              \
    } while (0)

read_result read_entry(vesk_stream* s, vesk_msg* msg) {
    uint16_t message_id = 0;
    READ_FIELD(read_u8(s, &msg->kind));
    READ_FIELD(read_u8(s, &msg->flags));
    READ_FIELD(read_u16(s, &msg->length));
    READ_TEXT(msg->text);
    READ_FIELD(read_u16(s, &message_id));
    msg->message_id = message_id;
    READ_FIELD(read_u32(s, &msg->session_id));
    READ_TEXT(msg->sender);
    READ_TEXT(msg->body);
    READ_FIELD(read_u32(s, &msg->recv_time));
    READ_FIELD(read_u32(s, &msg->sent_time));
    uint16_t count = 0;
    READ_FIELD(read_u16(s, &count));
    if (count == 0) return READ_OK;
    msg->receivers = static_cast<char**>(vesk_port_calloc(sizeof(char*) * count));
    if (!msg->receivers) return READ_NOMEM;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t ignored = 0;
        READ_FIELD(read_u32(s, &ignored));
        char* receiver = nullptr;
        read_result r = read_string(s, &receiver);
        if (r != READ_OK) return r;
        msg->receivers[i] = receiver;
        msg->receiver_count = i + 1;
    }
    return READ_OK;
}

#undef READ_FIELD
#undef READ_TEXT

} // namespace

int vesk_inbox_init(vesk_inbox** out, vesk_agent* agent) {
    if (!out) return -1;
    *out = nullptr;
    auto* inbox = static_cast<vesk_inbox*>(vesk_port_calloc(sizeof(vesk_inbox)));
    if (!inbox) return -1;
    inbox->word_a = 0;
    inbox->word_b = 2;
    inbox->agent = agent;
    *out = inbox;
    vesk_ptrset_init(&inbox->held);
    if (vesk_ptrarray_init(&inbox->messages, MESSAGES_START) != 0) return -1;
    if (vesk_ptrarray_init(&inbox->rooms, ROOMS_START) != 0) return -1;
    return 0;
}

void vesk_inbox_free(vesk_inbox* inbox) {
    if (!inbox) return;
    // The agent is going away with its voice path: nothing to detach from.
    inbox->agent = nullptr;
    vesk_inbox_clear(inbox, VESK_INBOX_MESSAGES);
    vesk_inbox_clear(inbox, VESK_INBOX_ROOMS);
    vesk_ptrarray_free(&inbox->messages);
    vesk_ptrarray_free(&inbox->rooms);
    vesk_ptrset_free(&inbox->held);
    vesk_port_free(inbox);
}

int vesk_inbox_add(vesk_inbox* inbox, vesk_msg* msg) {
    if (!inbox || !msg || (msg->flags & VESK_MSG_CLUSTER)) return 0;
    if (msg->flags & VESK_MSG_ROOM) return vesk_ptrarray_append(&inbox->rooms, msg) == 0 ? 1 : 0;
    if (!msg->sender || !*msg->sender) vesk_msg_set_sender(msg, inbox->own);
    return append_message(inbox, msg) ? 1 : 0;
}

vesk_msg* vesk_inbox_file(vesk_inbox* inbox, ikspak* packet, vesk_url* url) {
    if (!inbox) return nullptr;
    vesk_msg* msg = vesk_msg_from_stanza(inbox->agent, packet, url);
    if (!msg || (msg->flags & VESK_MSG_CLUSTER)) return msg;
    if (!vesk_inbox_add(inbox, msg)) {
        vesk_msg_destroy(msg);
        return nullptr;
    }
    return msg;
}

int vesk_inbox_count(const vesk_inbox* inbox, int list) {
    const vesk_ptrarray* a = list_of(inbox, list);
    return a ? a->count : 0;
}

vesk_msg* vesk_inbox_get(const vesk_inbox* inbox, int list, int index) {
    const vesk_ptrarray* a = list_of(inbox, list);
    return a ? static_cast<vesk_msg*>(vesk_ptrarray_get(a, index)) : nullptr;
}

bool vesk_inbox_holds(const vesk_inbox* inbox, const vesk_msg* msg) {
    return inbox && msg && vesk_ptrset_has(&inbox->held, msg);
}

vesk_msg* vesk_inbox_by_id(const vesk_inbox* inbox, uint64_t id) {
    if (!inbox || id == 0) return nullptr;
    const vesk_ptrarray& list = inbox->messages;
    int low = 0;
    int high = list.count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        auto* msg = static_cast<vesk_msg*>(vesk_ptrarray_get(&list, mid));
        if (msg->id == id) return msg;
        if (msg->id < id)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

int vesk_inbox_find(const vesk_inbox* inbox, int list, const vesk_msg* msg) {
    if (list == VESK_INBOX_MESSAGES && inbox && !vesk_inbox_holds(inbox, msg)) return -1;
    const vesk_ptrarray* a = list_of(inbox, list);
    // The messages looked up are mostly the newest (each one as it arrives).
    return a ? vesk_ptrarray_find_last(a, msg) : -1;
}

int vesk_inbox_delete(vesk_inbox* inbox, int list, int index) {
    vesk_ptrarray* a = list_of(inbox, list);
    if (!a) return -1;
    auto* msg = static_cast<vesk_msg*>(vesk_ptrarray_get(a, index));
    if (!msg) return -1;
    // Only a plain file inside data/ is ever removed: the text may come from a peer.
    if (data_file(msg->text)) vesk_port_remove(msg->text);
    forget(inbox, msg);
    return vesk_ptrarray_remove(a, index);
}

void vesk_inbox_clear(vesk_inbox* inbox, int list) {
    vesk_ptrarray* a = list_of(inbox, list);
    if (!a) return;
    // At once for the whole list, not record by record.
    if (list == VESK_INBOX_MESSAGES) {
        vesk_ptrset_clear(&inbox->held);
    }
    while (a->count > 0) {
        forget(inbox, static_cast<vesk_msg*>(vesk_ptrarray_get(a, 0)));
        vesk_ptrarray_remove(a, 0);
    }
}

void vesk_inbox_set_own(vesk_inbox* inbox, const char* identifier) {
    if (!inbox) return;
    size_t n = identifier ? strnlen(identifier, sizeof inbox->own - 1) : 0;
    if (n) memcpy(inbox->own, identifier, n);
    inbox->own[n] = '\0';
}

namespace {

bool encode(vesk_inbox* inbox, void* buffer, int size, std::string* bytes) {
    // Entries with flag 16 are not stored; the count says how many are.
    int stored = 0;
    for (int i = 0; i < inbox->messages.count && stored < 65535; ++i) {
        auto* msg = static_cast<const vesk_msg*>(vesk_ptrarray_get(&inbox->messages, i));
        if (msg && !(msg->flags & VESK_MSG_OUTSIDE)) ++stored;
    }
    inbox->count = static_cast<uint16_t>(stored);

    memory_sink sink{bytes, false};
    vesk_stream s;
    vesk_stream_init(&s, buffer, size);
    vesk_stream_set_io(&s, VESK_STREAM_WRITE, reinterpret_cast<intptr_t>(&sink), nullptr,
                       sink_write, sink_close);
    vesk_stream_write_u16(&s, inbox->word_a);
    vesk_stream_write_u16(&s, inbox->word_b);
    vesk_stream_write_u16(&s, inbox->count);
    int written = 0;
    for (int i = 0; i < inbox->messages.count && written < stored; ++i) {
        auto* msg = static_cast<const vesk_msg*>(vesk_ptrarray_get(&inbox->messages, i));
        if (!msg || (msg->flags & VESK_MSG_OUTSIDE)) continue;
        write_entry(&s, msg);
        ++written;
    }
    vesk_stream_close(&s);
    return !sink.failed && !s.failed;
}

} // namespace

int vesk_inbox_encode(vesk_inbox* inbox, void* buffer, int size, char** data, int* length) {
    if (!inbox || !buffer || size < 8 || !data || !length) return -1;
    *data = nullptr;
    *length = 0;
    std::string bytes;
    if (!encode(inbox, buffer, size, &bytes) || bytes.size() > size_t(INT_MAX)) return -1;
    auto* block = static_cast<char*>(vesk_port_calloc(bytes.size() + 1));
    if (!block) return -1;
    memcpy(block, bytes.data(), bytes.size());
    *data = block;
    *length = static_cast<int>(bytes.size());
    return 0;
}

int vesk_inbox_write_file(const char* path, const char* data, int length) {
    if (!path || !*path || (!data && length != 0) || length < 0) return -1;
    std::string temp = std::string(path) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    fchmod(fd, 0600);
    bool failed = false;
    for (int done = 0; done < length && !failed;) {
        const ssize_t n = write(fd, data + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed = true;
        else
            done += static_cast<int>(n);
    }
    if (!failed && fsync(fd) != 0) failed = true;
    if (close(fd) != 0) failed = true;
    if (!failed && rename(temp.c_str(), path) != 0) failed = true;
    if (failed) {
        unlink(temp.c_str());
        return -1;
    }
    return 0;
}

int vesk_inbox_save(vesk_inbox* inbox, void* buffer, int size, const char* path) {
    if (!inbox || !buffer || size < 8 || !path || !*path) return -1;
    std::string bytes;
    if (!encode(inbox, buffer, size, &bytes) || bytes.size() > size_t(INT_MAX)) return -1;
    return vesk_inbox_write_file(path, bytes.data(), static_cast<int>(bytes.size()));
}

int vesk_inbox_load(vesk_inbox* inbox, void* buffer, int size, const char* path) {
    if (!inbox || !buffer || size < 8 || !path) return -1;
    // The file is opened, and its first piece read, before the old records
    // go: its buffer is a large block, and a large block asked for right
    // after many small ones were freed makes malloc sort them all first.
    vesk_stream s;
    vesk_stream_init(&s, buffer, size);
    vesk_stream_open_file(&s, VESK_STREAM_READ, path);
    vesk_inbox_clear(inbox, VESK_INBOX_MESSAGES);
    vesk_inbox_clear(inbox, VESK_INBOX_ROOMS);
    if (s.handle == VESK_STREAM_NO_HANDLE) return 0;

    int rc = 0;
    uint16_t a = 0, b = 0, n = 0;
    if (read_u16(&s, &a) && read_u16(&s, &b) && read_u16(&s, &n)) {
        inbox->word_a = a;
        inbox->word_b = b;
        inbox->count = n;
        // Short of memory, filing each record finds out again.
        (void)vesk_ptrset_reserve(&inbox->held, n);
        for (int i = 0; i < n; ++i) {
            auto* msg = vesk_msg_new();
            if (!msg) {
                rc = -1;
                break;
            }
            read_result r = read_entry(&s, msg);
            if (r != READ_OK) {
                vesk_msg_destroy(msg);
                if (r == READ_NOMEM) rc = -1;
                break;
            }
            if (!append_message(inbox, msg)) {
                vesk_msg_destroy(msg);
                rc = -1;
                break;
            }
        }
    }
    vesk_stream_close(&s);
    return rc;
}
