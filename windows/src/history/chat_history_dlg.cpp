/*
 * Shows the stored messages of one buddy beside the tree of all contacts, and exports or deletes
 * them. Choosing a buddy in the tree sets m_selectedId, which the list, the deletion and the
 * clearing of chat windows go by, while m_contextItem is the item an export takes and may be a
 * whole group. The rows keep only message ids, and a click asks the session for the message again.
 * Open keeps to a single window, which deletes itself when closed. Playback and downloads run in
 * the program-wide player and transfer center, so they do not depend on the window staying open.
 */
#include "history/chat_history_dlg.h"

#include "app/app_context.h"
#include "app/received_file.h"
#include "app/roster_model.h"
#include "app/text_convert.h"
#include "app/window_factory.h"
#include "chat/attachment_files.h"
#include "chat/chat_display.h"
#include "chat/chat_window_parts.h"
#include "chat/emoticons.h"
#include "dialogs/dialog_parts.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_list_ctrl.h"
#include "uikit/skin_message_box.h"
#include "voice/voice_file_player.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTreeWidget>

#include <unordered_set>

namespace {

constexpr int kIdRole = Qt::UserRole;          // a buddy's full identifier
constexpr int kFaceRole = Qt::UserRole + 1;    // a buddy's face index
constexpr int kGroupRole = Qt::UserRole + 2;   // a buddy's group name
constexpr int kNumberRole = Qt::UserRole + 3;  // a buddy's number without domain
constexpr int kMessageRole = Qt::UserRole;     // a row's message id (looked up before use)
constexpr int kPictureRole = Qt::UserRole + 1; // a row's picture index

const QString kExportFailed = QStringLiteral("导出聊天记录失败！");

// Empty until SetSaveChooser stores a function; from then on ChooseExportPath calls it in place of
// the file dialog.
CChatHistoryDlg::SaveChooser& Chooser() {
    static CChatHistoryDlg::SaveChooser chooser;
    return chooser;
}

// The QPointer turns null by itself when the closed window is deleted, so Open can then create a
// new one without meeting a dangling pointer.
QPointer<CChatHistoryDlg>& TheWindow() {
    static QPointer<CChatHistoryDlg> window;
    return window;
}

// Groups are the top-level items and buddies their children, so having a parent is what makes an
// item a buddy.
bool IsBuddyItem(const QTreeWidgetItem* item) {
    return item && item->parent() != nullptr;
}

// Empty for a group or for null; SetMark relies on this to remove the mark.
std::string ItemId(const QTreeWidgetItem* item) {
    return IsBuddyItem(item) ? item->data(0, kIdRole).toString().toStdString() : std::string();
}

// Opens what a link of the history fetched. It outlives the window (which
// may be closed while the fetch runs): the file is opened all the same.
class CLinkOpener : public ITransferOwner {
  public:
    void OnTransferDone(const TransferResult& result) override {
        const QString local = QString::fromUtf8(result.result);
        // The context is null until PlayOrOpen sets it, which happens before a transfer starts. An
        // empty local path means there is nothing to open.
        if (!local.isEmpty() && m_context) OpenReceivedFileOrSay(*m_context, local);
    }
    void OnTransferProgress(int64_t, int64_t) override {}
    // The history window's context: the application's, which outlives the window.
    IAppContext* m_context = nullptr;
};

// A static object, so the owner pointer handed to the transfer center stays valid after the window
// is gone.
CLinkOpener& LinkOpener() {
    static CLinkOpener opener;
    return opener;
}

QFont SongFont(int pixels) {
    QFont f;
    f.setFamilies(
        {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(pixels);
    return f;
}

} // namespace

CChatHistoryDlg::CChatHistoryDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Closing the window deletes it, so it has to be created with new, as Open does.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("聊天记录"));
    SetPaintMode(kPaintBlit);

    const struct {
        const char* file;
        uint32_t mask;
    } treeFiles[] = {
        {"SkinBmp\\vesk-online.bmp", 0xFF00FF},       {"SkinBmp\\male-S.bmp", 0xF4F4F4},
        {"SkinBmp\\female-S.bmp", 0xF4F4F4},          {"SkinBmp\\vesk-offline.bmp", 0xF4F4F4},
        {"SkinBmp\\vesk-mask.bmp", 0xFFFFFF},         {"SkinBmp\\groupfolder_open.bmp", 0xFFFFFF},
        {"SkinBmp\\groupfolder_close.bmp", 0xFFFFFF},
    };
    // Pictures are later asked for by index, so the order of the table has to agree with the group
    // and mark constants and with the buddies' face numbers.
    for (const auto& f : treeFiles)
        m_treeImages.AddFile(QString::fromUtf8(f.file), f.mask);
    for (const char* file : {"SkinBmp\\新信息-正常.bmp", "SkinBmp\\sendaudio_on.bmp",
                             "SkinBmp\\accessories_on-back.bmp"})
        m_listImages.AddFile(QString::fromUtf8(file), 0xFF00FF);

    m_frames.Keep(*this);
    setMinimumSize(kHistoryMinimumSize);
    resize(kHistorySize);
    SetResizable(true);
    // The controls have to exist before the first resizeEvent, because PlaceControls uses them
    // without a null check.
    BuildControls();
    PlaceControls();
    SwallowSpaceBar(this);
}

CChatHistoryDlg::~CChatHistoryDlg() = default;

CChatHistoryDlg* CChatHistoryDlg::Instance() {
    return TheWindow().data();
}

CChatHistoryDlg* CChatHistoryDlg::Open(IAppContext& context, const std::string& buddyId) {
    // A window that is already open keeps its own selection; buddyId counts only for a new one.
    if (CChatHistoryDlg* open = Instance()) {
        if (open->isMinimized()) open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* window = new CChatHistoryDlg(context, nullptr);
    TheWindow() = window;
    // Has to be set before OnInitDialog runs, since the tree and the list are filled from it
    // there.
    window->m_selectedId = buddyId;
    CentreDialog(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CChatHistoryDlg::SetSaveChooser(SaveChooser chooser) {
    Chooser() = std::move(chooser);
}

void CChatHistoryDlg::BuildControls() {
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(ControlName(kIdHistoryTree));
    m_tree->setHeaderHidden(true);
    m_tree->setFont(KitFont(14));
    m_tree->setUniformRowHeights(true);
    m_tree->setIconSize(m_treeImages.Size().isEmpty() ? QSize(16, 16) : m_treeImages.Size());
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget::item { height: 20px; }"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CChatHistoryDlg::OnTreeSelChanged);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CChatHistoryDlg::OnTreeRClick);
    // Keeps a group's folder picture in step with its expanded state; buddies are left alone
    // because their icon is the face, perhaps with the mark.
    const auto groupPicture = [this](QTreeWidgetItem* item) {
        if (IsBuddyItem(item)) return;
        item->setIcon(0, m_treeImages.Picture(item->isExpanded() ? kHistoryGroupExpanded
                                                                 : kHistoryGroupCollapsed));
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this, groupPicture);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, groupPicture);

    m_list = new CSkinListCtrl(this);
    m_list->setObjectName(ControlName(kIdHistoryList));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("发送人"), QStringLiteral("日期"), QStringLiteral("消息内容")});
    const int widths[] = {140, 140, 280};
    for (int i = 0; i < 3; ++i)
        m_list->header()->resizeSection(i, widths[i]);
    m_list->header()->setSectionsMovable(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFont(KitFont(14));
    m_list->setIconSize(m_listImages.Size().isEmpty() ? QSize(16, 16) : m_listImages.Size());
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        ShowSelectedMessage(m_list->indexOfTopLevelItem(item));
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenMessage(m_list->indexOfTopLevelItem(item)); });

    m_messageBox = new CChatRichEdit(this);
    m_messageBox->setObjectName(ControlName(kIdHistoryMessage));
    m_messageBox->setReadOnly(true);
    m_messageBox->document()->setUndoRedoEnabled(false);
    m_messageBox->setFrameStyle(QFrame::NoFrame);
    m_messageBox->setFont(SongFont(14));
    m_messageBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette pal = m_messageBox->palette();
    pal.setColor(QPalette::Base, Qt::white);
    m_messageBox->setPalette(pal);

    m_minimize =
        MakeCaptionButton(this, kIdHistoryMinimize, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                          QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                          QStringLiteral("SkinBmp\\titlemin_down.bmp"), QPoint());
    connect(m_minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    m_close =
        MakeCaptionButton(this, kIdHistoryClose, QStringLiteral("SkinBmp\\titleclose_normal.bmp"),
                          QStringLiteral("SkinBmp\\titleclose_on.bmp"),
                          QStringLiteral("SkinBmp\\titleclose_down.bmp"), QPoint());
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

// Derives the places from the current window size. The constructor and each resize come through
// here, so a new control needs its place set here as well.
void CChatHistoryDlg::PlaceControls() {
    m_layout = ComputeHistoryLayout(size());
    m_tree->setGeometry(m_layout.tree);
    m_list->setGeometry(m_layout.list);
    m_messageBox->setGeometry(m_layout.messageBox);
    // A layout that has no room for the message box gives it an empty rectangle, and the box is
    // then hidden.
    m_messageBox->setVisible(!m_layout.messageBox.isEmpty());
    m_minimize->move(m_layout.minimize);
    m_close->move(m_layout.close);
}

bool CChatHistoryDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    m_list->Init();
    FillFriendTree();
    // If the opening buddy is in the tree, selecting him has filled the list already. This call
    // also fills it when no tree item matches m_selectedId.
    FillMessageList();
    return true;
}

void CChatHistoryDlg::resizeEvent(QResizeEvent* event) {
    CSkinDialog::resizeEvent(event);
    m_frames.Apply(*this);
    PlaceControls();
    update();
}

void CChatHistoryDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
}

void CChatHistoryDlg::keyPressEvent(QKeyEvent* event) {
    // Both keys stop here. Passed on, Escape would reach the dialog's own handling, which calls
    // reject().
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) return;
    CSkinDialog::keyPressEvent(event);
}

void CChatHistoryDlg::closeEvent(QCloseEvent* event) {
    // The dialog's own close would ask reject(), which keeps the window open.
    event->accept();
}

void CChatHistoryDlg::reject() {
    // Esc does not close the window; the close button does.
}

// --- Tree ---------------------------------------------------------------------

void CChatHistoryDlg::FillFriendTree() {
    // Clearing and filling can change the selection; the flag keeps OnTreeSelChanged from acting
    // on a half-built tree.
    m_filling = true;
    m_tree->clear();
    // clear() deleted the items, so the remembered pointer would dangle.
    m_contextItem = nullptr;
    QTreeWidgetItem* selected = nullptr;
    for (const auto& group : m_context.Roster().m_groupList) {
        auto* root = new QTreeWidgetItem(m_tree, {group->name});
        root->setIcon(0, m_treeImages.Picture(kHistoryGroupExpanded));
        for (const auto& buddy : group->buddies) {
            auto* child = new QTreeWidgetItem(root, {buddy->nickname});
            child->setData(0, kIdRole, QString::fromStdString(buddy->fullId));
            child->setData(0, kFaceRole, buddy->face);
            child->setData(0, kGroupRole, group->name);
            child->setData(0, kNumberRole, buddy->number);
            UpdateBuddyIcon(child);
            // The first match wins: a buddy listed in two groups is selected in the earlier one.
            if (!selected && !m_selectedId.empty() && buddy->fullId == m_selectedId)
                selected = child;
        }
        root->setExpanded(true);
    }
    // Lowered before setCurrentItem below, because that selection has to pass through
    // OnTreeSelChanged to mark the buddy and show his messages.
    m_filling = false;
    if (selected) {
        m_tree->setCurrentItem(selected);
        m_tree->scrollToItem(selected);
    }
}

// Searches by id instead of keeping an item pointer, which would not survive a refill of the tree.
// Null when nothing is marked or the marked buddy is no longer listed.
QTreeWidgetItem* CChatHistoryDlg::MarkedItem() const {
    if (m_markedId.empty()) return nullptr;
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* root = m_tree->topLevelItem(g);
        for (int b = 0; b < root->childCount(); ++b)
            if (ItemId(root->child(b)) == m_markedId) return root->child(b);
    }
    return nullptr;
}

// Starts from the plain face each time, so the same call draws the mark or takes it away,
// depending on m_markedId. Null and group items are ignored, which lets SetMark pass either.
void CChatHistoryDlg::UpdateBuddyIcon(QTreeWidgetItem* item) {
    if (!IsBuddyItem(item)) return;
    const QPixmap face = m_treeImages.Picture(item->data(0, kFaceRole).toInt());
    if (m_markedId.empty() || ItemId(item) != m_markedId) {
        item->setIcon(0, face);
        return;
    }
    // The mark is drawn over the face.
    QPixmap marked = face.isNull() ? QPixmap(m_tree->iconSize()) : face;
    // A new pixmap has undefined content, so the one used for a missing face is made transparent
    // before the mark goes on it.
    if (face.isNull()) marked.fill(Qt::transparent);
    QPainter p(&marked);
    p.drawPixmap(0, 0, m_treeImages.Picture(kHistoryMarkPicture));
    p.end();
    item->setIcon(0, marked);
}

// The previous item has to be looked up before m_markedId changes and redrawn afterwards, as
// UpdateBuddyIcon compares with the new id. For a group the id becomes empty, so the old mark goes
// and no new one appears.
void CChatHistoryDlg::SetMark(QTreeWidgetItem* item) {
    QTreeWidgetItem* previous = MarkedItem();
    m_markedId = ItemId(item);
    UpdateBuddyIcon(previous);
    UpdateBuddyIcon(item);
}

// Makes the item the target of an export. Only a buddy also changes m_selectedId and refills the
// list; after a click on a group both stay with the buddy chosen before.
void CChatHistoryDlg::SelectTreeItem(QTreeWidgetItem* item) {
    if (!item) return;
    m_contextItem = item;
    m_messageBox->Clear();
    if (!IsBuddyItem(item)) {
        SetMark(item); // a group carries no mark
        return;
    }
    m_selectedId = ItemId(item);
    FillMessageList();
    SetMark(item);
}

void CChatHistoryDlg::OnTreeSelChanged() {
    if (m_filling) return;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (!selected.isEmpty()) SelectTreeItem(selected.first());
}

void CChatHistoryDlg::OnTreeRClick(QPoint at) {
    QTreeWidgetItem* hit = m_tree->itemAt(at);
    // The item under the pointer is selected before the menu opens, so that the commands apply to
    // it. Setting an item that is already current reports no change, hence the direct call in the
    // other branch.
    if (hit) {
        if (m_tree->currentItem() != hit)
            m_tree->setCurrentItem(hit); // selects it, through the selection change
        else
            SelectTreeItem(hit);
    }
    // A click on the empty area hits no item and gets the same menu as a group; m_contextItem then
    // remains what it was.
    std::vector<WindowMenuItem> items;
    for (const HistoryMenuItem& entry : HistoryMenuItems(IsBuddyItem(hit)))
        items.push_back({entry.id, entry.text});
    ShowWindowMenu(this, items, [this](int id) { OnCommand(id); });
}

void CChatHistoryDlg::OnCommand(int id) {
    if (id == kCmdExportHistory)
        OnExport();
    else if (id == kCmdDeleteHistory)
        OnDeleteHistory();
}

// --- List ---------------------------------------------------------------------

void CChatHistoryDlg::FillMessageList() {
    // Painting is held back until all rows are in, so the list is not redrawn for each one.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    CAgentSession& session = m_context.Session();
    const std::vector<HistoryEntry> entries =
        ReadHistory(session.InboxMessages(), m_selectedId, session.LookupName(std::string()));
    for (const HistoryEntry& e : entries) {
        // One line per row: the box below shows the message with its breaks.
        QString line = e.preview;
        // The pair has to go first, or it would leave two spaces: "a\r\nb\nc" becomes "a b c".
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        line.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto* row = new QTreeWidgetItem(m_list, {e.sender, e.date, line});
        const int picture = HistoryPicture(HistoryCategory(e.kind));
        row->setIcon(0, m_listImages.Picture(picture));
        row->setData(0, kPictureRole, picture);
        // Only the id is stored. The message can be removed while the row is still shown, so
        // RowMessage asks the session each time.
        row->setData(0, kMessageRole, QVariant::fromValue<quint64>(e.id));
    }
    m_list->setUpdatesEnabled(true);
}

// A negative row, which indexOfTopLevelItem gives for an item it does not find, and a row past the
// end both yield nothing.
std::optional<InboxMessage> CChatHistoryDlg::RowMessage(int row) const {
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    if (!item) return std::nullopt;
    return m_context.Session().Message(item->data(0, kMessageRole).value<quint64>());
}

void CChatHistoryDlg::ShowSelectedMessage(int row) {
    // Cleared before the lookup, so a row whose message is gone leaves an empty box instead of the
    // previous text.
    m_messageBox->Clear();
    const std::optional<InboxMessage> message = RowMessage(row);
    if (!message) return;
    const QString preview = FormatMessagePreview(*message);
    QTextCharFormat run;
    run.setForeground(QColor(Qt::black));
    // The pieces are appended in their order in the message. An emoticon index of 0 or more stands
    // for a picture, a negative one for plain text, so a text with one emoticon in the middle
    // takes three appends.
    for (const EmoticonRun& piece : SplitEmoticons(preview, EmoticonBreak::History)) {
        if (piece.emoticon >= 0)
            AppendDisplayPicture(m_messageBox, EmoticonPicture(piece.emoticon), 0);
        else
            m_messageBox->AppendFormatted(DisplayLines(piece.text), run);
    }
}

void CChatHistoryDlg::OpenMessage(int row) {
    const std::optional<InboxMessage> message = RowMessage(row);
    if (!message) return;
    // Playing or opening a message also shows it in the box below; only the Nothing case leaves
    // the box as it is.
    switch (HistoryOpenAction(HistoryCategory(message->kind))) {
    case HistoryOpen::Nothing:
        return;
    case HistoryOpen::PlayOrOpen:
        PlayOrOpen(*message);
        break;
    case HistoryOpen::Show:
        break;
    }
    ShowSelectedMessage(row);
}

void CChatHistoryDlg::PlayOrOpen(const InboxMessage& message) {
    const QString& folder = m_context.ProgramFolder();
    const QString& link = message.link;
    switch (HistoryPlayStep(message.kind, link)) {
    case HistoryPlay::Nothing:
        return;
    case HistoryPlay::Download: {
        // One transfer at a time in the program; a second request is dropped.
        CTransferCenter& center = CTransferCenter::Instance();
        if (center.Busy()) return;
        auto run = PrepareFetch(m_context.Session(), link.toUtf8(), center.NextJob());
        // Nothing has been started at this point, so a fetch that could not be prepared leaves
        // m_downloadJob unchanged.
        if (!run) return;
        // Set before Start, because OnTransferDone needs it to open the file.
        LinkOpener().m_context = &m_context;
        m_downloadJob = center.Start(&LinkOpener(), TransferKind::DownloadOpen, std::move(run));
        return;
    }
    case HistoryPlay::Open:
        // The opener confines the path to "data/" and refuses what would run.
        OpenReceivedFileOrSay(m_context, link);
        return;
    case HistoryPlay::Play:
        // A link that ConfineToData gives no path for is not played, and no message appears.
        if (const auto path = ConfineToData(folder, link)) PlayOrStop(*path);
        return;
    }
}

void CChatHistoryDlg::PlayOrStop(const QString& path) {
    // The program's one player: a start here stops what a chat window plays.
    if (VoicePlayback().IsPlaying()) {
        // A request during playback only stops it, whichever file is playing; the new path has to
        // be asked for again to start.
        VoicePlayback().Stop(300);
        return;
    }
    VoicePlayback().Play(path.toStdString());
}

// Reports the job only while the center is still on it: with 7 remembered and 8 current the answer
// is 0, so the number of an earlier transfer is not taken for a running one.
uint32_t CChatHistoryDlg::DownloadJob() const {
    return m_downloadJob != 0 && CTransferCenter::Instance().CurrentJob() == m_downloadJob
               ? m_downloadJob
               : 0;
}

// --- Export and delete -----------------------------------------------------------

QString CChatHistoryDlg::BuildExportText(QTreeWidgetItem* item) const {
    if (!item) return QString();
    const auto buddyOf = [](const QTreeWidgetItem* child) {
        return ExportBuddy{child->text(0), child->data(0, kNumberRole).toString(), ItemId(child)};
    };
    CAgentSession& session = m_context.Session();
    // Read once, so that all buddies of a group are exported from the same state of the inbox.
    const std::vector<InboxMessage> inbox = session.InboxMessages();
    const QString ownName = session.LookupName(std::string());
    if (IsBuddyItem(item)) {
        const ExportBuddy buddy = buddyOf(item);
        return ExportBuddyText(item->parent()->text(0), buddy,
                               ReadHistory(inbox, buddy.fullId, ownName));
    }
    // Parallel vectors: entries[i] belongs to buddies[i]. Each round adds to both, the buddy
    // first, because the read takes its id from buddies.back().
    std::vector<ExportBuddy> buddies;
    std::vector<std::vector<HistoryEntry>> entries;
    for (int i = 0; i < item->childCount(); ++i) {
        buddies.push_back(buddyOf(item->child(i)));
        entries.push_back(ReadHistory(inbox, buddies.back().fullId, ownName));
    }
    return ExportGroupText(item->text(0), buddies, entries);
}

QString CChatHistoryDlg::ChooseExportPath() {
    // A stored chooser replaces the dialog altogether. From either one, an empty path means that
    // the user gave up.
    if (Chooser()) return Chooser()(QString());
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("Talvex文本文件 (*.txt)"));
    // Off, so the dialog asks before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

void CChatHistoryDlg::OnExport() {
    // Built before the path is chosen: the file dialog runs its own event loop, during which the
    // tree and m_contextItem may change.
    m_exportText = BuildExportText(m_contextItem);
    const QString path = ChooseExportPath();
    if (path.isEmpty()) return;
    if (!WriteExportFile(path, m_exportText))
        m_context.MessageBox(kExportFailed, kMbIconExclamation);
}

void CChatHistoryDlg::OnDeleteHistory() {
    if (m_selectedId.empty()) return;
    const std::vector<uint64_t> ids = HistoryIds(m_context.Session().InboxMessages(), m_selectedId);
    // A set, so the test made for a message during the removal is one lookup rather than a search
    // through the whole id list.
    const std::unordered_set<uint64_t> doomed(ids.begin(), ids.end());
    if (!doomed.empty())
        m_context.Session().RemoveMessages(
            [&doomed](const InboxMessage& m) { return doomed.count(m.id) != 0; });
    // The chat windows and the box hold their own copies of the text and are cleared separately.
    // The list is filled after the removal, so it reads an inbox without the deleted messages.
    ClearChatDisplays();
    m_messageBox->Clear();
    FillMessageList();
}

void CChatHistoryDlg::ClearChatDisplays() {
    // The cast gives null for top-level windows that are not chat windows, and those are passed
    // over; of the chats, only those with the selected buddy are cleared.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* chat = dynamic_cast<IChatWindow*>(w); chat && chat->PeerId() == m_selectedId)
            chat->ClearDisplay();
}
