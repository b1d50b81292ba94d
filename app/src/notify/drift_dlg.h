#pragma once
// The drift window: the small floating bar that stands in for the main window
// while the user hides it. Always on top and without a task-bar button, it
// shows the own nickname and the number of unread messages, blinks its
// new-message button while messages wait, offers the status and drift menus,
// and docks to the top edge of the screen.

#include "app/system_setting.h"
#include "main/popup_menus.h"
#include "uikit/skin_dialog.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>

class CSkinButton;

namespace drift {

constexpr QSize kDefaultSize(160, 22);
constexpr int kDockDistance = 15;  // a top nearer than this snaps to the edge
constexpr int kDockedDistance = 4; // while docked, the window stays within this

// Where the window goes: the stored rectangle (a left beyond the desktop's
// right edge or a top beyond its bottom becomes 0), or, with none stored
// (left equals right), 160 x 22 at x = (2 x desktop width - 320) / 3, y = 0;
// `fresh` tells that the second was taken and must be stored.
QRect InitialRect(const RectRecord& stored, const QRect& desktop, bool* fresh);

// Docking while the window is moved: a top nearer the screen's top than 15
// pixels (4 while docked) snaps to it and docks.
struct Dock {
    QRect rect;
    bool docked = false;
};
Dock SnapToTop(const QRect& proposed, const QRect& screen, bool docked);
// After a move: the mark stays only while the top lies within 4 pixels.
bool StillDocked(const QRect& rect, const QRect& screen, bool docked);

// Parts of the client rectangle.
QRect FaceArea();
QRect NicknameBox(const QRect& client);
QRect UnreadCountBox(const QRect& client);
QPoint NewMessageButtonPos(const QRect& client);
// The window's shape: every pixel of the background that is not magenta.
QRegion WindowShape(const QImage& background);

} // namespace drift

class CDriftDlg : public CSkinDialog, public IMenuCommandTarget {
    Q_OBJECT
  public:
    static constexpr int kIdNewMessage = 1034;
    static constexpr int kIdLoginQq = 1108;
    static constexpr int kIdLoginMsn = 1109;

    explicit CDriftDlg(QWidget* parent = nullptr);
    ~CDriftDlg() override;

    // Makes the window, placed from the settings and hidden.
    void Create();
    bool IsCreated() const { return m_created; }
    // The window was on screen in this run: only then is its place worth
    // keeping.
    bool ShownInRun() const { return m_shownInRun; }
    // The window that receives the forwarded commands (the main window).
    void SetCommandTarget(QWidget* target) { m_target = target; }
    // Shown normally, never minimised, and raised.
    void ShowDrift();
    // Repaints and shows the unread count and the button as the list says.
    void Refresh();
    // Timer 2 of the main window: 0 the normal faces, 1 hover, 2 pressed.
    void SetBlinkPhase(int phase);
    bool IsDocked() const { return m_docked; }
    const QRegion& Shape() const { return m_shape; }
    CSkinButton* NewMessageButton() const { return m_newMessage; }

    // The own face area opens the status menu, elsewhere a press drags.
    void OnLButtonDown(QPoint pos);
    void OnRButtonDown();
    void OnLButtonDblClk();
    void OnNewMessage();
    void OnLoginQQ();
    void OnLoginMSN();
    // Menu commands shown for this window: forwarded to the main window.
    void OnCommand(int id) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void GatewayLogin(int kind);
    void Forward(int id);
    QRect ScreenRect() const;

    bool m_created = false;
    bool m_shownInRun = false;
    QImage m_background;
    QRegion m_shape;
    QFont m_font;
    CSkinButton* m_newMessage = nullptr;
    CSkinButton* m_qq = nullptr;
    CSkinButton* m_msn = nullptr;
    QPointer<QWidget> m_target;
    bool m_docked = false;
    bool m_snapping = false;
    // A press that may become a drag once it moved past the drag distance.
    bool m_pressed = false;
    bool m_manualDrag = false;
    // The user is moving the window (system or manual move): moves dock.
    bool m_userMoving = false;
    QPoint m_pressPos;
    QPoint m_dragOffset;
};
