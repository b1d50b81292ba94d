// Image buttons with their states, and small icons.

#include "art_common.h"

#include <QFontMetrics>

using namespace art;

namespace {

// Paints one picture per button or icon entry. PaintButton picks a painter from the style
// parameter; the painters start with the backdrop, add whatever plate or body the state calls for,
// and then draw the glyph or label on top. States that a painter does not test for get its normal
// look. An unknown style gives a null image, and so does an icon in PaintIcon whose glyph cannot
// be drawn.
bool DarkBackdrop(const QString& bg) {
    return bg == QLatin1String("panel") || bg.startsWith(QLatin1String("band:main")) ||
           bg.startsWith(QLatin1String("band:drift"));
}

bool Hover(const SkinEntry& e) {
    return e.state == QLatin1String("hover");
}
bool Down(const SkinEntry& e) {
    return e.state == QLatin1String("down");
}

// The light rounded plate behind a hovered or pressed flat button.
void Plate(QImage* img, const QRect& r, const SkinEntry& e, bool dark) {
    if (!Hover(e) && !Down(e)) return;
    if (dark) {
        QPainter p(img);
        p.setRenderHint(QPainter::Antialiasing);
        // Translucent colours let the dark band show through: hover lightens it, down darkens it.
        p.setPen(QPen(QColor(255, 255, 255, Hover(e) ? 150 : 90), 1));
        p.setBrush(Hover(e) ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 45));
        // The half-pixel inset puts the 1-pixel pen on pixel centres: a 20-wide plate is outlined
        // from 0.5 to 19.5, which fills columns 0 and 19 sharply.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        return;
    }
    if (Hover(e))
        CrispRoundRect(img, r, 3, QColor(250, 252, 255), kLine);
    else
        CrispRoundRect(img, r, 3, QColor(206, 224, 246), QColor(90, 130, 180));
}

QImage Primary(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, e.look.value(QStringLiteral("bg")));
    QColor top(96, 156, 224), bottom(50, 106, 180), border(36, 82, 146);
    if (Hover(e)) {
        top = QColor(120, 178, 238);
        bottom = QColor(66, 124, 198);
    } else if (Down(e)) {
        // Pressed turns the gradient round, with the darker colour on top, so that the button
        // looks sunk.
        top = QColor(42, 94, 164);
        bottom = QColor(72, 130, 198);
        border = QColor(28, 66, 124);
    }
    CrispRoundRectGradient(&img, img.rect(), 4, top, bottom, border);
    QPainter p(&img);
    const QPointF shift = Down(e) ? QPointF(1, 1) : QPointF();
    DrawText(p, QRectF(img.rect()).translated(shift), e.label, kWhite, e.height >= 30 ? 15 : 13,
             true);
    return img;
}

// dark speaks of the backdrop, not the ink: PaintButton passes true for style link, which gives
// white text, and false for link-dark.
QImage Link(const SkinEntry& e, bool dark) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, e.look.value(QStringLiteral("bg")));
    QColor ink = dark ? kWhite : QColor(40, 84, 156);
    if (Hover(e)) ink = dark ? QColor(255, 240, 160) : QColor(20, 110, 220);
    if (Down(e)) ink = dark ? QColor(206, 224, 250) : QColor(20, 60, 130);
    QPainter p(&img);
    const int px = e.height <= 13 ? 11 : 12;
    p.setFont(UiFont(px));
    p.setPen(ink);
    p.drawText(QRectF(img.rect()), Qt::AlignCenter | Qt::TextSingleLine, e.label);
    if (Hover(e) || Down(e)) {
        // The underline is as wide as the text in the font set above and centred like it: a
        // 60-wide picture with a 40-wide label gets x0 = 10. It sits on the last row but one.
        const int tw = p.fontMetrics().horizontalAdvance(e.label);
        const int x0 = (e.width - tw) / 2;
        p.fillRect(QRect(x0, e.height - 2, tw, 1), ink);
    }
    return img;
}

QImage Menu(const SkinEntry& e) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, e.look.value(QStringLiteral("bg")));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int alpha = Hover(e) ? 70 : (Down(e) ? 0 : 30);
    p.setPen(QPen(QColor(255, 255, 255, Hover(e) ? 180 : 120), 1));
    p.setBrush(Down(e) ? QColor(0, 0, 0, 50) : QColor(255, 255, 255, alpha));
    p.drawRoundedRect(QRectF(img.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QPointF shift = Down(e) ? QPointF(1, 1) : QPointF();
    DrawText(p, QRectF(4, 0, e.width - 18, e.height).translated(shift), e.label, kWhite, 12, false);
    DrawGlyph(p, QStringLiteral("arrow-down"),
              QRectF(e.width - 16, (e.height - 10) / 2.0, 10, 10).translated(shift), kWhite);
    return img;
}

QImage IconButton(const SkinEntry& e) {
    const QString bg = e.look.value(QStringLiteral("bg"));
    const bool dark = DarkBackdrop(bg);
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, bg);
    // Plate opens its own painter on img, so it must finish before p is created; an image takes
    // one active painter at a time.
    Plate(&img, img.rect(), e, dark);
    // The glyph is a square that leaves 2 pixels on the shorter side's ends once either side
    // reaches 20, else 1: a 24 by 20 button gives side 16, a 16 by 16 one gives 14.
    const int side = std::min(e.width, e.height) - (e.width >= 20 || e.height >= 20 ? 4 : 2);
    QRectF box((e.width - side) / 2.0, (e.height - side) / 2.0, side, side);
    // The glyph moves by half a pixel only, which stays inside even the 1-pixel margin.
    if (Down(e)) box.translate(0.5, 0.5);
    QPainter p(&img);
    DrawGlyph(p, e.look.value(QStringLiteral("icon")), box, dark ? kWhite : kAccent);
    return img;
}

QImage Tool(const SkinEntry& e, bool big) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, e.look.value(QStringLiteral("bg")));
    // Tools get the light plate whatever bg names.
    Plate(&img, img.rect(), e, false);
    QPainter p(&img);
    const QPointF shift = Down(e) ? QPointF(1, 1) : QPointF();
    const QString icon = e.look.value(QStringLiteral("icon"));
    if (big) {
        // This layout needs 42 rows: the glyph covers rows 3 to 26 and the label 28 to 41, one row
        // lower when pressed.
        DrawGlyph(p, icon, QRectF((e.width - 24) / 2.0, 3, 24, 24).translated(shift), kAccent);
        DrawText(p, QRectF(0, 28, e.width, 14).translated(shift), e.label, kInk, 12);
    } else if (e.label.isEmpty()) {
        DrawGlyph(p, icon,
                  QRectF((e.width - 16) / 2.0, (e.height - 16) / 2.0, 16, 16).translated(shift),
                  kInk);
    } else {
        DrawGlyph(p, icon, QRectF(4, (e.height - 16) / 2.0, 16, 16).translated(shift), kInk);
        // The text starts 2 pixels after the glyph, which ends at 20, and stops 2 pixels short of
        // the right edge.
        DrawText(p, QRectF(22, 0, e.width - 24, e.height).translated(shift), e.label, kInk, 12,
                 false, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return img;
}

QImage Tab(const SkinEntry& e, int pixelSize) {
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, e.look.value(QStringLiteral("bg")));
    QColor ink = kInk;
    bool bold = false;
    if (e.state == QLatin1String("selected")) {
        CrispRoundRect(&img, img.rect(), 3, kWhite, kAccent);
        ink = kAccent;
        bold = pixelSize > 10;
    } else if (Hover(e)) {
        CrispRoundRect(&img, img.rect(), 3, QColor(246, 250, 255), kLine);
        ink = kAccent;
    } else {
        CrispRoundRect(&img, img.rect(), 3, QColor(222, 233, 248), kLine);
    }
    // The label stays inside the frame: a smaller size where the tab is narrow.
    while (pixelSize > 8 &&
           QFontMetrics(UiFont(pixelSize, bold)).horizontalAdvance(e.label) > img.width() - 3)
        --pixelSize;
    QPainter p(&img);
    DrawText(p, QRectF(img.rect()), e.label, ink, pixelSize, bold);
    return img;
}

} // namespace

QImage PaintButton(const SkinEntry& e) {
    const QString style = e.look.value(QStringLiteral("style"));
    if (style == QLatin1String("primary")) return Primary(e);
    if (style == QLatin1String("link")) return Link(e, true);
    if (style == QLatin1String("link-dark")) return Link(e, false);
    if (style == QLatin1String("menu")) return Menu(e);
    if (style == QLatin1String("icon")) return IconButton(e);
    if (style == QLatin1String("tool")) return Tool(e, false);
    if (style == QLatin1String("big")) return Tool(e, true);
    if (style == QLatin1String("tab")) return Tab(e, 11);
    if (style == QLatin1String("tab-small")) return Tab(e, 10);
    return {};
}

QImage PaintIcon(const SkinEntry& e) {
    const QString icon = e.look.value(QStringLiteral("icon"));
    const QColor ink(60, 84, 124);
    if (SkinKeyIsColour(e.key)) {
        // Drawn on transparency, then every pixel is either the key or solid,
        // so masking by the key leaves no fringe.
        QImage argb = NewTransparent(e.width, e.height);
        QPainter p(&argb);
        if (!DrawGlyph(p, icon, QRectF(0, 0, e.width, e.height), ink)) return {};
        // Painting must end before argb is read for flattening.
        p.end();
        return FlattenOnKey(argb, QColor::fromRgb(SkinKeyRgb(e.key)), kWhite);
    }
    QImage img = NewPicture(e.width, e.height, kBody);
    FillBackdrop(&img, e.look.value(QStringLiteral("bg")));
    QPainter p(&img);
    if (!DrawGlyph(p, icon, QRectF(0, 0, e.width, e.height), ink)) return {};
    return img;
}
