// The 25 emoticons: small two-frame animations on a 24 x 24 grid.

#include "art_common.h"

#include <QPainterPath>

using namespace art;

namespace {

const QColor kYellow(255, 212, 64);
const QColor kYellowEdge(196, 132, 16);
const QColor kFeature(86, 50, 12);
const QColor kRed(222, 52, 60);

// Round caps and joins keep short strokes soft; a width is in grid units and grows with the
// painter's scale.
QPen Line(const QColor& c, double w) {
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Must come before the features, because it fills the whole face. The gradient's centre lies up
// and left of the middle, like a light from there. With its 1.2 pen the circle spans 1.4 to 22.6,
// inside the grid.
void Head(QPainter& p, const QColor& fill = kYellow, const QColor& edge = kYellowEdge) {
    QRadialGradient g(QPointF(9, 8), 13);
    g.setColorAt(0, fill.lighter(112));
    g.setColorAt(1, fill);
    p.setPen(Line(edge, 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 20, 20));
}

// The eyes sit 3.5 units either side of the centre line x 12. A larger y makes room for brows and
// a smaller ry narrows the eyes.
void DotEyes(QPainter& p, double y = 9.5, double ry = 1.8) {
    p.setPen(Qt::NoPen);
    p.setBrush(kFeature);
    p.drawEllipse(QPointF(8.5, y), 1.4, ry);
    p.drawEllipse(QPointF(15.5, y), 1.4, ry);
}

// Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Happy eyes run
// from 20 to 160 degrees, the upper arc; the others mirror that below, which reads as closed lids.
void ArcEyes(QPainter& p, bool happy) {
    p.setPen(Line(kFeature, 1.3));
    p.setBrush(Qt::NoBrush);
    const int start = happy ? 20 * 16 : -20 * 16;
    const int span = happy ? 140 * 16 : -140 * 16;
    p.drawArc(QRectF(6.5, 8, 4, 3.5), start, span);
    p.drawArc(QRectF(13.5, 8, 4, 3.5), start, span);
}

void Smile(QPainter& p, double width = 8, double depth = 5) {
    p.setPen(Line(kFeature, 1.3));
    p.setBrush(Qt::NoBrush);
    // Centred on x 12 whatever the width: 8 gives x 8 to 16. The arc runs clockwise from -15 to
    // -165 degrees, the lower part of the ellipse.
    p.drawArc(QRectF(12 - width / 2, 11, width, depth), -15 * 16, -150 * 16);
}

// Takes whole degrees, unlike Qt's own calls. From 0, a span of -180 keeps the lower half
// (laughing), 180 the upper half (crying) and 360 the full ellipse.
void OpenMouth(QPainter& p, const QRectF& r, int startDeg, int spanDeg) {
    p.setPen(Line(kFeature, 1.1));
    p.setBrush(QColor(150, 40, 40));
    p.drawChord(r, startDeg * 16, spanDeg * 16);
}

// Sets only the pen; the brush stays as the caller left it. Angry brows drop towards the nose,
// from 6.5 to 8.2; the others rise towards it, from 7.8 to 6.4.
void Brows(QPainter& p, bool angry) {
    p.setPen(Line(kFeature, 1.3));
    if (angry) {
        p.drawLine(QPointF(6, 6.5), QPointF(10.5, 8.2));
        p.drawLine(QPointF(18, 6.5), QPointF(13.5, 8.2));
    } else {
        p.drawLine(QPointF(6, 7.8), QPointF(10.5, 6.4));
        p.drawLine(QPointF(18, 7.8), QPointF(13.5, 6.4));
    }
}

// The pointed tip is at the given point and the round end len below it, so a larger len stretches
// the drop downwards without moving its top.
void Tear(QPainter& p, QPointF at, double len) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 160, 240));
    QPainterPath t;
    t.moveTo(at);
    t.cubicTo(at + QPointF(-1.8, len * 0.6), at + QPointF(-1.8, len), at + QPointF(0, len));
    t.cubicTo(at + QPointF(1.8, len), at + QPointF(1.8, len * 0.6), at);
    p.drawPath(t);
}

// Starts at the lower tip, 0.9 s below c, climbs the left side to the notch 0.35 s above c and
// mirrors that on the right. The outline is a darker shade of the fill, so one colour is enough.
void Heart(QPainter& p, QPointF c, double s, const QColor& fill) {
    QPainterPath h;
    h.moveTo(c + QPointF(0, s * 0.9));
    h.cubicTo(c + QPointF(-s * 1.2, 0), c + QPointF(-s * 0.9, -s * 0.9), c + QPointF(0, -s * 0.35));
    h.cubicTo(c + QPointF(s * 0.9, -s * 0.9), c + QPointF(s * 1.2, 0), c + QPointF(0, s * 0.9));
    p.setPen(Line(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawPath(h);
}

void Thumb(QPainter& p, bool up, int f) {
    p.save();
    // The second frame moves the hand one unit the way the thumb points. This comes before the
    // flip, so f still counts in upright units.
    p.translate(0, up ? -f : f);
    if (!up) {
        // Mirrors the one drawing top to bottom: y becomes 24 - y, so the thumb's tip goes from 4
        // to 20.
        p.translate(0, 24);
        p.scale(1, -1);
    }
    p.setPen(Line(QColor(176, 116, 40), 1.1));
    p.setBrush(QColor(252, 206, 120));
    QPainterPath h;
    h.moveTo(6, 11);
    h.lineTo(10, 11);
    h.lineTo(12, 4);
    h.cubicTo(14.5, 3.5, 15, 6, 14, 10);
    h.lineTo(19, 10);
    h.cubicTo(21, 10, 21, 13, 19.5, 13.2);
    h.cubicTo(21, 14, 20.5, 16.5, 19, 16.5);
    h.cubicTo(20, 17.5, 19.5, 20, 17.5, 20);
    h.lineTo(10, 20);
    h.lineTo(6, 20);
    h.closeSubpath();
    p.drawPath(h);
    // The cuff is drawn after the hand to cover the wrist's edge; its colour tells approval from
    // disapproval.
    p.setBrush(up ? QColor(70, 130, 210) : QColor(200, 70, 60));
    p.drawRect(QRectF(3, 10.5, 4, 10));
    p.restore();
}

// Draws frame f, 0 or 1, of one emoticon in 24-unit coordinates. Later shapes cover earlier ones,
// so the order within a case matters. Pen and brush carry over between calls, so a case sets them
// again where a helper left others.
void Draw(QPainter& p, int index, int f) {
    switch (index) {
    case 0: // smile: blinks
        Head(p);
        if (f)
            ArcEyes(p, false);
        else
            DotEyes(p);
        Smile(p);
        break;
    case 1: // laugh
        Head(p);
        ArcEyes(p, true);
        // The chord's flat side stays at y 14.5 in the first frame and 14 in the second, while the
        // bottom moves from 18.5 to 18.5, so only the upper edge opens.
        OpenMouth(p, QRectF(6.5, f ? 9.5 : 10.5, 11, f ? 9 : 8), 0, -180);
        break;
    case 2: // wink
        Head(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kFeature);
        p.drawEllipse(QPointF(8.5, 9.5), 1.4, 1.8);
        p.setPen(Line(kFeature, 1.3));
        if (f)
            p.drawEllipse(QPointF(15.5, 9.5), 1.4, 1.8);
        else
            p.drawLine(QPointF(13.5, 10), QPointF(17.5, 9));
        Smile(p);
        break;
    case 3: // tongue
        Head(p);
        DotEyes(p);
        p.setPen(Line(kFeature, 1.3));
        p.drawLine(QPointF(8, 14), QPointF(16, 14));
        p.setPen(Line(QColor(190, 60, 80), 1));
        p.setBrush(QColor(240, 110, 130));
        // The lower half of the ellipse hangs from the mouth; its tip moves from y 18 to 19.
        p.drawChord(QRectF(f ? 10 : 9.5, 11, 5, f ? 8 : 7), 0, -180 * 16);
        break;
    case 4: // cool: sunglasses with a glint
        Head(p);
        p.setPen(Line(QColor(20, 20, 30), 1));
        p.setBrush(QColor(30, 34, 50));
        p.drawRoundedRect(QRectF(4.5, 7.5, 6.5, 4.5), 2, 2);
        p.drawRoundedRect(QRectF(13, 7.5, 6.5, 4.5), 2, 2);
        p.drawLine(QPointF(11, 8.5), QPointF(13, 8.5));
        p.setPen(Line(QColor(230, 240, 255), 1));
        // The glint jumps from the left lens to the right one.
        p.drawLine(QPointF(f ? 14.5 : 6, 8.8), QPointF(f ? 15.5 : 7, 8.8));
        Smile(p, 7, 4);
        break;
    case 5: // surprised
        Head(p);
        p.setPen(Line(kFeature, 1));
        p.setBrush(QColor(255, 252, 245));
        p.drawEllipse(QPointF(8.5, 9.5), 2.2, 2.6);
        p.drawEllipse(QPointF(15.5, 9.5), 2.2, 2.6);
        p.setBrush(kFeature);
        p.drawEllipse(QPointF(8.5, 9.8), 0.9, 1);
        p.drawEllipse(QPointF(15.5, 9.8), 0.9, 1);
        OpenMouth(p, QRectF(f ? 9.5 : 10, 14, f ? 5 : 4, f ? 5 : 4), 0, 360);
        break;
    case 6: // faint: spiral eyes turn
        Head(p);
        p.setPen(Line(kFeature, 1.1));
        p.setBrush(Qt::NoBrush);
        for (double x : {8.5, 15.5}) {
            // Both arcs centre on (x, 9.5) and leave a quarter open. The outer gap moves from
            // lower right to upper right while the inner one does the opposite, which suggests
            // turning.
            p.drawArc(QRectF(x - 2.4, 7.1, 4.8, 4.8), f ? 90 * 16 : 0, 270 * 16);
            p.drawArc(QRectF(x - 1.1, 8.4, 2.2, 2.2), f ? 0 : 90 * 16, 270 * 16);
        }
        p.drawLine(QPointF(9, 15.5), QPointF(15, 15.5));
        break;
    case 7: // confused: wavy mouth and a question mark
        Head(p);
        DotEyes(p);
        p.setPen(Line(kFeature, 1.2));
        {
            QPainterPath w;
            w.moveTo(8, 16);
            w.cubicTo(10, 14, 11, 18, 12.5, 16);
            w.cubicTo(14, 14, 15, 18, 16.5, 15.5);
            p.drawPath(w);
        }
        DrawText(p, QRectF(15, f ? -1 : 0, 9, 10), QStringLiteral("?"), kAccent, 9, true);
        break;
    case 8: // shy: blushes
        Head(p);
        ArcEyes(p, false);
        Smile(p, 5, 3);
        p.setPen(Qt::NoPen);
        // The blush deepens through alpha alone, from 120 to 200, so the face colour shows
        // through.
        p.setBrush(QColor(240, 110, 110, f ? 200 : 120));
        p.drawEllipse(QPointF(6.5, 13), 2.2, 1.3);
        p.drawEllipse(QPointF(17.5, 13), 2.2, 1.3);
        break;
    case 9: // dumb: big glasses, open mouth
        Head(p);
        p.setPen(Line(QColor(60, 60, 70), 1.1));
        p.setBrush(QColor(255, 255, 250));
        p.drawEllipse(QPointF(8.5, 10), 3, 3);
        p.drawEllipse(QPointF(15.5, 10), 3, 3);
        p.setBrush(kFeature);
        // Both pupils shift right by 1.3 units, so the gaze moves sideways while the glasses stay
        // still.
        p.drawEllipse(QPointF(f ? 9.3 : 8, 10), 0.9, 0.9);
        p.drawEllipse(QPointF(f ? 16.3 : 15, 10), 0.9, 0.9);
        p.setPen(Line(kFeature, 1.2));
        p.drawLine(QPointF(10, 16.5), QPointF(14, 16.5));
        break;
    case 10: // sad: a tear falls
        Head(p);
        DotEyes(p, 10);
        Brows(p, false);
        p.setPen(Line(kFeature, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8, 15, 8, 5), 20 * 16, 140 * 16);
        // The drop keeps its length of 3 and slides down 2 units.
        Tear(p, QPointF(7.5, f ? 13.5 : 11.5), 3);
        break;
    case 11: // crying
        Head(p);
        ArcEyes(p, false);
        OpenMouth(p, QRectF(8, 14, 8, 6), 0, 180);
        // The two tears swap lengths between the frames, so they seem to run in turn.
        Tear(p, QPointF(7.5, 11.5), f ? 8 : 5);
        Tear(p, QPointF(16.5, 11.5), f ? 5 : 8);
        break;
    case 12: // grit teeth: shakes
        // Must precede Head so that the whole face moves, 1.6 units from frame to frame. It needs
        // no restore, because each frame has its own painter.
        p.translate(f ? 0.8 : -0.8, 0);
        Head(p);
        Brows(p, true);
        DotEyes(p, 10.5, 1.4);
        p.setPen(Line(kFeature, 1));
        p.setBrush(QColor(255, 252, 246));
        p.drawRoundedRect(QRectF(7, 14, 10, 4), 1, 1);
        // Three lines split the 10-unit mouth into four teeth of 2.5 units.
        for (double x : {9.5, 12.0, 14.5})
            p.drawLine(QPointF(x, 14), QPointF(x, 18));
        p.drawLine(QPointF(7, 16), QPointF(17, 16));
        break;
    case 13: // angry: turns red
        Head(p, f ? QColor(246, 110, 70) : QColor(250, 160, 60), QColor(180, 60, 30));
        Brows(p, true);
        DotEyes(p, 10.5, 1.4);
        p.setPen(Line(kFeature, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8, 15, 8, 5), 20 * 16, 140 * 16);
        break;
    case 14: // sleepy: z rises
        Head(p);
        p.setPen(Line(kFeature, 1.3));
        p.drawLine(QPointF(6.5, 10), QPointF(10.5, 10));
        p.drawLine(QPointF(13.5, 10), QPointF(17.5, 10));
        p.setBrush(QColor(150, 40, 40));
        p.drawEllipse(QPointF(12, 16), 1.6, 1.8);
        DrawText(p, QRectF(14, f ? -1 : 1, 10, 10), QStringLiteral("z"), kAccent, 9, true);
        break;
    case 15: { // knock on the head: a hammer swings down
        Head(p);
        ArcEyes(p, false);
        p.setPen(Line(kFeature, 1.2));
        p.drawLine(QPointF(9, 16), QPointF(15, 16));
        p.save();
        // The local origin lies in the hammer's head, so turning from 25 to -10 degrees mainly
        // swings the free end of the handle.
        p.translate(19, 4.5);
        p.rotate(f ? -10 : 25);
        p.setPen(Line(QColor(110, 70, 30), 1.6));
        p.drawLine(QPointF(0, 0), QPointF(0, 8));
        p.setPen(Line(QColor(60, 60, 70), 1));
        p.setBrush(QColor(150, 156, 170));
        p.drawRect(QRectF(-4, -2, 8, 3.5));
        p.restore();
        // Drawn after restore, so that the star is neither shifted nor tilted with the hammer.
        if (f) DrawText(p, QRectF(12, 0, 8, 8), QStringLiteral("*"), kRed, 9, true);
        break;
    }
    case 16:
        Thumb(p, true, f);
        break;
    case 17:
        Thumb(p, false, f);
        break;
    case 18: // zip the mouth
        Head(p);
        DotEyes(p);
        p.setPen(Line(kFeature, 1.2));
        p.drawLine(QPointF(7, 15.5), QPointF(17, 15.5));
        // Steps of 2 are exact in a double, so x 16 is reached and five teeth are drawn.
        for (double x = 8; x <= 16; x += 2)
            p.drawLine(QPointF(x, 14.3), QPointF(x, 16.7));
        p.setBrush(QColor(150, 156, 170));
        // The slider travels from the left end of the zip to the right.
        p.drawRect(QRectF(f ? 15 : 8, 14, 2.5, 3));
        break;
    case 19: // vomit: a green face
        Head(p, QColor(160, 210, 90), QColor(80, 130, 40));
        p.setPen(Line(QColor(40, 70, 20), 1.3));
        p.drawLine(QPointF(6.5, 8.5), QPointF(10, 10));
        p.drawLine(QPointF(17.5, 8.5), QPointF(14, 10));
        p.setPen(Line(QColor(60, 120, 30), 1));
        p.setBrush(QColor(110, 190, 60));
        p.drawEllipse(QRectF(9, 13, 6, 4));
        // The flow's lower end moves from y 22 to 24, the edge of the grid.
        p.drawChord(QRectF(8, 16, 8, f ? 8 : 6), 0, -180 * 16);
        break;
    case 20: { // kiss: lips and a small heart
        p.setPen(Line(QColor(150, 20, 40), 1));
        p.setBrush(kRed);
        QPainterPath lips;
        lips.moveTo(3, 13);
        lips.cubicTo(6, 8, 9, 8, 12, 10.5);
        lips.cubicTo(15, 8, 18, 8, 21, 13);
        lips.cubicTo(17, 19, 7, 19, 3, 13);
        p.drawPath(lips);
        p.drawLine(QPointF(4.5, 13), QPointF(19.5, 13));
        // The heart appears in the second frame only, so it blinks beside the still lips.
        if (f) Heart(p, QPointF(19, 5), 3, QColor(250, 120, 150));
        break;
    }
    case 21:
        // The beat is a change of size about a fixed centre, from 8 to 9.5.
        Heart(p, QPointF(12, 12.5), f ? 9.5 : 8, kRed);
        break;
    case 22: { // rose
        p.save();
        // The origin is the foot of the stem, so the flower sways while its base stays put.
        // Negative y runs up the stem, whose top at -11 meets the bloom's lower edge.
        p.translate(12, 22);
        p.rotate(f ? 4 : -4);
        p.setPen(Line(QColor(40, 120, 50), 1.4));
        p.drawLine(QPointF(0, 0), QPointF(0, -11));
        p.setPen(Line(QColor(40, 120, 50), 0.8));
        p.setBrush(QColor(80, 170, 80));
        p.drawEllipse(QRectF(0.5, -8, 5, 2.6));
        p.setPen(Line(QColor(150, 20, 40), 1));
        p.setBrush(kRed);
        p.drawEllipse(QRectF(-5, -20, 10, 9));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(-2.5, -18, 5, 5), 0, 270 * 16);
        p.restore();
        break;
    }
    case 23: { // hug: a face with open arms
        Head(p);
        ArcEyes(p, true);
        Smile(p, 6, 4);
        p.setPen(Line(kYellowEdge, 1.6));
        // Only the hands rise, from y 9 to 6; the arms stay fixed to the face at y 14.
        const double lift = f ? 3 : 0;
        p.drawLine(QPointF(3, 14), QPointF(0.5, 9 - lift));
        p.drawLine(QPointF(21, 14), QPointF(23.5, 9 - lift));
        break;
    }
    case 24: { // devil: horns and a grin
        p.setPen(Line(QColor(90, 20, 110), 1));
        p.setBrush(QColor(150, 60, 190));
        // The horns come before the head, which then covers their lower ends.
        p.drawPolygon(QPolygonF() << QPointF(4, 7) << QPointF(3, 0.5) << QPointF(8.5, 4));
        p.drawPolygon(QPolygonF() << QPointF(20, 7) << QPointF(21, 0.5) << QPointF(15.5, 4));
        Head(p, QColor(176, 92, 214), QColor(90, 20, 110));
        Brows(p, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 236, 90));
        // The eyes narrow to slits in the second frame.
        p.drawEllipse(QPointF(8.5, 10.5), 1.3, f ? 0.5 : 1.4);
        p.drawEllipse(QPointF(15.5, 10.5), 1.3, f ? 0.5 : 1.4);
        p.setPen(Line(QColor(50, 10, 60), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 11, 10, 6), -10 * 16, -160 * 16);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Gives two frames of the entry's size, each on a fresh transparent picture with its own painter,
// so no transform or pen leaks from one to the next.
std::vector<QImage> PaintEmoticon(const SkinEntry& e) {
    bool ok = false;
    const int index = e.look.value(QStringLiteral("index")).toInt(&ok);
    // A missing or non-numeric index clears ok. The empty result makes PaintSkinEntry report the
    // entry as undrawable.
    if (!ok || index < 0 || index > 24) return {};
    std::vector<QImage> frames;
    for (int f = 0; f < 2; ++f) {
        QImage img = NewTransparent(e.width, e.height);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the grid to the real size: at 48 x 48 one unit is 2 pixels. Each axis scales
        // separately, so a picture that is not square stretches the drawing.
        p.scale(e.width / 24.0, e.height / 24.0);
        Draw(p, index, f);
        // Painting must end before the image is copied into the vector.
        p.end();
        frames.push_back(img);
    }
    return frames;
}
