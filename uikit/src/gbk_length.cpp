/*
 * Measures text by the bytes it takes in GBK, the unit the length limits and button widths
 * elsewhere are based on. ASCII counts as one byte without conversion; other characters go singly
 * from UTF-16 through UTF-8 into a scratch buffer, of which just the filled length is used. The
 * converter lives as long as its thread and is reused from call to call.
 */
#include "uikit/gbk_length.h"

#include <QByteArray>
#include <cerrno>
#include <iconv.h>

namespace {

// One converter per thread; iconv descriptors are not shareable between threads.
class GbkCounter {
  public:
    GbkCounter() : m_cd(iconv_open("GBK", "UTF-8")) {}
    ~GbkCounter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    GbkCounter(const GbkCounter&) = delete;
    GbkCounter& operator=(const GbkCounter&) = delete;

    int Count(const QString& text) {
        int total = 0;
        // Characters are converted one at a time so a failure costs one '?'.
        for (qsizetype i = 0; i < text.size(); ++i) {
            char16_t u = text.at(i).unicode();
            if (u < 0x80) {
                ++total;
                continue;
            }
            qsizetype len = 1;
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                len = 2;
            total += CountOne(QStringView(text).mid(i, len));
            i += len - 1;
        }
        return total;
    }

  private:
    // A character GBK can't hold, or a converter that failed to open, counts as 1. "a中" gives 1 +
    // 2 = 3.
    int CountOne(QStringView ch) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return 1;
        QByteArray in = ch.toUtf8();
        char out[16];
        char* inp = in.data();
        size_t inLeft = size_t(in.size());
        char* outp = out;
        size_t outLeft = sizeof out;
        // Clears any state left by an earlier failed conversion.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        size_t rc = iconv(m_cd, &inp, &inLeft, &outp, &outLeft);
        if (rc == size_t(-1) || inLeft != 0) return 1;
        return int(sizeof out - outLeft);
    }

    iconv_t m_cd;
};

} // namespace

int GbkByteLength(const QString& text) {
    thread_local GbkCounter counter;
    return counter.Count(text);
}
