#pragma once
// Byte buffer that grows on demand and keeps its bytes when it does, so a
// datagram pump allocates only when a larger datagram than before comes by.

#include <cstddef>
#include <cstdint>
#include <memory>

class CGrowBuffer {
  public:
    CGrowBuffer() = default;
    CGrowBuffer(const CGrowBuffer&) = delete;
    CGrowBuffer& operator=(const CGrowBuffer&) = delete;

    // Makes room for at least capacity bytes; the content stays. 0, or -1 when
    // memory is short (the buffer is then unchanged).
    int Reserve(size_t capacity);
    // Sets the used size within the capacity; -1 when it does not fit.
    int SetSize(size_t size);
    // Appends n bytes, growing as needed; 0 or -1.
    int Append(const void* data, size_t n);
    void Clear() { m_size = 0; }

    uint8_t* Data() { return m_data.get(); }
    const uint8_t* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }

  private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
