/*
 * Reads a tab-separated table of skin files into a list of entries and checks each row on the way.
 * LoadSkinInventory splits the text into lines and passes the columns to the small parsers above
 * it; the first bad row ends the load with a message that names the line. The result is all or
 * nothing: on failure the output list is empty. The file format comes from the path's ending
 * alone, and the key names accepted here must stay in step with SkinKeyRgb.
 */
#include "skin/inventory.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr qint64 kMaxTableBytes = 1024 * 1024;
constexpr int kMaxSide = 4096;
constexpr int kColumns = 9;

// Zero is accepted because only pictures need a size; the caller checks that afterwards. The
// output is left alone on failure.
bool ParseSide(const QString& text, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0 || v > kMaxSide) return false;
    *out = v;
    return true;
}

// Refuses empty paths, a leading slash, backslashes, and any part that is empty, "." or "..". So
// "a//b.bmp" and "a/../b.bmp" both fail.
bool SafeRelativePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return false;
    return true;
}

// Reads pairs such as "a=1;b=2", where a lone "-" means none. Only the first "=" splits a pair,
// and a repeated name keeps its last value. Pairs read before a bad one stay in the map.
bool ParseLook(const QString& text, QMap<QString, QString>* look) {
    if (text == QLatin1String("-")) return true;
    const QStringList pairs = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) return false;
        look->insert(pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed());
    }
    return true;
}

} // namespace

SkinFormat SkinFormatOf(const QString& path) {
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".bmp"))) return SkinFormat::Bmp;
    if (lower.endsWith(QLatin1String(".gif"))) return SkinFormat::Gif;
    if (lower.endsWith(QLatin1String(".wav"))) return SkinFormat::Wav;
    if (lower.endsWith(QLatin1String(".txt"))) return SkinFormat::Text;
    return SkinFormat::Unknown;
}

bool SkinKeyIsColour(const QString& key) {
    return SkinKeyRgb(key) != 0;
}

// Returns 0xRRGGBB, with 0 for names that are not colours. Black therefore cannot be added as a
// key, as SkinKeyIsColour would take it for no colour.
unsigned SkinKeyRgb(const QString& key) {
    if (key == QLatin1String("magenta")) return 0xFF00FFu;
    if (key == QLatin1String("white")) return 0xFFFFFFu;
    if (key == QLatin1String("f4f4f4")) return 0xF4F4F4u;
    return 0;
}

bool LoadSkinInventory(const QString& file, std::vector<SkinEntry>* out, QString* error) {
    out->clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(file);
        return false;
    }
    if (f.size() > kMaxTableBytes) {
        *error = QStringLiteral("%1 is too large").arg(file);
        return false;
    }
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QStringList keys = {QStringLiteral("none"),    QStringLiteral("opaque"),
                                     QStringLiteral("magenta"), QStringLiteral("white"),
                                     QStringLiteral("f4f4f4"),  QStringLiteral("alpha")};
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Skipped lines still count, so the numbers in messages match the file. A "#" starts a
        // comment only as the first character.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        auto fail = [&](const QString& why) {
            *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            out->clear();
            return false;
        };
        if (cols.size() != kColumns)
            return fail(QStringLiteral("%1 columns, expected %2").arg(cols.size()).arg(kColumns));
        SkinEntry e;
        e.line = i + 1;
        e.path = cols[0];
        if (!SafeRelativePath(e.path)) return fail(QStringLiteral("bad path"));
        if (SkinFormatOf(e.path) == SkinFormat::Unknown)
            return fail(QStringLiteral("unknown format"));
        if (!ParseSide(cols[1], &e.width) || !ParseSide(cols[2], &e.height))
            return fail(QStringLiteral("bad size"));
        const bool picture =
            SkinFormatOf(e.path) == SkinFormat::Bmp || SkinFormatOf(e.path) == SkinFormat::Gif;
        if (picture != (e.width > 0 && e.height > 0))
            return fail(QStringLiteral("pictures need a size, other files none"));
        e.key = cols[3];
        if (!keys.contains(e.key)) return fail(QStringLiteral("unknown key"));
        if (cols[4] == QLatin1String("rect")) {
            // -1 stands for square corners; "round:6" gives 6, within 1 to 20.
            e.cornerRadius = -1;
        } else if (cols[4].startsWith(QLatin1String("round:"))) {
            bool ok = false;
            e.cornerRadius = cols[4].mid(6).toInt(&ok);
            if (!ok || e.cornerRadius < 1 || e.cornerRadius > 20)
                return fail(QStringLiteral("bad corner radius"));
            // With "round:6" a key such as "alpha" or "opaque" is refused, as it names no colour
            // for the cut corners.
            if (!SkinKeyIsColour(e.key))
                return fail(QStringLiteral("cut corners need a colour key"));
        } else {
            return fail(QStringLiteral("bad shape"));
        }
        e.kind = cols[5];
        e.state = cols[6];
        e.label = cols[7] == QLatin1String("-") ? QString() : cols[7];
        if (e.kind.isEmpty() || e.state.isEmpty())
            return fail(QStringLiteral("empty kind or state"));
        if (!ParseLook(cols[8], &e.look)) return fail(QStringLiteral("bad look"));
        // Compares with each earlier entry, so the work grows with the square of the row count.
        // Paths that differ only in case count as different.
        for (const SkinEntry& other : *out)
            if (other.path == e.path) return fail(QStringLiteral("duplicate path"));
        out->push_back(std::move(e));
    }
    // A file with nothing but comments and blank lines is an error too.
    if (out->empty()) {
        *error = QStringLiteral("%1 lists nothing").arg(file);
        return false;
    }
    return true;
}
