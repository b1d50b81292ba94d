#pragma once
// The emoticon picker: a popup of 5 rows of 9 cells standing above its
// anchor, the 25 pictures in the first cells, a frame under the mouse, the
// name as tooltip. Only one is open in the program.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class IAppContext;

namespace emoticon_picker {

constexpr int kCell = 36;
constexpr int kRows = 5;
constexpr int kColumns = 9;
constexpr QSize kSize(324, 180);

// The window's top-left for an anchor (the emoticon button's top-left on the
// screen): 108 left of it (not past 0) and 185 above.
QPoint PlaceAbove(QPoint anchor);
// The cell rectangle of a picture index, row by row.
QRect CellRect(int index);
// The picture index under a point of the window, -1 outside every picture cell.
int PictureAt(QPoint point);
// The cell a tooltip is asked for: (y / 36) x 9 + x / 36; -1 outside the window.
int TooltipCell(QPoint point);
// The hover frame of a cell.
QRect HoverFrame(QRect cell);

} // namespace emoticon_picker

class CEmoticonDlg : public QWidget {
    Q_OBJECT
  public:
    explicit CEmoticonDlg(QWidget* owner);
    ~CEmoticonDlg() override;

    // Places the popup above the anchor and shows it.
    void Open(QPoint anchor);

    int SelectedIndex() const { return m_selectedIndex; }
    QString GetSelectedPath() const { return m_selectedPath; }
    QString SelectedCode() const { return m_selectedCode; }
    QRect HoverRect() const { return m_hoverRect; }

  signals:
    // chosen: a cell was clicked; false when the picker closed without a choice.
    void Picked(bool chosen);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

  private:
    std::vector<QImage> m_pictures;
    int m_selectedIndex = -1;
    QString m_selectedPath;
    QString m_selectedCode;
    QRect m_hoverRect;
    bool m_answered = false;
};

// The program's one open picker (the context's FacePicker), null when none
// is open or it is not a picker of this kind.
CEmoticonDlg* FacePicker(IAppContext& context);
// Opens the picker for an owner above the anchor, unless one is open already
// (then null). The owner gets Picked.
CEmoticonDlg* OpenFacePicker(IAppContext& context, QWidget* owner, QPoint anchor);
// Closes and deletes the open picker; nothing when none is open.
void CloseFacePicker(IAppContext& context);
