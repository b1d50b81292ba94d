// The chat window: its controls, layout, painting, keys and menus, and the
// display of received messages. Sending, files and voice have files of
// their own (chat_dlg_send.cpp, chat_dlg_files.cpp, chat_dlg_voice.cpp).
#include "chat/chat_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/link_finder.h"
#include "app/received_file.h"
#include "app/text_convert.h"
#include "app/vesk_html_view.h"
#include "chat/chat_display.h"
#include "chat/chat_palette.h"
#include "chat/chat_text.h"
#include "chat/emoticon_dlg.h"
#include "chat/emoticons.h"
#include "chat/font_description.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_progress_ctrl.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using namespace chat_palette;
// The attachment line's text shrinks to its box down to this size.
constexpr int kAttachmentSmallestFont = 11;

} // namespace

// The order matters: fonts and formats are set before BuildControls, which hands them to the
// labels and boxes, and PlaceControls needs every control to exist. Qt holds back the resize event
// of a hidden window until it is shown, so the controls are placed here by hand.
CChatDlg::CChatDlg(IAppContext& context, const BuddyRecord& peer, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_peer(peer) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("chatWindow"));
    setAcceptDrops(true);
    setWindowTitle(m_peer.nickname);
    setWindowIcon(QIcon(ProgramPath(QStringLiteral("SkinBmp\\vesk-online.bmp"))));
    SetPaintMode(kPaintBlit);

    m_arial = KitFont(14);
    m_arialUnderlined = m_arial;
    m_arialUnderlined.setUnderline(true);
    m_defaultFormat = DefaultChatFormat();
    const ChatCharFormat& saved = m_context.CharFormat();
    // Without a saved format the user's stays unset, and those who read it fall back to
    // m_defaultFormat.
    m_userFormat = IsFormatSet(saved) ? saved : ChatCharFormat{};

    m_frames.Keep(*this);
    setMinimumSize(kChatMinimumSize);
    resize(kChatMinimumSize);
    SetResizable(true);
    BuildControls();
    SkinControls();
    PlaceControls();

    // Single shot, because OnFlashTimer arms it again each time with a longer interval.
    m_flashTimer.setSingleShot(true);
    // A new own portrait reaches the own pane as every own portrait view.
    connect(&m_flashTimer, &QTimer::timeout, this, &CChatDlg::OnFlashTimer);
}

CChatDlg::~CChatDlg() {
    // Workers are stopped first: nothing they report may reach this window.
    CTransferCenter::Instance().Forget(this);
    // Only a recording begun in this window is stopped; the voice session is shared and may be
    // null.
    if (CVoiceSession* voice = VoiceSession(); voice && m_recording) {
        voice->StopRecord();
        voice->m_pttPressed = false;
    }
    // Another window may have become the target in the meantime, and its registration must stay.
    if (CVoiceSession* voice = VoiceSession(); voice && voice->ProgressTarget() == this)
        voice->SetProgressTarget(nullptr);
    // The picker is reached through the context and may belong to another window; it is closed
    // only when this one is its parent.
    if (FacePicker(m_context) && FacePicker(m_context)->parentWidget() == this)
        CloseFacePicker(m_context);
}

void CChatDlg::BuildControls() {
    const auto button = [this](int id, const QString& caption) {
        return MakeChatButton(this, id, caption);
    };
    m_cancel = button(kIdChatCancel, QStringLiteral("点击取消发送"));
    m_minimize = button(kIdChatMinimize, QStringLiteral("最小化"));
    m_maximize = button(kIdChatMaximize, QStringLiteral("最大化"));
    m_restore = button(kIdChatRestore, QStringLiteral("向下还原"));
    m_close = button(kIdChatClose, QStringLiteral("关闭"));
    m_hide = button(kIdChatHide, QStringLiteral("隐藏"));
    m_emoticon = button(kIdChatEmoticon, QStringLiteral("表情"));
    m_file = button(kIdChatFile, QStringLiteral("请点击发送文件"));
    m_font = button(kIdChatFont, QStringLiteral("改变字体"));
    m_talk = button(kIdChatTalk, QStringLiteral("请按住后讲话，讲完后松开"));
    m_send = button(kIdChatSend, QStringLiteral("发送"));
    m_ownArrow = button(kIdChatOwnArrow, QStringLiteral("单击查看选项"));
    m_peerArrow = button(kIdChatPeerArrow, QStringLiteral("单击查看选项"));

    // The boxes start in the user's format if one is set, by the same rule as AppendWithEmoticons
    // uses for own text.
    const ChatBoxes boxes =
        MakeChatBoxes(this, kIdChatDisplay, kIdChatInput,
                      IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat);
    m_display = boxes.display;
    m_input = boxes.input;
    // A picture the line cap dropped is never clicked again: its item goes.
    connect(m_display, &CChatRichEdit::PicturesDropped, this, [this](const QList<quint32>& keys) {
        for (const quint32 key : keys) {
            m_items.erase(key);
            m_pendingVoice.erase(key);
        }
    });

    // A child of the input box, not of the window, so PlaceControls gives its place in the input's
    // coordinates.
    m_voiceProgress = new CSkinProgressCtrl(m_input);
    m_voiceProgress->setObjectName(ControlName(kIdChatRecordBar));
    m_voiceProgress->setRange(0, 60);
    m_voiceProgress->setValue(0);
    m_voiceProgress->hide();

    m_transferProgress = new CSkinProgressCtrl(this);
    m_transferProgress->setObjectName(ControlName(kIdChatTransferBar));
    m_transferProgress->setRange(0, 100);
    m_transferProgress->setValue(0);
    auto label = [this](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(ControlName(id));
        l->setTextFormat(Qt::PlainText);
        l->setFont(m_arial);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Qt::white);
        l->setPalette(pal);
        return l;
    };
    m_labelProgress = label(kIdChatLabelProgress, QStringLiteral("进度"));
    m_labelPercent = label(kIdChatLabelPercent, QStringLiteral("0"));
    m_labelSign = label(kIdChatLabelSign, QStringLiteral("%"));
    // The bar and its labels are out of sight until a transfer needs them; DrawContent likewise
    // draws their frame only while a worker runs.
    HideTransferProgress();

    m_ownPortraitView = new CVeskHtmlView(this);
    m_peerPortraitView = new CVeskHtmlView(this);
    for (CVeskHtmlView* pane : {m_ownPortraitView, m_peerPortraitView})
        pane->setObjectName(ControlName(kIdChatPortrait));
    m_ownPortraitView->SetOwnPortrait(true);
    // Both panes must exist by now, as ShowPortraits picks one of them and loads it at once.
    ShowPortraits(true);
    ShowPortraits(false);

    connect(m_minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_maximize, &QPushButton::clicked, this, &CChatDlg::OnMaximize);
    connect(m_restore, &QPushButton::clicked, this, &CChatDlg::OnRestore);
    connect(m_close, &QPushButton::clicked, this, &CChatDlg::OnHideWindow);
    connect(m_hide, &QPushButton::clicked, this, &CChatDlg::OnHideWindow);
    connect(m_send, &QPushButton::clicked, this, &CChatDlg::OnSend);
    connect(m_font, &QPushButton::clicked, this, &CChatDlg::OnChangeFont);
    connect(m_emoticon, &QPushButton::clicked, this, &CChatDlg::OnEmoticon);
    connect(m_file, &QPushButton::clicked, this, &CChatDlg::OnSendFile);
    connect(m_cancel, &QPushButton::clicked, this, &CChatDlg::OnCancelTransfer);
    // Press and release come posted, as the button's messages to its owner.
    connect(m_talk, &CSkinButton::SkinButtonDown, this, &CChatDlg::OnTalkButtonDown,
            Qt::QueuedConnection);
    connect(m_talk, &CSkinButton::SkinButtonUp, this, &CChatDlg::OnTalkButtonUp,
            Qt::QueuedConnection);
    connect(m_ownArrow, &QPushButton::clicked, this, [this] {
        ShowWindowMenu(this,
                       {{kCmdChangePortrait, QStringLiteral("更换头像")},
                        {kCmdOwnProfile, QStringLiteral("个人信息")}},
                       [this](int id) { OnCommand(id); });
    });
    connect(m_peerArrow, &QPushButton::clicked, this, [this] {
        ShowWindowMenu(this, {{kCmdPeerProfile, QStringLiteral("好友详细资料")}},
                       [this](int id) { OnCommand(id); });
    });
    // Queued, so the handlers run from the event loop, when the box has finished with its own
    // mouse event.
    connect(
        m_display, &CChatRichEdit::PictureLeftClicked, this, [this](int) { OnDisplayLClick(); },
        Qt::QueuedConnection);
    connect(
        m_display, &CChatRichEdit::PictureRightClicked, this, [this](int) { OnDisplayRClick(); },
        Qt::QueuedConnection);
    connect(m_display, &CChatRichEdit::LinkClicked, this, &CChatDlg::OnFileOfferClick,
            Qt::QueuedConnection);
}

void CChatDlg::SkinControls() {
    SkinChatButton(m_cancel, "SkinBmp\\chatclosethread_normal.bmp",
                   "SkinBmp\\chatclosethread_on.bmp", "SkinBmp\\chatclosethread_normal.bmp");
    SkinCaptionButtons(m_minimize, m_maximize, m_restore, m_close);
    SkinInputButtons(m_emoticon, m_font, m_send);
    SkinChatButton(m_hide, "SkinBmp\\hidedlg_normal.bmp", "SkinBmp\\hidedlg_on.bmp",
                   "SkinBmp\\hidedlg_down.bmp");
    SkinChatButton(m_file, "SkinBmp\\发送图片-正常.bmp", "SkinBmp\\发送图片-划过.bmp",
                   "SkinBmp\\发送图片-点击.bmp");
    SkinChatButton(m_talk, "SkinBmp\\发送语音-正常.bmp", "SkinBmp\\发送语音-划过.bmp",
                   "Skinbmp\\发送语音-点击.bmp");
    for (CSkinButton* arrow : {m_ownArrow, m_peerArrow}) {
        SkinChatButton(arrow, "SkinBmp\\chat_arrow_normal.bmp", "SkinBmp\\chat_arrow_on.bmp",
                       "SkinBmp\\chat_arrow_down.bmp");
        arrow->resize(17, 17);
    }
    // The window starts unmaximized, and restore lies exactly on maximize, so only one of the two
    // may show.
    m_restore->hide();
    m_hide->hide();
}

// Computes the layout from the present size and keeps it in m_layout. DrawContent and the mouse
// handlers read the same copy, so the painted frames and the clickable areas agree with the
// controls only as long as this runs after every change of size.
void CChatDlg::PlaceControls() {
    m_layout = ComputeLayout(size());
    const ChatLayout& l = m_layout;
    m_minimize->move(l.minimize);
    m_maximize->move(l.maximize);
    m_restore->move(l.maximize);
    m_close->move(l.close);
    m_hide->move(l.hide);
    m_emoticon->move(l.emoticon);
    m_file->move(l.file);
    m_font->move(l.font);
    m_talk->move(l.talk);
    m_send->move(l.send);
    m_ownArrow->move(l.ownArrow);
    m_peerArrow->move(l.peerArrow);
    m_display->setGeometry(l.display);
    m_input->setGeometry(l.input);
    // The rectangle starts at (0, 0) because the bar lives inside the input; l.input.topLeft()
    // would shift it a second time.
    m_voiceProgress->setGeometry(RecordingBarRect(
        m_input->viewport()->geometry().isValid() ? QRect(QPoint(0, 0), l.input.size()) : QRect()));
    m_ownPortraitView->setGeometry(l.ownPortrait);
    m_peerPortraitView->setGeometry(l.peerPortrait);
    m_transferProgress->setGeometry(QRect(l.transferBar, QSize(70, 12)));
    m_cancel->move(l.transferCancel);
    // As tall as the font's line ("进度" is taller than the latin labels),
    // inside the transfer group's frame.
    m_labelProgress->setGeometry(QRect(l.labelProgress, QSize(30, 18)));
    m_labelPercent->setGeometry(QRect(l.labelPercent, QSize(22, 18)));
    m_labelSign->setGeometry(QRect(l.labelSign, QSize(16, 18)));
}

bool CChatDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    return true;
}

void CChatDlg::resizeEvent(QResizeEvent* event) {
    CSkinDialog::resizeEvent(event);
    // The frame is applied and the controls are placed before the repaint, which draws lines
    // around the new rectangles.
    m_frames.Apply(*this);
    PlaceControls();
    update();
}

// Renews the title and, through the repaint, the painted name and hint. The portrait pane is not
// loaded again here; ShowPortraits does that.
void CChatDlg::SetBuddy(const BuddyRecord& buddy) {
    m_peer = buddy;
    setWindowTitle(m_peer.nickname);
    update();
}

void CChatDlg::ShowChatWindow(ChatShowMode mode) {
    switch (mode) {
    // Also leaves the maximized state, hence the exchange of the two caption buttons.
    case ChatShowMode::Normal:
        m_maximize->show();
        m_restore->hide();
        showNormal();
        raise();
        activateWindow();
        break;
    case ChatShowMode::Minimized:
        showMinimized();
        break;
    case ChatShowMode::Hidden:
        hide();
        break;
    }
}

void CChatDlg::StartFlashing() {
    // The first alert comes after 100 ms and the next ones 1000 ms apart, at about 1100, 2100 and
    // so on, until a paint of the window stops the timer. Qt ignores an alert for the active
    // window.
    m_flashTimer.start(100);
}

void CChatDlg::Flash() {
    QApplication::alert(this);
}

void CChatDlg::OnFlashTimer() {
    QApplication::alert(this);
    m_flashTimer.start(1000);
}

void CChatDlg::FocusInput() {
    m_input->setFocus();
}

bool CChatDlg::IsOnScreen() const {
    // Qt still calls a minimized window visible, so both tests are needed.
    return isVisible() && !isMinimized();
}

void CChatDlg::ShowOwnPortrait(const QString& localPath) {
    // The mode and the picture are set first, because the page is loaded by the last call.
    m_ownPortraitView->SetPageMode(CVeskHtmlView::kModeLocal);
    m_ownPortraitView->SetPicturePath(localPath);
    m_ownPortraitView->NavigateResource(kPortraitPageId);
}

// Loads one pane. An own portrait with a local path wins and needs no service; otherwise the
// service is asked for the address by identifier. The own identifier is completed with its domain
// first, while the peer's fullId is used as it is.
void CChatDlg::ShowPortraits(bool own) {
    const OwnProfile& self = m_context.Own();
    CVeskHtmlView* pane = own ? m_ownPortraitView : m_peerPortraitView;
    if (own && !self.portraitPath.isEmpty()) {
        ShowOwnPortrait(self.portraitPath);
        return;
    }
    std::string id = own ? self.jid.toStdString() : m_peer.fullId;
    if (own) AppendJidDomain(id);
    const QString url = m_context.Session().PortraitUrl(id);
    // Without a portrait at the service the pane shows the face of the
    // portrait number, as the buddy list does.
    pane->SetFace(own ? self.portrait : m_peer.face);
    pane->SetPageMode(CVeskHtmlView::kModeRemote);
    // An empty address and a navigation that does not start end the same way, with the face set
    // above.
    if (url.isEmpty() || !pane->Navigate2(url)) pane->ShowFaceOrDefault();
}

void CChatDlg::OnMaximize() {
    showMaximized();
    m_maximize->hide();
    m_restore->show();
}

void CChatDlg::OnRestore() {
    if (!isMaximized()) return;
    showNormal();
    m_maximize->show();
    m_restore->hide();
}

// Serves both the close and the hide button. The window object lives on, but the draft is thrown
// away. Attachment and voice are cleared separately, each only while its own job number is 0, so a
// transfer under way keeps its names and the attachment line keeps showing them.
void CChatDlg::OnHideWindow() {
    hide();
    m_input->clear();
    if (m_uploadJob == 0) {
        m_attachPath.clear();
        m_attachName.clear();
        m_attachIsFile = false;
    }
    // A recording kept after a failed send goes with the attachment.
    if (m_voiceJob == 0) {
        m_voicePath.clear();
        m_voiceLength.clear();
    }
}

void CChatDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the window. Unlike OnHideWindow, this way of hiding
    // leaves the draft and the attachment for the next showing.
    event->ignore();
    hide();
}

void CChatDlg::reject() {
    // Esc never closes the window.
}

void CChatDlg::changeEvent(QEvent* event) {
    CSkinDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Covers changes that did not come from the two buttons, such as the window manager
        // maximizing the window.
        m_maximize->setVisible(!isMaximized());
        m_restore->setVisible(isMaximized());
    }
}

void CChatDlg::focusInEvent(QFocusEvent* event) {
    CSkinDialog::focusInEvent(event);
    // Focus that lands on the window itself is passed on, so typing goes to the message.
    if (m_input) m_input->setFocus();
}

void CChatDlg::keyPressEvent(QKeyEvent* event) {
    // Keys arrive here when the window gets them itself; keys typed in the input are caught in
    // eventFilter. Both offer them to TakeChatKey with the same send action, so a change to one
    // belongs in the other.
    if (!TakeChatKey(event, m_input, [this] { OnSend(); })) CSkinDialog::keyPressEvent(event);
}

bool CChatDlg::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the input handles the key; returning true keeps a key that was taken from also
    // reaching the text.
    if (watched == m_input && event->type() == QEvent::KeyPress &&
        TakeChatKey(static_cast<QKeyEvent*>(event), m_input, [this] { OnSend(); }))
        return true;
    return CSkinDialog::eventFilter(watched, event);
}

void CChatDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    DrawContent(p);
    // Showing the window ends the flashing.
    if (m_flashTimer.isActive()) m_flashTimer.stop();
}

// Paints what no child control covers: outlines, the addressee line, the attachment line and the
// frames around the groups. It uses m_layout, so PlaceControls must have run for the current size.
void CChatDlg::DrawContent(QPainter& p) {
    const ChatLayout& l = m_layout;
    const int W = width();
    const int H = height();
    const QPen pen(ColorRef(kFrameColor), 1);
    p.setPen(pen);
    p.setBrush(Qt::white);
    p.setFont(m_arial);
    p.fillRect(l.sendArea, Qt::white);
    p.drawLine(0, 10, 0, H - 1);
    p.drawLine(0, H - 1, W - 1, H - 1);
    p.drawLine(W - 1, H - 1, W - 1, 10);

    p.setPen(Qt::black);
    p.drawText(l.addressee, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("发送至: "));
    p.setFont(m_arialUnderlined);
    p.drawText(Ltrb(56, 40, W - 285, 56), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_peer.nickname);
    p.setFont(m_arial);
    // Right-aligned in the hint's place; a hint wider than it runs on to the
    // left, up to the end of the addressee line, instead of being cut.
    p.drawText(QRect(QPoint(l.addressee.right() + 1, l.hint.top()), l.hint.bottomRight()),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, PeerHint(m_peer));

    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The frame lies one pixel outside the boxes, where they cannot cover it. A box from 10 with
    // width 100 covers 10 to 109; the adjusted rectangle starts at 9 with width 101, and its lines
    // fall on 9 and 110.
    p.drawRect(l.input.united(l.sendArea).adjusted(-1, -1, 0, 0));
    p.drawRect(l.display.adjusted(-1, -1, 0, 0));
    p.setBrush(Qt::white);
    for (const QRect& pane : {l.ownPortrait, l.peerPortrait})
        p.drawRoundedRect(QRect(QPoint(pane.left() - 6, pane.top() - 6),
                                QPoint(pane.right() + 6, pane.bottom() + 20)),
                          6, 6);

    if (const QString line = AttachLine(); !line.isEmpty()) {
        p.setPen(Qt::black);
        // Underlined only when the line names a file; while recording the same place shows the
        // running length.
        if (!m_recording && m_attachIsFile && !m_attachName.isEmpty()) p.setFont(m_arialUnderlined);
        // Starts from the painter's current font, so the underline survives the shrinking; the
        // plain font is put back afterwards.
        p.setFont(FitFontToWidth(p.font(), line, l.attachment.width(), kAttachmentSmallestFont));
        p.drawText(l.attachment, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        p.setFont(m_arial);
    }
    if (WorkerRuns()) {
        p.setPen(pen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(l.transferFrame, 5, 5);
    }
}

QString CChatDlg::AttachLine() const {
    // The running length while recording; else the attachment; else the
    // length of the last recording until it has been sent.
    if (m_recording || m_attachName.isEmpty()) return m_voiceLength;
    // A file is shown by the ending of its name in brackets, any other attachment by its whole
    // name.
    return m_attachIsFile ? QStringLiteral("附件信息[%1]").arg(AfterLastDot(m_attachName))
                          : m_attachName;
}

// The tests run in order and the first match takes the press: right button, other buttons,
// attachment line, drag band, peer name. Where two areas overlap the earlier one wins, so moving a
// test changes what a click there does.
void CChatDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        if (at.y() > kChatHelpMenuTop) ShowHelpMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        CSkinDialog::mousePressEvent(event);
        return;
    }
    // Without an attachment the press goes on to the tests below, and no menu with nothing to
    // delete appears.
    if (m_layout.attachment.contains(at) && !m_attachPath.isEmpty()) {
        ShowWindowMenu(this, {{kCmdAttachDelete, QStringLiteral("删除")}},
                       [this](int id) { OnCommand(id); });
        return;
    }
    if (at.y() < kChatDragBand) {
        CSkinDialog::mousePressEvent(event);
        return;
    }
    if (m_layout.peerName.contains(at)) {
        OnCommand(kCmdPeerProfile);
        return;
    }
    CSkinDialog::mousePressEvent(event);
}

void CChatDlg::mouseMoveEvent(QMouseEvent* event) {
    // The same rectangle as in mousePressEvent, so the hand shows where a click opens the peer's
    // profile.
    if (m_layout.peerName.contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    CSkinDialog::mouseMoveEvent(event);
}

void CChatDlg::ShowHelpMenu(QPoint global) {
    ShowChatHelpMenu(this, global, [this](int id) { OnCommand(id); });
}

// All menus of the window end here. Numbers not listed belong to the help menu, so a new command
// needs its own case before the default.
void CChatDlg::OnCommand(int id) {
    switch (id) {
    case kCmdAttachDelete:
        OnAttachDelete();
        break;
    case kCmdAttachOpen:
        OnAttachOpen();
        break;
    case kCmdAttachSaveAs:
        OnAttachSaveAs();
        break;
    case kCmdChangePortrait:
        OnChangePortrait();
        break;
    case kCmdOwnProfile: {
        // A copy, since AppendJidDomain changes the string it is given.
        std::string own = m_context.Own().jid.toStdString();
        AppendJidDomain(own);
        WindowFactory().RunBuddyInfo(own, QString());
        break;
    }
    case kCmdPeerProfile:
        WindowFactory().RunBuddyInfo(m_peer.fullId, m_peer.groupName);
        break;
    default:
        RunChatHelpCommand(m_context, this, id);
        break;
    }
}

// Received messages.

uint32_t CChatDlg::AddItem(uint64_t id, int kind, const QString& link) {
    const uint32_t key = m_nextItem++;
    // 0 is the key of pictures without an item, so the counter skips it: after 4294967295 has been
    // handed out, the increment wraps to 0 and the next key is 1.
    if (m_nextItem == 0) m_nextItem = 1;
    m_items[key] = DisplayItem{id, kind, link};
    return key;
}

const CChatDlg::DisplayItem* CChatDlg::Item(uint32_t key) const {
    const auto it = m_items.find(key);
    // Null for a key that was never given out, or whose item went with a dropped picture or a
    // cleared display; callers have to expect it.
    return it == m_items.end() ? nullptr : &it->second;
}

void CChatDlg::AppendPlain(const QString& text, uint32_t colorRef) {
    AppendDisplayText(m_display, text, colorRef);
}

void CChatDlg::AppendPicture(const QString& relative, uint32_t key) {
    AppendDisplayPicture(m_display, relative, key);
}

void CChatDlg::ScrollToBottom() {
    ScrollDisplayToBottom(m_display);
}

void CChatDlg::AppendReceivedHeader(const QString& header, uint32_t colorRef) {
    m_scroll.AppendReceivedHeader(m_display, header, colorRef);
}

void CChatDlg::AppendWithEmoticons(const QString& text, bool own) {
    // Received text takes its format from m_recvFontDesc, so ShowReceivedMessage stores a record's
    // style there before it appends the text.
    const ChatCharFormat format = own ? (IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat)
                                      : ReceivedFormat(m_recvFontDesc, m_defaultFormat);
    AppendDisplayEmoticons(m_display, text, ToTextFormat(format));
}

int CChatDlg::ShowReceivedMessage(const UnreadMessage* record) {
    // Only a missing record gives -1; every other way out returns 0, also when the message itself
    // is gone.
    if (!record) return -1;
    // The message's runs are laid out together.
    uikit::CAppendBatch batch;
    // What is shown comes from the record's copy; the message itself only
    // tells whether it is still there, and its flags now.
    const std::optional<int> flags =
        record->id ? m_context.Session().MessageFlags(record->id) : std::nullopt;
    // Null when the record has no id or the session no longer knows the message, even though the
    // copy is still there. Header and text are shown all the same, but the picture gets key 0 and
    // so has no item behind it.
    const InboxMessage* message = flags ? &record->copy : nullptr;
    // Green needs flags that are present and not zero; a message that is gone gets a blue header.
    AppendReceivedHeader(ReceivedHeader(m_peer.nickname, HeaderTime(LocalTime(record->time))),
                         flags && *flags ? kGreen : kBlue);
    // An empty style leaves the last one in force, so later messages without a style look like the
    // one before.
    if (!record->style.isEmpty()) m_recvFontDesc = record->style;
    if (!message) {
        AppendPicture(QStringLiteral("SmileFace\\0.bmp"), 0);
    } else if (message->kind == kMsgKindVoiceComplete) {
        AppendPicture(QStringLiteral("SmileFace\\2.bmp"),
                      AddItem(message->id, message->kind, message->link));
    } else if (message->kind == kMsgKindText) {
        AppendPicture(QStringLiteral("SmileFace\\0.bmp"),
                      AddItem(message->id, message->kind, QString()));
    } else {
        // For a kind that lives by its link, an empty link leaves only the header; the text is not
        // shown.
        if (message->link.isEmpty()) {
            ScrollToBottom();
            return 0;
        }
        const uint32_t key = AddItem(message->id, message->kind, message->link);
        // The ending of the link decides: a recording gets the voice picture and a length,
        // anything else the offer to receive, save or refuse it.
        if (EndsWithAmr(message->link)) {
            AppendPicture(QStringLiteral("SmileFace\\2.bmp"), key);
            ShowVoiceLine(key, message->link);
        } else {
            ShowFileOffer(key, message->link);
        }
    }
    // DisplayLines turns the final "\r" into a line break, so the next header starts on a line of
    // its own.
    AppendWithEmoticons(record->text + QLatin1Char('\r'), false);
    ScrollToBottom();
    return 0;
}

void CChatDlg::ShowReceivedMessage(const UnreadMessage& record) {
    ShowReceivedMessage(&record);
}

void CChatDlg::ShowVoiceLine(uint32_t key, const QString& link) {
    AppendPlain(QStringLiteral("  语音信息["), kBlue);
    if (IsRemoteLink(link)) {
        // The file is fetched off the UI thread; its length replaces the
        // placeholder when it has arrived.
        AppendPlain(VoiceLengthText(0), kBlue);
        // The placeholder selected from its start, its end kept in place on
        // insertion: what is shown after it stays out of the replacement.
        const int placeholder = int(VoiceLengthText(0).size());
        QTextCursor length(m_display->document());
        length.movePosition(QTextCursor::End);
        length.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, placeholder);
        length.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, placeholder);
        length.setKeepPositionOnInsert(true);
        AppendPlain(QStringLiteral("]\r\n"), kBlue);
        CTransferCenter& center = CTransferCenter::Instance();
        auto run = PrepareFetch(m_context.Session(), link.toUtf8(), center.NextJob());
        // The item's key travels with the job as text, and the same key finds the placeholder's
        // cursor in m_pendingVoice.
        const uint32_t job = run ? center.Start(this, TransferKind::VoiceFetch, std::move(run),
                                                QString(), QByteArray::number(key))
                                 : 0;
        // Job 0 means that the fetch was not prepared or not started; no cursor is kept then, and
        // the placeholder stays as the shown length.
        if (job != 0) m_pendingVoice[key] = PendingVoice{job, length};
        return;
    }
    int64_t size = 0;
    // Only a path that ConfineToData accepts is looked at. A refused link or a missing file leaves
    // size 0, and the line shows the length for 0 bytes.
    if (const auto path = ConfineToData(m_context.ProgramFolder(), link))
        size = QFileInfo(*path).size();
    AppendPlain(VoiceLengthText(VoiceFileMs(size)) + QStringLiteral("]\r\n"), kBlue);
}

void CChatDlg::ShowFileOffer(uint32_t key, const QString& link) {
    AppendPlain(QStringLiteral(" 好友向您发送文件：%1\r\n").arg(AfterLastSlash(link)), kBlack);
    // The key sits on the picture alone; the three links are given only their words. Picture and
    // links therefore have to keep this order, as a link's action finds its item by its place.
    AppendPicture(QStringLiteral("SmileFace\\1.bmp"), key);
    m_display->AppendLink(QStringLiteral("接收"));
    AppendPlain(QStringLiteral("文件, 将文件"), kBlack);
    m_display->AppendLink(QStringLiteral("另存为"));
    AppendPlain(QStringLiteral(" ,  "), kBlack);
    m_display->AppendLink(QStringLiteral("拒绝"));
    AppendPlain(QStringLiteral("该文件\r\n"), kBlack);
}

void CChatDlg::FlushPendingMessages() {
    UnreadList& list = m_context.Unread();
    // The records waiting are shown in one pass of the display.
    uikit::CAppendBatch batch;
    // Oldest (back) first; others stay in place and in order. The peer's
    // records are those of exactly its identifier.
    for (auto it = list.end(); it != list.begin();) {
        --it;
        const UnreadMessage* record = it->get();
        if (!record || record->sender != m_peer.fullId) continue;
        // Shown before the erase below, because record only points at what the list entry holds.
        ShowReceivedMessage(record);
        // A message that is gone is simply not marked.
        if (record->id) m_context.Session().MarkRead(record->id);
        it = list.erase(it);
    }
}

void CChatDlg::ClearDisplay() {
    m_display->ClearAll();
    // Items and waiting lengths refer to pictures and places in the text just removed, so all
    // three are emptied together.
    m_items.clear();
    m_pendingVoice.clear();
    m_display->update();
}

void CChatDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Any address is accepted while dragging; only the drop sorts out the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CChatDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    // Addresses that are not local files have been left out, so the list may be empty.
    OnDropFiles(paths);
}
