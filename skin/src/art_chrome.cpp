// Window chrome: frames, backgrounds, caption buttons, bars, strips.

#include "art_common.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>

using namespace art;

namespace {

// Colours one row of the caption band for a frame without focus. Rows 0 to 19 equal LightBand,
// rows 20 to 32 fade to a pale grey, rows 33 and 34 form a separating line, and the rest is body
// colour. The test for 35 has to come before the one for 33, which would also catch those rows.
QColor UnfocusedBand(int y) {
    if (y >= 35) return kBody;
    if (y >= 33) return QColor(214, 222, 233);
    if (y < 20) return LightBand(y);
    // The factor runs from 1/14 in row 20 to 13/14 in row 32, so the fade leaves LightBand without
    // a visible step.
    return Mix(LightBand(y), QColor(234, 238, 244), (y - 19) / 14.0);
}

// Tells whether a look's backdrop needs white ink. The bands are matched by prefix, so the "@N"
// row offset after the name does not matter, while "panel" has to match in full. Any other
// backdrop counts as light.
bool IsDark(const QString& bg) {
    return bg == QLatin1String("panel") || bg.startsWith(QLatin1String("band:main")) ||
           bg.startsWith(QLatin1String("band:drift"));
}

// Opens its own painter on the picture. Qt allows one active painter per image, so callers have to
// call this before they open theirs or after theirs has ended.
void BrandMark(QImage* img, const QRectF& box, const QColor& ink) {
    QPainter p(img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawGlyph(p, QStringLiteral("brand"), box, ink);
}

const QColor kTrack(236, 242, 250);
const QColor kTrackEdge(214, 226, 242);
const QColor kThumb(190, 212, 240);
const QColor kThumbEdge(120, 156, 200);
const QColor kArrowInk(70, 100, 150);

// Draws a filled arrow centred in the box, twice as wide as it is deep. With an 8 x 8 box around
// (8, 8), s is 4, so direction 0 has its base from (4, 10) to (12, 10) and its tip at (8, 6).
void Triangle(QImage* img, const QRectF& box, int dir, const QColor& ink) {
    // dir: 0 up, 1 down, 2 left, 3 right
    QPainter p(img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height()) / 2.0;
    QPolygonF t;
    switch (dir) {
    case 0:
        t << QPointF(c.x() - s, c.y() + s / 2) << QPointF(c.x() + s, c.y() + s / 2)
          << QPointF(c.x(), c.y() - s / 2);
        break;
    case 1:
        t << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2)
          << QPointF(c.x(), c.y() + s / 2);
        break;
    case 2:
        t << QPointF(c.x() + s / 2, c.y() - s) << QPointF(c.x() + s / 2, c.y() + s)
          << QPointF(c.x() - s / 2, c.y());
        break;
    default:
        t << QPointF(c.x() - s / 2, c.y() - s) << QPointF(c.x() - s / 2, c.y() + s)
          << QPointF(c.x() + s / 2, c.y());
        break;
    }
    // Without a pen the polygon keeps its exact size; an outline would widen it.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(t);
}

QImage ArrowButton(int w, int h, int dir) {
    // The track colour goes down first because it stays visible outside the rounded corners of the
    // button.
    QImage img = NewPicture(w, h, kTrack);
    CrispRoundRectGradient(&img, img.rect(), 2, QColor(250, 252, 255), QColor(222, 234, 248),
                           QColor(160, 186, 220));
    Triangle(&img, QRectF(w / 2.0 - 4, h / 2.0 - 4, 8, 8), dir, kArrowInk);
    return img;
}

// Draws a scroll thumb on the track colour. The ridges lie across the direction of movement, so
// "vertical" swaps the roles of width and height in the loops below.
QImage Thumb(int w, int h, bool vertical, bool ridges) {
    QImage img = NewPicture(w, h, kTrack);
    CrispRoundRect(&img, img.rect(), 3, kThumb, kThumbEdge);
    if (ridges) {
        for (int i = -1; i <= 1; ++i) {
            // Three ridges, 3 pixels apart around the middle: a vertical thumb 30 high gets dark
            // rows at 12, 15 and 18, each with a light row right after it.
            const int at = (vertical ? h : w) / 2 + i * 3;
            for (int k = -3; k <= 3; ++k) {
                const int across = (vertical ? w : h) / 2 + k;
                const QPoint dark = vertical ? QPoint(across, at) : QPoint(at, across);
                const QPoint light = vertical ? QPoint(across, at + 1) : QPoint(at + 1, across);
                // The ridges have a fixed size, so on a small thumb some pixels fall outside: at a
                // width of 6, k = 3 gives column 6. QImage::setPixel must not be given such a
                // position.
                if (img.rect().contains(dark)) img.setPixel(dark, kThumbEdge.rgb());
                if (img.rect().contains(light)) img.setPixel(light, QColor(236, 243, 252).rgb());
            }
        }
    }
    return img;
}

} // namespace

QImage PaintFrame(const SkinEntry& e) {
    // Any state other than "unfocused", an empty one included, is painted as active.
    const bool active = e.state != QLatin1String("unfocused");
    QImage img = NewPicture(e.width, e.height, kBody);
    // Rows from 35 on already have the body colour from NewPicture; the second limit keeps shorter
    // pictures within bounds.
    for (int y = 0; y < 35 && y < e.height; ++y) {
        const QRgb c = (active ? LightBand(y) : UnfocusedBand(y)).rgb();
        for (int x = 0; x < e.width; ++x)
            img.setPixel(x, y, c);
    }
    BrandMark(&img, QRectF(10, 9, 16, 16), active ? kAccent : QColor(160, 170, 186));
    // Runs last, because anything painted over the corners afterwards could disturb the exact key
    // colour that the mask needs.
    CutCorners(&img, e.cornerRadius, kMagenta, kLine);
    return img;
}

QImage PaintTitlePiece(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, QStringLiteral("band:light@0"));
    // The mark uses the same box as in PaintFrame, so a left piece and a whole frame show it at
    // the same place.
    if (e.look.value(QStringLiteral("part")) == QLatin1String("left"))
        BrandMark(&img, QRectF(10, 9, 16, 16), kAccent);
    return img;
}

QImage PaintMainBand(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, QStringLiteral("band:main@0"));
    // Row 114 is the last one of the main band and is fixed here, so the entry has to be at least
    // 115 rows high.
    for (int x = 0; x < e.width; ++x)
        img.setPixel(x, 114, QColor(58, 104, 164).rgb());
    if (e.look.value(QStringLiteral("part")) == QLatin1String("left")) {
        BrandMark(&img, QRectF(8, 7, 16, 16), kWhite);
        QPainter p(&img);
        DrawText(p, QRectF(28, 5, 90, 20), e.label, kWhite, 13, true,
                 Qt::AlignLeft | Qt::AlignVCenter);
        // Holder behind the own face (drawn by the window at 15,45).
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        p.setBrush(QColor(255, 255, 255, 40));
        // The half-pixel origin centres the 1-pixel pen on column 12 and row 42, which keeps the
        // straight edges sharp despite antialiasing. Pen and fill are translucent, so the band
        // shows through.
        p.drawRoundedRect(QRectF(12.5, 42.5, 37, 37), 4, 4);
    }
    return img;
}

QImage PaintLoginBackground(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    for (int y = 0; y < e.height; ++y) {
        // Three zones from top to bottom: the main band in rows 0 to 114, the panel colour down to
        // row 375, then the body. Row 376 is overwritten below with a dividing line, so the
        // picture needs at least 377 rows.
        const QColor c = y < 115 ? MainBand(y) : (y < 376 ? kPanel : kBody);
        for (int x = 0; x < e.width; ++x)
            img.setPixel(x, y, c.rgb());
    }
    for (int x = 0; x < e.width; ++x)
        img.setPixel(x, 376, kLine.rgb());
    BrandMark(&img, QRectF(e.width / 2.0 - 28, 46, 56, 56), kWhite);
    {
        // The enclosing block ends this painter before CutCorners changes single pixels. The label
        // is drawn twice, as the large centred title and as the small caption at the top left.
        QPainter p(&img);
        DrawText(p, QRectF(0, 110, e.width, 34), e.label, kWhite, 26, true);
        DrawText(p, QRectF(10, 6, 120, 18), e.label, QColor(220, 234, 252), 12, false,
                 Qt::AlignLeft | Qt::AlignVCenter);
    }
    CutCorners(&img, e.cornerRadius, kMagenta, QColor(40, 84, 146));
    return img;
}

QImage PaintDriftBackground(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, QStringLiteral("band:drift@0"));
    // The divider in column 19 stays 4 rows clear of both ends: a bar 22 high gets it in rows 4 to
    // 17.
    for (int y = 4; y < e.height - 4; ++y)
        img.setPixel(19, y, QColor(110, 156, 210).rgb());
    CutCorners(&img, e.cornerRadius, kMagenta, QColor(30, 70, 130));
    return img;
}

// Builds the button in layers: backdrop, top line, face, glyph. In the normal state there is no
// face, so the glyph stands directly on the backdrop.
QImage PaintCaptionButton(const SkinEntry& e) {
    const QString bg = e.look.value(QStringLiteral("bg"), QStringLiteral("band:light@0"));
    const QString glyph = e.look.value(QStringLiteral("glyph"));
    const bool dark = IsDark(bg);
    const bool close = glyph == QLatin1String("close");
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, bg);
    // Light backdrops repeat the frame's border colour in row 0, as the button's own backdrop
    // would otherwise interrupt that line.
    if (!dark)
        for (int x = 0; x < e.width; ++x)
            img.setPixel(x, 0, kLine.rgb());
    // Leaves one column free on each side, two rows above and one below. A 20 x 18 button has its
    // face in columns 1 to 18 and rows 2 to 16.
    const QRect face(1, 2, e.width - 2, e.height - 3);
    QColor ink = dark ? kWhite : QColor(44, 70, 110);
    if (e.state == QLatin1String("hover")) {
        if (close) {
            CrispRoundRect(&img, face, 3, QColor(228, 86, 74), QColor(190, 60, 50));
            // The red face needs white ink on light backdrops too, where the ink chosen above is
            // dark blue.
            ink = kWhite;
        } else if (dark) {
            // The band changes colour from row to row, so row 10 of the picture serves as the base
            // for one flat fill. Hover blends it with white, down with black.
            CrispRoundRect(&img, face, 3, Mix(Backdrop(bg, 10), kWhite, 0.25),
                           Mix(Backdrop(bg, 10), kWhite, 0.5));
        } else {
            CrispRoundRect(&img, face, 3, QColor(250, 252, 255), kLine);
        }
    } else if (e.state == QLatin1String("down")) {
        if (close) {
            CrispRoundRect(&img, face, 3, QColor(190, 54, 44), QColor(150, 40, 34));
            ink = kWhite;
        } else if (dark) {
            CrispRoundRect(&img, face, 3, Mix(Backdrop(bg, 10), QColor(0, 0, 0), 0.2),
                           Mix(Backdrop(bg, 10), QColor(0, 0, 0), 0.35));
        } else {
            CrispRoundRect(&img, face, 3, QColor(184, 208, 238), QColor(90, 130, 180));
        }
    }
    QPainter p(&img);
    // QRectF keeps the fraction that the integer QRect::center() would drop: the 20 x 18 button
    // has its centre at (10, 9.5). The pressed glyph moves by half a pixel each way.
    const QPointF c =
        QRectF(face).center() + (e.state == QLatin1String("down") ? QPointF(0.5, 0.5) : QPointF());
    QPen pen(ink, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (close) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
    } else if (glyph == QLatin1String("min")) {
        p.fillRect(QRectF(c.x() - 4, c.y() + 2, 8, 2).toRect(), ink);
    } else {
        // Any glyph other than "close" and "min" ends up here as a small window outline. toRect()
        // rounds to whole pixels, which keeps the lines sharp without antialiasing.
        const QRect box = QRectF(c.x() - 4, c.y() - 4, 8, 8).toRect();
        p.setPen(QPen(ink, 1));
        // A 1-pixel pen makes drawRect cover one column and one row more than the rectangle's
        // size, hence the reduction to stay within 8 x 8.
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(box.left(), box.top(), box.width(), 2), ink);
    }
    return img;
}

QImage PaintStdButton(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    QColor top(255, 255, 255), bottom(222, 234, 248), border(110, 146, 190);
    if (e.state == QLatin1String("hover")) {
        top = QColor(252, 253, 255);
        bottom = QColor(206, 224, 246);
        border = QColor(70, 120, 180);
    } else if (e.state == QLatin1String("down")) {
        // Pressed reverses the gradient, dark above and light below, so that the button looks
        // sunken. An unknown state keeps the normal colours.
        top = QColor(196, 216, 240);
        bottom = QColor(226, 236, 250);
        border = QColor(60, 100, 160);
    }
    CrispRoundRectGradient(&img, img.rect(), 3, top, bottom, border);
    return img;
}

QImage PaintScrollPart(const SkinEntry& e) {
    const QString part = e.look.value(QStringLiteral("part"));
    if (part == QLatin1String("up")) return ArrowButton(e.width, e.height, 0);
    if (part == QLatin1String("down")) return ArrowButton(e.width, e.height, 1);
    if (part == QLatin1String("grip")) {
        QImage img = NewPicture(e.width, e.height, kThumb);
        // Rows 1, 5, 9 are dark and rows 3, 7, 11 light, since row % 4 alternates between 1 and 3.
        // The even rows and the outer border keep the thumb colour.
        for (int row = 1; row < e.height - 1; row += 2)
            for (int x = 1; x < e.width - 1; ++x)
                img.setPixel(x, row, (row % 4 == 1 ? kThumbEdge : QColor(236, 243, 252)).rgb());
        return img;
    }
    if (part.startsWith(QLatin1String("thumb"))) {
        // One rounded thumb, cut into its top cap, stretchable middle and bottom cap.
        const QImage whole = Thumb(e.width, 12, true, false);
        if (part == QLatin1String("thumb-top")) return whole.copy(0, 0, e.width, e.height);
        if (part == QLatin1String("thumb-bottom"))
            return whole.copy(0, 12 - e.height, e.width, e.height);
        // Any other "thumb" part is the middle. Its rows are all alike, so it can be stretched in
        // height, and its side columns continue the border of the caps.
        QImage mid = NewPicture(e.width, e.height, kThumb);
        for (int y = 0; y < e.height; ++y) {
            mid.setPixel(0, y, kThumbEdge.rgb());
            mid.setPixel(e.width - 1, y, kThumbEdge.rgb());
        }
        return mid;
    }
    QImage track = NewPicture(e.width, e.height, kTrack);
    for (int y = 0; y < e.height; ++y)
        track.setPixel(0, y, kTrackEdge.rgb());
    return track;
}

QImage PaintListSkinPart(const SkinEntry& e) {
    const QString part = e.look.value(QStringLiteral("part"));
    const int w = e.width, h = e.height;
    if (part.startsWith(QLatin1String("header"))) {
        QImage img = NewPicture(w, h, kBody);
        for (int y = 0; y < h; ++y) {
            const QColor c =
                y == h - 1 ? QColor(170, 190, 215)
                           : Mix(QColor(252, 253, 255), QColor(224, 234, 248), double(y) / (h - 2));
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, c.rgb());
        }
        const QColor edge(170, 190, 215);
        if (part == QLatin1String("header-start"))
            for (int y = 0; y < h; ++y)
                img.setPixel(0, y, edge.rgb());
        // The separator at the end is lighter and keeps 2 rows clear above and below, unlike the
        // full-height line of "header-start".
        if (part == QLatin1String("header-end"))
            for (int y = 2; y < h - 2; ++y)
                img.setPixel(w - 1, y, QColor(190, 205, 225).rgb());
        return img;
    }
    if (part == QLatin1String("h-left")) return ArrowButton(w, h, 2);
    if (part == QLatin1String("h-right")) return ArrowButton(w, h, 3);
    if (part == QLatin1String("v-up")) return ArrowButton(w, h, 0);
    if (part == QLatin1String("v-down")) return ArrowButton(w, h, 1);
    if (part == QLatin1String("h-thumb")) return Thumb(w, h, false, true);
    if (part == QLatin1String("v-thumb")) return Thumb(w, h, true, true);
    // The remaining parts are pieces of track that differ only in their edge lines. An unknown
    // part comes out as plain track colour.
    QImage img = NewPicture(w, h, kTrack);
    if (part == QLatin1String("h-span"))
        for (int x = 0; x < w; ++x)
            img.setPixel(x, 0, kTrackEdge.rgb());
    if (part == QLatin1String("v-span"))
        for (int y = 0; y < h; ++y)
            img.setPixel(0, y, kTrackEdge.rgb());
    if (part == QLatin1String("v-top"))
        for (int x = 0; x < w; ++x)
            img.setPixel(x, 0, kTrackEdge.rgb());
    if (part == QLatin1String("v-bottom"))
        for (int x = 0; x < w; ++x)
            img.setPixel(x, h - 1, kTrackEdge.rgb());
    // Both end pieces also get the left edge, so it continues unbroken through "v-top", "v-span"
    // and "v-bottom".
    if (part == QLatin1String("v-top") || part == QLatin1String("v-bottom"))
        for (int y = 0; y < h; ++y)
            img.setPixel(0, y, kTrackEdge.rgb());
    return img;
}

QImage PaintMenuStrip(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    for (int y = 0; y < e.height; ++y) {
        const QColor c = Mix(QColor(226, 238, 252), QColor(96, 146, 204), double(y) / e.height);
        for (int x = 0; x < e.width; ++x)
            img.setPixel(x, y, c.rgb());
        img.setPixel(e.width - 1, y, QColor(190, 210, 236).rgb());
    }
    // The menu shows the strip's bottom part, so the name sits at the bottom,
    // inside the rows that even the shortest menu shows (the kit's
    // kMenuStripNameRows, 50).
    constexpr int kNameRows = 50;
    constexpr int kBottomGap = 5;
    int size = 13;
    // The name runs along the strip, so its advance has to fit into 50 - 2 * 5 = 40 pixels. The
    // size drops from 13 to 9 at the lowest, and 9 is used even if the name is still too long.
    while (size > 9 &&
           QFontMetrics(UiFont(size, true)).horizontalAdvance(e.label) > kNameRows - 2 * kBottomGap)
        --size;
    QPainter p(&img);
    // After the turn by -90 degrees the text's x axis points up and its y axis to the right. On a
    // strip 24 wide and 200 high the origin is (5, 195): the 14-pixel line is centred in columns 5
    // to 18 and the name climbs from row 195.
    p.translate((e.width - 14) / 2.0, e.height - kBottomGap);
    p.rotate(-90);
    DrawText(p, QRectF(0, 0, kNameRows, 14), e.label, kWhite, size, true,
             Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}

QImage PaintLogo(const SkinEntry& e) {
    const QString bg = e.look.value(QStringLiteral("bg"), QStringLiteral("band:main@0"));
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, bg);
    // Mark and label share one ink, so the logo stays readable on either kind of backdrop.
    const QColor ink = IsDark(bg) ? kWhite : kAccent;
    BrandMark(&img, QRectF(2, (e.height - 14) / 2.0, 14, 14), ink);
    QPainter p(&img);
    DrawText(p, QRectF(18, 0, e.width - 18, e.height), e.label, ink, 12, true,
             Qt::AlignLeft | Qt::AlignVCenter);
    return img;
}
