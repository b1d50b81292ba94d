#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>

namespace uikit {

// Position, range and steps of a scroll bar, with the rules of its arithmetic.
struct ScrollModel {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int lineStep = 8;
    int pageStep = 128;

    // Rescales the position to the new range and clamps it.
    void SetRange(int newMinimum, int newMaximum);
    // Moves by n lines; positive n goes towards the minimum.
    void ScrollBy(int n);
    // One auto-repeat step of timer 100 (line up), 101 (line down), 102 (page
    // up) or 103 (page down); false when the limit is reached and the timer stops.
    bool Step(int timerId);
    int Clamp(int value) const;
};

enum ScrollPart {
    kPartNone = 0,
    kPartUpArrow = 1,
    kPartDownArrow = 2,
    kPartUpperTrack = 3,
    kPartLowerTrack = 4,
    kPartThumb = 5,
    kPartInside = 6,
};

struct ScrollLayout {
    QRect up, down, thumb, upperTrack, lowerTrack;
    int thumbLength = 0;
    int arrow = 0;
};

// Parts of a bar of the given client size; the thumb is at least 20 pixels (or
// the grip's height) long and never longer than the track.
ScrollLayout LayoutScrollBar(QSize client, int upArrowHeight, int downArrowHeight, int gripHeight,
                             const ScrollModel& model);
// The part under a point, tested up arrow, down arrow, thumb, upper, lower track.
int HitScrollPart(const ScrollLayout& layout, QPoint point);
// The position for a thumb dragged so its top follows pointerY - dragOffset,
// kept on the track.
int DragPosition(const ScrollLayout& layout, int clientHeight, int pointerY, int dragOffset,
                 const ScrollModel& model);

} // namespace uikit

// The buddy list's vertical scroll bar, drawn from seven pictures.
class CSkinScrollBar : public QWidget {
    Q_OBJECT
  public:
    explicit CSkinScrollBar(QWidget* parent = nullptr);
    ~CSkinScrollBar() override;

    // Names relative to the program folder: up, down, track, thumb bottom,
    // thumb top, thumb middle, grip.
    void SetBitmaps(const QString& up, const QString& down, const QString& track,
                    const QString& thumbBottom, const QString& thumbTop, const QString& thumbMiddle,
                    const QString& grip);
    void SetRange(int minimum, int maximum);
    void SetPos(int position) { m_model.position = position; }
    int GetPos() const { return m_model.position; }
    int GetRangeMax() const { return m_model.maximum; }
    int GetRangeMin() const { return m_model.minimum; }
    void SetLineStep(int step) { m_model.lineStep = step; }
    void SetPageStep(int step) { m_model.pageStep = step; }
    void ScrollBy(int n);
    int HitPart() const { return m_hit; }
    // Whether an auto-repeat timer runs (an arrow or the track held).
    bool Repeating() const;
    uikit::ScrollLayout Layout() const;

  signals:
    // The user moved the bar; the owner reads the position to draw its rows.
    void PositionChanged(int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    enum Picture { kUp, kDown, kTrack, kThumbBottom, kThumbTop, kThumbMiddle, kGrip };
    void StartRepeat(int timerId);
    void OnRepeat(int timerId);
    void StopRepeats();
    void UserChanged();

    std::array<QImage, 7> m_pictures;
    std::array<QTimer, 4> m_repeat; // timers 100 to 103
    uikit::ScrollModel m_model;
    int m_hit = uikit::kPartNone;
    bool m_dragging = false;
    int m_dragOffset = 0;
};

namespace uikit {
// Width of the bar inside a progress frame: inside width x position / upper bound.
int ProgressBarWidth(int insideWidth, int position, int upper);
} // namespace uikit
