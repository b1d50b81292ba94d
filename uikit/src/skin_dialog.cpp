/*
 * Gives a frameless dialog its own frame, shape and mouse handling. The frame comes from two
 * bitmaps, one for the active window and one for the inactive, which paintEvent draws plainly or
 * as a nine-part grid according to the paint mode. As the system supplies no title bar or border,
 * presses are hit-tested here and turned into moves or resizes. Activation changes repaint the top
 * band. The window mask is taken from the active bitmap, so a frame that needs resizing must be
 * resized before the region is applied.
 */
#include "uikit/skin_dialog.h"

#include "uikit/bitmap_file.h"
#include "uikit/bitmap_painter.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_region.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr std::uint32_t kDialogBackground = 0xFFF7F0;

// Codes that aren't a border give no edges, which mousePressEvent takes as nothing to resize.
Qt::Edges EdgesOf(int code) {
    switch (code) {
    case uikit::kHitLeft:
        return Qt::LeftEdge;
    case uikit::kHitRight:
        return Qt::RightEdge;
    case uikit::kHitTop:
        return Qt::TopEdge;
    case uikit::kHitBottom:
        return Qt::BottomEdge;
    case uikit::kHitTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case uikit::kHitTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case uikit::kHitBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case uikit::kHitBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// Opposite corners share a diagonal. The default arrow also restores the cursor once the pointer
// leaves the border.
Qt::CursorShape CursorOf(int code) {
    switch (code) {
    case uikit::kHitLeft:
    case uikit::kHitRight:
        return Qt::SizeHorCursor;
    case uikit::kHitTop:
    case uikit::kHitBottom:
        return Qt::SizeVerCursor;
    case uikit::kHitTopLeft:
    case uikit::kHitBottomRight:
        return Qt::SizeFDiagCursor;
    case uikit::kHitTopRight:
    case uikit::kHitBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

CSkinDialog::CSkinDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRef(kDialogBackground));
    setPalette(pal);
    setAutoFillBackground(true);
    // Without tracking, move events arrive just while a button is held, and the resize cursors
    // would not show on hovering.
    setMouseTracking(true);
    m_activeFrame = LoadBitmapFile(QStringLiteral("SkinBmp\\不可拖拽对话框.bmp"));
    m_unfocusedFrame = LoadBitmapFile(QStringLiteral("SkinBmp\\不可拖拽对话框_unfocus.bmp"));
}

CSkinDialog::~CSkinDialog() = default;

void CSkinDialog::SetCorners(int left, int top, int right, int bottom) {
    m_cornerLeft = left;
    m_cornerTop = top;
    m_cornerRight = right;
    m_cornerBottom = bottom;
}

// Each rebuilt bitmap replaces its source, so a second call starts from the result of the first.
void CSkinDialog::ResizeFrameBitmaps() {
    const QSize size = this->size();
    if (size.width() <= 0 || size.height() <= 0) return;
    m_activeFrame = uikit::RebuildFrame(m_activeFrame, size);
    m_unfocusedFrame = uikit::RebuildFrame(m_unfocusedFrame, size);
}

void CSkinDialog::ApplyFrameRegion() {
    m_windowRegion = BitmapToRegion(m_activeFrame, kKeyColorMagenta);
    // With no region the dialog goes back to its full rectangle.
    if (m_windowRegion.isEmpty())
        clearMask();
    else
        setMask(m_windowRegion);
}

// Leaves 4 pixels free at the left, right and bottom and 12 at the top. The second point is
// inclusive: a 200 by 100 dialog gives (4, 12) to (195, 95), which is 192 by 84.
void CSkinDialog::GetInnerRect(QRect* rect) const {
    if (!rect) return;
    *rect = QRect(QPoint(4, 12), QPoint(width() - 1 - 4, height() - 1 - 4));
}

// Runs once, at the first show, and puts back the mask if a region was built before then.
bool CSkinDialog::OnInitDialog() {
    if (!m_windowRegion.isEmpty()) setMask(m_windowRegion);
    return true;
}

void CSkinDialog::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        // Set before the call, so a show event raised during the initialisation doesn't start it
        // again.
        m_initialised = true;
        OnInitDialog();
        // Children made during the initialisation come after the dialog showed
        // its children; show those nobody hid on purpose.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
    QDialog::showEvent(event);
}

void CSkinDialog::paintEvent(QPaintEvent* event) {
    if (m_paintMode == kPaintDefault) {
        QDialog::paintEvent(event);
        return;
    }
    // The choice is made at paint time, so a change of activation needs a repaint to be seen.
    QImage* frame = isActiveWindow() ? &m_activeFrame : &m_unfocusedFrame;
    QPainter p(this);
    CBitmapPainter painter(frame);
    if (m_paintMode == kPaintBlit)
        painter.Draw(p, 0, 0, width(), height());
    else
        painter.DrawNineGrid(p, 0, 0, width(), height(), m_cornerLeft, m_cornerTop, m_cornerRight,
                             m_cornerBottom);
}

void CSkinDialog::OnDeactivated() {
    // Without an unfocused bitmap there is no other look to switch to.
    if (m_unfocusedFrame.isNull()) return;
    // The unfocused band must show at once, not at the next paint.
    repaint(0, 0, width(), uikit::kDragBandHeight);
    // The buttons are looked up by object name, and a dialog may lack any of them.
    for (int id : {kIdCloseButton, kIdMinimizeButton, kIdMaximizeButton}) {
        if (QWidget* button = findChild<QWidget*>(ControlName(id))) button->update();
    }
}

void CSkinDialog::changeEvent(QEvent* event) {
    // The state has already changed when this event arrives, so isActiveWindow tells the new one.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            update(0, 0, width(), uikit::kDragBandHeight);
        else
            OnDeactivated();
    }
    QDialog::changeEvent(event);
}

void CSkinDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The grid is stretched to the window, so a new size alters more than the newly exposed strip.
    if (m_paintMode == kPaintNineGrid) update();
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const int code = uikit::SkinHitTest(event->position().toPoint(), size(), m_resizable);
    QWindow* win = window()->windowHandle();
    if (code == uikit::kHitCaption) {
        // The system move is preferred. If it is refused, or there is no window handle, the dialog
        // moves itself in mouseMoveEvent.
        if (!win || !win->startSystemMove()) {
            m_dragging = true;
            // The offset keeps the grabbed point under the pointer: window at (100, 100), press at
            // (130, 110), offset (30, 10). With the pointer at (150, 120) the window moves to
            // (120, 110).
            m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        event->accept();
        return;
    }
    // Presses inside the dialog have no edges and go on to QDialog.
    if (const Qt::Edges edges = EdgesOf(code); edges && win) {
        win->startSystemResize(edges);
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    if (m_resizable)
        setCursor(CursorOf(uikit::SkinHitTest(event->position().toPoint(), size(), true)));
    QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Any button release ends the fallback drag; system moves don't use this flag.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
