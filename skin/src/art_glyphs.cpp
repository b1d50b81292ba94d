// Small drawings shared by icons and buttons, designed on a 16 x 16 grid and
// scaled to the box they are drawn in.

#include "art_common.h"

#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

using namespace art;

namespace {

using Glyph = std::function<void(QPainter&, const QColor&)>;

// Widths are in grid units, so strokes grow with the glyph: in a 32 x 32 box the default of 1
// becomes 2 pixels. The round caps also close small gaps where a stroke stops just short of
// another shape.
QPen Pen(const QColor& c, double w = 1.0) {
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// The figure's base lies at top + 12 * scale. The edge stroke stays at 0.8 whatever the scale, so
// small and large figures get the same outline.
void Person(QPainter& p, double cx, double top, double scale, const QColor& fill,
            const QColor& edge) {
    p.setPen(Pen(edge, 0.8));
    p.setBrush(fill);
    p.drawEllipse(QPointF(cx, top + 3 * scale), 2.6 * scale, 2.6 * scale);
    QPainterPath body;
    body.moveTo(cx - 5 * scale, top + 12 * scale);
    // Both control points sit at 6.5, but the curve does not reach them: it peaks at 0.25 * 12 +
    // 0.75 * 6.5 = 7.875 units below top, clear of the head, which ends at 5.6.
    body.cubicTo(cx - 5 * scale, top + 6.5 * scale, cx + 5 * scale, top + 6.5 * scale,
                 cx + 5 * scale, top + 12 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void Plus(QPainter& p, QPointF c, double r, const QColor& fill) {
    p.setPen(Pen(QColor(40, 120, 50), 0.8));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    p.setPen(Pen(kWhite, 1.2));
    // With r = 3.2 each arm reaches 1.76 from the centre, which leaves a ring of the fill colour
    // around the cross.
    p.drawLine(c + QPointF(-r * 0.55, 0), c + QPointF(r * 0.55, 0));
    p.drawLine(c + QPointF(0, -r * 0.55), c + QPointF(0, r * 0.55));
}

// The ink is ignored; the parameter is there so that the function fits Glyph. Drawings that leave
// it unnamed look the same whatever ink the caller passes.
void Envelope(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(168, 118, 30)));
    p.setBrush(QColor(255, 232, 150));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF() << QPointF(1.5, 3.5) << QPointF(8, 9) << QPointF(14.5, 3.5));
}

void Speaker(QPainter& p, const QColor&) {
    const QColor ink(40, 110, 70);
    p.setPen(Pen(ink, 1.3));
    p.setBrush(QColor(90, 170, 110));
    p.drawPolygon(QPolygonF() << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5)
                              << QPointF(9, 13.5) << QPointF(5, 10) << QPointF(2, 10));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. Start
    // -60 and span 120 give an arc that bulges to the right, away from the cone.
    p.drawArc(QRectF(7.5, 5, 5, 6), -60 * 16, 120 * 16);
    p.drawArc(QRectF(7, 2.5, 8, 11), -60 * 16, 120 * 16);
}

void Clip(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(70, 90, 130), 1.3));
    p.setBrush(Qt::NoBrush);
    QPainterPath c;
    // One open stroke from the inside out: down, round the inner bottom, over the top, round the
    // outer bottom and up to (4.2, 6). Closing the path would add a line between its two ends.
    c.moveTo(9, 5.5);
    c.lineTo(9, 11.2);
    c.cubicTo(9, 12.8, 6.8, 12.8, 6.8, 11.2);
    c.lineTo(6.8, 3.8);
    c.cubicTo(6.8, 1.2, 11.8, 1.2, 11.8, 3.8);
    c.lineTo(11.8, 12);
    c.cubicTo(11.8, 15.4, 4.2, 15.4, 4.2, 12);
    c.lineTo(4.2, 6);
    p.drawPath(c);
}

void Monitor(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(40, 70, 120)));
    p.setBrush(QColor(130, 180, 235));
    p.drawRect(QRectF(1.5, 2.5, 13, 9));
    p.setBrush(QColor(40, 70, 120));
    p.drawRect(QRectF(6.5, 11.5, 3, 1.5));
    p.drawRect(QRectF(4, 13.5, 8, 1));
}

void Bubble(QPainter& p, const QColor& fill, const QColor& edge) {
    QPainterPath b;
    b.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 3, 3);
    QPainterPath tail;
    // The tail starts at y = 11, half a unit inside the body, which ends at 11.5. The union
    // therefore has one outline with no line across the joint.
    tail.moveTo(4, 11);
    tail.lineTo(3.5, 14.5);
    tail.lineTo(8, 11);
    tail.closeSubpath();
    p.setPen(Pen(edge));
    p.setBrush(fill);
    p.drawPath(b.united(tail));
}

void Sms(QPainter& p, const QColor&) {
    Bubble(p, QColor(96, 186, 110), QColor(40, 120, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The dots land at x = 5, 8 and 11, even about the middle of the bubble.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(5 + i * 3, 6.8), 1.1, 1.1);
}

void Globe(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(30, 90, 150)));
    p.setBrush(QColor(110, 180, 240));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
}

// The handset is 7 units wide and starts at x + 0.5. With x = 4 it spans 4.5 to 11.5, centred on
// the grid; MobileVoice passes 0.5 to leave room on the right for its waves.
void Phone(QPainter& p, double x) {
    p.setPen(Pen(QColor(40, 50, 70)));
    p.setBrush(QColor(80, 92, 116));
    p.drawRoundedRect(QRectF(x + 0.5, 1.5, 7, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 206, 250));
    p.drawRect(QRectF(x + 2, 3, 4, 6));
    p.setBrush(QColor(200, 210, 224));
    p.drawRect(QRectF(x + 3, 11, 2, 1.5));
}

void MobileVoice(QPainter& p, const QColor&) {
    Phone(p, 0.5);
    p.setPen(Pen(QColor(30, 140, 60), 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(7.5, 5.5, 3.5, 5), -60 * 16, 120 * 16);
    p.drawArc(QRectF(7.5, 3, 7.5, 10), -60 * 16, 120 * 16);
}

// Uses only the top right corner and leaves the rest of the grid unpainted, so it can lie over
// another picture as a badge.
void Blog(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(190, 90, 10)));
    p.setBrush(QColor(248, 148, 40));
    p.drawRoundedRect(QRectF(8.5, 0.5, 7, 7), 1.5, 1.5);
    p.setPen(Pen(kWhite, 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(7.5, 2.5, 8, 8), 0, 90 * 16);
    // The dot gets its size from the pen: a round cap of width 1 gives a disc one unit across.
    p.drawPoint(QPointF(10.5, 5.5));
}

void CheckOverlay(QPainter& p, const QColor&) {
    // The same tick is stroked twice, 3 wide in dark green and then 1.5 wide in light green, which
    // leaves a dark rim of 0.75 on each side. In the other order the dark stroke would hide the
    // light one.
    p.setPen(Pen(QColor(20, 90, 30), 3));
    p.drawPolyline(QPolygonF() << QPointF(1.5, 11) << QPointF(4, 14) << QPointF(9, 8));
    p.setPen(Pen(QColor(70, 190, 80), 1.5));
    p.drawPolyline(QPolygonF() << QPointF(1.5, 11) << QPointF(4, 14) << QPointF(9, 8));
}

void Folder(QPainter& p, bool open) {
    p.setPen(Pen(QColor(170, 120, 20)));
    p.setBrush(QColor(240, 196, 80));
    p.drawPolygon(QPolygonF() << QPointF(1.5, 3.5) << QPointF(6, 3.5) << QPointF(7.5, 5)
                              << QPointF(14.5, 5) << QPointF(14.5, 13.5) << QPointF(1.5, 13.5));
    // The open front is painted over the back, so it has to come second. Its top edge is shifted 2
    // units to the right of its bottom edge, which makes it lean; a closed folder needs only the
    // line of its lid.
    if (open) {
        p.setBrush(QColor(252, 222, 130));
        p.drawPolygon(QPolygonF() << QPointF(3.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5)
                                  << QPointF(1.5, 13.5));
    } else {
        p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
    }
}

// With no outline the polygon's corners are the exact extent: 9 units along the base and 5.5 to
// the tip. The tip points right when down is false.
void TriangleGlyph(QPainter& p, const QColor& ink, bool down) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (down)
        p.drawPolygon(QPolygonF() << QPointF(3.5, 5.5) << QPointF(12.5, 5.5) << QPointF(8, 11));
    else
        p.drawPolygon(QPolygonF() << QPointF(5.5, 3.5) << QPointF(5.5, 12.5) << QPointF(11, 8));
}

void Document(QPainter& p, const QColor& band) {
    p.setPen(Pen(QColor(70, 90, 130)));
    p.setBrush(QColor(250, 252, 254));
    // The step from (10, 1.5) to (12.5, 4) cuts off the top right corner of the page.
    p.drawPolygon(QPolygonF() << QPointF(3.5, 1.5) << QPointF(10, 1.5) << QPointF(12.5, 4)
                              << QPointF(12.5, 14.5) << QPointF(3.5, 14.5));
    p.setPen(Pen(band, 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(5.5, 6.5 + i * 2.5), QPointF(10.5, 6.5 + i * 2.5));
}

void MsgText(QPainter& p, const QColor&) {
    Bubble(p, QColor(226, 238, 254), kAccent);
    p.setPen(Pen(kAccent));
    p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
    p.drawLine(QPointF(4.5, 8), QPointF(9.5, 8));
}

void Cancel(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(170, 40, 36)));
    p.setBrush(QColor(226, 80, 70));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Pen(kWhite, 1.6));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(5.5, 10.5), QPointF(10.5, 5.5));
}

void Chevrons(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // Each mark is 4 wide and they start 5 apart, so the first tip at 7.5 stays one unit clear of
    // the second mark at 8.5.
    for (double x : {3.5, 8.5})
        p.drawPolyline(QPolygonF() << QPointF(x, 4) << QPointF(x + 4, 8) << QPointF(x, 12));
}

void Smiley(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(196, 136, 20)));
    p.setBrush(QColor(255, 214, 70));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 56, 10));
    p.drawEllipse(QPointF(5.8, 6.5), 1.1, 1.3);
    p.drawEllipse(QPointF(10.2, 6.5), 1.1, 1.3);
    p.setPen(Pen(QColor(90, 56, 10), 1.2));
    p.setBrush(Qt::NoBrush);
    // A negative span runs clockwise, here from -30 to -150 degrees through the lowest point, so
    // the mouth turns up at its ends.
    p.drawArc(QRectF(4.5, 5.5, 7, 6), -30 * 16, -120 * 16);
}

void FontGlyph(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.6));
    p.drawPolyline(QPolygonF() << QPointF(3, 12) << QPointF(7, 2) << QPointF(11, 12));
    // At this height the legs are at x = 4.4 and 9.6. The bar stops 0.2 short of each, and its
    // round caps, 0.8 in radius, close the gap.
    p.drawLine(QPointF(4.6, 8.5), QPointF(9.4, 8.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 60, 60));
    p.drawRect(QRectF(2, 13.5, 6, 2));
    p.setBrush(QColor(60, 150, 70));
    p.drawRect(QRectF(8, 13.5, 6, 2));
}

void Picture(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(60, 90, 140)));
    p.setBrush(QColor(214, 234, 252));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 170, 90));
    // The hills stay within 2 to 14 across and end at 13, so they do not paint over the frame,
    // whose line is one unit wide and centred on 1.5, 14.5 and 13.5.
    p.drawPolygon(QPolygonF() << QPointF(2, 13) << QPointF(6.5, 7) << QPointF(9.5, 10.5)
                              << QPointF(11.5, 8.5) << QPointF(14, 13));
    p.setBrush(QColor(250, 190, 60));
    p.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
}

void Mic(QPainter& p, const QColor& ink) {
    p.setPen(Pen(QColor(40, 70, 120)));
    p.setBrush(QColor(110, 160, 226));
    p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8.5), 2.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(ink, 1.2));
    // Runs from nine o'clock through the bottom to three o'clock. Its lowest point is 4.5 + 8 =
    // 12.5, where the stem below begins.
    p.drawArc(QRectF(3.5, 4.5, 9, 8), -180 * 16, 180 * 16);
    p.drawLine(QPointF(8, 12.5), QPointF(8, 14.5));
    p.drawLine(QPointF(5.5, 14.5), QPointF(10.5, 14.5));
}

void People(QPainter& p, const QColor&) {
    // The rear figure has to be drawn first because the front one overlaps it. It is smaller and
    // stands higher: its base is at 11.6, the front one's at 14.9.
    Person(p, 10.5, 2, 0.8, QColor(150, 190, 236), QColor(50, 90, 150));
    Person(p, 6, 3.5, 0.95, QColor(92, 146, 214), QColor(40, 76, 136));
}

void AddBuddy(QPainter& p, const QColor&) {
    Person(p, 6.5, 2, 1.0, QColor(92, 146, 214), QColor(40, 76, 136));
    Plus(p, QPointF(12, 11.5), 3.2, QColor(76, 176, 86));
}

void Find(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(50, 80, 130), 1.3));
    p.setBrush(QColor(200, 226, 252));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(Pen(QColor(120, 80, 40), 2.4));
    // The handle starts about 4.95 from the lens centre, just outside the rim at 4.5; its round
    // cap, 1.2 in radius, reaches back over the rim and joins the two.
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
}

void Invite(QPainter& p, const QColor& ink) {
    Envelope(p, ink);
    Plus(p, QPointF(12.5, 12), 3, QColor(76, 176, 86));
}

void Home(QPainter& p, const QColor&) {
    p.setPen(Pen(QColor(150, 50, 40)));
    p.setBrush(QColor(226, 96, 76));
    p.drawPolygon(QPolygonF() << QPointF(1.5, 8) << QPointF(8, 2) << QPointF(14.5, 8));
    p.setPen(Pen(QColor(60, 90, 140)));
    p.setBrush(QColor(236, 240, 248));
    // The walls begin at y = 8, where the roof ends, and are painted after it so that they cover
    // the inner half of the line under the eaves.
    p.drawRect(QRectF(3.5, 8, 9, 6.5));
    p.setBrush(QColor(120, 90, 60));
    p.drawRect(QRectF(7, 10.5, 2.5, 4));
}

void Gear(QPainter& p, const QColor&) {
    QPainterPath g;
    const QPointF c(8, 8);
    for (int i = 0; i < 16; ++i) {
        // Sixteen points, 22.5 degrees apart, alternate between radius 7 and 5.4 and so form eight
        // teeth. Point 0 is (15, 8) and point 1 about (12.99, 10.07).
        const double a = i * std::numbers::pi / 8;
        const double r = (i % 2 == 0) ? 7 : 5.4;
        const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (i == 0)
            g.moveTo(pt);
        else
            g.lineTo(pt);
    }
    g.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 2.2, 2.2);
    p.setPen(Pen(QColor(60, 80, 110)));
    p.setBrush(QColor(150, 166, 190));
    // The hole is cut out of the path and not painted as a disc, so the background shows through
    // it.
    p.drawPath(g.subtracted(hole));
}

void Brand(QPainter& p, const QColor& ink) {
    // The figure inside the bubble must stand out from the ink: white ink has lightness 255 and
    // gets the accent colour, while dark ink gets white.
    const QColor paper = ink.lightness() > 160 ? kAccent : kWhite;
    QPainterPath b;
    b.addRoundedRect(QRectF(0.5, 1, 15, 11), 4, 4);
    QPainterPath tail;
    tail.moveTo(3.5, 11);
    tail.lineTo(2.5, 15.5);
    tail.lineTo(8, 11);
    tail.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(b.united(tail));
    p.setBrush(paper);
    p.drawEllipse(QPointF(8, 4.6), 1.7, 1.7);
    QPainterPath body;
    body.moveTo(4.5, 10);
    body.cubicTo(4.5, 6.3, 11.5, 6.3, 11.5, 10);
    body.closeSubpath();
    p.drawPath(body);
}

// The table is built on the first call and kept, so every call returns the same map and iterators
// from separate calls can be compared. Names are matched exactly, including case. The lambdas
// supply the extra arguments that some helpers take beyond the Glyph signature. Several names
// share a drawing: a change to the downward triangle shows in combo-arrow, expanded and arrow-down
// alike, and a change to Speaker also in msg-voice.
const std::map<QString, Glyph>& Glyphs() {
    static const std::map<QString, Glyph> glyphs = {
        {QStringLiteral("brand"), Brand},
        {QStringLiteral("envelope"), Envelope},
        {QStringLiteral("speaker"), Speaker},
        {QStringLiteral("clip"), Clip},
        {QStringLiteral("pc"), Monitor},
        {QStringLiteral("sms"), Sms},
        {QStringLiteral("wap"), Globe},
        {QStringLiteral("mobile"), [](QPainter& p, const QColor&) { Phone(p, 4); }},
        {QStringLiteral("mobile-voice"), MobileVoice},
        {QStringLiteral("blog"), Blog},
        {QStringLiteral("check-overlay"), CheckOverlay},
        {QStringLiteral("folder-open"), [](QPainter& p, const QColor&) { Folder(p, true); }},
        {QStringLiteral("folder-closed"), [](QPainter& p, const QColor&) { Folder(p, false); }},
        {QStringLiteral("combo-arrow"),
         [](QPainter& p, const QColor& ink) { TriangleGlyph(p, ink, true); }},
        {QStringLiteral("expanded"),
         [](QPainter& p, const QColor& ink) { TriangleGlyph(p, ink, true); }},
        {QStringLiteral("collapsed"),
         [](QPainter& p, const QColor& ink) { TriangleGlyph(p, ink, false); }},
        {QStringLiteral("arrow-down"),
         [](QPainter& p, const QColor& ink) { TriangleGlyph(p, ink, true); }},
        {QStringLiteral("msg-text"), MsgText},
        {QStringLiteral("msg-file"),
         [](QPainter& p, const QColor&) { Document(p, QColor(150, 170, 200)); }},
        {QStringLiteral("msg-voice"), Speaker},
        {QStringLiteral("cancel"), Cancel},
        {QStringLiteral("hide"), Chevrons},
        {QStringLiteral("smiley"), Smiley},
        {QStringLiteral("font"), FontGlyph},
        {QStringLiteral("file"), Picture},
        {QStringLiteral("mic"), Mic},
        {QStringLiteral("people"), People},
        {QStringLiteral("add-buddy"), AddBuddy},
        {QStringLiteral("find"), Find},
        {QStringLiteral("invite"), Invite},
        {QStringLiteral("home"), Home},
        {QStringLiteral("settings"), Gear},
    };
    return glyphs;
}

} // namespace

// An unknown name returns false before the painter is touched, so the caller can draw something
// else instead.
bool DrawGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& ink) {
    const auto it = Glyphs().find(name);
    if (it == Glyphs().end()) return false;
    // The glyphs set pen and brush freely and do not put them back; this pair of save and restore
    // gives the caller its own state again, including transform and render hints.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The move has to precede the scaling, or the offset would be scaled too. For a 24 x 24 box at
    // (10, 20) the grid centre (8, 8) lands on (22, 32). Each axis has its own factor, so a box
    // that is not square stretches the glyph.
    p.translate(box.topLeft());
    p.scale(box.width() / 16.0, box.height() / 16.0);
    it->second(p, ink);
    p.restore();
    return true;
}
