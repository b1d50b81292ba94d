#include "vesksrc/vesk_growbuf.h"

#include <cstring>
#include <new>

int CGrowBuffer::Reserve(size_t capacity) {
    if (capacity <= m_capacity) return 0;
    // Grow by at least half again so repeated appends stay linear.
    size_t grown = m_capacity + m_capacity / 2;
    if (grown < capacity) grown = capacity;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[grown]);
    if (!data) return -1;
    if (m_size) std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = grown;
    return 0;
}

int CGrowBuffer::SetSize(size_t size) {
    if (size > m_capacity) return -1;
    m_size = size;
    return 0;
}

int CGrowBuffer::Append(const void* data, size_t n) {
    if (n == 0) return 0;
    if (!data || n > SIZE_MAX - m_size) return -1;
    if (Reserve(m_size + n) != 0) return -1;
    std::memcpy(m_data.get() + m_size, data, n);
    m_size += n;
    return 0;
}
