// The conversions at every crossing between the UI's text, UTF-8 and GBK, into
// destinations of a given capacity, and the copies into fixed record fields.
// Two bytes give the capacity (0 to 1,023); the rest is the text, read both
// as UTF-8 and as GBK. Destinations are exactly as large as their capacity,
// so a write past it is caught.
#include "app/gbk_field.h"
#include "app/text_convert.h"

#include "fuzz_support.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A byte destination: terminated inside its capacity, holding exactly the
// whole converted text when text and terminator fit, else the empty text.
void CheckBytes(const std::vector<char>& dest, int capacity, int result, const QByteArray& whole) {
    if (capacity < 1) {
        if (result != 0) abort();
        return;
    }
    if (whole.size() + 1 <= capacity) {
        if (result != whole.size() || dest[size_t(result)] != '\0' ||
            std::memcmp(dest.data(), whole.constData(), size_t(whole.size())) != 0)
            abort();
    } else if (result != 0 || dest[0] != '\0') {
        abort();
    }
}

void CheckWide(const QString& dest, int capacity, int result, const QString& whole) {
    if (whole.size() + 1 <= capacity) {
        if (result != whole.size() || dest != whole) abort();
    } else if (result != 0 || !dest.isEmpty()) {
        abort();
    }
}

// The bytes before the field's first NUL; the field must hold one.
QByteArray FieldText(const std::vector<char>& field) {
    const void* end = std::memchr(field.data(), 0, field.size());
    if (!end) abort();
    const size_t n = size_t(static_cast<const char*>(end) - field.data());
    // Everything after the text is zero.
    for (size_t i = n; i < field.size(); ++i)
        if (field[i] != 0) abort();
    return QByteArray(field.data(), qsizetype(n));
}

// A GBK field holds a prefix of the text's GBK bytes that ends between two
// characters.
void CheckGbkField(const std::vector<char>& field, const QByteArray& gbk) {
    const QByteArray got = FieldText(field);
    if (!gbk.startsWith(got)) abort();
    qsizetype at = 0;
    while (at < got.size()) {
        const auto lead = static_cast<unsigned char>(gbk[at]);
        const auto trail = at + 1 < gbk.size() ? static_cast<unsigned char>(gbk[at + 1]) : 0;
        at +=
            lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
    }
    if (at != got.size()) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::Input in{data, size};
    const int capacity = in.u16() % 1024;
    const std::vector<uint8_t> rest = in.take(in.n);
    // The text as a C string (to its first NUL, as the callers pass it).
    std::string text(rest.begin(), rest.end());
    text = text.c_str();
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    const QString fromUtf8 = QString::fromUtf8(bytes);
    const QString fromGbk = FromGbk(bytes);

    const size_t room = size_t(capacity > 0 ? capacity : 1);
    std::vector<char> dest(room);
    CheckBytes(dest, capacity, WideToUtf8(fromUtf8, dest.data(), capacity), fromUtf8.toUtf8());
    CheckBytes(dest, capacity, WideToAnsi(fromUtf8, dest.data(), capacity), ToGbk(fromUtf8));

    QString wide;
    CheckWide(wide, capacity, Utf8ToWide(text.c_str(), &wide, capacity), fromUtf8);
    CheckWide(wide, capacity, AnsiToWide(text.c_str(), &wide, capacity), fromGbk);

    // The two-step conversions report nothing: the destination alone tells.
    if (AnsiToUtf8(text.c_str(), dest.data(), capacity) != 0) abort();
    if (capacity > 0) CheckBytes(dest, capacity, int(strnlen(dest.data(), room)), fromGbk.toUtf8());
    if (Utf8ToAnsi(text.c_str(), dest.data(), capacity) != 0) abort();
    if (capacity > 0) CheckBytes(dest, capacity, int(strnlen(dest.data(), room)), ToGbk(fromUtf8));

    if (capacity > 0) {
        std::vector<char> field(room, 'x');
        CopyGbkField(fromUtf8, field.data(), field.size());
        CheckGbkField(field, ToGbk(fromUtf8));
        std::fill(field.begin(), field.end(), 'x');
        CopyToGbkField(field.data(), capacity, fromGbk);
        CheckGbkField(field, ToGbk(fromGbk));
        std::fill(field.begin(), field.end(), 'x');
        CopyUtf8Field(text, field.data(), field.size());
        const QByteArray got = FieldText(field);
        // A prefix that never ends inside a character of a UTF-8 text.
        if (!bytes.startsWith(got)) abort();
        if (QString::fromUtf8(bytes).toUtf8() == bytes && QString::fromUtf8(got).toUtf8() != got)
            abort();
        // A field read back stays inside it, with or without a terminator.
        std::vector<char> full(rest.begin(), rest.begin() + std::min(rest.size(), room));
        if (!full.empty()) {
            fuzzsupport::sink(size_t(FromGbkField(full.data(), full.size()).size()));
            fuzzsupport::sink(size_t(FromUtf8Field(full.data(), full.size()).size()));
        }
    }
    return 0;
}
