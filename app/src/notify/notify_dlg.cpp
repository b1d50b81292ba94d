#include "notify/notify_dlg.h"

#include "app/client_app.h"
#include "uikit/bitmap_file.h"
#include "uikit/colorref.h"
#include "uikit/gbk_length.h"
#include "uikit/skin_button.h"

#include <QGuiApplication>

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {

// Indexed by the face number; entries 0 and 3 name the same picture.
const char* const kFaceFiles[] = {"SkinBmp\\vesk-online-L.bmp", "SkinBmp\\male-L.bmp",
                                  "SkinBmp\\female-L.bmp", "SkinBmp\\vesk-online-L.bmp"};
constexpr std::uint32_t kFrameColor = 0xAE9A8F; // RGB(143,154,174)

// The first square of a face strip, white made transparent.
QImage FaceImage(const QImage& strip) {
    if (strip.isNull()) return {};
    // A strip of 120 by 40 gives the 40 by 40 square at its left end.
    const int side = std::min(strip.width(), strip.height());
    QImage face = strip.copy(0, 0, side, side).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < face.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(face.scanLine(y));
        for (int x = 0; x < face.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;
    }
    return face;
}

} // namespace

namespace notify {

QRect BaseRect(const QRect& workArea) {
    // Left plus width is the exclusive edge, one more than right(). A work area of 1920 by 1040 at
    // the origin puts the popup at (1720, 900).
    return QRect(
        QPoint(workArea.left() + workArea.width() - 200, workArea.top() + workArea.height() - 140),
        kPopupSize);
}

QRect NextMessageRect(const std::optional<QRect>& newestLive, const QRect& workArea) {
    if (!newestLive) return BaseRect(workArea);
    return QRect(QPoint(newestLive->left(), newestLive->top() - kPopupSize.height()), kPopupSize);
}

QString Preview(const QString& message) {
    QString out;
    int bytes = 0;
    // By characters, so a double-byte character is never split.
    for (qsizetype i = 0; i < message.size();) {
        // A surrogate pair is taken as one step of two units, so its halves stay together; a high
        // surrogate at the very end counts as one unit.
        const qsizetype step = message.at(i).isHighSurrogate() && i + 1 < message.size() ? 2 : 1;
        const QString ch = message.mid(i, step);
        const int len = GbkByteLength(ch);
        // Stops at the first character that does not fit, even if a shorter one follows: with one
        // byte left, a two-byte character ends the preview.
        if (bytes + len > kPreviewBytes) break;
        out += ch;
        bytes += len;
        i += step;
    }
    return out;
}

QString PopupText(bool online, const QString& nickname, const QString& message) {
    if (online) return nickname + QStringLiteral("\n上线了");
    // The dots are added whether or not the preview was cut.
    return nickname + QStringLiteral("说:\n") + Preview(message) + QStringLiteral("......");
}

} // namespace notify

CNotifyDlg::CNotifyDlg(int mode, int face, std::string sender, const QString& nickname,
                       const QString& message)
    : m_mode(mode), m_face(face), m_sender(std::move(sender)),
      m_text(notify::PopupText(mode == kModeOnline, nickname, message)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    // Together with the focus flag above, this lets the popup appear without taking the keyboard
    // from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The popup has no parent, so closing it is what frees it when its time is up.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    m_font = KitFont(14);
    setFont(m_font);
    for (size_t i = 0; i < m_faces.size(); ++i)
        m_faces[i] = FaceImage(LoadBitmapFile(QString::fromUtf8(kFaceFiles[i])));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CNotifyDlg::OnTimer);
}

CNotifyDlg::~CNotifyDlg() = default;

void CNotifyDlg::Start(const QRect& rect, int lifetimeMs) {
    setGeometry(rect);
    SetPaintMode(kPaintBlit);
    ResizeFrameBitmaps();
    ApplyFrameRegion();
    show();
    // Started after show(), so the lifetime counts from the popup's appearance.
    m_timer.start(lifetimeMs);
}

void CNotifyDlg::OnTimer() {
    // The popup takes itself away; the keepers hold guarded pointers only.
    close();
}

void CNotifyDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    const QRect client(QPoint(0, 0), size());
    p.setPen(ColorRef(kFrameColor));
    // A one-pixel outline extends one pixel past its rectangle's width and height; shrinking by
    // one keeps the right and bottom lines inside the window.
    p.drawRect(client.adjusted(0, 0, -1, -1));
    p.setFont(m_font);
    p.setPen(Qt::black);
    const QRect box(QPoint(client.left() + 80, client.top() + 45),
                    QPoint(client.right() - 5, client.bottom() - 5));
    const int align = Qt::TextWordWrap | Qt::AlignTop |
                      (m_mode == kModeOnline ? Qt::AlignHCenter : Qt::AlignLeft);
    // Peer text, drawn as plain text.
    p.drawText(box, align, m_text);
    // A face number outside the table falls back to the first picture.
    const int face = m_face >= 0 && m_face < int(m_faces.size()) ? m_face : 0;
    if (!m_faces[size_t(face)].isNull())
        p.drawImage(QPoint(client.left() + 10, client.top() + 40), m_faces[size_t(face)]);
}

void CNotifyDlg::mousePressEvent(QMouseEvent* event) {
    // The three mouse handlers consume their events without calling the base class, so clicking or
    // dragging a popup does nothing.
    event->accept();
}
void CNotifyDlg::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void CNotifyDlg::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

CNotifyPopups::CNotifyPopups() = default;

CNotifyPopups::~CNotifyPopups() {
    CloseAll();
}

QRect CNotifyPopups::WorkArea() const {
    if (m_workArea) return *m_workArea;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

CNotifyDlg* CNotifyPopups::ShowOnline(int face, const QString& nickname) {
    // At most one online popup is kept; a new one replaces it in the same place.
    HideOnline();
    auto* popup = new CNotifyDlg(CNotifyDlg::kModeOnline, face, {}, nickname, {});
    m_online = popup;
    popup->Start(notify::BaseRect(WorkArea()), m_onlineMs);
    return popup;
}

CNotifyDlg* CNotifyPopups::ShowMessage(int face, const QString& nickname, const std::string& sender,
                                       const QString& message) {
    // Popups that went are forgotten; only live ones place the new one.
    m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                                    [](const QPointer<CNotifyDlg>& p) { return !p; }),
                     m_messages.end());
    std::vector<CNotifyDlg*> live = MessagePopups();
    std::optional<QRect> newest;
    if (!live.empty()) newest = live.back()->geometry();
    const QRect place = notify::NextMessageRect(newest, WorkArea());
    // Past the top of the work area a popup is never seen: a burst of
    // messages would pile up a window for each one.
    if (newest && place.top() < WorkArea().top()) return nullptr;
    auto* popup = new CNotifyDlg(CNotifyDlg::kModeMessage, face, sender, nickname, message);
    m_messages.emplace_back(popup);
    popup->Start(place, m_messageMs);
    return popup;
}

void CNotifyPopups::HideOnline() {
    if (m_online) m_online->close();
    // close() deletes the popup later, from the event loop, so the pointer would not be null yet.
    m_online.clear();
}

void CNotifyPopups::CloseAll() {
    // Deleted at once, without waiting for the event loop. Popups already gone read as null here,
    // and deleting null does nothing.
    delete m_online.data();
    for (QPointer<CNotifyDlg>& p : m_messages)
        delete p.data();
    m_messages.clear();
}

std::vector<CNotifyDlg*> CNotifyPopups::MessagePopups() const {
    std::vector<CNotifyDlg*> live;
    // Being non-null is not enough: a closed popup waiting for its deletion must not place the
    // next one.
    for (const QPointer<CNotifyDlg>& p : m_messages)
        if (p && p->isVisible()) live.push_back(p.data());
    return live;
}

CNotifyPopups& NotifyPopups() {
    CClientApp& app = theApp();
    // Made on first use and owned by the application object, so the reference lasts as long as
    // that object keeps it.
    if (!app.m_notifyPopups) app.m_notifyPopups = std::make_unique<CNotifyPopups>();
    return *app.m_notifyPopups;
}
