// The generator's own encoders and the table reader.

#include "skin/gif_writer.h"
#include "skin/inventory.h"
#include "skin/wav_writer.h"
#include "skin_test_support.h"
#include "testsupport/tempdir.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <random>

namespace {

// Decodes with Qt's own GIF reader, so the writer is checked against a decoder it shares no code
// with. Bytes that cannot be decoded give an empty or shorter list, which the callers' frame count
// assertions catch. Frames become ARGB32 so that alpha and colour compare directly with the source
// images.
std::vector<QImage> ReadGif(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "gif");
    std::vector<QImage> frames;
    QImage f;
    while (reader.read(&f))
        frames.push_back(f.convertToFormat(QImage::Format_ARGB32));
    return frames;
}

// Every frame draws from the same palette, so that all frames fit one table.
QImage Noise(int w, int h, int colours, unsigned seed) {
    // The constant seed fixes the palette for a given number of colours. Reseeding with the
    // caller's seed further down then varies only which palette entry each pixel takes.
    std::mt19937 rng(1);
    std::vector<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back(qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
    rng.seed(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    // Each diagonal whose x + y is a multiple of 17 is transparent. Pixel (0, 0) is on one, so the
    // 1x1 case is a wholly transparent frame, and in the 3x2 case that pixel alone is transparent.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         (x + y) % 17 == 0 ? qRgba(0, 0, 0, 0) : palette[rng() % palette.size()]);
    return img;
}

// Noise fills the LZW table several times over, so table resets are decoded too.
TEST(SkinGif, FramesSurviveADecodeExactly) {
    struct Case {
        int w, h, colours, frames;
    };
    // At most 255 opaque colours plus one transparent entry make 256, the most a GIF colour table
    // can hold, so the last case fills the table without forcing colours to be merged.
    for (const Case c : {Case{1, 1, 1, 1}, Case{3, 2, 2, 1}, Case{24, 24, 5, 2},
                         Case{97, 61, 200, 3}, Case{300, 200, 255, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.colours << " colours");
        std::vector<QImage> frames;
        // A different seed for each frame makes a repeated or swapped frame show up as wrong
        // pixels.
        for (int i = 0; i < c.frames; ++i)
            frames.push_back(Noise(c.w, c.h, c.colours, unsigned(7 + i)));
        const std::vector<QImage> back = ReadGif(EncodeGif(frames, 30));
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(back.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(back[i].size(), frames[i].size());
            int wrong = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const QRgb a = frames[i].pixel(x, y), b = back[i].pixel(x, y);
                    // GIF transparency is on or off. A source alpha below 128 must come back as
                    // alpha 0, whatever its colour; any other pixel must match in all four
                    // channels.
                    if (qAlpha(a) < 128 ? qAlpha(b) != 0 : b != a) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "frame " << i;
        }
    }
}

TEST(SkinGif, ManyColoursAreMergedToFitTheTable) {
    QImage img(64, 64, QImage::Format_ARGB32);
    // Red follows x and green follows y, so all 4096 pixels have different colours, far beyond 256
    // table entries. The largest channel value is 63 * 4 = 252, so nothing overflows.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    const std::vector<QImage> back = ReadGif(EncodeGif({img}, 0));
    ASSERT_EQ(back.size(), 1u);
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = img.pixel(x, y), b = back[0].pixel(x, y);
            // Keeps the largest error of any single channel, not a sum: a pixel off by 10, 20 and
            // 5 counts as 20.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 32);
}

// A refusal is an empty byte array. The three cases are no frames at all, frames of unequal size,
// and a null image.
TEST(SkinGif, RefusesWhatItCannotEncode) {
    EXPECT_TRUE(EncodeGif({}, 10).isEmpty());
    EXPECT_TRUE(
        EncodeGif({QImage(4, 4, QImage::Format_ARGB32), QImage(5, 4, QImage::Format_ARGB32)}, 10)
            .isEmpty());
    EXPECT_TRUE(EncodeGif({QImage()}, 10).isEmpty());
}

TEST(SkinWav, HeaderMatchesTheSamples) {
    // Three samples of two bytes each follow the 44 byte header, which gives 50 bytes in total.
    const QByteArray wav = EncodeWav({0, 1000, -1000}, 8000);
    ASSERT_EQ(wav.size(), 44 + 6);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    // The explicit length is needed here: without it the QByteArray would end at the first zero
    // byte and be empty.
    EXPECT_EQ(wav.mid(44, 2), QByteArray("\x00\x00", 2));
    // Samples are stored low byte first: 1000 is 0x03E8 and gives E8 03, and -1000 is 0xFC18 in
    // two's complement and gives 18 FC.
    EXPECT_EQ(wav.mid(46, 2), QByteArray("\xE8\x03", 2));
    EXPECT_EQ(wav.mid(48, 2), QByteArray("\x18\xFC", 2));
    EXPECT_TRUE(SynthesizeSkinSound(QStringLiteral("no such tone"), 8000).empty());
}

TEST(SkinInventory, MalformedLinesAreRefusedWithTheirLine) {
    const char* good = "SkinBmp/a.bmp\t4\t4\tnone\trect\ticon\t-\t-\ticon=pc\n";
    struct Case {
        const char* line;
        const char* why;
    };
    // Most bad rows reuse the path of the good row yet expect the error of their own column, so
    // that error has to be reported ahead of the duplicate. The last row is well formed and
    // differs from the good one only in its look, which does not save it from being a duplicate.
    const Case cases[] = {
        {"SkinBmp/a.bmp\t4\t4\tnone\trect\ticon\t-\t-\n", "columns"},
        {"../a.bmp\t4\t4\tnone\trect\ticon\t-\t-\t-\n", "bad path"},
        {"/abs/a.bmp\t4\t4\tnone\trect\ticon\t-\t-\t-\n", "bad path"},
        {"SkinBmp\\a.bmp\t4\t4\tnone\trect\ticon\t-\t-\t-\n", "bad path"},
        {"SkinBmp/a.exe\t4\t4\tnone\trect\ticon\t-\t-\t-\n", "unknown format"},
        {"SkinBmp/a.bmp\t0\t4\tnone\trect\ticon\t-\t-\t-\n", "need a size"},
        {"SkinBmp/a.bmp\t99999\t4\tnone\trect\ticon\t-\t-\t-\n", "bad size"},
        {"Sound/a.wav\t4\t4\tnone\trect\tsound\t-\t-\t-\n", "need a size"},
        {"SkinBmp/a.bmp\t4\t4\tpurple\trect\ticon\t-\t-\t-\n", "unknown key"},
        {"SkinBmp/a.bmp\t4\t4\tnone\tround:3\ticon\t-\t-\t-\n", "need a colour key"},
        {"SkinBmp/a.bmp\t4\t4\tmagenta\tround:99\ticon\t-\t-\t-\n", "radius"},
        {"SkinBmp/a.bmp\t4\t4\tnone\trect\ticon\t-\t-\tnovalue\n", "bad look"},
        {"SkinBmp/a.bmp\t4\t4\tnone\trect\ticon\t-\t-\t-\n", "duplicate"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString file = QString::fromStdString((dir / "t.tsv").string());
        QFile f(file);
        // All cases write to the same file name, so the rows of the previous case have to go
        // first.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("# comment\n");
        f.write(good);
        f.write(c.line);
        // Closing flushes the buffered rows to disk before the loader opens the file by name.
        f.close();
        std::vector<SkinEntry> out;
        QString error;
        EXPECT_FALSE(LoadSkinInventory(file, &out, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 3:"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
        // The good row was parsed before the failure, but a failed load must not hand back part of
        // a table.
        EXPECT_TRUE(out.empty());
    }
}

TEST(SkinInventory, ReadsColumnsAndLook) {
    testsupport::TempDir dir;
    const QString file = QString::fromStdString((dir / "t.tsv").string());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Covers a space inside a path, a UTF-8 label, a blank after the semicolon in the look column,
    // a CRLF line end and an empty line.
    f.write("SkinBmp/list "
            "skin/a.bmp\t26\t12\tmagenta\tround:4\tbutton\thover\t\xE7\x99\xBB\xE5\xBD\x95\t"
            "style=tool; "
            "bg=band:main@85\r\n\nSound/m.wav\t0\t0\tnone\trect\tsound\t-\t-\ttone=message\n");
    f.close();
    std::vector<SkinEntry> out;
    QString error;
    ASSERT_TRUE(LoadSkinInventory(file, &out, &error)) << error.toStdString();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].path, QStringLiteral("SkinBmp/list skin/a.bmp"));
    EXPECT_EQ(out[0].width, 26);
    EXPECT_EQ(out[0].cornerRadius, 4);
    EXPECT_EQ(out[0].label, QString::fromUtf8("登录"));
    // This is the last value before the CRLF, so a carriage return left on the line would show up
    // here.
    EXPECT_EQ(out[0].look.value(QStringLiteral("bg")), QStringLiteral("band:main@85"));
    EXPECT_EQ(out[0].look.value(QStringLiteral("style")), QStringLiteral("tool"));
    // A dash in the label column means no label and is not kept as text.
    EXPECT_EQ(out[1].label, QString());
    EXPECT_EQ(out[1].line, 3);
    EXPECT_EQ(SkinFormatOf(out[1].path), SkinFormat::Wav);
}

} // namespace
