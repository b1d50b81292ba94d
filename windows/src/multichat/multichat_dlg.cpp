// The multi-person chat window: its controls, layout and painting, the
// participants, the send to the marked buddies or as a reply, the session's
// pending records and the invitation.
#include "multichat/multichat_dlg.h"

#include "app/app_context.h"
#include "app/chat_opener.h"
#include "app/received_file.h"
#include "app/text_convert.h"
#include "chat/chat_layout.h"
#include "chat/chat_palette.h"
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

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

using namespace chat_palette;
constexpr int kIdRole = Qt::UserRole; // a participant's identifier

const QString kEmptyText = QStringLiteral("发送内容不能为空");
const QString kTooFew = QStringLiteral("请邀请两位以上好友！");
const QString kSendFailed = QStringLiteral("发送失败！");
const QString kNoFiles = QStringLiteral("不能发送文件，对方终端类型不支持!");

} // namespace

CMultiChatDlg::CMultiChatDlg(IAppContext& context, const std::string& sessionName, bool ownSession,
                             QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_sessionName(sessionName),
      m_ownSession(ownSession) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("multiChatWindow"));
    setWindowTitle(QStringLiteral("多人聊天"));
    setWindowIcon(QIcon(ProgramPath(QStringLiteral("SkinBmp\\vesk-online.bmp"))));
    SetPaintMode(kPaintBlit);

    m_arial = KitFont(14);
    m_defaultFormat = MultiChatDefaultFormat();
    const ChatCharFormat& saved = m_context.CharFormat();
    m_userFormat = IsFormatSet(saved) ? saved : ChatCharFormat{};
    for (const char* file : {"SkinBmp\\vesk-online.bmp", "SkinBmp\\male-S.bmp",
                             "SkinBmp\\female-S.bmp", "SkinBmp\\vesk-offline.bmp",
                             "SkinBmp\\groupfolder_open.bmp", "SkinBmp\\groupfolder_close.bmp"})
        m_images.AddFile(QString::fromLatin1(file), 0xFFFFFF);

    m_frames.Keep(*this);
    setMinimumSize(kMultiChatSize);
    resize(kMultiChatSize);
    SetResizable(true);
    BuildControls();
    SkinControls();
    PlaceControls();
    CentreDialog(this);
}

CMultiChatDlg::~CMultiChatDlg() {
    const QWidget* picker = m_context.FacePicker();
    if (picker && picker->parentWidget() == this) m_context.CloseFacePicker();
}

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
    m_list->setIconSize(m_images.Size().isEmpty() ? QSize(16, 16) : m_images.Size());
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background: #F0F7FF; }"
                                         "QTreeWidget::item { height: 20px; }"));

    connect(m_minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_maximize, &QPushButton::clicked, this, &CMultiChatDlg::OnMaximize);
    connect(m_restore, &QPushButton::clicked, this, &CMultiChatDlg::OnRestore);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_send, &QPushButton::clicked, this, &CMultiChatDlg::OnSend);
    connect(m_font, &QPushButton::clicked, this, &CMultiChatDlg::OnChangeFont);
    connect(m_emoticon, &QPushButton::clicked, this, &CMultiChatDlg::OnEmoticon);
    connect(m_invite, &QPushButton::clicked, this, &CMultiChatDlg::OnInvite);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CMultiChatDlg::OnParticipantDblClk);
    // A web address found in a received text opens only as http or https.
    connect(m_display, &CChatRichEdit::LinkClicked, this, [this](int start, int end, QPoint) {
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
    m_restore->hide();
}

void CMultiChatDlg::PlaceControls() {
    m_layout = ComputeMultiChatLayout(size());
    const MultiChatLayout& l = m_layout;
    m_minimize->move(l.minimize);
    m_maximize->move(l.maximize);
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
    update();
}

void CMultiChatDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    const MultiChatLayout& l = m_layout;
    const int W = width();
    const int H = height();
    const QPen pen(ColorRef(kFrameColor), 1);
    p.fillRect(l.sendArea, Qt::white);
    p.setPen(pen);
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
    p.setBrush(Qt::NoBrush);
    for (const QRect& r : {l.display, l.participants, l.input.united(l.sendArea)})
        p.drawRect(r.adjusted(-1, -1, 0, 0));
}

void CMultiChatDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (event->position().y() > kChatHelpMenuTop)
            ShowChatHelpMenu(this, event->globalPosition().toPoint(),
                             [this](int id) { OnCommand(id); });
        return;
    }
    CSkinDialog::mousePressEvent(event);
}

void CMultiChatDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeChatKey(event, m_input, [this] { OnSend(); })) CSkinDialog::keyPressEvent(event);
}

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

void CMultiChatDlg::changeEvent(QEvent* event) {
    CSkinDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        m_maximize->setVisible(!isMaximized());
        m_restore->setVisible(isMaximized());
    }
}

void CMultiChatDlg::focusInEvent(QFocusEvent* event) {
    CSkinDialog::focusInEvent(event);
    FocusInput();
}

void CMultiChatDlg::FocusInput() {
    if (m_input) m_input->setFocus();
}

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

void CMultiChatDlg::OnCommand(int id) {
    if (id == kIdMultiFile) {
        m_context.MessageBox(kNoFiles, kMbOk | kMbIconStop);
        return;
    }
    RunChatHelpCommand(m_context, this, id);
}

void CMultiChatDlg::OnChangeFont() {
    ChangeInputFont(m_context, this, m_input, m_defaultFormat, &m_userFormat);
    FocusInput();
}

void CMultiChatDlg::OnEmoticon() {
    OpenPickerFor(m_context, this, m_emoticon, [this](bool chosen) { OnEmoticonPicked(chosen); });
}

void CMultiChatDlg::OnEmoticonPicked(bool chosen) {
    InsertPickedEmoticon(m_context, m_input, chosen);
    FocusInput();
}

// --- Participants -------------------------------------------------------------

void CMultiChatDlg::RefreshParticipantList() {
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const Participant& p : m_participants) {
        auto* item = new QTreeWidgetItem(m_list, {p.text});
        item->setData(0, kIdRole, QString::fromStdString(p.id));
        // A face outside the list shows no picture.
        item->setIcon(0, m_images.Picture(p.image));
    }
    m_list->setUpdatesEnabled(true);
}

void CMultiChatDlg::FillParticipants(const InboxMessage& message) {
    m_participants = ParticipantsOf(message, m_context.Roster(), [this](const std::string& id) {
        return m_context.Session().NameOf(id);
    });
    RefreshParticipantList();
}

void CMultiChatDlg::OnParticipantDblClk(QTreeWidgetItem* item) {
    if (!item) return;
    m_list->setCurrentItem(item);
    const std::string id = item->data(0, kIdRole).toString().toStdString();
    if (const BuddyRecord* buddy = FindParticipantBuddy(m_context.Roster(), id)) {
        const BuddyRecord copy = *buddy;
        OpenChatWindowWith(copy);
    }
}

void CMultiChatDlg::StartInvite() {
    if (m_ownSession) OnInvite();
}

void CMultiChatDlg::OnInvite() {
    std::vector<std::string> ids;
    for (const Participant& p : m_participants)
        ids.push_back(p.id);
    std::vector<InviteCandidate> invited;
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

int CMultiChatDlg::ShowReceived(const UnreadMessage* record) {
    // The message while it is in the inbox: its flags and its participants.
    std::optional<InboxMessage> message;
    if (record) message = m_context.Session().Message(record->id);
    return ShowRecord(record, message);
}

int CMultiChatDlg::ShowRecord(const UnreadMessage* record,
                              const std::optional<InboxMessage>& message) {
    // The message's runs are laid out together.
    uikit::CAppendBatch batch;
    if (!m_ownSession) {
        m_invite->hide();
        // The reply goes to the participants of the last message received.
        if (message) m_lastMessage = message->id;
    }
    if (!record) return -1;
    // A buddy goes by the name the buddy list gives him, as in the one-to-one
    // window; others by the name the library knows.
    QString sender;
    if (const BuddyRecord* buddy = FindParticipantBuddy(m_context.Roster(), record->sender))
        sender = buddy->nickname;
    else
        sender = StripJidDomain(message ? message->senderName : record->senderName);
    const int flags = message ? message->flags : 0;
    m_scroll.AppendReceivedHeader(m_display,
                                  ReceivedHeader(sender, HeaderTime(LocalTime(record->time))),
                                  flags ? kGreen : kBlue);
    if (!record->style.isEmpty()) m_recvFontDesc = record->style;
    AppendDisplayPicture(m_display, QStringLiteral("SmileFace\\0.bmp"), 0);
    if (message) FillParticipants(*message);
    // Files, pictures and voice messages are shown as their text.
    AppendDisplayEmoticons(m_display, record->text + QLatin1Char('\r'),
                           ToTextFormat(ReceivedFormat(m_recvFontDesc, m_defaultFormat)));
    ScrollDisplayToBottom(m_display);
    return 0;
}

void CMultiChatDlg::FlushPendingMessages() {
    CAgentSession& session = m_context.Session();
    UnreadList& list = m_context.Unread();
    // The records waiting are shown in one pass of the display.
    uikit::CAppendBatch batch;
    // Oldest (back) first; records of other sessions stay in place and in order.
    for (auto it = list.end(); it != list.begin();) {
        --it;
        const UnreadMessage* record = it->get();
        std::optional<InboxMessage> message;
        if (record) message = session.Message(record->id);
        if (!message || message->gsid != m_sessionName) continue;
        ShowRecord(record, message);
        session.MarkRead(message->id);
        it = list.erase(it);
    }
}

// --- Sending --------------------------------------------------------------------

bool CMultiChatDlg::AddressSend() {
    CAgentSession& session = m_context.Session();
    if (m_ownSession) {
        constexpr int kAtLeast = 2;
        const int marked =
            session.SelectSendContacts(SendTargets(m_participants, m_context.Roster()), kAtLeast);
        if (marked < kAtLeast) {
            m_context.MessageBox(kTooFew, kMbOk | kMbIconExclamation);
            FocusInput();
            return false;
        }
        return true;
    }
    // A reply reaches only people the user sees in the list; without its
    // message it reaches nobody, and the send then fails.
    uint64_t reply = m_lastMessage;
    const std::optional<std::vector<std::string>> targets = session.GroupReplyTargets(reply);
    if (!targets || !AllListed(*targets, m_participants)) reply = 0;
    session.AddressGroupReply(reply);
    return true;
}

void CMultiChatDlg::OnSend() {
    QString text = ReadInputText(m_input->document());
    if (IsEmptyInput(text)) {
        if (!m_noticeUp) {
            m_noticeUp = true;
            m_context.MessageBox(kEmptyText, kMbOk | kMbIconExclamation);
            m_noticeUp = false;
        }
        FocusInput();
        return;
    }
    text = DropTrailingReturn(text);
    if (!AddressSend()) return;

    m_fontDesc = BuildFontDescription(IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat);
    // AddressSend marked the receivers; the next message of another window
    // is no reply of this one.
    const ChatSendResult sent = m_context.Session().SendChatText(
        ChatText{{}, text, m_fontDesc, m_sessionName},
        [this](const QString& piece) { AppendOwnText(piece + QLatin1Char('\r')); });
    if (sent.Failed()) {
        // What did not go out stays in the box for another try.
        m_context.MessageBox(kSendFailed, kMbOk | kMbIconExclamation);
        m_input->setPlainText(sent.unsent);
        m_input->moveCursor(QTextCursor::End);
        FocusInput();
        return;
    }
    m_input->clear();
    FocusInput();
}

void CMultiChatDlg::AppendOwnText(const QString& text) {
    // The own header writes its time without padding: 9:05 is "9:5".
    AppendDisplayText(
        m_display,
        OwnHeader(m_context.Own().nick, HeaderTimeUnpadded(QDateTime::currentDateTime())), kBlack);
    AppendDisplayPicture(m_display, QStringLiteral("SmileFace\\0.bmp"), 0);
    AppendDisplayEmoticons(
        m_display, text, ToTextFormat(IsFormatSet(m_userFormat) ? m_userFormat : m_defaultFormat));
    ScrollDisplayToBottom(m_display);
}
