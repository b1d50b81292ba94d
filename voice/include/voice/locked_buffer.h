#pragma once
// A growable byte block behind its own lock: the encoder's output and the
// decoder's PCM.

#include <cstddef>
#include <cstdint>
#include <mutex>

class CLockedBuffer {
  public:
    explicit CLockedBuffer(uint32_t capacity = 0);
    ~CLockedBuffer();
    CLockedBuffer(const CLockedBuffer&) = delete;
    CLockedBuffer& operator=(const CLockedBuffer&) = delete;

    // 0, or -1 when the block cannot grow (the bytes are then dropped).
    int AppendData(const void* bytes, uint32_t n);
    // Copies up to max bytes out and empties the buffer; bytes beyond max are
    // dropped. Returns the count copied, or -1 when the buffer was empty.
    int TakeData(void* out, uint32_t max);
    void Clear();
    uint32_t Length() const;

  private:
    mutable std::mutex m_lock;
    uint8_t* m_data = nullptr;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
};
