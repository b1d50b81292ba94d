#include "app/text_convert.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One descriptor per direction and thread; iconv descriptors are not
// shareable between threads.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; a sequence that does not convert becomes one
    // '?' and the input moves on by `skip` (the unit of the source encoding).
    QByteArray Convert(const QByteArray& input, size_t (*skip)(const char*, size_t)) {
        QByteArray out;
        if (!Valid() || input.isEmpty()) return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        size_t done = 0;
        while (inLeft > 0) {
            char* dst = out.data() + done;
            size_t dstLeft = static_cast<size_t>(out.size()) - done;
            size_t r = iconv(m_cd, &in, &inLeft, &dst, &dstLeft);
            done = static_cast<size_t>(dst - out.data());
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: the sequence at `in` does not convert.
            if (static_cast<size_t>(out.size()) - done < 1) out.resize(out.size() * 2);
            out[static_cast<qsizetype>(done++)] = '?';
            size_t n = skip(in, inLeft);
            in += n;
            inLeft -= n;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(static_cast<qsizetype>(done));
        return out;
    }

  private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence at p (1 for a stray byte).
size_t Utf8Unit(const char* p, size_t left) {
    unsigned char c = static_cast<unsigned char>(*p);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return n <= left ? n : left;
}

// A bad GBK character is skipped as a pair only when the pair has the form of
// one (lead 0x81-0xFE, trail 0x40-0xFE without 0x7F), so a stray byte never
// takes an ASCII character with it.
size_t GbkUnit(const char* p, size_t left) {
    unsigned char lead = static_cast<unsigned char>(p[0]);
    if (left < 2 || lead < 0x81 || lead > 0xFE) return 1;
    unsigned char trail = static_cast<unsigned char>(p[1]);
    return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

} // namespace

QByteArray ToGbk(const QString& text) {
    thread_local Converter toGbk("GBK", "UTF-8");
    return toGbk.Convert(text.toUtf8(), Utf8Unit);
}

QString FromGbk(const QByteArray& gbk) {
    thread_local Converter fromGbk("UTF-8", "GBK");
    return QString::fromUtf8(fromGbk.Convert(gbk, GbkUnit));
}

QString FromGbkField(const char* field, size_t size) {
    if (!field) return QString();
    const void* end = std::memchr(field, 0, size);
    size_t len = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
    return FromGbk(QByteArray(field, static_cast<qsizetype>(len)));
}

QString FromUtf8Field(const char* field, size_t size) {
    if (!field) return QString();
    const void* end = std::memchr(field, 0, size);
    size_t len = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
    return QString::fromUtf8(field, static_cast<qsizetype>(len));
}

namespace {

// Copies bytes and their terminator when they fit the capacity; otherwise
// the destination holds the empty text. Returns the bytes copied.
int PutBytes(const QByteArray& bytes, char* dest, int capacity) {
    if (!dest || capacity < 1) return 0;
    if (bytes.size() + 1 > capacity) {
        dest[0] = '\0';
        return 0;
    }
    std::memcpy(dest, bytes.constData(), static_cast<size_t>(bytes.size()));
    dest[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

int PutWide(const QString& text, QString* dest, int capacity) {
    if (!dest) return 0;
    if (text.size() + 1 > capacity) {
        dest->clear();
        return 0;
    }
    *dest = text;
    return static_cast<int>(text.size());
}

// Length of the longest prefix of at most `limit` bytes that ends on a
// character boundary of the encoding.
size_t GbkPrefix(const QByteArray& gbk, size_t limit) {
    size_t i = 0;
    while (i < static_cast<size_t>(gbk.size())) {
        const size_t n = GbkUnit(gbk.constData() + i, static_cast<size_t>(gbk.size()) - i);
        if (i + n > limit) break;
        i += n;
    }
    return i;
}

size_t Utf8Prefix(const std::string& utf8, size_t limit) {
    if (utf8.size() <= limit) return utf8.size();
    size_t i = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

} // namespace

int WideToUtf8(const QString& wide, char* dest, int capacity) {
    return PutBytes(wide.toUtf8(), dest, capacity);
}

int Utf8ToWide(const char* text, QString* dest, int capacity) {
    return PutWide(text ? QString::fromUtf8(text) : QString(), dest, capacity);
}

int AnsiToWide(const char* gbk, QString* dest, int capacity) {
    return PutWide(gbk ? FromGbk(QByteArray(gbk)) : QString(), dest, capacity);
}

int WideToAnsi(const QString& wide, char* dest, int capacity) {
    return PutBytes(ToGbk(wide), dest, capacity);
}

int AnsiToUtf8(const char* gbk, char* dest, int capacity) {
    QString wide;
    AnsiToWide(gbk, &wide, kWideBufferChars);
    WideToUtf8(wide, dest, capacity);
    return 0;
}

int Utf8ToAnsi(const char* utf8, char* dest, int capacity) {
    QString wide;
    Utf8ToWide(utf8, &wide, kWideBufferChars);
    WideToAnsi(wide, dest, capacity);
    return 0;
}

void CopyGbkField(const QString& text, char* field, size_t size) {
    if (!field || size == 0) return;
    const QByteArray gbk = ToGbk(text);
    const size_t n = GbkPrefix(gbk, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, gbk.constData(), n);
}

void CopyUtf8Field(const std::string& text, char* field, size_t size) {
    if (!field || size == 0) return;
    const size_t n = Utf8Prefix(text, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), n);
}

int CopyGbkBounded(const char* source, char* dest, int* budget) {
    if (!source || !dest || !budget || *budget < 1) return -1;
    int copied = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    while (s[copied] != 0 && copied < 600 && *budget > 0) {
        // A double-byte character is never split; a lead byte whose trail is
        // the terminator goes alone, so the terminator is never copied.
        int n = (s[copied] & 0x80) && s[copied + 1] != 0 ? 2 : 1;
        if (n > *budget) break;
        std::memcpy(dest + copied, source + copied, static_cast<size_t>(n));
        copied += n;
        *budget -= n;
    }
    return copied;
}
