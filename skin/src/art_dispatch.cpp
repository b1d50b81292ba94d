/*
 * Turns one skin entry into finished pictures: the entry's kind selects a painter from a table,
 * and the result is checked against the declared size before it is handed out. Emoticons take a
 * path of their own, because their painter returns several frames. Each failure gives an empty
 * list and a message in error, which is written without a null test. The frame delay is read
 * separately from the entry's look.
 */
#include "skin/skin_art.h"

#include "art_common.h"

#include <functional>
#include <map>

std::vector<QImage> PaintSkinEntry(const SkinEntry& entry, QString* error) {
    using Painter = std::function<QImage(const SkinEntry&)>;
    // Built on the first call and kept for later ones.
    static const std::map<QString, Painter> painters = {
        {QStringLiteral("frame"), PaintFrame},
        {QStringLiteral("titlepiece"), PaintTitlePiece},
        {QStringLiteral("mainband"), PaintMainBand},
        {QStringLiteral("loginbg"), PaintLoginBackground},
        {QStringLiteral("driftbg"), PaintDriftBackground},
        {QStringLiteral("caption"), PaintCaptionButton},
        {QStringLiteral("stdbtn"), PaintStdButton},
        {QStringLiteral("scroll"), PaintScrollPart},
        {QStringLiteral("listskin"), PaintListSkinPart},
        {QStringLiteral("menustrip"), PaintMenuStrip},
        {QStringLiteral("logo"), PaintLogo},
        {QStringLiteral("button"), PaintButton},
        {QStringLiteral("icon"), PaintIcon},
        {QStringLiteral("faces"), PaintFaces},
        {QStringLiteral("statusmarks"), PaintStatusMarks},
        {QStringLiteral("trayicon"), PaintTrayIcon},
    };
    std::vector<QImage> frames;
    if (entry.kind == QLatin1String("emoticon")) {
        frames = PaintEmoticon(entry);
    } else {
        const auto it = painters.find(entry.kind);
        if (it == painters.end()) {
            *error =
                QStringLiteral("line %1: no painter for kind %2").arg(entry.line).arg(entry.kind);
            return {};
        }
        QImage img = it->second(entry);
        // A null picture is how painters such as PaintFaces refuse an unusable look; it leaves
        // frames empty for the test below.
        if (!img.isNull()) frames.push_back(img);
    }
    if (frames.empty()) {
        *error = QStringLiteral("line %1: %2 could not be drawn").arg(entry.line).arg(entry.path);
        return {};
    }
    // One frame of the wrong size rejects the whole entry.
    for (const QImage& f : frames)
        if (f.width() != entry.width || f.height() != entry.height) {
            *error = QStringLiteral("line %1: drawn %2x%3, declared %4x%5")
                         .arg(entry.line)
                         .arg(f.width())
                         .arg(f.height())
                         .arg(entry.width)
                         .arg(entry.height);
            return {};
        }
    return frames;
}

int SkinFrameDelay(const SkinEntry& entry) {
    bool ok = false;
    const int d = entry.look.value(QStringLiteral("delay")).toInt(&ok);
    // Missing, non-numeric, zero and negative delays all become 60; "120" gives 120.
    return ok && d > 0 ? d : 60;
}
