/*
 * Turns a list of equally sized pictures into a GIF held in memory, animated when there is more
 * than one. EncodeGif converts the frames to 32-bit ARGB, has one colour table built for all of
 * them, and then writes the header, the table and the compressed indices of each frame.
 * BuildPalette and the pixel loop in EncodeGif must use the same alpha limit and the same Flatten,
 * because the flattened colour is the key into the palette. Indices pass through EncodeLzw to
 * BitWriter, which packs codes into bytes and bytes into length-prefixed blocks.
 */
#include "skin/gif_writer.h"

#include <QHash>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMaxColours = 255; // one index stays free for transparency
constexpr int kMaxCodes = 4096;

// Blends the pixel over white, since GIF has no partial alpha. Adding 127 rounds the division:
// black at alpha 128 becomes (255 * 127 + 127) / 255 = 127, and at alpha 255 a colour is
// unchanged.
QRgb Flatten(QRgb px) {
    const int a = qAlpha(px);
    auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(px)), mix(qGreen(px)), mix(qBlue(px)));
}

// Colours with fewer bits per channel until at most 255 remain; each bucket
// becomes the mean of the colours that fall in it.
struct Palette {
    std::vector<QRgb> colours;
    QHash<QRgb, int> index; // exact colour -> palette index
};

// Expects 32-bit ARGB frames, as the rows are read as QRgb. With no pixel of alpha 128 or more the
// palette stays empty.
Palette BuildPalette(const std::vector<QImage>& frames) {
    QHash<QRgb, int> counts;
    for (const QImage& f : frames)
        for (int y = 0; y < f.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < f.width(); ++x)
                if (qAlpha(row[x]) >= 128) ++counts[Flatten(row[x])];
        }
    Palette pal;
    for (int shift = 0; shift <= 7; ++shift) {
        // Shift 0 keeps exact colours and shift 3 gives the mask 0xF8. At shift 7 one bit per
        // channel is left, at most 8 buckets, so the loop always finds a palette.
        const unsigned mask = (0xFFu << shift) & 0xFFu;
        auto bucketOf = [mask](QRgb c) {
            return (unsigned(qRed(c)) & mask) << 16 | (unsigned(qGreen(c)) & mask) << 8 |
                   (unsigned(qBlue(c)) & mask);
        };
        QHash<unsigned, int> bucketIndex;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (!bucketIndex.contains(bucketOf(it.key())))
                bucketIndex.insert(bucketOf(it.key()), int(bucketIndex.size()));
        if (bucketIndex.size() > kMaxColours) continue;
        // Four sums per bucket: red, green, blue and pixel count. Weighting by count pulls the
        // mean towards the colours used most.
        std::vector<long long> sum(size_t(bucketIndex.size()) * 4, 0);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const size_t b = size_t(bucketIndex.value(bucketOf(it.key()))) * 4;
            sum[b] += qRed(it.key()) * (long long)it.value();
            sum[b + 1] += qGreen(it.key()) * (long long)it.value();
            sum[b + 2] += qBlue(it.key()) * (long long)it.value();
            sum[b + 3] += it.value();
        }
        pal.colours.resize(size_t(bucketIndex.size()));
        for (size_t i = 0; i < pal.colours.size(); ++i) {
            const long long n = std::max(1LL, sum[i * 4 + 3]);
            pal.colours[i] =
                qRgb(int(sum[i * 4] / n), int(sum[i * 4 + 1] / n), int(sum[i * 4 + 2] / n));
        }
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            pal.index.insert(it.key(), bucketIndex.value(bucketOf(it.key())));
        break;
    }
    return pal;
}

class BitWriter {
  public:
    explicit BitWriter(QByteArray* out) : m_out(out) {}
    // Packs codes from the lowest bit up. Codes 4, 1 and 6 at 3 bits each give 0x18C: byte 0x8C
    // goes out and one bit waits. At most 7 bits wait between calls, so a 12-bit code fits easily
    // in the accumulator.
    void Put(unsigned code, int bits) {
        m_acc |= uint32_t(code) << m_bits;
        m_bits += bits;
        while (m_bits >= 8) {
            Byte(uint8_t(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    void Finish() {
        if (m_bits > 0) Byte(uint8_t(m_acc & 0xFF));
        m_acc = 0;
        m_bits = 0;
        FlushBlock();
        m_out->append(char(0)); // block terminator
    }

  private:
    void Byte(uint8_t b) {
        m_block.append(char(b));
        if (m_block.size() == 255) FlushBlock();
    }
    void FlushBlock() {
        // An empty block must not be written: its length byte of 0 would read as the terminator.
        if (m_block.isEmpty()) return;
        m_out->append(char(m_block.size()));
        m_out->append(m_block);
        m_block.clear();
    }
    QByteArray* m_out;
    QByteArray m_block;
    uint32_t m_acc = 0;
    int m_bits = 0;
};

// Standard variable-width LZW of GIF: the code width grows when the next
// free code reaches the current width's limit; a clear code restarts the
// table when it is full.
void EncodeLzw(const std::vector<uint8_t>& pixels, int minCodeSize, QByteArray* out) {
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    QHash<uint32_t, unsigned> table;
    table.reserve(kMaxCodes);
    int codeSize = minCodeSize + 1;
    unsigned nextCode = endCode + 1;
    BitWriter bits(out);
    bits.Put(clearCode, codeSize);
    if (pixels.empty()) {
        bits.Put(endCode, codeSize);
        bits.Finish();
        return;
    }
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        // A prefix is below 4096 and a pixel fits in 8 bits, so each pair has its own key.
        const uint32_t key = (prefix << 8) | pixels[i];
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        bits.Put(prefix, codeSize);
        if (nextCode < kMaxCodes) {
            table.insert(key, nextCode++);
            // The code just added may be emitted next, so the width must already hold it. At 3
            // bits, adding code 8 makes nextCode 9, and the width becomes 4.
            if (nextCode > (1u << codeSize) && codeSize < 12) ++codeSize;
        } else {
            bits.Put(clearCode, codeSize);
            table.clear();
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
        }
        prefix = pixels[i];
    }
    bits.Put(prefix, codeSize);
    bits.Put(endCode, codeSize);
    bits.Finish();
}

void PutU16(QByteArray* out, int v) {
    out->append(char(v & 0xFF));
    out->append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray EncodeGif(const std::vector<QImage>& sources, int delayCs) {
    if (sources.empty()) return {};
    const QSize size = sources.front().size();
    // GIF stores width and height in 16 bits each.
    if (size.isEmpty() || size.width() > 65535 || size.height() > 65535) return {};
    std::vector<QImage> frames;
    for (const QImage& s : sources) {
        if (s.size() != size) return {};
        frames.push_back(s.convertToFormat(QImage::Format_ARGB32));
    }
    const Palette pal = BuildPalette(frames);
    // The index after the last colour marks transparent pixels. With 5 colours it is 5, so the
    // table needs 6 entries and is rounded up to 8; the spare ones are white.
    const int transparent = int(pal.colours.size());
    int tableBits = 1;
    while ((1 << tableBits) < transparent + 1)
        ++tableBits;
    // GIF allows no code size below 2, even for a table of two entries.
    const int minCodeSize = std::max(2, tableBits);

    QByteArray out("GIF89a");
    PutU16(&out, size.width());
    PutU16(&out, size.height());
    // The top bit announces a global table; both 3-bit fields hold the bit count less one, so 3
    // bits give 0xA2.
    out.append(char(0x80 | ((tableBits - 1) << 4) | (tableBits - 1)));
    out.append(char(transparent)); // background: the transparent index
    out.append(char(0));
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QRgb c = i < transparent ? pal.colours[size_t(i)] : qRgb(255, 255, 255);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    if (frames.size() > 1) {
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        PutU16(&out, 0); // loop for ever
        out.append(char(0));
    }
    for (const QImage& f : frames) {
        out.append("\x21\xF9\x04", 3);
        out.append(char((2 << 2) | 1)); // restore to background, transparency on
        // Clamped because PutU16 keeps only the low 16 bits and a longer delay would wrap.
        PutU16(&out, std::clamp(delayCs, 0, 65535));
        out.append(char(transparent));
        out.append(char(0));
        out.append(char(0x2C));
        PutU16(&out, 0);
        PutU16(&out, 0);
        PutU16(&out, size.width());
        PutU16(&out, size.height());
        out.append(char(0));
        std::vector<uint8_t> pixels;
        pixels.reserve(size_t(size.width()) * size_t(size.height()));
        for (int y = 0; y < size.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < size.width(); ++x)
                pixels.push_back(qAlpha(row[x]) >= 128 ? uint8_t(pal.index.value(Flatten(row[x])))
                                                       : uint8_t(transparent));
        }
        out.append(char(minCodeSize));
        EncodeLzw(pixels, minCodeSize, &out);
    }
    out.append(char(0x3B));
    return out;
}
