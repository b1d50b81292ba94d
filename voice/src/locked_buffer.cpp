/*
 * A growing byte buffer guarded by its own lock: AppendData adds at the end, and TakeData copies
 * from the front and then empties it.
 */
#include "voice/locked_buffer.h"

#include <cstdlib>
#include <cstring>

CLockedBuffer::CLockedBuffer(uint32_t capacity) {
    if (capacity > 0) {
        m_data = static_cast<uint8_t*>(std::malloc(capacity));
        if (m_data) m_capacity = capacity;
    }
}

CLockedBuffer::~CLockedBuffer() {
    std::free(m_data);
}

int CLockedBuffer::AppendData(const void* bytes, uint32_t n) {
    if (n == 0) return 0;
    if (!bytes) return -1;
    std::lock_guard<std::mutex> hold(m_lock);
    if (n > UINT32_MAX - m_length) return -1;
    const uint32_t needed = m_length + n;
    if (needed > m_capacity) {
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, needed));
        // After a failed realloc the old block is still valid, so m_data is replaced only on
        // success.
        if (!grown) return -1;
        m_data = grown;
        m_capacity = needed;
    }
    std::memcpy(m_data + m_length, bytes, n);
    m_length = needed;
    return 0;
}

// Whatever exceeds max is lost: with 500 bytes stored and a max of 320, it returns 320 and drops
// 180. An empty buffer gives -1.
int CLockedBuffer::TakeData(void* out, uint32_t max) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_length == 0) return -1;
    const uint32_t n = m_length < max ? m_length : max;
    if (out && n > 0) std::memcpy(out, m_data, n);
    m_length = 0;
    return static_cast<int>(out ? n : 0);
}

void CLockedBuffer::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_length = 0;
}

uint32_t CLockedBuffer::Length() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_length;
}
