// Draws the default skin into a program folder: every picture, emoticon,
// sound and table that skin/inventory.tsv lists.
//
//   skingen <inventory.tsv> <program folder>

#include "skin/gif_writer.h"
#include "skin/hlr_table.h"
#include "skin/inventory.h"
#include "skin/skin_art.h"
#include "skin/wav_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

// The program turns the inventory table into files on disk: main loads all entries first and hands
// them one by one to Generate, which picks an encoder from the file extension. Pictures pass
// through PaintSkinEntry to a BMP or GIF writer, sounds through synthesis and WAV encoding. A
// failing entry is reported and counted but does not stop the others. The exit code is 0 when
// everything was written, 1 for a bad table or a failed entry and 2 for wrong arguments.
constexpr int kSampleRate = 22050;

bool WriteFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so each early
    // return below leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) return false;
    return f.commit();
}

bool WriteBmp(const QString& path, const QImage& img) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // 24 bits a pixel: the key colours stay exact and no alpha channel exists.
    if (!img.convertToFormat(QImage::Format_RGB888).save(&f, "BMP")) return false;
    return f.commit();
}

// Failed writes and empty encodings leave *error alone, and main then prints "cannot write"; the
// refusals raised here name the table line.
bool Generate(const SkinEntry& e, const QString& out, QString* error) {
    const QString path = out + QLatin1Char('/') + e.path;
    switch (SkinFormatOf(e.path)) {
    case SkinFormat::Wav: {
        const auto samples = SynthesizeSkinSound(e.look.value(QStringLiteral("tone")), kSampleRate);
        if (samples.empty()) {
            *error = QStringLiteral("line %1: unknown tone").arg(e.line);
            return false;
        }
        return WriteFile(path, EncodeWav(samples, kSampleRate));
    }
    case SkinFormat::Text: {
        if (e.kind != QLatin1String("hlrlist")) {
            *error = QStringLiteral("line %1: no writer for kind %2").arg(e.line).arg(e.kind);
            return false;
        }
        const QByteArray table = EncodeHlrTable();
        return !table.isEmpty() && WriteFile(path, table);
    }
    case SkinFormat::Bmp:
    case SkinFormat::Gif: {
        const std::vector<QImage> frames = PaintSkinEntry(e, error);
        if (frames.empty()) return false;
        // A BMP holds one picture, so only the first frame is written.
        if (SkinFormatOf(e.path) == SkinFormat::Bmp) return WriteBmp(path, frames.front());
        const QByteArray gif = EncodeGif(frames, SkinFrameDelay(e));
        return !gif.isEmpty() && WriteFile(path, gif);
    }
    case SkinFormat::Unknown:
        break;
    }
    *error = QStringLiteral("line %1: unknown format").arg(e.line);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Text painting needs a QGuiApplication, so it is created before any entry is drawn.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: skingen <inventory.tsv> <program folder>\n");
        return 2;
    }
    std::vector<SkinEntry> entries;
    QString error;
    if (!LoadSkinInventory(args[1], &entries, &error)) {
        std::fprintf(stderr, "skingen: %s\n", qPrintable(error));
        return 1;
    }
    int failures = 0;
    for (const SkinEntry& e : entries) {
        QString why;
        if (!Generate(e, args[2], &why)) {
            std::fprintf(stderr, "skingen: %s: %s\n", qPrintable(e.path),
                         qPrintable(why.isEmpty() ? QStringLiteral("cannot write") : why));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
