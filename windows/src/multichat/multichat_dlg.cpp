// The multi-person chat window: its controls, layout and painting, the
// participants, the send to the marked buddies or as a reply, the session's
// pending records and the invitation.
#include "multichat/multichat_dlg.h"

#include "app/chat_opener.h"
#include "app/client_app.h"
#include "app/received_file.h"
#include "app/text_convert.h"
#include "chat/chat_layout.h"
#include "chat/chat_text.h"
#include "chat/chat_window_parts.h"
#include "chat/emoticon_dlg.h"
#include "chat/font_description.h"
#include "chat/send_path.h"
#include "dialogs/dialog_parts.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

// The colours have blue in the high byte and red in the low one, so 0xFF0000 is pure blue.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x408000;
constexpr uint32_t kFrameColor = 0xC69B75;
constexpr int kIdRole = Qt::UserRole; // a participant's identifier

const QString kEmptyText = QStringLiteral("发送内容不能为空");
const QString kTooFew = QStringLiteral("请邀请两位以上好友！");
const QString kSendFailed = QStringLiteral("发送失败！");
const QString kNoFiles = QStringLiteral("不能发送文件，对方终端类型不支持!");

} // namespace

// The order matters: formats and pictures are loaded before BuildControls, which reads both, and
// the controls must exist before SkinControls and PlaceControls use them. The window registers as
// inbox watcher last, when it is complete, and the destructor takes it off again.
CMultiChatDlg::CMultiChatDlg(const std::string& sessionName, bool ownSession, QWidget* parent)
    : CSkinDialog(parent), m_sessionName(sessionName), m_ownSession(ownSession) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Closing destroys the object, so code that lets events run must check that the window still
    // exists before it touches a member.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("multiChatWindow"));
    setWindowTitle(QStringLiteral("多人聊天"));
    setWindowIcon(QIcon(ProgramPath(QStringLiteral("SkinBmp\\vesk-online.bmp"))));
    SetPaintMode(kPaintBlit);

    m_arial = KitFont(14);
    m_defaultFormat = MultiChatDefaultFormat();
    const ChatCharFormat& saved = theApp().m_charFormat;
    // An unset saved format leaves an empty one here. BuildControls, OnSend and AppendOwnText ask
    // IsFormatSet and fall back to m_defaultFormat.
    m_userFormat = IsFormatSet(saved) ? saved : ChatCharFormat{};
    // A participant's image number picks a picture from this list, so changing the order of the
    // files changes the faces shown.
    for (const char* file : {"SkinBmp\\vesk-online.bmp", "SkinBmp\\male-S.bmp",
                             "SkinBmp\\female-S.bmp", "SkinBmp\\vesk-offline.bmp",
                             "SkinBmp\\groupfolder_open.bmp", "SkinBmp\\groupfolder_close.bmp"})
        m_images.AddFile(QString::fromLatin1(file), 0xFFFFFF);

    m_frames.Keep(*this);
    setMinimumSize(kMultiChatSize);
    // The window is still hidden, so Qt holds the resize event back until the first show. That is
    // why the constructor calls PlaceControls itself.
    resize(kMultiChatSize);
    SetResizable(true);
    BuildControls();
    SkinControls();
    PlaceControls();
    CentreDialog(this);
    AddInboxWatcher(this);
}

CMultiChatDlg::~CMultiChatDlg() {
    RemoveInboxWatcher(this);
    // The picker may belong to another chat window and is then left alone. One opened from here
    // must go, because its callback holds a pointer to this window.
    if (FacePicker() && FacePicker()->parentWidget() == this) CloseFacePicker();
}

// Creates the controls and connects them, but gives them neither pictures nor places; SkinControls
// and PlaceControls do that next.
void CMultiChatDlg::BuildControls() {
    const auto button = [this](int id, const QString& caption) {
        return MakeChatButton(this, id, caption);
    };
    m_minimize = button(kIdMultiMinimize, QStringLiteral("最小化"));
    m_maximize = button(kIdMultiMaximize, QStringLiteral("最大化"));
    m_restore = button(kIdMultiRestore, QStringLiteral("向下还原"));
    m_close = button(kIdMultiClose, QStringLiteral("关闭"));
    m_emoticon = button(kIdMultiEmoticon, QStringLiteral("表情"));
    m_font = button(kIdMultiFont, QStringLiteral("改变字体"));
    m_send = button(kIdMultiSend, QStringLiteral("发送"));
    m_invite = button(kIdMultiInvite, kInviteCaption);

    const ChatBoxes boxes =
        MakeChatBoxes(this, kIdMultiDisplay, kIdMultiInput,
                      IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat);
    m_display = boxes.display;
    m_input = boxes.input;

    m_list = new QTreeWidget(this);
    m_list->setObjectName(ControlName(kIdMultiParticipants));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformRowHeights(true);
    m_list->setFont(KitFont(14));
    // With no picture loaded the list's size is empty, and 16 x 16 is used instead.
    m_list->setIconSize(m_images.Size().isEmpty() ? QSize(16, 16) : m_images.Size());
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background: #F0F7FF; }"
                                         "QTreeWidget::item { height: 20px; }"));

    connect(m_minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_maximize, &QPushButton::clicked, this, &CMultiChatDlg::OnMaximize);
    connect(m_restore, &QPushButton::clicked, this, &CMultiChatDlg::OnRestore);
    // Goes through closeEvent, not through reject(), which does nothing here.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_send, &QPushButton::clicked, this, &CMultiChatDlg::OnSend);
    connect(m_font, &QPushButton::clicked, this, &CMultiChatDlg::OnChangeFont);
    connect(m_emoticon, &QPushButton::clicked, this, &CMultiChatDlg::OnEmoticon);
    connect(m_invite, &QPushButton::clicked, this, &CMultiChatDlg::OnInvite);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CMultiChatDlg::OnParticipantDblClk);
    // A web address found in a received text opens only as http or https.
    connect(m_display, &CChatRichEdit::LinkClicked, this, [this](int start, int end, QPoint) {
        // The signal carries only positions in the document, so the address is read back by
        // selecting from start to end with a cursor of its own; the user's selection stays as it
        // was.
        QTextCursor c(m_display->document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        OpenWebLink(c.selectedText());
    });
}

void CMultiChatDlg::SkinControls() {
    SkinCaptionButtons(m_minimize, m_maximize, m_restore, m_close);
    SkinInputButtons(m_emoticon, m_font, m_send);
    SkinChatButton(m_invite, "SkinBmp\\邀请聊天好友-正常.bmp", "SkinBmp\\邀请聊天好友-划过.bmp",
                   "SkinBmp\\邀请聊天好友-按下.bmp");
    // The window starts in its normal size, so only the maximize button shows. OnMaximize,
    // OnRestore and changeEvent swap the two later.
    m_restore->hide();
}

// Runs once from the constructor and again after each resize. The layout is kept in m_layout
// because paintEvent draws its labels and frames from the same rectangles.
void CMultiChatDlg::PlaceControls() {
    m_layout = ComputeMultiChatLayout(size());
    const MultiChatLayout& l = m_layout;
    m_minimize->move(l.minimize);
    m_maximize->move(l.maximize);
    // Maximize and restore share one place, so just one of them may be visible at a time.
    m_restore->move(l.maximize);
    m_close->move(l.close);
    m_emoticon->move(l.emoticon);
    m_font->move(l.font);
    m_invite->move(l.invite);
    m_send->move(l.send);
    m_display->setGeometry(l.display);
    m_input->setGeometry(l.input);
    m_list->setGeometry(l.participants);
}

bool CMultiChatDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    return true;
}

void CMultiChatDlg::resizeEvent(QResizeEvent* event) {
    CSkinDialog::resizeEvent(event);
    m_frames.Apply(*this);
    PlaceControls();
    // The border follows the window's edges and the frames follow the controls, so the whole
    // window is painted again, not only the newly exposed part.
    update();
}

// The base class paints first and the rest goes on top of it. The child controls are drawn later
// over their own areas, so what is painted here shows only around them.
void CMultiChatDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    const MultiChatLayout& l = m_layout;
    const int W = width();
    const int H = height();
    const QPen pen(ColorRef(kFrameColor), 1);
    p.fillRect(l.sendArea, Qt::white);
    p.setPen(pen);
    // The border has a left, a bottom and a right line. The side lines start at y = 10 and there
    // is no line along the top. W - 1 and H - 1 are the last visible pixels.
    p.drawLine(0, 10, 0, H - 1);
    p.drawLine(0, H - 1, W - 1, H - 1);
    p.drawLine(W - 1, H - 1, W - 1, 10);
    p.setFont(m_arial);
    p.setPen(Qt::black);
    p.drawText(l.sendLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("发送消息至多个好友："));
    p.drawText(l.participantsLabel, Qt::AlignCenter | Qt::TextSingleLine,
               QStringLiteral("参与聊天好友"));
    p.setPen(pen);
    // Without this the rectangles below could be filled and cover what was painted before.
    p.setBrush(Qt::NoBrush);
    // Moving the left and top edge out by one puts the line just outside the control. A box 100
    // wide at x = 10 covers 10 to 109, and its frame runs at 9 and 110. Input and send area are
    // united to share one frame.
    for (const QRect& r : {l.display, l.participants, l.input.united(l.sendArea)})
        p.drawRect(r.adjusted(-1, -1, 0, 0));
}

// A right click ends here even above kChatHelpMenuTop, where no menu opens; the base class does
// not get it. The command chosen in the menu comes back through OnCommand.
void CMultiChatDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (event->position().y() > kChatHelpMenuTop)
            ShowChatHelpMenu(this, event->globalPosition().toPoint(),
                             [this](int id) { OnCommand(id); });
        return;
    }
    CSkinDialog::mousePressEvent(event);
}

// Handles keys that reach the window itself; eventFilter gives the input box the same treatment. A
// key that TakeChatKey does not take goes on to the base class.
void CMultiChatDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeChatKey(event, m_input, [this] { OnSend(); })) CSkinDialog::keyPressEvent(event);
}

// Returning true stops the event, so a key that was taken here, for instance to send, does not
// also change the text in the box.
bool CMultiChatDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && event->type() == QEvent::KeyPress &&
        TakeChatKey(static_cast<QKeyEvent*>(event), m_input, [this] { OnSend(); }))
        return true;
    return CSkinDialog::eventFilter(watched, event);
}

void CMultiChatDlg::closeEvent(QCloseEvent* event) {
    // The dialog's own close would ask reject(), which keeps the window open.
    event->accept();
}

void CMultiChatDlg::reject() {
    // Esc never closes the window; the close button does.
}

// Catches changes of state that do not come from the two buttons, such as those made by the window
// system, so the visible button fits the window's real state.
void CMultiChatDlg::changeEvent(QEvent* event) {
    CSkinDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        m_maximize->setVisible(!isMaximized());
        m_restore->setVisible(isMaximized());
    }
}

// Hands the focus on to the input box, so the user can type as soon as the window itself gets it.
void CMultiChatDlg::focusInEvent(QFocusEvent* event) {
    CSkinDialog::focusInEvent(event);
    FocusInput();
}

void CMultiChatDlg::FocusInput() {
    if (m_input) m_input->setFocus();
}

// The buttons are swapped here as well as in changeEvent. Both set the same state, so it does not
// matter which runs first.
void CMultiChatDlg::OnMaximize() {
    showMaximized();
    m_maximize->hide();
    m_restore->show();
}

void CMultiChatDlg::OnRestore() {
    showNormal();
    m_maximize->show();
    m_restore->hide();
}

// Sending files is refused in this window with a notice; other commands go to the handler of the
// help menu.
void CMultiChatDlg::OnCommand(int id) {
    if (id == kIdMultiFile) {
        theApp().DoMessageBox(kNoFiles, kMbOk | kMbIconStop);
        return;
    }
    RunChatHelpCommand(this, id);
}

// The format is passed by address so that the choice can be stored in m_userFormat, from which
// OnSend and AppendOwnText take the format of later messages.
void CMultiChatDlg::OnChangeFont() {
    ChangeInputFont(this, m_input, m_defaultFormat, &m_userFormat);
    FocusInput();
}

// The picker reports back through the callback, which calls OnEmoticonPicked on this window; the
// destructor closes the picker so that the callback cannot outlive it.
void CMultiChatDlg::OnEmoticon() {
    OpenPickerFor(this, m_emoticon, [this](bool chosen) { OnEmoticonPicked(chosen); });
}

// The focus returns to the input box whether or not an emoticon was chosen.
void CMultiChatDlg::OnEmoticonPicked(bool chosen) {
    InsertPickedEmoticon(m_input, chosen);
    FocusInput();
}

// --- Participants -------------------------------------------------------------

void CMultiChatDlg::RefreshParticipantList() {
    // Rows are removed and added with painting off, so the list is drawn once at the end. The
    // second setUpdatesEnabled must be reached, or the list stays frozen.
    m_list->setUpdatesEnabled(false);
    // Deletes the items, so a QTreeWidgetItem pointer kept from before is invalid afterwards.
    m_list->clear();
    for (const Participant& p : m_participants) {
        auto* item = new QTreeWidgetItem(m_list, {p.text});
        // The row shows only the text; the identifier stored here is what OnParticipantDblClk
        // looks the buddy up by.
        item->setData(0, kIdRole, QString::fromStdString(p.id));
        // A face outside the list shows no picture.
        item->setIcon(0, m_images.Picture(p.image));
    }
    m_list->setUpdatesEnabled(true);
}

// Takes the participants from a message and replaces the whole list, including buddies added by an
// invitation. If the message has left the inbox in the meantime, the old list stays.
void CMultiChatDlg::FillParticipants(vesk_msg* message) {
    CClientApp& app = theApp();
    {
        AgentLock lock(app.m_agentLock);
        // The caller got the pointer under an earlier lock, so the message may be gone by now. It
        // is checked and used under one and the same lock.
        if (!app.m_pAgent || !vesk_agent_inbox_holds(app.m_pAgent, message)) return;
        m_participants = ParticipantsOf(app.m_pAgent, app.m_roster, message);
    }
    RefreshParticipantList();
}

void CMultiChatDlg::OnParticipantDblClk(QTreeWidgetItem* item) {
    if (!item) return;
    m_list->setCurrentItem(item);
    const std::string id = item->data(0, kIdRole).toString().toStdString();
    // A participant who is not in the roster has no buddy record, and the double click then opens
    // nothing.
    if (const BuddyRecord* buddy = FindParticipantBuddy(theApp().m_roster, id)) {
        // The copy keeps the record usable should the roster change while the chat window is being
        // opened.
        const BuddyRecord copy = *buddy;
        OpenChatWindowWith(copy);
    }
}

// Does nothing in a session begun by someone else, where the participants come from the received
// messages.
void CMultiChatDlg::StartInvite() {
    if (m_ownSession) OnInvite();
}

void CMultiChatDlg::OnInvite() {
    // The present participants are handed to the dialog along with their number.
    std::vector<std::string> ids;
    for (const Participant& p : m_participants)
        ids.push_back(p.id);
    std::vector<InviteCandidate> invited;
    // Turns null if the window is deleted while the dialog runs; the members may be used only
    // after that check.
    const QPointer<CMultiChatDlg> alive(this);
    // The dialog runs its own event loop, in which this window may be closed.
    if (!WindowFactory().RunInviteBuddies(ids, int(ids.size()), &invited) || !alive) return;
    // The invitation sends nothing: the buddies are targets of the next send.
    for (const InviteCandidate& c : invited)
        AddParticipant(m_participants, Participant{c.id, c.text, c.image});
    RefreshParticipantList();
}

// --- Receiving ------------------------------------------------------------------

void CMultiChatDlg::ShowReceivedMessage(const UnreadMessage* record) {
    ShowReceived(record);
}

// Shows one record and returns 0, or -1 when there is none. The message is looked up by its id
// under the lock; if it is gone, the text, time, style and sender name kept in the record are
// enough to show it. Otherwise the participant list is renewed from it too.
int CMultiChatDlg::ShowReceived(const UnreadMessage* record) {
    // The message's runs are laid out together.
    uikit::CAppendBatch batch;
    CClientApp& app = theApp();
    // Outside the lock this pointer may only be passed on or stored. Whoever reads the message
    // later must first ask the inbox, under the lock, whether it still holds it.
    vesk_msg* message = nullptr;
    int flags = 0;
    QString sender;
    bool present = false;
    {
        AgentLock lock(app.m_agentLock);
        if (record && app.m_pAgent) message = vesk_agent_inbox_by_id(app.m_pAgent, record->id);
        present = message && app.m_pAgent && vesk_agent_inbox_holds(app.m_pAgent, message);
        if (present) {
            flags = vesk_msg_get_flag(message);
            // A buddy goes by the name the buddy list gives him, as in the
            // one-to-one window; others by the name the library knows.
            if (const BuddyRecord* buddy =
                    FindParticipantBuddy(app.m_roster, vesk_msg_get_from(message))) {
                sender = buddy->nickname;
            } else {
                // The library may give no name; the sender is then empty instead of a null string.
                const char* name = vesk_agent_get_sender_name(app.m_pAgent, message);
                sender = StripJidDomain(QString::fromUtf8(name ? name : ""));
            }
        }
    }
    // This part runs before the test for a missing record, so the invite button disappears even
    // when there is nothing to show.
    if (!m_ownSession) {
        m_invite->hide();
        // The reply goes to the participants of the last message received.
        if (present) m_lastMessage = message;
    }
    if (!record) return -1;
    // The name stored with the record stands in when the message can no longer be asked.
    if (!present) sender = StripJidDomain(record->senderName);
    // A message with any flag set gets a green header, one without flags a blue one. If the
    // message is gone, flags is still 0 and the header is blue.
    m_scroll.AppendReceivedHeader(m_display,
                                  ReceivedHeader(sender, HeaderTime(LocalTime(record->time))),
                                  flags ? kGreen : kBlue);
    // A record without a style is shown in the style of the last one that had it, because
    // m_recvFontDesc keeps its value between calls.
    if (!record->style.isEmpty()) m_recvFontDesc = record->style;
    AppendDisplayPicture(m_display, QStringLiteral("SmileFace\\0.bmp"), 0);
    if (present) FillParticipants(message);
    // Files, pictures and voice messages are shown as their text.
    AppendDisplayEmoticons(m_display, record->text + QLatin1Char('\r'),
                           ToTextFormat(ReceivedFormat(m_recvFontDesc, m_defaultFormat)));
    ScrollDisplayToBottom(m_display);
    return 0;
}

// Shows the waiting records of this session, marks their messages read and takes them off the
// shared list. A record whose message has left the inbox cannot be matched to a session and stays
// on the list.
void CMultiChatDlg::FlushPendingMessages() {
    CClientApp& app = theApp();
    UnreadList& list = app.m_unreadList;
    // The records waiting are shown in one pass of the display.
    uikit::CAppendBatch batch;
    // Oldest (back) first; records of other sessions stay in place and in order.
    for (auto it = list.end(); it != list.begin();) {
        // Stepping back first makes end() a valid start and gives the oldest record. With A, B, C
        // in the list, C is handled first, then B, then A.
        --it;
        const UnreadMessage* record = it->get();
        vesk_msg* message = nullptr;
        bool mine = false;
        {
            AgentLock lock(app.m_agentLock);
            if (record && app.m_pAgent) message = vesk_agent_inbox_by_id(app.m_pAgent, record->id);
            mine = message && app.m_pAgent && vesk_agent_inbox_holds(app.m_pAgent, message) &&
                   m_sessionName == vesk_msg_get_gsid(message);
        }
        if (!mine) continue;
        // Called with the lock released, since ShowReceived takes it itself.
        ShowReceived(record);
        {
            AgentLock lock(app.m_agentLock);
            // The lock was free while the message was shown, so the inbox is asked again before
            // the flag is written.
            if (app.m_pAgent && vesk_agent_inbox_holds(app.m_pAgent, message))
                vesk_msg_set_flag(message, VESK_MSG_READ);
        }
        // erase returns the place after the removed record, and the next step back from there
        // lands on the next newer one, so none is skipped. The record pointer must not be used
        // after this line.
        it = list.erase(it);
    }
}

// Forgets the message before it goes. Asking the inbox later would not be enough, because a new
// message could get the same address and be taken for the old one.
void CMultiChatDlg::OnInboxMessagesRemoving(const InboxMessageSet& messages) {
    if (m_lastMessage && messages.count(m_lastMessage)) m_lastMessage = nullptr;
}

// --- Sending --------------------------------------------------------------------

bool CMultiChatDlg::AddressSend() {
    // Sets up in the library who gets the next send. False means that the user has been told why
    // nothing can go out, and OnSend then stops with the text still in the box.
    CClientApp& app = theApp();
    if (m_ownSession) {
        const std::vector<std::string> targets = SendTargets(m_participants, app.m_roster);
        int marked = 0;
        {
            AgentLock lock(app.m_agentLock);
            if (app.m_pAgent) {
                vesk_agent_set_chat_mode(app.m_pAgent, nullptr, VESK_CHAT_SELECTED);
                // Only this session's buddies, whatever another window marked.
                vesk_agent_contacts_clear_flags(app.m_pAgent);
                for (const std::string& id : targets)
                    vesk_agent_contact_mark(app.m_pAgent, id.c_str());
                // The library's own count decides, not the number of targets: of three targets
                // with one left unmarked, 2 count and the send goes on.
                marked = vesk_agent_contacts_count_flagged(app.m_pAgent);
                // The send will not happen, so the marks are removed at once and do not linger for
                // another window.
                if (marked < 2) vesk_agent_contacts_clear_flags(app.m_pAgent);
            }
        }
        // Without an agent marked is still 0 and the same notice appears. The box opens after the
        // lock is released, because it waits for the user and would hold up everyone else who
        // needs the lock.
        if (marked < 2) {
            app.DoMessageBox(kTooFew, kMbOk | kMbIconExclamation);
            FocusInput();
            return false;
        }
        return true;
    }
    AgentLock lock(app.m_agentLock);
    if (!app.m_pAgent) return true;
    // A local copy, so that refusing the reply below leaves m_lastMessage as it is.
    vesk_msg* reply = m_lastMessage;
    // A reply reaches only people the user sees in the list; without its
    // message it reaches nobody, and the send then fails.
    if (reply && (!vesk_agent_inbox_holds(app.m_pAgent, reply) ||
                  !AllListed(ReplyTargets(app.m_pAgent, reply), m_participants)))
        reply = nullptr;
    // Marks left by another window are cleared, so the recipients come from the reply message
    // alone.
    vesk_agent_contacts_clear_flags(app.m_pAgent);
    vesk_agent_set_chat_mode(app.m_pAgent, reply, VESK_CHAT_GROUP);
    return true;
}

// Reads the input, addresses the send, sends the text in pieces, resets the library's marks and
// mode, and only then reports a failure or empties the box.
void CMultiChatDlg::OnSend() {
    CClientApp& app = theApp();
    QString text = ReadInputText(m_input->document());
    if (IsEmptyInput(text)) {
        // The notice runs its own event loop, in which the send key can arrive again; the flag
        // keeps a second notice from opening on top of the first.
        if (!m_noticeUp) {
            m_noticeUp = true;
            app.DoMessageBox(kEmptyText, kMbOk | kMbIconExclamation);
            m_noticeUp = false;
        }
        FocusInput();
        return;
    }
    text = DropTrailingReturn(text);
    if (!AddressSend()) return;

    // The description is built anew for each send, so a font changed since the last one takes
    // effect.
    m_fontDesc = BuildFontDescription(IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat);
    // The callback shows each piece it is given as own text, with a return added to end the
    // paragraph.
    const SendPiecesResult sent = SendTextPieces(
        app.m_pAgent, app.m_agentLock, text, m_fontDesc, QString::fromStdString(m_sessionName),
        [this](const QString& piece, vesk_msg*) { AppendOwnText(piece + QLatin1Char('\r')); });
    {
        // Done after a failed send as well, and before the notice below, during which another
        // window could already send.
        AgentLock lock(app.m_agentLock);
        if (app.m_pAgent) {
            vesk_agent_contacts_clear_flags(app.m_pAgent);
            // The next message of another window is not a reply of this one.
            vesk_agent_set_chat_mode(app.m_pAgent, nullptr, VESK_CHAT_SELECTED);
        }
    }
    if (sent.Failed()) {
        // What did not go out stays in the box for another try.
        app.DoMessageBox(kSendFailed, kMbOk | kMbIconExclamation);
        // Replaces the whole text with the unsent rest, and the cursor is put at its end so that
        // typing goes on from there.
        m_input->setPlainText(sent.unsent);
        m_input->moveCursor(QTextCursor::End);
        FocusInput();
        return;
    }
    // Reached only when the send did not fail; until then the text must stay in the box.
    m_input->clear();
    FocusInput();
}

// Adds a header with the own name and the current time, the small picture and then the text in the
// user's format, or the default one if none is set. The caller supplies the return that ends the
// text.
void CMultiChatDlg::AppendOwnText(const QString& text) {
    // The own header writes its time without padding: 9:05 is "9:5".
    AppendDisplayText(
        m_display, OwnHeader(theApp().m_own.nick, HeaderTimeUnpadded(QDateTime::currentDateTime())),
        kBlack);
    AppendDisplayPicture(m_display, QStringLiteral("SmileFace\\0.bmp"), 0);
    AppendDisplayEmoticons(
        m_display, text, ToTextFormat(IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat));
    ScrollDisplayToBottom(m_display);
}
