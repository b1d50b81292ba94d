#include "uikit/skin_button.h"

#include "uikit/bitmap_file.h"
#include "uikit/bitmap_painter.h"
#include "uikit/colorref.h"
#include "uikit/gbk_length.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace uikit {

// The width follows the GBK byte count, so a Chinese character takes as much room as two Latin
// letters: "OK" gives (3 * 2 + 15) * 2 = 42 pixels.
int TextButtonWidth(const QString& text) {
    return (3 * GbkByteLength(text) + 15) * 2;
}

// Disabled wins over pressed, and pressed over hover. A state whose image is missing falls back to
// the normal face, which is returned even if it is missing too.
int ChooseButtonFace(bool enabled, bool pressed, bool hover, const std::array<bool, 4>& has) {
    int face = kFaceNormal;
    if (!enabled)
        face = kFaceDisabled;
    else if (pressed)
        face = kFacePressed;
    else if (hover && has[kFaceHover])
        face = kFaceHover;
    return has[std::size_t(face)] ? face : kFaceNormal;
}

// Splits a piece of width w over a button of width W: 4 columns at the left and 7 at the right
// keep their size, and the middle is stretched. For w = 20 and W = 60, source columns 4 to 12 fill
// 49 pixels from x = 4, and the right end moves from 13 to 53.
std::array<Slice, 3> ButtonPieceSlices(int w, int W) {
    return {Slice{0, 4, 0, 4}, Slice{4, std::max(0, w - 11), 4, std::max(0, W - 11)},
            Slice{w - 7, 7, W - 7, 7}};
}

QImage RenderButtonFace(int face, const QImage& piece, QSize pieceSize, int W, const QString& text,
                        const QFont& font, QColor hoverColor, QColor pressedColor) {
    const int h = pieceSize.height();
    if (W <= 0 || h <= 0) return {};
    QImage img(W, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (!piece.isNull()) {
        for (const Slice& s : ButtonPieceSlices(pieceSize.width(), W)) {
            // A piece of 11 columns or fewer has no middle to stretch, and a button that narrow
            // has no room for one.
            if (s.srcW <= 0 || s.dstW <= 0) continue;
            p.drawImage(QRect(s.dstX, 0, s.dstW, h), piece, QRect(s.srcX, 0, s.srcW, h));
        }
    }
    QRect textRect = QRect(0, 0, W, h).adjusted(3, 3, -3, -3);
    // The text moves one pixel down and right so the button looks pushed in.
    if (face == kFacePressed) textRect.translate(1, 1);
    QColor color(Qt::black);
    if (face == kFacePressed) color = pressedColor;
    if (face == kFaceHover) color = hoverColor;
    if (face == kFaceDisabled) color = ColorRef(0xC0C0C0);
    p.setFont(font);
    p.setPen(color);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    if (face == kFaceHover) {
        p.setPen(QPen(color, 1, Qt::DotLine));
        // drawRect paints one pixel beyond the given width and height, so the dotted frame runs
        // from 1 to W - 2 and leaves a one pixel margin.
        p.drawRect(textRect.adjusted(-2, -2, 1, 1));
    }
    return img;
}

// Hands out the colours in turn, then an empty result that marks the end of the round. The step
// goes back to 1, not 0, so later rounds begin with the second colour.
std::optional<QColor> HoverAnimation::Tick() {
    static const std::uint32_t colors[] = {0x783C00, 0xB45A00, 0xFF7A00};
    if (m_step < 3) return ColorRef(colors[m_step++]);
    m_step = 1;
    return std::nullopt;
}

} // namespace uikit

QFont KitFont(int pixelHeight) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Light);
    return font;
}

QFont FitFontToWidth(QFont font, const QString& text, int width, int smallestPixels) {
    while (font.pixelSize() > smallestPixels && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

CSkinButton::CSkinButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_hoverColor(ColorRef(0x3C1E00)),
      m_pressedColor(ColorRef(0xA00000)), m_font(KitFont(14)), m_tooltipText(text) {
    m_pieces[0] = LoadBitmapFile(QStringLiteral("SkinBmp\\vesk_std_btn_normal.bmp"));
    m_pieces[1] = LoadBitmapFile(QStringLiteral("SkinBmp\\vesk_std_btn_down.bmp"));
    m_pieces[2] = LoadBitmapFile(QStringLiteral("SkinBmp\\vesk_std_btn_on.bmp"));
    setFont(m_font);
    if (!text.isEmpty()) setToolTip(text);
    m_flashTimer.setInterval(200);
    connect(&m_flashTimer, &QTimer::timeout, this, &CSkinButton::OnFlashTimer);
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::SetBitmaps(const QString& normal, const QString& hover, const QString& pressed,
                             const QString& disabled) {
    m_faces = {};
    // The slots are ordered normal, pressed, hover, disabled, which differs from the parameter
    // order.
    const QString paths[4] = {normal, pressed, hover, disabled};
    for (int k = 0; k < 4; ++k) {
        if (paths[k].isEmpty()) continue;
        CBitmapPainter loader;
        // A failed load leaves a null image, which CurrentFace reports as a missing face.
        if (!loader.LoadPicture(paths[k], 0, &m_faces[std::size_t(k)]))
            m_faces[std::size_t(k)] = QImage();
    }
    if (!m_faces[0].isNull()) {
        m_normalSize = m_faces[0].size();
        resize(m_normalSize);
        raise();
    }
    update();
}

// Renders the four faces for the present text, font and colours. The label becomes part of the
// images, so after a change to any of these the faces stay as they were until this runs again.
void CSkinButton::BuildFaces() {
    const QString label = text();
    // The resize comes first because a minimum or maximum size can alter it; the faces are then
    // rendered with the width the button really got.
    resize(uikit::TextButtonWidth(label), height());
    const QImage& normalPiece = m_pieces[0];
    // Without the skin pieces the faces keep the button's height and show the text only.
    const QSize pieceSize = normalPiece.isNull() ? QSize(0, height()) : normalPiece.size();
    m_normalSize = QSize(width(), pieceSize.height());
    // Hover shares the normal piece and differs by its text colour and dotted frame.
    const QImage* pieceOf[4] = {&m_pieces[0], &m_pieces[1], &m_pieces[0], &m_pieces[2]};
    for (int k = 0; k < 4; ++k)
        m_faces[std::size_t(k)] = uikit::RenderButtonFace(k, *pieceOf[k], pieceSize, width(), label,
                                                          m_font, m_hoverColor, m_pressedColor);
    update();
}

int CSkinButton::CurrentFace() const {
    std::array<bool, 4> has{};
    for (int k = 0; k < 4; ++k)
        has[std::size_t(k)] = !m_faces[std::size_t(k)].isNull();
    return uikit::ChooseButtonFace(isEnabled(), m_pressed, m_hover, has);
}

void CSkinButton::paintEvent(QPaintEvent*) {
    // Stopping first and restarting for the hover face alone ends the flashing as soon as another
    // face is painted.
    m_flashTimer.stop();
    const int face = CurrentFace();
    if (face == uikit::kFaceHover) m_flashTimer.start();
    QPainter p(this);
    CBitmapPainter painter;
    painter.Draw(p, 0, 0, width(), height(), &m_faces[std::size_t(face)]);
    // The flash text goes over the label in the hover face, in the same rectangle and font, so it
    // covers it and appears to change colour.
    if (m_flashColor && m_hover && face == uikit::kFaceHover) {
        p.setFont(m_font);
        p.setPen(*m_flashColor);
        p.drawText(QRect(0, 0, width(), m_normalSize.height()).adjusted(3, 3, -3, -3),
                   Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

void CSkinButton::OnFlashTimer() {
    std::optional<QColor> color = m_animation.Tick();
    if (!color) {
        // The last colour stays in m_flashColor, and the next paint of the hover face starts the
        // timer again.
        m_flashTimer.stop();
        return;
    }
    m_flashColor = color;
    update();
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        emit SkinButtonDown(event->position().toPoint());
    }
    QPushButton::mousePressEvent(event);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        update();
        emit SkinButtonUp();
    }
    QPushButton::mouseReleaseEvent(event);
}

// Qt sends this event in place of the second press. m_pressed stays false, so the pressed face
// isn't shown for that click.
void CSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click still clicks, without a second press notification.
    QPushButton::mousePressEvent(event);
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    // Coming in with the left button held means a drag that began elsewhere, so it doesn't turn on
    // the hover face.
    if (!m_hover && (QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    if (!m_hover) {
        m_hover = true;
        if (!m_tooltipText.isEmpty()) setToolTip(m_tooltipText);
        update();
    }
    QPushButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    if (m_hover) {
        m_hover = false;
        // Without this the next hover would open with the colour left from the last one.
        m_flashColor.reset();
        update();
    }
    QPushButton::leaveEvent(event);
}

void SetButtonSkin(CSkinButton* button, const QString& normal, const QString& hover,
                   const QString& pressed, const QString& disabled) {
    if (!button) return;
    button->SetBitmaps(ProgramPath(normal), ProgramPath(hover), ProgramPath(pressed),
                       ProgramPath(disabled));
    // The empty text keeps the flash drawing from writing a label over the pictures.
    button->setText(QString());
}
