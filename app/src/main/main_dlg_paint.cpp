// The main window's pictures, its skinned buttons and their places, the
// painting of the status area, the shape, and the mouse: dragging with the
// snap to the top edge, the sizing borders and the status band.
#include "main/main_dlg.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/service_config.h"
#include "app/text_convert.h"
#include "app/vesk_html_view.h"
#include "main/buddy_list_wnd.h"
#include "main/skin_images.h"
#include "notify/drift_dlg.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "vesksrc/vesk_agent.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

using mainrules::Press;

namespace {

// DrawBand copies this many rows of the title pictures at their own height. PlaceControls also
// starts the buddy list at 115, so the two values must change together or the list leaves the
// title's lower edge.
constexpr int kTitleRows = 115;
const QColor kFrameColor = ColorRef(0xC69B75); // RGB(117,155,198)

// One enum serves both axes. SpecRect tests the horizontal value only against kLeft and the
// vertical one only against kTop; any other value counts from the right or the bottom edge.
enum Anchor { kLeft, kRight, kBottom, kTop };

// One row holds all that CreateSkinButtons needs to make a button and PlaceControls needs to place
// it. The offsets always name the button's top left corner, even when they are measured from the
// right or bottom edge, so an offset smaller than the button pushes it out of the window.
struct ButtonSpec {
    // Key in m_buttons and the command passed to OnCommand. It must be unique: a second row with
    // the same id would replace the first button in the map, and the first would never be placed.
    int id;
    const char16_t* caption;
    // Null leaves the button without a skin, and the hover and pressed names are then not read.
    const char16_t* normal;
    const char16_t* hover;
    const char16_t* pressed;
    Anchor horizontal; // offset from the left (kLeft) or the right (kRight) edge
    int x;
    Anchor vertical; // offset from the top (kTop) or the bottom (kBottom) edge
    int y;
    QSize size; // empty: the bitmap's
    bool hand;
    // Only the state at creation; PaintStatusArea later shows and hides the new-message button.
    bool hidden;
};

const ButtonSpec kButtons[] = {
    {kIdMenuButton,
     u"主菜单",
     u"SkinBmp\\mainmenu_normal.bmp",
     u"SkinBmp\\mainmenu_on.bmp",
     u"SkinBmp\\mainmenu_down.bmp",
     kRight,
     80,
     kTop,
     85,
     {69, 23},
     false,
     false},
    {kIdMainMinimize,
     u"最小化",
     u"SkinBmp\\主界面最小化-正常.bmp",
     u"SkinBmp\\主界面最小化-划过.bmp",
     u"SkinBmp\\主界面最小化-点击.bmp",
     kRight,
     75,
     kTop,
     0,
     {},
     false,
     false},
    {kIdMainClose,
     u"关闭",
     u"SkinBmp\\主界面关闭-正常.bmp",
     u"SkinBmp\\主界面关闭-划过.bmp",
     u"SkinBmp\\主界面关闭-点击.bmp",
     kRight,
     35,
     kTop,
     0,
     {},
     false,
     false},
    {kIdAddBuddyButton,
     u"添加好友",
     u"SkinBmp\\addlinkman_normal.bmp",
     u"SkinBmp\\addlinkman_on.bmp",
     u"SkinBmp\\addlinkman_down.bmp",
     kLeft,
     120,
     kBottom,
     120,
     {51, 43},
     true,
     false},
    {kIdFindBuddyButton,
     u"查找好友",
     u"SkinBmp\\findbuddy_normal.bmp",
     u"SkinBmp\\findbuddy_on.bmp",
     u"SkinBmp\\findbuddy_down.bmp",
     kLeft,
     // 51 left of the settings button as the other buttons of the row are:
     // at 23 it would lie 5 pixels under it.
     18,
     kBottom,
     120,
     {51, 43},
     true,
     false},
    {kIdInviteButton,
     u"邀请好友",
     u"SkinBmp\\invite_normal.bmp",
     u"SkinBmp\\invite_on.bmp",
     u"SkinBmp\\invite_down.bmp",
     kLeft,
     171,
     kBottom,
     120,
     {51, 43},
     true,
     false},
    {kIdFateSearchButton,
     u"缘分搜索",
     nullptr,
     nullptr,
     nullptr,
     kLeft,
     85,
     kBottom,
     69,
     {25, 15},
     false,
     true},
    {kIdSendButton,
     u"发送",
     u"SkinBmp\\sendim_normal.bmp",
     u"SkinBmp\\sendim_on.bmp",
     u"SkinBmp\\sendim_down.bmp",
     kRight,
     33,
     kBottom,
     93,
     {},
     false,
     true},
    {kIdFontButton,
     u"字体",
     u"SkinBmp\\changefont_normal.bmp",
     u"SkinBmp\\changefont_on.bmp",
     u"SkinBmp\\changefont_down.bmp",
     kLeft,
     6,
     kBottom,
     120,
     {},
     false,
     true},
    {kIdEmoticonButton,
     u"表情",
     u"SkinBmp\\sendface_normal.bmp",
     u"SkinBmp\\sendface_on.bmp",
     u"SkinBmp\\sendface_down.bmp",
     kLeft,
     32,
     kBottom,
     120,
     {},
     false,
     true},
    {kIdSendFileButton,
     u"发送文件",
     u"SkinBmp\\发送图片-正常.bmp",
     u"SkinBmp\\发送图片-划过.bmp",
     u"SkinBmp\\发送图片-点击.bmp",
     kLeft,
     2,
     kBottom,
     112,
     {},
     false,
     true},
    {kIdTalkButton,
     u"按住讲话",
     u"SkinBmp\\发送语音-正常.bmp",
     u"SkinBmp\\发送语音-划过.bmp",
     u"SkinBmp\\发送语音-点击.bmp",
     kLeft,
     70,
     kBottom,
     112,
     {},
     false,
     true},
    {kIdOpenChatButton,
     u"聊天",
     u"SkinBmp\\hidedlg_normal.bmp",
     u"SkinBmp\\hidedlg_on.bmp",
     u"SkinBmp\\hidedlg_down.bmp",
     kRight,
     16,
     kBottom,
     110,
     {},
     false,
     true},
    {kIdNewMessageButton,
     u"新信息",
     u"SkinBmp\\主界面新信息-正常.bmp",
     u"SkinBmp\\主界面新信息-划过.bmp",
     u"SkinBmp\\主界面新信息-点击.bmp",
     kRight,
     130,
     kTop,
     87,
     {22, 16},
     true,
     true},
    {kIdHomePageButton,
     u"主页",
     u"SkinBmp\\Norvia主页-normal.bmp",
     u"SkinBmp\\Norvia主页-on.bmp",
     u"SkinBmp\\Norvia主页-down.bmp",
     kLeft,
     222,
     kBottom,
     120,
     {51, 43},
     true,
     false},
    {kIdContactsTab,
     u"联系人",
     u"SkinBmp\\联系人-正常.bmp",
     u"SkinBmp\\联系人-正常.bmp",
     u"SkinBmp\\联系人-正常.bmp",
     kLeft,
     6,
     kTop,
     115,
     {30, 15},
     false,
     false},
    {kIdSettingsButton,
     u"系统设置",
     u"SkinBmp\\系统设置-normal.bmp",
     u"SkinBmp\\系统设置-on.bmp",
     u"SkinBmp\\系统设置-down.bmp",
     kLeft,
     69,
     kBottom,
     120,
     {51, 43},
     true,
     false},
};

// In a client of 250 by 600 the menu button gets x = 250 - 80 = 170 and y = 85; being 69 wide it
// leaves 11 pixels at the right. The add-buddy button gets y = 600 - 120 = 480.
QRect SpecRect(const ButtonSpec& s, const QSize& client, const QSize& own) {
    const int x = s.horizontal == kLeft ? s.x : client.width() - s.x;
    const int y = s.vertical == kTop ? s.y : client.height() - s.y;
    return QRect(QPoint(x, y), own);
}

// Part of a picture: the top rows as they are, the rest stretched over the
// client height below them.
void DrawBand(QPainter& p, const QImage& picture, const QRect& target) {
    if (picture.isNull() || target.width() <= 0) return;
    // A picture with fewer rows than the title is copied whole, and the lower part is then
    // skipped.
    const int rows = std::min(kTitleRows, picture.height());
    // Only the height is kept; the width is scaled to the target, so a narrower target squeezes
    // the picture instead of cropping it.
    p.drawImage(QRect(target.left(), 0, target.width(), rows), picture,
                QRect(0, 0, picture.width(), rows));
    // With a picture 150 rows high and a client of 600, its last 35 rows are stretched over the
    // 485 pixels below the title.
    if (picture.height() > rows && target.height() > rows)
        p.drawImage(QRect(target.left(), rows, target.width(), target.height() - rows), picture,
                    QRect(0, rows, picture.width(), picture.height() - rows));
}

// The size is in pixels, not points, because the text boxes in PaintStatusArea are fixed pixel
// rectangles.
QFont TextFont(bool underline = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    f.setWeight(QFont::Light);
    f.setUnderline(underline);
    return f;
}

} // namespace

void CMainDlg::UpdateStatusImages() {
    m_largeFaces = LargeFaceList();
    m_smallFaces = CImageList();
    for (const char16_t* name : {u"SkinBmp\\vesk-online.bmp", u"SkinBmp\\male-S.bmp",
                                 u"SkinBmp\\female-S.bmp", u"SkinBmp\\vesk-offline.bmp"})
        m_smallFaces.AddFile(QString::fromUtf16(name), kMaskWhite);
    const QImage marks = LoadBitmapFile(QStringLiteral("SkinBmp\\小状态.bmp"));
    m_statusIcons = CImageList(QSize(std::max(1, marks.width() / 4), std::max(1, marks.height())));
    m_statusIcons.AddStrip(marks, kMaskMagenta);
}

// Gives null for an unknown id and for every id before CreateSkinButtons has run, so callers test
// the result.
CSkinButton* CMainDlg::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CMainDlg::CreateSkinButtons() {
    for (const ButtonSpec& s : kButtons) {
        auto* b = new CSkinButton(QString::fromUtf16(s.caption), this);
        b->setObjectName(ControlName(s.id));
        b->setFocusPolicy(Qt::NoFocus);
        if (s.normal)
            SetButtonSkin(b, QString::fromUtf16(s.normal), QString::fromUtf16(s.hover),
                          QString::fromUtf16(s.pressed), QString::fromUtf16(s.normal));
        if (!s.size.isEmpty()) b->resize(s.size);
        if (s.hand) b->setCursor(Qt::PointingHandCursor);
        b->setVisible(!s.hidden);
        const int id = s.id;
        if (id == kIdTalkButton) {
            connect(b, &CSkinButton::SkinButtonDown, this, &CMainDlg::OnTalkButtonDown);
            connect(b, &CSkinButton::SkinButtonUp, this, &CMainDlg::OnTalkButtonUp);
        } else if (id != kIdContactsTab) {
            connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        }
        m_buttons[id] = b;
    }

    m_input = new CChatRichEdit(this);
    m_input->setObjectName(ControlName(kIdMainInput));
    QFont inputFont(QStringLiteral("宋体"));
    inputFont.setPixelSize(13);
    m_input->setFont(inputFont);
    m_input->hide();

    m_moodCombo = new CSkinComboBox(this);
    m_moodCombo->setObjectName(ControlName(kIdMoodCombo));
    m_moodCombo->setEditable(true);
    m_moodCombo->lineEdit()->setMaxLength(320);
    m_moodCombo->hide();
    // The combo losing the focus commits a changed mood phrase (the combo,
    // not its edit, gets the focus events).
    m_moodCombo->installEventFilter(this);

    // The advertisement pane: the page of a configured address, else blank.
    auto* ad = new CVeskHtmlView(this);
    ad->setObjectName(ControlName(kIdAdPane));
    const QString address = theApp().m_service.adUrl;
    if (address != ServiceConfig().adUrl) ad->Navigate2(address);
    m_adPane = ad;
    m_adPane->show();
}

// Computes every place afresh from the current size, so it can run after any resize. Controls that
// do not exist yet are skipped.
void CMainDlg::PlaceControls() {
    const QSize client = size();
    for (const ButtonSpec& s : kButtons) {
        CSkinButton* b = Button(s.id);
        if (!b) continue;
        const QSize own = s.size.isEmpty() ? b->size() : s.size;
        b->setGeometry(SpecRect(s, client, own));
    }
    const int r = client.width();
    const int bottom = client.height();
    // The line ends at r - 37, four pixels before the send button, which starts at r - 33. The
    // lower bound of 0 keeps a very narrow window from giving a negative width.
    if (m_input) m_input->setGeometry(1, bottom - 92, std::max(0, r - 38), 16);
    if (m_moodCombo) m_moodCombo->setGeometry(70, 63, 100, 14);
    // The list ends at bottom - 125, five pixels above the button row at bottom - 120, and at r -
    // 10 on the right.
    if (m_buddyList)
        m_buddyList->setGeometry(33, 115, std::max(0, r - 43), std::max(0, bottom - 240));
    // The pane has a fixed size and is only centred: a client 255 wide puts it at x = 10. It
    // begins five pixels below the 43 pixel high button row and ends 11 pixels above the lower
    // edge.
    if (m_adPane) m_adPane->setGeometry((r - 235) / 2, bottom - 72, 235, 61);
}

void CMainDlg::resizeEvent(QResizeEvent*) {
    if (m_layoutNotBuilt) return;
    // The mask is tied to one size. Without a new one, an enlarged window would stay clipped to
    // its old outline.
    setMask(mainrules::RoundedWindowRegion(size()));
    PlaceControls();
    update();
}

// Uses isHidden(), the button's own flag, because isVisible() would also be false whenever the
// main window itself is hidden.
bool CMainDlg::NewMessageButtonShown() const {
    const CSkinButton* b = Button(kIdNewMessageButton);
    return b && !b->isHidden();
}

void CMainDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Until the first buddy list has built the layout, the window is plain white.
    if (m_layoutNotBuilt) return;
    PaintStatusArea(p);
    p.setPen(kFrameColor);
    // Line ends are inclusive, so the last visible column is width - 1. The side lines start at
    // row 10 to stay clear of the rounded upper corners.
    const int r = width() - 1;
    const int b = height() - 1;
    p.drawLine(0, 10, 0, b);
    p.drawLine(0, b, r, b);
    p.drawLine(r, b, r, 10);
}

void CMainDlg::PaintStatusArea(QPainter& p) {
    CClientApp& app = theApp();
    const int w = width();
    const int h = height();
    // The three title pictures, left, middle repeated, right.
    const int leftWidth = m_titleLeft.width();
    const int rightWidth = m_titleRight.width();
    DrawBand(p, m_titleLeft, QRect(0, 0, leftWidth, h));
    if (!m_titleMiddle.isNull())
        for (int x = leftWidth; x < w - rightWidth; x += m_titleMiddle.width())
            DrawBand(p, m_titleMiddle,
                     QRect(x, 0, std::min(m_titleMiddle.width(), w - rightWidth - x), h));
    DrawBand(p, m_titleRight, QRect(w - rightWidth, 0, rightWidth, h));
    p.setPen(kFrameColor);
    p.drawLine(0, 20, 0, h - 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, h - 1, w - 1, 20);

    const int agentState = app.Session().Call(
        [](vesk_agent* agent) { return agent ? vesk_agent_get_im_status(agent, 0) : 0; });
    const int unread = int(app.m_unreadList.size());
    if (m_largeFaces.Count()) {
        const int face = mainrules::ClampFace(app.m_own.portrait, 10);
        const QPixmap facePicture = m_largeFaces.Picture(face);
        const QPoint faceAt(15, 45);
        p.drawPixmap(faceAt, facePicture);
        const int overlay = mainrules::StatusOverlayIndex(agentState);
        if (overlay >= 0) {
            const QPixmap mark = m_statusIcons.Picture(overlay);
            p.drawPixmap(faceAt + QPoint(facePicture.width(), facePicture.height()) -
                             QPoint(mark.width(), mark.height()),
                         mark);
        }
        p.setPen(Qt::white);
        p.setFont(TextFont());
        const QFontMetrics fm(p.font());
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const QRect nickBox(QPoint(70, 50), QPoint(w - 67, 65));
        const QString nick = app.m_own.nick.isEmpty() ? app.m_own.jid : app.m_own.nick;
        p.drawText(nickBox, flags, FitTextWithEllipsis(nick, fm, nickBox.width()));
        const QRect moodBox(QPoint(70, 74), QPoint(w - 82, 103));
        const QString mood =
            app.m_own.mood.isEmpty() ? QStringLiteral("<心情短语>") : app.m_own.mood;
        p.drawText(moodBox, flags, FitTextWithEllipsis(mood, fm, moodBox.width()));
        if (unread > 0)
            p.drawText(QRect(QPoint(w - 108, 87), QPoint(w - 74, 102)), flags,
                       QStringLiteral("(%1)").arg(unread));
        p.drawText(QRect(QPoint(w - 60, 50), QPoint(w - 21, 65)), flags,
                   QStringLiteral("(%1)").arg(mainrules::StatusText(agentState)));
    }
    // The new-message button exactly while records wait.
    if (CSkinButton* b = Button(kIdNewMessageButton))
        if (b->isHidden() != (unread == 0)) b->setVisible(unread > 0);

    const QString attachment = m_commands->AttachmentText();
    if (!m_voiceProgress.isEmpty()) {
        // The recorded length of the window's own push-to-talk, in the line.
        p.setPen(Qt::black);
        p.setFont(TextFont());
        p.drawText(QRect(QPoint(1, h - 112), QPoint(w - 11, h - 94)),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_voiceProgress);
    } else if (!attachment.isEmpty()) {
        const QRect box(QPoint(1, h - 112), QPoint(w - 11, h - 94));
        const bool isFile = !m_commands->AttachmentPath().isEmpty();
        p.setPen(Qt::black);
        p.setFont(TextFont(isFile));
        QString text = attachment;
        if (isFile) {
            const int dot = attachment.lastIndexOf(QLatin1Char('.'));
            text =
                QStringLiteral("附件信息[%1]").arg(dot >= 0 ? attachment.mid(dot + 1) : attachment);
        }
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    // Not while the user edits it: the phrase being typed goes out when the
    // combo loses the focus.
    if (m_moodCombo && !m_moodCombo->hasFocus()) {
        const QString shown =
            app.m_own.mood.isEmpty() ? QStringLiteral("心情短语") : app.m_own.mood;
        if (m_moodCombo->currentText() != shown) m_moodCombo->setEditText(shown);
    }
}

// --- Mouse and keys -------------------------------------------------------------

void CMainDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Handled before the layout test below, so a right click reaches the commands even when
        // the layout is not built. Only the height of the click is passed on.
        m_commands->OnRButtonDown(event->position().toPoint().y());
        return;
    }
    if (event->button() != Qt::LeftButton || m_layoutNotBuilt) return;
    const QPoint at = event->position().toPoint();
    const Press press =
        mainrules::ClassifyPress(at, size(), !m_commands->AttachmentPath().isEmpty());
    // Null as long as the widget has no native window, hence the tests before each use.
    QWindow* win = windowHandle();
    switch (press) {
    case Press::AttachmentMenu:
        ShowDeleteMenu(this);
        return;
    case Press::Caption:
        // The window system is asked to move the window first, and moveEvent then does the
        // snapping. Only if it declines does the manual drag start, which mouseMoveEvent carries
        // on.
        if (!win || !win->startSystemMove()) {
            m_dragging = true;
            // The grip point inside the window: with the cursor at (510,320) and the window at
            // (400,300) it is (110,20). A cursor at (560,330) then puts the window at (450,310).
            m_dragOffset = event->globalPosition().toPoint() - pos();
        }
        return;
    case Press::StatusMenu:
        ShowStatusMenu(this);
        return;
    case Press::None:
        return;
    // The remaining values are borders and corners, which EdgesOf turns into the edges Qt expects.
    default:
        if (win) win->startSystemResize(mainrules::EdgesOf(press));
        return;
    }
}

// Serves the manual drag first; otherwise it only picks the cursor shape. Qt sends moves without a
// pressed button only to widgets with mouse tracking on.
void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        // The drift window's rule: near the top edge the window docks there.
        QRect target(event->globalPosition().toPoint() - m_dragOffset, size());
        const drift::Dock dock = drift::SnapToTop(target, ScreenRect(), m_docked);
        // The rule takes the previous docked state as input, so its answer must be stored for the
        // next move.
        m_docked = dock.docked;
        move(dock.rect.topLeft());
        return;
    }
    if (m_layoutNotBuilt) return;
    switch (mainrules::CursorAt(event->position().toPoint(), size())) {
    case mainrules::CursorShape::Hand:
        setCursor(Qt::PointingHandCursor);
        break;
    case mainrules::CursorShape::SizeFDiag:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case mainrules::CursorShape::SizeBDiag:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case mainrules::CursorShape::SizeHor:
        setCursor(Qt::SizeHorCursor);
        break;
    case mainrules::CursorShape::SizeVer:
        setCursor(Qt::SizeVerCursor);
        break;
    case mainrules::CursorShape::Arrow:
        unsetCursor();
        break;
    }
}

// Ends a manual drag; after a move by the window system the flag is already false.
void CMainDlg::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}

void CMainDlg::moveEvent(QMoveEvent*) {
    // During a manual drag mouseMoveEvent applies the snap itself, and a second correction here
    // would interfere with it.
    if (m_layoutNotBuilt || m_dragging) return;
    // A move by the window system: snap to the top edge, or leave the dock.
    const drift::Dock dock = drift::SnapToTop(geometry(), ScreenRect(), m_docked);
    // Acts only when snapping would change the top edge. The flag is set before move(), because
    // that call brings another move event here, which must already see the docked state.
    if (dock.rect.top() != geometry().top() && isVisible()) {
        m_docked = true;
        move(dock.rect.topLeft());
        return;
    }
    // Reached when no correction was made; a docked window that has left the edge loses its docked
    // state here.
    m_docked = drift::StillDocked(geometry(), ScreenRect(), dock.docked);
}

// The full geometry of the screen the window is on, panels included. Its origin need not be (0,0)
// with several screens. The fixed size is used only if Qt names no screen.
QRect CMainDlg::ScreenRect() const {
    const QScreen* screen = this->screen();
    return screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
}

void CMainDlg::wheelEvent(QWheelEvent* event) {
    // A wheel turn that arrives at the main window scrolls the buddy list, even when the pointer
    // is not over it.
    if (m_buddyList) QCoreApplication::sendEvent(m_buddyList, event);
    event->accept();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is consumed without any action.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Z && (event->modifiers() & Qt::AltModifier)) {
        // The button's state stands for waiting records, as of the last paint. Alt+Z is consumed
        // even when there are none.
        if (NewMessageButtonShown()) ShowNewestUnread();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only after the enter event was accepted, so drags without file or link
    // addresses never reach dropEvent.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
    m_commands->OnDropFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}
