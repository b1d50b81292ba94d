/*
 * Paints the backgrounds, rounded shapes and texts of skin pictures and prepares finished pictures
 * for masking by an exact colour. The band functions turn a row number into a colour through Mix;
 * Backdrop picks one by name and FillBackdrop applies it row by row. Rounded shapes rest on
 * InsideRounded, a yes or no per pixel, so no blended pixel spoils the key. UiFont alone keeps
 * state between calls.
 */
#include "art_common.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace art {

// Moves each channel from a towards b by the share t, rounded: 40 to 74 at 0.5 gives 57. Alpha is
// dropped. The bands rely on the clamp for rows outside their range.
QColor Mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

QColor LightBand(int y) {
    if (y >= 35) return kBody;
    if (y >= 33) return QColor(190, 212, 240);
    // Dividing by 32 lets row 32 reach the second colour exactly; rows 33 and 34 form the line
    // below it.
    return Mix(QColor(207, 226, 248), QColor(236, 244, 254), y / 32.0);
}

QColor MainBand(int y) {
    if (y >= 115) return kBody;
    return Mix(kDeep, kPanel, y / 114.0);
}

QColor DriftBand(int y) {
    return Mix(QColor(70, 124, 186), kDeep, y / 21.0);
}

QColor Backdrop(const QString& backdrop, int y) {
    if (backdrop == QLatin1String("white")) return kWhite;
    if (backdrop == QLatin1String("panel")) return kPanel;
    if (backdrop.startsWith(QLatin1String("band:"))) {
        const int at = backdrop.indexOf(QLatin1Char('@'));
        // In band:main@20 the @ is at index 9, so mid takes 4 characters and the rows start at 20.
        // Without an @, length -1 takes the rest and the start is 0.
        const QString band = backdrop.mid(5, at < 0 ? -1 : at - 5);
        const int top = at < 0 ? 0 : backdrop.mid(at + 1).toInt();
        if (band == QLatin1String("light")) return LightBand(top + y);
        if (band == QLatin1String("main")) return MainBand(top + y);
        if (band == QLatin1String("drift")) return DriftBand(top + y);
    }
    return kBody;
}

void FillBackdrop(QImage* img, const QString& backdrop) {
    for (int y = 0; y < img->height(); ++y) {
        const QRgb c = Backdrop(backdrop, y).rgb();
        // Writing whole QRgb values needs a 32-bit picture.
        QRgb* row = reinterpret_cast<QRgb*>(img->scanLine(y));
        std::fill(row, row + img->width(), c);
    }
}

QImage NewPicture(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

QImage NewTransparent(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    img.fill(Qt::transparent);
    return img;
}

bool InsideRounded(int x, int y, int w, int h, int r) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    if (r <= 0) return true;
    // In a corner the distance runs from the pixel's centre to the circle's; elsewhere that axis
    // adds 0. With w and h 20 and r 4, pixel (0, 0) gives 24.5, above 16.25, so it is outside; (2,
    // 0) gives 14.5 and is inside.
    const double cx = x < r ? r : (x >= w - r ? w - r : x + 0.5);
    const double cy = y < r ? r : (y >= h - r ? h - r : y + 0.5);
    const double dx = x + 0.5 - cx;
    const double dy = y + 0.5 - cy;
    return dx * dx + dy * dy <= double(r) * r + 0.25;
}

void CutCorners(QImage* img, int r, const QColor& key, const QColor& border) {
    const int w = img->width();
    const int h = img->height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!InsideRounded(x, y, w, h, r)) {
                img->setPixel(x, y, key.rgb());
            } else if (border.isValid() &&
                       (!InsideRounded(x - 1, y, w, h, r) || !InsideRounded(x + 1, y, w, h, r) ||
                        !InsideRounded(x, y - 1, w, h, r) || !InsideRounded(x, y + 1, w, h, r))) {
                img->setPixel(x, y, border.rgb());
            }
        }
}

void CrispRoundRectGradient(QImage* img, const QRect& rect, int r, const QColor& top,
                            const QColor& bottom, const QColor& border) {
    const int w = rect.width();
    const int h = rect.height();
    for (int y = 0; y < h; ++y) {
        // The last row gets exactly the bottom colour; a height of 1 would divide by zero and
        // takes the top colour.
        const QColor fill = Mix(top, bottom, h > 1 ? double(y) / (h - 1) : 0.0);
        for (int x = 0; x < w; ++x) {
            if (!InsideRounded(x, y, w, h, r)) continue;
            const bool edge =
                !InsideRounded(x - 1, y, w, h, r) || !InsideRounded(x + 1, y, w, h, r) ||
                !InsideRounded(x, y - 1, w, h, r) || !InsideRounded(x, y + 1, w, h, r);
            const QPoint at(rect.left() + x, rect.top() + y);
            // The shape may reach past the picture; those pixels are skipped.
            if (!img->rect().contains(at)) continue;
            img->setPixel(at, (edge && border.isValid() ? border : fill).rgb());
        }
    }
}

void CrispRoundRect(QImage* img, const QRect& rect, int r, const QColor& fill,
                    const QColor& border) {
    CrispRoundRectGradient(img, rect, r, fill, fill, border);
}

QImage FlattenOnKey(const QImage& argb, const QColor& key, const QColor& matte) {
    // Unpremultiplied channels are needed here, or the blend below would apply alpha twice.
    const QImage src = argb.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int a = qAlpha(s[x]);
            if (a < 128) {
                d[x] = key.rgb();
                continue;
            }
            // Adding 127 rounds the division: black at alpha 128 on white gives 32512 / 255 = 127.
            auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
            d[x] = qRgb(mix(qRed(s[x]), matte.red()), mix(qGreen(s[x]), matte.green()),
                        mix(qBlue(s[x]), matte.blue()));
        }
    }
    return out;
}

void Compose(QImage* base, const QImage& over, QPoint at) {
    QPainter p(base);
    p.drawImage(at, over);
}

void AvoidKeyColours(QImage* img) {
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) {
            const QRgb c = img->pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            const bool magenta = r >= 238 && g <= 17 && b >= 238;
            // Subtracting 1 cannot underflow, as blue is 255 or 244 here. Near-magenta pixels
            // instead get green 40, well above the limit of 17.
            if (c == qRgb(255, 255, 255) || c == qRgb(244, 244, 244))
                img->setPixel(x, y, qRgb(r, g, b - 1));
            else if (magenta)
                img->setPixel(x, y, qRgb(r, 40, b));
        }
}

QFont UiFont(int pixelSize, bool bold) {
    // Looked up once, at the first call, which needs a running QGuiApplication. An empty result
    // leaves Qt's default family in place.
    static const QString family = [] {
        const QString wanted = QStringLiteral("WenQuanYi Micro Hei");
        return QFontDatabase::families().contains(wanted) ? wanted : QString();
    }();
    QFont f;
    if (!family.isEmpty()) f.setFamily(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void DrawText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour,
              int pixelSize, bool bold, int flags) {
    p.save();
    p.setFont(UiFont(pixelSize, bold));
    p.setPen(colour);
    p.drawText(box, flags | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace art
