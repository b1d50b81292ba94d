#pragma once

#include <QHeaderView>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

namespace uikit {

// Thumb places and drag positions of the list's bars, for a bar of length W
// (horizontal) or H (vertical), scroll position p and limit m.
int HorizontalThumbX(int width, int position, int limit);
int HorizontalDragPosition(int width, int pointerX, int limit);
int VerticalThumbY(int height, int position, int limit);
int VerticalDragPosition(int height, int pointerY, int limit);

enum BarAction { kBarNone, kBarLineLess, kBarLineMore, kBarPageLess, kBarPageMore };
// What a release does: an arrow scrolls a line (the vertical bar's only when it
// was also the arrow pressed), the track a page towards the point, the thumb nothing.
BarAction HorizontalRelease(int width, int x, int y, int thumbX);
BarAction VerticalRelease(int height, int x, int y, int thumbY, bool upPressed, bool downPressed);

struct ListBarPlacement {
    QRect vertical;
    QRect horizontal;
};
// The bars along the list's right and bottom edges, from its rectangle in the
// parent's coordinates; the same rule at creation and on every resize.
ListBarPlacement PlaceListBars(const QRect& list);

} // namespace uikit

// The list's column header drawn from the three header pictures.
class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT
  public:
    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class CSkinListCtrl;
class QScrollBar;

// A bar the list shows in place of one of its own, as a sibling of the list:
// an arrow held scrolls a line, then again and again after a pause; the thumb
// drags; a release elsewhere scrolls as the release rule of its side says.
class CSkinListBar : public QWidget {
    Q_OBJECT
  public:
    void UpdateThumb();

  protected:
    CSkinListBar(QWidget* parent, CSkinListCtrl* list, Qt::Orientation orientation, int thumb);
    // Holds the arrow towards the end (more) or the start of the list.
    void PressArrow(bool more);
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    bool m_dragging = false;
    int m_thumb;

  private:
    QScrollBar* Bar() const;
    void Repeat();

    CSkinListCtrl* m_list;
    Qt::Orientation m_orientation;
    bool m_lessPressed = false;
    bool m_morePressed = false;
    QTimer m_delay;
    QTimer m_repeat;
};

class CSkinHScrollBar : public CSkinListBar {
    Q_OBJECT
  public:
    CSkinHScrollBar(QWidget* parent, CSkinListCtrl* list);
    int ThumbX() const { return m_thumb; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class CSkinVScrollBar : public CSkinListBar {
    Q_OBJECT
  public:
    CSkinVScrollBar(QWidget* parent, CSkinListCtrl* list);
    int ThumbY() const { return m_thumb; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The report-style list of the search results and history windows.
class CSkinListCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);
    ~CSkinListCtrl() override;

    // Replaces the list's own bars with the skinned ones; call once it has its parent.
    void Init();
    CSkinHeaderCtrl* Header() const { return m_header; }
    CSkinVScrollBar* VerticalBar() const { return m_vbar; }
    CSkinHScrollBar* HorizontalBar() const { return m_hbar; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void PlaceBars();

    CSkinHeaderCtrl* m_header;
    // Guarded: the parent may delete a bar before the list.
    QPointer<CSkinVScrollBar> m_vbar;
    QPointer<CSkinHScrollBar> m_hbar;
};
