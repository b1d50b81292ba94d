#pragma once
// The main window's rules, kept apart from the widget so they are tested
// without a display: placement, shape, the mouse map of the window,
// the blinking and the address watch behind its timers, the tray clicks, the
// server-error table and the own status codes.

#include "app/system_setting.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace mainrules {

// Size of the window as designed, and the smallest it may become.
constexpr int kDesignWidth = 283;
constexpr int kDesignHeight = 582;
constexpr int kMinWidth = 283;
constexpr int kMinHeight = 582;

// The logged-in window's place: the stored client rectangle, or, when none is
// stored (left equals right), two thirds across and half down the free part
// of the work area with the design size. A stored rectangle whose left lies
// beyond the work area's right edge, or whose top lies below its bottom, is
// moved to 0 on that axis (keeping its size).
struct Placement {
    QRect rect;
    bool store = false; // the rectangle becomes the stored one
};
Placement PlaceMainWindow(const RectRecord& stored, const QRect& workArea, QSize design);

// The window's shape: a rectangle of the client size with rounded corners
// (corner ellipses 13 x 13).
QRegion RoundedWindowRegion(QSize client);

// What a left press at a point of the client area does, tested in this order.
enum class Press {
    None,
    AttachmentMenu, // the attachment line while it holds a file
    Caption,        // the top band drags the window
    StatusMenu,     // the status band
    SizeTopLeft,
    SizeTopRight,
    SizeBottomLeft,
    SizeBottomRight,
    SizeLeft,
    SizeRight,
    SizeTop,
    SizeBottom,
};
Press ClassifyPress(QPoint point, QSize client, bool attachmentIsFile);
// The cursor over a point: a sizing cursor over the borders, the hand over the
// status band (more than 3 pixels from the side edges), else the arrow.
enum class CursorShape { Arrow, Hand, SizeFDiag, SizeBDiag, SizeHor, SizeVer };
CursorShape CursorAt(QPoint point, QSize client);
// The border a sizing press stands for, as Qt edges (none for other presses).
Qt::Edges EdgesOf(Press press);

// Timer 2: the new-message buttons blink, hover face on even counts and the
// pressed face on odd ones, for 7200 half seconds; they stop with an empty
// unread list (the drift window is repainted then).
class CButtonBlink {
  public:
    enum class Face { Hover, Pressed, Normal };
    struct Step {
        Face face = Face::Normal;
        bool stop = false;
        bool repaintDrift = false;
    };
    static constexpr int kMaxCount = 7200;
    void Reset() { m_count = 0; }
    Step Tick(bool unreadEmpty);
    int Count() const { return m_count; }

  private:
    int m_count = 0;
};

// Timer 3: the tray icon blinks, blank on even counts and the status icon on
// odd ones, until the unread list is empty (then the status icon and stop).
class CTrayBlink {
  public:
    struct Step {
        bool blank = false;
        bool stop = false;
    };
    void Reset() { m_count = 0; }
    Step Tick(bool unreadEmpty);

  private:
    int m_count = 0;
};

// Timer 10: while logged in outside HTTP-proxy mode, the loss of the stream
// connection's local address sets the own status to away, once per loss.
class CAddressWatch {
  public:
    // True when away must be sent now.
    bool Tick(bool loggedIn, bool httpProxyMode, bool hasLocalAddress);

  private:
    bool m_lost = false;
};

// The tray icon's answer to a mouse event.
enum class TrayMouse { LeftDown, LeftDoubleClick, RightDown };
enum class TrayAction {
    None,
    ShowLoginDialog, // before a login
    ShowMenu,        // the tray menu at the cursor
    OpenOldestUnread,
    ToDrift, // main window minimised and hidden, the drift window shown
    ToMain,  // main window shown, the drift window hidden
};
struct TrayAnswer {
    TrayAction action = TrayAction::None;
    bool restoreIcon = false; // tray icon back to the status icon, tray blink stopped
};
TrayAnswer DecideTray(bool loggedIn, TrayMouse mouse, bool mainVisible, bool driftVisible,
                      bool unreadWaiting);

// The server-error table.
enum class ServerErrorAction {
    Ignore,       // no text: nothing
    DebugOnly,    // code 0
    Restart,      // 600, 506: stop, save, show, close and start again
    QqGatewayOff, // 502
    MsnGatewayOff,
    EndSession, // 401, 411: back to the login dialog without a restart
    ShowText,
};
ServerErrorAction ClassifyServerError(int code, const QString& text);

// Own status: the window's code (tray icon) and the presence sent for the
// four status commands; 0 for other ids.
constexpr int kStatusOnline = 1;
constexpr int kStatusAway = 3;
constexpr int kStatusBusy = 6;
constexpr int kStatusInvisible = 7;
constexpr int kStatusBlank = 108;
constexpr int kStatusOffline = 109;
struct StatusCommand {
    int presence = 0; // sent to the agent
    int code = 0;     // m_status
};
StatusCommand StatusForCommand(int commandId);
// "(%s)" text of the status area for the agent's own state.
QString StatusText(int agentState);
// The status icon drawn over the own face for the agent's state, or -1.
int StatusOverlayIndex(int agentState);

// A face number the face lists hold (0 to 9); any other draws face 0.
int ClampFace(int face, int faceCount);

// Where the next chat window goes: the first one centred on the work area;
// every later one 20 pixels right and down of the last placement while that
// placement's right and bottom edges lie within the work area, else at
// (20, 20) of the work area; always with its own size.
QRect NextChatPlacement(const std::optional<QRect>& last, QSize own, const QRect& workArea);

} // namespace mainrules
