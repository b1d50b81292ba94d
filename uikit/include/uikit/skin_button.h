#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <array>
#include <optional>

namespace uikit {

enum ButtonFace { kFaceNormal = 0, kFacePressed = 1, kFaceHover = 2, kFaceDisabled = 3 };

// Width of a text button: (3 x GBK bytes of the text + 15) x 2.
int TextButtonWidth(const QString& text);

// The face drawn for the button's state; a missing face falls back to normal.
int ChooseButtonFace(bool enabled, bool pressed, bool hover,
                     const std::array<bool, 4>& facePresent);

// The three slices of a skin piece of width w stretched to a face of width W:
// left 4 columns, the middle stretched, right 7 columns. (source, target) x-ranges.
struct Slice {
    int srcX, srcW, dstX, dstW;
};
std::array<Slice, 3> ButtonPieceSlices(int pieceWidth, int faceWidth);

// Renders face k of a text button from its skin piece (may be null).
QImage RenderButtonFace(int face, const QImage& piece, QSize pieceSize, int faceWidth,
                        const QString& text, const QFont& font, QColor hoverColor,
                        QColor pressedColor);

// The hover text animation: three colours 200 ms apart on the first hover,
// the last two on later hovers.
class HoverAnimation {
  public:
    // The colour of this tick, or nothing when the animation stops here.
    std::optional<QColor> Tick();
    int Step() const { return m_step; }

  private:
    int m_step = 0;
};

} // namespace uikit

// The program's push button, drawn from four faces (normal, pressed, hover,
// disabled). Press and release are signalled separately for push-to-talk.
class CSkinButton : public QPushButton {
    Q_OBJECT
  public:
    explicit CSkinButton(const QString& text = QString(), QWidget* parent = nullptr);
    ~CSkinButton() override;

    // Full paths of the four face pictures; the button takes the normal face's size.
    void SetBitmaps(const QString& normal, const QString& hover, const QString& pressed,
                    const QString& disabled);
    // Renders the four faces from the default pieces and the button text.
    void BuildFaces();
    void SetCursor(const QCursor& cursor) { setCursor(cursor); }

    const QString& TooltipText() const { return m_tooltipText; }
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    int CurrentFace() const;
    const QImage& Face(int k) const { return m_faces[std::size_t(k)]; }

  signals:
    void SkinButtonDown(QPoint position);
    void SkinButtonUp();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void OnFlashTimer();

    QColor m_hoverColor;
    QColor m_pressedColor;
    std::array<QImage, 3> m_pieces; // normal, pressed, hover
    QFont m_font;
    uikit::HoverAnimation m_animation;
    std::optional<QColor> m_flashColor;
    QSize m_normalSize;
    bool m_hover = false;
    bool m_pressed = false;
    std::array<QImage, 4> m_faces;
    QString m_tooltipText;
    QTimer m_flashTimer;
};

// Gives an image button its four faces from files relative to the program folder
// and removes its text (the caption stays as its tooltip).
void SetButtonSkin(CSkinButton* button, const QString& normal, const QString& hover,
                   const QString& pressed, const QString& disabled);

// Arial of the given pixel height and weight 300, as the kit's controls use it.
QFont KitFont(int pixelHeight);
// The font, a pixel smaller at a time down to the smallest size, until the
// text is no wider than the width.
QFont FitFontToWidth(QFont font, const QString& text, int width, int smallestPixels);
