// Every file of the skin table exists in the built program folder and is
// what the table declares.

#include "skin_test_support.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <set>

using namespace skintest;

namespace {

// The range the window-shape function treats as the magenta key.
bool NearMagenta(QRgb c) {
    // Each channel may be up to 17 away from pure magenta (255, 0, 255). For example (240, 10,
    // 250) is inside and (237, 0, 255) is not. Alpha plays no part.
    return qRed(c) >= 238 && qGreen(c) <= 17 && qBlue(c) >= 238;
}

// The test depends on the declared key: "alpha" goes by a threshold, "magenta" by the tolerant
// range, and other colours need an exact, fully opaque match. If the key is not a colour, no pixel
// counts as key and SkinKeyRgb is not called.
bool IsKey(const SkinEntry& e, QRgb c) {
    if (e.key == QLatin1String("alpha")) return qAlpha(c) < 128;
    if (e.key == QLatin1String("magenta")) return NearMagenta(c);
    return SkinKeyIsColour(e.key) && (c & 0xFFFFFFu) == SkinKeyRgb(e.key) && qAlpha(c) == 255;
}

// Key pixels that cannot be reached from the border through key pixels:
// holes that the program would punch into a window or an icon.
int EnclosedKeyPixels(const SkinEntry& e, const QImage& img) {
    // A flood fill seeded from all four borders. It moves only up, down, left and right, so a key
    // pixel that touches the outer key area just at a corner still counts as enclosed.
    const int w = img.width(), h = img.height();
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    std::queue<QPoint> frontier;
    // Rejects points outside the picture, points already seen and points that are not key, so
    // callers can pass any neighbour unchecked. Marking a pixel when it is queued, not when it is
    // taken out, keeps it from entering the queue twice.
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        char& s = seen[size_t(y) * size_t(w) + size_t(x)];
        if (s || !IsKey(e, img.pixel(x, y))) return;
        s = 1;
        frontier.push(QPoint(x, y));
    };
    for (int x = 0; x < w; ++x)
        push(x, 0), push(x, h - 1);
    for (int y = 0; y < h; ++y)
        push(0, y), push(w - 1, y);
    while (!frontier.empty()) {
        const QPoint p = frontier.front();
        frontier.pop();
        push(p.x() + 1, p.y()), push(p.x() - 1, p.y()), push(p.x(), p.y() + 1),
            push(p.x(), p.y() - 1);
    }
    int enclosed = 0;
    // The fill has reached every key pixel connected to the border, so the key pixels still
    // unmarked are the enclosed ones.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (IsKey(e, img.pixel(x, y)) && !seen[size_t(y) * size_t(w) + size_t(x)]) ++enclosed;
    return enclosed;
}

// Both axes must be near an edge. With w = 26, h = 12 and r = 4 that means x in 0..3 or 22..25 and
// y in 0..3 or 8..11; a pixel at (10, 0) lies on the edge but in no corner.
bool InCornerSquare(int x, int y, int w, int h, int r) {
    return (x < r || x >= w - r) && (y < r || y >= h - r);
}

// Counts over the whole picture and reports each count once, so a badly drawn picture gives a few
// messages and not one per pixel.
void CheckKeyUse(const SkinEntry& e, const QImage& img) {
    const int w = img.width(), h = img.height();
    int stray = 0, inexact = 0, outsideCorners = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            const bool opaquePixel = qAlpha(c) >= 128;
            // In a magenta picture a near shade is an error because it would be cut away as well,
            // for example a blended edge pixel of (250, 5, 250). In a picture with another key, an
            // opaque near-magenta pixel does not belong at all.
            if (e.key == QLatin1String("magenta")) {
                if (NearMagenta(c) && (c & 0xFFFFFFu) != 0xFF00FFu) ++inexact;
            } else if (opaquePixel && NearMagenta(c)) {
                ++stray;
            }
            // Pictures declared "opaque" must also be free of pure white and of 0xF4F4F4; both
            // count as stray key colours.
            if (e.key == QLatin1String("opaque") &&
                ((c & 0xFFFFFFu) == 0xFFFFFFu || (c & 0xFFFFFFu) == 0xF4F4F4u))
                ++stray;
            if (e.cornerRadius > 0 && IsKey(e, c) && !InCornerSquare(x, y, w, h, e.cornerRadius))
                ++outsideCorners;
        }
    EXPECT_EQ(stray, 0) << "key colours in a picture that declares key " << e.key.toStdString();
    EXPECT_EQ(inexact, 0) << "near-magenta pixels that are not exactly 0xFF00FF";
    EXPECT_EQ(outsideCorners, 0) << "key pixels outside the cut corners";
    if (e.cornerRadius > 0) {
        // A window shape: a key pixel inside would punch a hole into the window.
        EXPECT_EQ(EnclosedKeyPixels(e, img), 0) << "key pixels enclosed by the picture";
        for (QPoint corner :
             {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
            EXPECT_TRUE(IsKey(e, img.pixel(corner)))
                << "corner not cut at " << corner.x() << "," << corner.y();
        }
        // Guards against a picture made of nothing but key: all its pixels connect to the border,
        // so the enclosed count would be 0 and all four corners would pass.
        EXPECT_FALSE(IsKey(e, img.pixel(w / 2, h / 2))) << "the middle is cut away";
    }
}

TEST(SkinFiles, EveryPictureLoadsWithItsDeclaredSizeAndKey) {
    int pictures = 0;
    for (const SkinEntry& e : Inventory()) {
        if (!IsPicture(e)) continue;
        ++pictures;
        SCOPED_TRACE(e.path.toStdString());
        QFile f(PathOf(e));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "missing after the build";
        // Six bytes are enough for the whole GIF signature with its version; for a BMP only the
        // first two are compared.
        const QByteArray head = f.read(6);
        if (SkinFormatOf(e.path) == SkinFormat::Bmp) {
            EXPECT_TRUE(head.startsWith("BM")) << "not a BMP file";
        } else {
            EXPECT_EQ(head, QByteArray("GIF89a")) << "not a GIF file";
        }
        QImageReader reader(PathOf(e));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(img.width(), e.width);
        EXPECT_EQ(img.height(), e.height);
        // The wrong size is already reported above. The corner and middle checks assume the
        // declared geometry and would only add misleading failures.
        if (img.size() != QSize(e.width, e.height)) continue;
        CheckKeyUse(e, img.convertToFormat(QImage::Format_ARGB32));
    }
    // Keeps the test from passing on a table that lists no pictures.
    EXPECT_GT(pictures, 0);
}

TEST(SkinFiles, EmoticonsAreTwentyFiveAnimatedGifs) {
    std::set<QString> names;
    for (const SkinEntry& e : Inventory()) {
        if (e.kind != QLatin1String("emoticon")) continue;
        SCOPED_TRACE(e.path.toStdString());
        names.insert(e.path);
        QImageReader reader(PathOf(e));
        ASSERT_TRUE(reader.canRead());
        // The frame count is what the reader reports, while the loop below decodes the frames, so
        // a file whose second frame is damaged fails there.
        EXPECT_GE(reader.imageCount(), 2) << "an emoticon is a small animation";
        int frames = 0;
        QImage frame;
        while (reader.read(&frame)) {
            ++frames;
            EXPECT_EQ(frame.size(), QSize(e.width, e.height));
        }
        EXPECT_GE(frames, 2);
    }
    // With 25 distinct names here and each of the 25 grid names found below, the set is exactly
    // the 5 by 5 grid.
    EXPECT_EQ(names.size(), 25u);
    for (int row = 1; row <= 5; ++row)
        for (int col = 1; col <= 5; ++col)
            EXPECT_EQ(names.count(QStringLiteral("SmileFace/%1.%2.gif").arg(row).arg(col)), 1u)
                << row << "." << col;
}

// Reads low byte first. Each char goes through uint8_t because a signed char such as 0xE8 would
// otherwise be sign-extended and set all the higher bits. The caller makes sure that at + 3 is
// inside the array.
uint32_t U32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(const QByteArray& b, int at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

TEST(SkinFiles, SoundsAreShortAudibleWaves) {
    int sounds = 0;
    for (const SkinEntry& e : Inventory()) {
        if (SkinFormatOf(e.path) != SkinFormat::Wav) continue;
        ++sounds;
        SCOPED_TRACE(e.path.toStdString());
        QFile f(PathOf(e));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // All fixed header offsets below lie within the first 44 bytes, so this must stop the test
        // before they are read.
        ASSERT_GE(b.size(), 44);
        EXPECT_EQ(b.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out the eight bytes of the tag and of the size field itself.
        EXPECT_EQ(U32(b, 4), uint32_t(b.size() - 8));
        EXPECT_EQ(b.mid(8, 8), QByteArray("WAVEfmt "));
        EXPECT_EQ(U16(b, 20), 1) << "PCM";
        const int channels = U16(b, 22);
        const uint32_t rate = U32(b, 24);
        const int bits = U16(b, 34);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(bits, 16);
        // Bytes per second for one channel of 16 bit samples: a rate of 8000 needs 16000.
        EXPECT_EQ(U32(b, 28), rate * 2);
        EXPECT_EQ(b.mid(36, 4), QByteArray("data"));
        const uint32_t data = U32(b, 40);
        // The samples must fill the rest of the file exactly. The peak loop relies on this to stay
        // inside the array.
        ASSERT_EQ(data, uint32_t(b.size() - 44));
        // Two bytes per sample: 8000 data bytes at a rate of 8000 are 4000 samples, or 0.5
        // seconds.
        const double seconds = double(data) / 2 / rate;
        EXPECT_GT(seconds, 0.1);
        EXPECT_LT(seconds, 1.5) << "a notification sound is short";
        int peak = 0;
        // Steps by whole samples. Each one is reinterpreted as signed and widened to int before
        // abs, since -32768 has no positive counterpart in 16 bits.
        for (uint32_t i = 0; i + 1 < data; i += 2)
            peak = std::max(peak, std::abs(int(int16_t(U16(b, 44 + int(i))))));
        EXPECT_GT(peak, 4000) << "audible";
        EXPECT_LT(peak, 32767) << "not clipped";
        const int last = std::abs(int(int16_t(U16(b, b.size() - 2))));
        EXPECT_LT(last, 400) << "fades out without a click";
    }
    EXPECT_EQ(sounds, 2);
}

// Converts the whole input or nothing: on any failure *ok stays false and the result is empty.
// That lets the caller tell a table that is not GBK from an empty one.
QString FromGbk(const QByteArray& gbk, bool* ok) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    *ok = false;
    if (cd == iconv_t(-1)) return {};
    // Sized for growth: a two-byte GBK character takes up to three bytes in UTF-8, so the four
    // bytes of 深圳 become six in a buffer of twelve.
    QByteArray in = gbk, out(gbk.size() * 2 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
    // iconv advances src and dst and lowers both counts, so srcLeft shows what was not consumed
    // and dstLeft how much of the buffer is unused.
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1) || srcLeft) return {};
    out.truncate(out.size() - int(dstLeft));
    *ok = true;
    return QString::fromUtf8(out);
}

TEST(SkinFiles, NumberSegmentTableCoversEveryProvinceOfTheFindWindow) {
    QFile f(ProgramDir() + QStringLiteral("/config/hlrlist.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_FALSE(raw.contains('\r')) << "lines end in a line feed only";
    bool ok = false;
    const QString text = FromGbk(raw, &ok);
    ASSERT_TRUE(ok) << "the table is GBK";
    // A file of plain ASCII would convert to identical bytes, so a difference proves that it holds
    // multi-byte GBK text.
    EXPECT_NE(text.toUtf8(), raw) << "Chinese text is stored in GBK, not UTF-8";
    const QStringList provinces =
        QString::fromUtf8(
            "北京 天津 上海 浙江 广东 广西 海南 湖北 湖南 河北 河南 山东 山西 江苏 江西 辽宁 "
            "四川 福建 云南 黑龙江 吉林 安徽 甘肃 西藏 贵州 重庆 陕西 青海 宁夏 内蒙 新疆")
            .split(QLatin1Char(' '));
    ASSERT_EQ(provinces.size(), 31);
    std::map<QString, int> cities;
    std::map<QString, QString> codeOf;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        SCOPED_TRACE(line.toStdString());
        const QStringList cols = line.split(QLatin1Char('\t'));
        // Stops at the first malformed line, before cols[1] and cols[2] are read.
        ASSERT_EQ(cols.size(), 3);
        // Starting from the emptiness test makes an empty code fail, though the loop below would
        // have no character to object to.
        bool digits = !cols[0].isEmpty();
        for (QChar c : cols[0])
            digits = digits && c.isDigit();
        EXPECT_TRUE(digits);
        EXPECT_FALSE(cols[0].startsWith(QLatin1Char('0'))) << "codes are kept without the 0";
        EXPECT_TRUE(provinces.contains(cols[1])) << "province spelled as the window does";
        EXPECT_FALSE(cols[2].trimmed().isEmpty());
        EXPECT_EQ(cols[2], cols[2].trimmed());
        ++cities[cols[1]];
        // Keyed by the third column; if a name appears on several lines, the last line wins.
        codeOf[cols[2]] = cols[0];
    }
    // operator[] creates a zero count for a province that no line mentioned, so a missing province
    // fails the comparison.
    for (const QString& p : provinces)
        EXPECT_GE(cities[p], 1) << p.toStdString();
    // A few well-known area codes.
    EXPECT_EQ(codeOf[QString::fromUtf8("深圳")], QStringLiteral("755"));
    EXPECT_EQ(codeOf[QString::fromUtf8("北京")], QStringLiteral("10"));
    EXPECT_EQ(codeOf[QString::fromUtf8("上海")], QStringLiteral("21"));
    EXPECT_EQ(codeOf[QString::fromUtf8("广州")], QStringLiteral("20"));
    EXPECT_EQ(codeOf[QString::fromUtf8("杭州")], QStringLiteral("571"));
}

} // namespace
