// Portraits (the nine built-in faces, the brand face, offline and default
// faces) and the status marks drawn over them.

#include "art_common.h"

#include <QPainterPath>
#include <QStringList>

using namespace art;

namespace {

// None also means no face: DrawPerson stops after the head for it.
enum class Hair { None, Short, Side, Long, Bob, Ponytail };

// The tables below fill this by position, so the order of the members matters: "false, true" after
// the style means no glasses but a cap.
struct Look {
    QColor bg, shirt, skin, hair;
    Hair style;
    bool glasses = false;
    bool cap = false;
    bool bow = false;
};

const QColor kSkin(248, 218, 190);

// Portrait numbers 2 to 5 are the male strip, 6 to 9 the female strip.
const Look kMale[4] = {
    {QColor(206, 232, 214), QColor(56, 132, 88), kSkin, QColor(52, 40, 34), Hair::Short},
    {QColor(252, 226, 198), QColor(206, 112, 48), QColor(236, 196, 160), QColor(96, 62, 30),
     Hair::Side},
    {QColor(218, 222, 250), QColor(70, 84, 172), kSkin, QColor(28, 28, 40), Hair::Short, true},
    {QColor(250, 230, 222), QColor(176, 50, 62), QColor(230, 190, 150), QColor(150, 96, 50),
     Hair::Short, false, true},
};
const Look kFemale[4] = {
    {QColor(252, 220, 232), QColor(212, 86, 130), kSkin, QColor(64, 40, 30), Hair::Long},
    {QColor(230, 218, 250), QColor(136, 88, 190), kSkin, QColor(160, 96, 42), Hair::Ponytail},
    {QColor(210, 238, 240), QColor(34, 148, 160), QColor(236, 200, 168), QColor(30, 24, 24),
     Hair::Bob},
    {QColor(252, 240, 198), QColor(222, 160, 36), kSkin, QColor(120, 62, 40), Hair::Long, false,
     false, true},
};
// Shirt and skin share one colour in this look and the two after it, which makes them plain
// silhouettes.
const Look kBrand = {QColor(214, 232, 252), kAccent, kAccent, kAccent, Hair::None};
const Look kOffline = {QColor(224, 225, 228), QColor(150, 153, 160), QColor(150, 153, 160),
                       QColor(150, 153, 160), Hair::None};
const Look kDefault = {QColor(232, 240, 250), QColor(172, 188, 210), QColor(172, 188, 210),
                       QColor(172, 188, 210), Hair::None};

// Paints from back to front in a 32 x 32 coordinate space. The caller sets scale and antialiasing.
void DrawPerson(QPainter& p, const Look& l) {
    p.setPen(Qt::NoPen);
    // Hair that falls behind the head and shoulders.
    p.setBrush(l.hair);
    // Drawn before shoulders and head, which then cover the inner part and leave only the hair
    // around them visible.
    if (l.style == Hair::Long) p.drawRoundedRect(QRectF(7.5, 5, 17, 20), 7, 7);
    if (l.style == Hair::Bob) p.drawRoundedRect(QRectF(8, 4.5, 16, 15), 6, 6);
    if (l.style == Hair::Ponytail) p.drawEllipse(QRectF(21, 6.5, 6, 11.5));
    // Shoulders.
    p.setBrush(l.shirt);
    // The ellipse reaches down to 44, past the 32-unit picture, so only its upper curve shows as
    // shoulders.
    p.drawEllipse(QRectF(3.5, 20, 25, 24));
    // Head.
    p.setBrush(l.skin);
    // The neck closes the gap between the round chin and the shoulders.
    p.drawRect(QRectF(14, 18, 4, 3));
    p.drawEllipse(QRectF(9.5, 5.5, 13, 15.5));
    if (l.style == Hair::None) return;
    // Hair on top of the head.
    p.setBrush(l.hair);
    QPainterPath top;
    top.moveTo(9.2, 12.5);
    // The first curve goes over the crown from left to right, and the second returns along the
    // forehead to the start, so the filled path is a cap of hair with a fringe. "Side" pulls the
    // return curve lower on the left.
    top.cubicTo(8.5, 3, 23.5, 3, 22.8, 12.5);
    if (l.style == Hair::Side)
        top.cubicTo(20, 8.5, 14, 11, 9.2, 12.5);
    else
        top.cubicTo(20, 9, 12, 9, 9.2, 12.5);
    p.drawPath(top);
    if (l.cap) {
        p.setBrush(QColor(40, 110, 200));
        // Qt counts these angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. Its flat edge at 9.05 disappears under the peak, which spans 8.4 to 10.2.
        p.drawChord(QRectF(9, 3.8, 14, 10.5), 0, 180 * 16);
        p.drawRect(QRectF(16, 8.4, 9.5, 1.8));
    }
    // Eyes and mouth.
    p.setBrush(QColor(50, 36, 30));
    p.drawEllipse(QPointF(13.4, 13.6), 1.0, 1.15);
    p.drawEllipse(QPointF(18.6, 13.6), 1.0, 1.15);
    QPen mouth(QColor(170, 80, 70), 0.9);
    mouth.setCapStyle(Qt::RoundCap);
    p.setPen(mouth);
    p.setBrush(Qt::NoBrush);
    // Starts at -20 degrees and runs 140 degrees clockwise through the lowest point, which gives a
    // smile.
    p.drawArc(QRectF(14, 15, 4, 3), -20 * 16, -140 * 16);
    if (l.glasses) {
        p.setPen(QPen(QColor(30, 30, 40), 0.8));
        p.drawEllipse(QPointF(13.4, 13.6), 2.1, 1.9);
        p.drawEllipse(QPointF(18.6, 13.6), 2.1, 1.9);
        // Joins the inner rims of the lenses: 13.4 + 2.1 = 15.5 and 18.6 - 2.1 = 16.5.
        p.drawLine(QPointF(15.5, 13.6), QPointF(16.5, 13.6));
    }
    if (l.bow) {
        // The mouth and the glasses have set a pen, which would otherwise outline the bow.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(226, 60, 80));
        p.drawEllipse(QRectF(19.5, 3.2, 4, 3.4));
        p.drawEllipse(QRectF(22.7, 3.2, 4, 3.4));
    }
}

QImage Portrait(const Look& l, int size) {
    QImage img = NewPicture(size, size, l.bg);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit drawing onto the wanted size: at 40 pixels one unit is 1.25 pixels.
        p.scale(size / 32.0, size / 32.0);
        DrawPerson(p, l);
    }
    // The frame is set pixel by pixel after the painter has closed, so it also covers the
    // shoulders where they meet the border.
    const QRgb edge = Mix(l.bg, QColor(40, 60, 90), 0.35).rgb();
    for (int i = 0; i < size; ++i) {
        img.setPixel(i, 0, edge);
        img.setPixel(i, size - 1, edge);
        img.setPixel(0, i, edge);
        img.setPixel(size - 1, i, edge);
    }
    return img;
}

} // namespace

QImage PaintFaces(const SkinEntry& e) {
    const QString set = e.look.value(QStringLiteral("set"));
    const int size = e.height;
    // The portraits are square and stand side by side, so the width has to be a multiple of the
    // height: 128 x 32 holds four.
    if (size <= 0 || e.width % size != 0) return {};
    const int frames = e.width / size;
    QImage img = NewPicture(e.width, e.height, kBody);
    QPainter p(&img);
    for (int i = 0; i < frames; ++i) {
        const Look* look = nullptr;
        if (set == QLatin1String("male") && i < 4)
            look = &kMale[i];
        else if (set == QLatin1String("female") && i < 4)
            look = &kFemale[i];
        else if (set == QLatin1String("brand"))
            look = &kBrand;
        else if (set == QLatin1String("offline"))
            look = &kOffline;
        else if (set == QLatin1String("default"))
            look = &kDefault;
        // An unknown set, or a fifth frame in a set of four, makes the whole picture null, which
        // PaintSkinEntry reports as an error.
        if (!look) return {};
        p.drawImage(i * size, 0, Portrait(*look, size));
    }
    // Ends the painter before the steps below change the pixels directly.
    p.end();
    // Cuts the outer corners of the whole picture, not those of each portrait. The border is the
    // edge colour that Portrait gives the offline face, whichever set is drawn.
    if (e.cornerRadius > 0 && SkinKeyIsColour(e.key))
        CutCorners(&img, e.cornerRadius, QColor::fromRgb(SkinKeyRgb(e.key)),
                   Mix(kOffline.bg, QColor(40, 60, 90), 0.35));
    if (e.key == QLatin1String("opaque")) AvoidKeyColours(&img);
    return img;
}

namespace {

// One status mark in a 10 x 10 box; false for an unknown mark.
bool DrawStatusMark(QPainter& p, const QString& s) {
    // Inset by half a pixel so that the 1-pixel outline stays inside the 10 x 10 box.
    const QRectF disc(0.5, 0.5, 9, 9);
    if (s == QLatin1String("away")) {
        p.setPen(QPen(QColor(168, 106, 0), 1));
        p.setBrush(QColor(250, 176, 30));
        p.drawEllipse(disc);
        p.setPen(QPen(QColor(90, 56, 0), 1.2));
        p.drawLine(QPointF(5, 5), QPointF(5, 2.4));
        p.drawLine(QPointF(5, 5), QPointF(7, 6.2));
    } else if (s == QLatin1String("busy")) {
        p.setPen(QPen(QColor(150, 30, 24), 1));
        p.setBrush(QColor(224, 58, 46));
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 248));
        p.drawRect(QRectF(2.2, 4, 5.6, 2));
    } else if (s == QLatin1String("pending")) {
        p.setPen(QPen(QColor(30, 80, 160), 1));
        p.setBrush(QColor(70, 136, 226));
        p.drawEllipse(disc);
        p.setPen(QPen(QColor(255, 252, 250), 1.2));
        p.setBrush(Qt::NoBrush);
        // The arc runs 250 degrees clockwise from the left over the top, and with the short stem
        // and the dot it forms a question mark.
        p.drawArc(QRectF(3.2, 2, 3.6, 3.4), 200 * 16, -250 * 16);
        p.drawLine(QPointF(5, 5.4), QPointF(5, 6.2));
        p.drawPoint(QPointF(5, 7.8));
    } else if (s == QLatin1String("invisible")) {
        p.setPen(QPen(QColor(96, 106, 124), 1.6));
        p.setBrush(QColor(232, 236, 242));
        p.drawEllipse(QRectF(1.2, 1.2, 7.6, 7.6));
    } else {
        return false;
    }
    return true;
}

} // namespace

QImage PaintStatusMarks(const SkinEntry& e) {
    const QStringList order = e.look.value(QStringLiteral("order")).split(QLatin1Char(','));
    const int side = e.height;
    // One square per name: "away,busy" at a height of 10 needs a width of exactly 20.
    if (order.size() * side != e.width) return {};
    QImage argb = NewTransparent(e.width, e.height);
    QPainter p(&argb);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < order.size(); ++i) {
        // Saving and restoring keeps the shifts and scales of the marks from adding up.
        p.save();
        p.translate(i * side, 0);
        p.scale(side / 10.0, side / 10.0);
        const bool drawn = DrawStatusMark(p, order[i]);
        p.restore();
        if (!drawn) return {};
    }
    p.end();
    // Pixels that are less than half covered turn into the key colour, so the soft edges of the
    // drawing end as a hard mask.
    return FlattenOnKey(argb, kMagenta, kWhite);
}

QImage PaintTrayIcon(const SkinEntry& e) {
    // The program's mark in the colour of the status; away and busy carry
    // their mark at the bottom right; the blink phase is empty.
    const QString status = e.look.value(QStringLiteral("status"));
    QImage argb = NewTransparent(e.width, e.height);
    // For "blank" nothing is drawn, so the flattened picture consists of the key colour alone.
    if (status != QLatin1String("blank")) {
        QColor ink;
        QString mark;
        if (status == QLatin1String("online")) {
            ink = kAccent;
        } else if (status == QLatin1String("away") || status == QLatin1String("busy")) {
            ink = kAccent;
            mark = status;
        } else if (status == QLatin1String("invisible")) {
            // Invisible gets a paler ink and carries its ring as well.
            ink = QColor(150, 164, 186);
            mark = status;
        } else if (status == QLatin1String("offline")) {
            ink = QColor(128, 132, 140);
        } else {
            return {};
        }
        QPainter p(&argb);
        p.setRenderHint(QPainter::Antialiasing);
        DrawGlyph(p, QStringLiteral("brand"), QRectF(0, 0, e.width, e.height), ink);
        if (!mark.isEmpty()) {
            // On a 16-pixel icon the mark is 8.8 pixels wide and starts at 7.2, and so ends at the
            // lower right corner.
            const double side = e.width * 0.55;
            p.translate(e.width - side, e.height - side);
            p.scale(side / 10.0, side / 10.0);
            DrawStatusMark(p, mark);
        }
    }
    return FlattenOnKey(argb, kMagenta, kWhite);
}
