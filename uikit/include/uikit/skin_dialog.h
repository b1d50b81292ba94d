#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

// Base of the program's dialogs: borderless, drawn from a frame picture, shaped
// by its magenta key, dragged by its top band and optionally resized at its edges.
class CSkinDialog : public QDialog {
    Q_OBJECT
  public:
    enum PaintMode { kPaintDefault = 0, kPaintBlit = 1, kPaintNineGrid = 2 };

    explicit CSkinDialog(QWidget* parent = nullptr);
    ~CSkinDialog() override;

    // Rebuilds both frames to the client size; nothing while it is empty.
    void ResizeFrameBitmaps();
    // Shapes the window from the active frame (rectangular when it has none).
    void ApplyFrameRegion();
    void SetResizable(bool resizable) { m_resizable = resizable; }
    bool IsResizable() const { return m_resizable; }
    // The client rectangle less 4 pixels on each side and 8 more at the top.
    void GetInnerRect(QRect* rect) const;

    void SetPaintMode(int mode) { m_paintMode = mode; }
    int PaintModeValue() const { return m_paintMode; }
    void SetCorners(int left, int top, int right, int bottom);
    // A derived dialog may replace either frame with its own picture.
    void SetActiveFrame(const QImage& frame) { m_activeFrame = frame; }
    void SetUnfocusedFrame(const QImage& frame) { m_unfocusedFrame = frame; }
    const QImage& ActiveFrame() const { return m_activeFrame; }
    const QImage& UnfocusedFrame() const { return m_unfocusedFrame; }
    const QRegion& WindowRegion() const { return m_windowRegion; }

  protected:
    // Runs once before the dialog is first shown; derived dialogs lay out here
    // and call the base first.
    virtual bool OnInitDialog();

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void OnDeactivated();

    bool m_resizable = false;
    int m_paintMode = kPaintDefault;
    QImage m_activeFrame;
    QImage m_unfocusedFrame;
    QRegion m_windowRegion;
    int m_cornerLeft = 0;
    int m_cornerTop = 0;
    int m_cornerRight = 0;
    int m_cornerBottom = 0;
    bool m_initialised = false;
    // Dragging by hand where the window system cannot move the window itself.
    bool m_dragging = false;
    QPoint m_dragOffset;
};
