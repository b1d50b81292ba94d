/*
 * Converts a chat font between the ChatCharFormat structure, the text description sent with a
 * message, and Qt's font types. Parsing works on GBK bytes, finds the marker words and cuts the
 * values between neighbouring markers at fixed distances, so the order and punctuation that
 * BuildFontDescription writes must match the offsets in ParseFontDescription. ReceivedFormat adds
 * the height limits for text to be shown. ToTextFormat applies the face, size, colour and styles
 * whose mask bits are set, while ToFont and BuildFontDescription read the effects without the
 * mask.
 */
#include "chat/font_description.h"

#include "app/text_convert.h"
#include "uikit/colorref.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A GBK text cut to at most max bytes without splitting a character.
QByteArray CutGbk(const QByteArray& gbk, int max) {
    int at = 0;
    while (at < gbk.size()) {
        const int step =
            (static_cast<unsigned char>(gbk[at]) >= 0x80 && at + 1 < gbk.size()) ? 2 : 1;
        // With max 31, sixteen two-byte characters are cut at 30 bytes, because the last one would
        // end at 32.
        if (at + step > max) break;
        at += step;
    }
    return gbk.left(at);
}

// The substring from p of length n; empty when it would start outside the
// text or has no length.
QByteArray Cut(const QByteArray& text, qsizetype p, qsizetype n) {
    if (p < 0 || n <= 0 || p >= text.size()) return QByteArray();
    return text.mid(p, std::min(n, text.size() - p));
}

// The value between two markers at fixed distances; empty when either
// marker is missing.
QByteArray Between(const QByteArray& text, qsizetype from, qsizetype offset, qsizetype to,
                   qsizetype tail) {
    if (from < 0 || to < 0) return QByteArray();
    const qsizetype p = from + offset;
    return Cut(text, p, to - p - tail);
}

// The decimal value as atoi reads it, saturated at the 32-bit limits.
int32_t Decimal(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping one above INT32_MAX keeps long digit strings from overflowing 64 bits and still
        // lets -2147483648 come out exactly.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

const char* YesNo(uint32_t effects, uint32_t bit) {
    return (effects & bit) ? "yes" : "no";
}

} // namespace

ChatCharFormat DefaultChatFormat() {
    ChatCharFormat f{};
    f.cbSize = sizeof(ChatCharFormat);
    f.dwMask = 0xE0000007;
    f.dwEffects = 0xBFFFFFF0;
    // Heights are in twips, 20 to a point, so 200 is 10 points.
    f.yHeight = 200;
    f.crTextColor = 0;
    f.bCharSet = 134; // GB2312
    SetFaceName(&f, QStringLiteral("宋体"));
    return f;
}

QString FaceName(const ChatCharFormat& f) {
    return FromGbkField(f.szFaceName, sizeof f.szFaceName);
}

void SetFaceName(ChatCharFormat* f, const QString& face) {
    std::memset(f->szFaceName, 0, sizeof f->szFaceName);
    // At most one byte less than the field is copied, so after the memset the name always ends in
    // a zero.
    const QByteArray gbk = CutGbk(ToGbk(face), int(sizeof f->szFaceName) - 1);
    std::memcpy(f->szFaceName, gbk.constData(), static_cast<size_t>(gbk.size()));
}

QString BuildFontDescription(const ChatCharFormat& f) {
    // One pass over the template: a face that holds "%2" stays as it is.
    return QStringLiteral("<font name='%1',size='%2',color='%3',bold='%4',italic='%5',"
                          "underline='%6',strike-out='%7'/>")
        .arg(FaceName(f), QString::number(f.yHeight),
             QString::number(static_cast<int32_t>(f.crTextColor)),
             QLatin1String(YesNo(f.dwEffects, kCfeBold)),
             QLatin1String(YesNo(f.dwEffects, kCfeItalic)),
             QLatin1String(YesNo(f.dwEffects, kCfeUnderline)),
             QLatin1String(YesNo(f.dwEffects, kCfeStrikeOut)));
}

ChatCharFormat ParseFontDescription(const QString& description,
                                    const ChatCharFormat& defaultFormat) {
    if (description.isEmpty()) return defaultFormat;
    const QByteArray t = ToGbk(description);
    const qsizetype e = t.indexOf('=');
    const qsizetype s = t.indexOf("size");
    const qsizetype c = t.indexOf("color");
    const qsizetype b = t.indexOf("bold");
    const qsizetype i = t.indexOf("italic");
    const qsizetype u = t.indexOf("underline");
    const qsizetype k = t.indexOf("strike");
    const qsizetype z = t.indexOf("/>");

    // Starts from zeros, not from defaultFormat, which serves only an empty description.
    ChatCharFormat f{};
    f.cbSize = sizeof(ChatCharFormat);
    // With the face Arial, '=' is at 10 and "size" at 19: the value starts at 12 and has 19 - 12 -
    // 2 = 5 bytes, the tail of 2 being the closing quote and the comma.
    const QByteArray face = CutGbk(Between(t, e, 2, s, 2), int(sizeof f.szFaceName) - 1);
    std::memcpy(f.szFaceName, face.constData(), static_cast<size_t>(face.size()));
    f.yHeight = Decimal(Between(t, s, 6, c, 2));
    f.crTextColor = static_cast<uint32_t>(Decimal(Between(t, c, 7, b, 2)));
    // Each offset is the length from the marker's start through the opening quote, such as 6 for
    // bold='. The last tail is 1, since only a quote stands before the end mark.
    const struct {
        QByteArray value;
        uint32_t bit;
    } styles[] = {
        {Between(t, b, 6, i, 2), kCfeBold},
        {Between(t, i, 8, u, 2), kCfeItalic},
        {Between(t, u, 11, k, 2), kCfeUnderline},
        {Between(t, k, 12, z, 1), kCfeStrikeOut},
    };
    // A style that is not "yes" gets no mask bit, so ToTextFormat leaves that property unset
    // rather than turning it off.
    for (const auto& style : styles) {
        if (style.value == "yes") {
            f.dwEffects |= style.bit;
            f.dwMask |= style.bit;
        } else {
            f.dwEffects &= ~style.bit;
        }
    }
    f.dwMask |= 0xE0000020;    // size, colour, face and link
    f.dwEffects &= 0xBFFFFFDF; // no automatic colour, no link
    return f;
}

ChatCharFormat ReceivedFormat(const QString& description, const ChatCharFormat& defaultFormat) {
    ChatCharFormat f = ParseFontDescription(description, defaultFormat);
    // Without a positive height the whole parsed format is dropped, face and colour too. A height
    // of 4000 becomes 1440, which is 72 points.
    if (f.yHeight <= 0) return defaultFormat;
    if (f.yHeight > kMaxShownHeight) f.yHeight = kMaxShownHeight;
    return f;
}

QTextCharFormat ToTextFormat(const ChatCharFormat& f) {
    QTextCharFormat q;
    if (f.dwMask & kCfmFace) {
        QStringList families;
        const QString face = FaceName(f);
        if (!face.isEmpty()) families << face;
        // Faces of another system may be missing here; Chinese text stays legible.
        families << QStringLiteral("WenQuanYi Micro Hei");
        q.setFontFamilies(families);
    }
    if ((f.dwMask & kCfmSize) && f.yHeight > 0)
        q.setFontPointSize(std::min(f.yHeight, kMaxShownHeight) / 20.0);
    if ((f.dwMask & kCfmColor) && !(f.dwEffects & kCfeAutoColor))
        q.setForeground(ColorRef(f.crTextColor));
    if (f.dwMask & kCfmBold)
        q.setFontWeight((f.dwEffects & kCfeBold) ? QFont::Bold : QFont::Normal);
    if (f.dwMask & kCfmItalic) q.setFontItalic(f.dwEffects & kCfeItalic);
    if (f.dwMask & kCfmUnderline) q.setFontUnderline(f.dwEffects & kCfeUnderline);
    if (f.dwMask & kCfmStrikeOut) q.setFontStrikeOut(f.dwEffects & kCfeStrikeOut);
    q.setAnchor(false);
    return q;
}

ChatCharFormat FromFontChoice(const QFont& font, const QColor& color) {
    ChatCharFormat f{};
    f.cbSize = sizeof(ChatCharFormat);
    // All four style bits are in the mask, so ToTextFormat also switches off the styles the chosen
    // font lacks.
    f.dwMask =
        kCfmSize | kCfmColor | kCfmFace | kCfmBold | kCfmItalic | kCfmUnderline | kCfmStrikeOut;
    if (font.bold()) f.dwEffects |= kCfeBold;
    if (font.italic()) f.dwEffects |= kCfeItalic;
    if (font.underline()) f.dwEffects |= kCfeUnderline;
    if (font.strikeOut()) f.dwEffects |= kCfeStrikeOut;
    // pointSizeF is -1 for a font sized in pixels; 10 points are taken then, giving a height of
    // 200.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    f.yHeight = static_cast<int32_t>(std::lround(points * 20));
    f.crTextColor = ToColorRef(color.isValid() ? color : QColor(Qt::black));
    f.bCharSet = 134;
    SetFaceName(&f, font.family());
    return f;
}

QFont ToFont(const ChatCharFormat& f) {
    QFont font(FaceName(f));
    // A height of zero or less leaves the font's default size, as setPointSizeF takes only
    // positive sizes.
    if (f.yHeight > 0) font.setPointSizeF(std::min(f.yHeight, kMaxShownHeight) / 20.0);
    font.setBold(f.dwEffects & kCfeBold);
    font.setItalic(f.dwEffects & kCfeItalic);
    font.setUnderline(f.dwEffects & kCfeUnderline);
    font.setStrikeOut(f.dwEffects & kCfeStrikeOut);
    return font;
}
