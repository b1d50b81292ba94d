#pragma once
// The notification popups: a toast at the bottom right of the work area when
// a buddy comes online (3 seconds, one at a time) or when a message opens a
// buddy's chat window in the background (4 seconds each, stacked upwards).
// Popups never take the focus and cannot be moved.

#include "uikit/skin_dialog.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace notify {

constexpr QSize kPopupSize(190, 135);
constexpr int kOnlineLifetimeMs = 3000;
constexpr int kMessageLifetimeMs = 4000;
constexpr int kPreviewBytes = 20;

// The first popup's place: 200 pixels left of the work area's right edge and
// 140 above its bottom.
QRect BaseRect(const QRect& workArea);
// A new message popup: 135 pixels above the newest live one, at its left
// edge; at the base place when none is live.
QRect NextMessageRect(const std::optional<QRect>& newestLive, const QRect& workArea);
// The first 20 GBK bytes of a message, never half a double-byte character.
QString Preview(const QString& message);
// What a popup says: "<nick>\n上线了" (online) or "<nick>说:\n<preview>......".
QString PopupText(bool online, const QString& nickname, const QString& message);

} // namespace notify

class CNotifyDlg : public CSkinDialog {
    Q_OBJECT
  public:
    enum Mode { kModeMessage = 0, kModeOnline = 1 };
    static constexpr int kIdFace = 1193;

    CNotifyDlg(int mode, int face, std::string sender, const QString& nickname,
               const QString& message);
    ~CNotifyDlg() override;

    int Mode() const { return m_mode; }
    int Face() const { return m_face; }
    const std::string& Sender() const { return m_sender; }
    const QString& Text() const { return m_text; }
    // Places the popup and starts its life; shown without activation.
    void Start(const QRect& rect, int lifetimeMs);

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A popup cannot be dragged, and no press activates it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void OnTimer();

    int m_mode;
    int m_face;
    std::string m_sender;
    QString m_text;
    std::array<QImage, 4> m_faces;
    QFont m_font;
    QTimer m_timer;
};

// The popups the application object keeps: the one online popup and the
// message popups, oldest first. Each popup removes itself when it expires;
// placement looks only at popups that are still there.
class CNotifyPopups {
  public:
    CNotifyPopups();
    ~CNotifyPopups();

    // Replaces an open online popup.
    CNotifyDlg* ShowOnline(int face, const QString& nickname);
    // Stacks a message popup above the newest live one; null when the stack
    // already reaches the top of the work area.
    CNotifyDlg* ShowMessage(int face, const QString& nickname, const std::string& sender,
                            const QString& message);
    // HideOpenDialogs: an open online popup goes.
    void HideOnline();
    void CloseAll();

    CNotifyDlg* Online() const { return m_online.data(); }
    // The live message popups, oldest first.
    std::vector<CNotifyDlg*> MessagePopups() const;

    // Tests place popups on a work area of their own and live faster.
    void SetWorkArea(const QRect& area) { m_workArea = area; }
    void SetLifetimes(int onlineMs, int messageMs) {
        m_onlineMs = onlineMs;
        m_messageMs = messageMs;
    }

  private:
    QRect WorkArea() const;

    QPointer<CNotifyDlg> m_online;
    std::deque<QPointer<CNotifyDlg>> m_messages;
    std::optional<QRect> m_workArea;
    int m_onlineMs = notify::kOnlineLifetimeMs;
    int m_messageMs = notify::kMessageLifetimeMs;
};

// The application object's popups (made with it).
CNotifyPopups& NotifyPopups();
