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
        if (Valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; a sequence that does not convert becomes one
    // '?' and the input moves on by `skip` (the unit of the source encoding).
    QByteArray Convert(const QByteArray& input, size_t (*skip)(const char*, size_t)) {
        QByteArray out;
        if (!Valid() || input.isEmpty())
            return out;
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
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: the sequence at `in` does not convert.
            if (static_cast<size_t>(out.size()) - done < 1)
                out.resize(out.size() * 2);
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
    if (left < 2 || lead < 0x81 || lead > 0xFE)
        return 1;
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
    if (!field)
        return QString();
    const void* end = std::memchr(field, 0, size);
    size_t len = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
    return FromGbk(QByteArray(field, static_cast<qsizetype>(len)));
}

int CopyGbkBounded(const char* source, char* dest, int* budget) {
    if (!source || !dest || !budget || *budget < 1)
        return -1;
    int copied = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    while (s[copied] != 0 && copied < 600 && *budget > 0) {
        // A double-byte character is never split; a lead byte whose trail is
        // the terminator goes alone.
        int n = (s[copied] & 0x80) && s[copied + 1] != 0 ? 2 : 1;
        if (n > *budget)
            break;
        std::memcpy(dest + copied, source + copied, static_cast<size_t>(n));
        copied += n;
        *budget -= n;
    }
    return copied;
}
