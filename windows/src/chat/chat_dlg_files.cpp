// The chat window's files: the attachment (chosen or dropped), its upload
// and file message, received offers with their actions, downloads, the
// received-file menu, voice items of the display and the portrait upload.
#include "chat/chat_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/received_file.h"
#include "app/text_convert.h"
#include "chat/attachment_files.h"
#include "chat/chat_palette.h"
#include "chat/chat_text.h"
#include "chat/file_dialog_folder.h"
#include "dialogs/portrait_upload.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "uikit/skin_progress_ctrl.h"
#include "voice/voice_file_player.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTextDocument>

namespace {

using namespace chat_palette;
// Compared with >=, so a file of exactly 1048576 bytes is already refused and 1048575 is the
// largest that passes. It applies just to peers whose terminalType is 1.
constexpr int64_t kMobileFileLimit = 1048576;
// Also compared with >=: the largest portrait accepted is 102399 bytes.
constexpr int64_t kPortraitLimit = 102400;
constexpr int kContentFile = 15;

// Holds the one chooser that the windows share. It is created empty on first use, and empty means
// that the real dialogs are shown.
CChatDlg::FileChooser& FileChooserHook() {
    static CChatDlg::FileChooser chooser;
    return chooser;
}

} // namespace

// Takes effect for all chat windows at once; passing an empty chooser brings the real dialogs
// back.
void CChatDlg::SetFileChooser(FileChooser chooser) {
    FileChooserHook() = std::move(chooser);
}

// An empty result means the user cancelled, and the callers then stop without a message.
QString CChatDlg::ChooseFile(FileQuestion question, const QString& suggestion,
                             const QString& extension) {
    // A replaced chooser answers before the folder is read or remembered, so it leaves the stored
    // dialog folder alone.
    if (FileChooserHook()) return FileChooserHook()(question, suggestion, extension);
    // The dialogs open in the folder last used, with no name typed in (a
    // folder that does not exist would be taken for a name).
    const QString folder = FileDialogFolder();
    QString chosen;
    switch (question) {
    case FileQuestion::OpenAttachment:
        chosen =
            QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("All Files (*)"));
        break;
    case FileQuestion::OpenPortrait:
        chosen = QFileDialog::getOpenFileName(this, QString(), folder,
                                              QStringLiteral("图片 (*.jpg *.gif *.jpeg *.png)"));
        break;
    case FileQuestion::SaveAs: {
        // The extension comes without its dot: "pdf" gives the filter "pdf文件 (*.pdf)" followed by
        // the one for all files. A name without an extension gets just the latter.
        const QString filter = extension.isEmpty()
                                   ? QStringLiteral("所有文件 (*)")
                                   : QStringLiteral("%1文件 (*.%1);;所有文件 (*)").arg(extension);
        chosen = QFileDialog::getSaveFileName(this, QString(), QDir(folder).filePath(suggestion),
                                              filter);
        break;
    }
    }
    RememberFileDialogChoice(chosen);
    return chosen;
}

// Turns a stored link into a path with forward slashes. A relative one is appended directly to
// ProgramFolder(), with no separator added, so that folder has to end in one; an absolute path
// keeps its place.
QString CChatDlg::AbsoluteLocal(const QString& link) const {
    QString path = link;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::isRelativePath(path) ? m_context.ProgramFolder() + path : path;
}

// Asks the progress bar on behalf of the whole group, since its five widgets are shown and hidden
// together. isVisibleTo ignores whether the window itself is hidden, so a closed window with a
// running transfer still answers true.
bool CChatDlg::TransferGroupVisible() const {
    return m_transferProgress->isVisibleTo(this);
}

void CChatDlg::ShowTransferProgress() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_transferProgress, m_cancel, m_labelProgress,
                                                      m_labelPercent, m_labelSign})
        w->show();
    PlaceControls();
}

// The bar and the percentage go back to 0 here because the label is refreshed on just one report
// in ten; otherwise the next transfer would open with the old number.
void CChatDlg::HideTransferProgress() {
    m_transferProgress->setValue(0);
    m_labelPercent->setText(QStringLiteral("0"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_transferProgress, m_cancel, m_labelProgress,
                                                      m_labelPercent, m_labelSign})
        w->hide();
}

// Ignores reports until a first transfer has set m_transferKind, and totals of zero or less, which
// would divide by zero. The counter is static, so it runs across all windows and counts ignored
// reports too; the label can therefore lag behind the bar.
void CChatDlg::SetTransferProgress(int64_t done, int64_t total) {
    static uint64_t reports = 0;
    ++reports;
    if (m_transferKind == 0 || total <= 0) return;
    // Multiplies before dividing to keep the integer result: 300 of 1200 gives 30000 / 1200 = 25,
    // where dividing first would give 0. The clamp keeps the result within 0 to 100 even if done
    // exceeds total.
    const int64_t percent = std::clamp<int64_t>(done, 0, total) * 100 / total;
    m_transferProgress->setValue(static_cast<int>(percent));
    if (reports % 10 == 0) m_labelPercent->setText(QString::number(percent));
}

void CChatDlg::OnTransferProgress(int64_t done, int64_t total) {
    SetTransferProgress(done, total);
}

// A terminal type that can receive files passes at once. Otherwise a peer with a nonzero status is
// refused with a message, while for status 0 the user decides, or the answer is simply yes when
// askOffline is false.
bool CChatDlg::CanSendFiles(bool askOffline) {
    if (CanTerminalReceive(kContentFile, m_peer.terminalType)) return true;
    if (m_peer.status != 0) {
        m_context.MessageBox(QStringLiteral("不能发送文件，对方终端类型不支持!"),
                             kMbOk | kMbIconStop);
        return false;
    }
    if (!askOffline) return true;
    return m_context.MessageBox(
               QStringLiteral("不在线用户，终端类型可能不支持接收文件，是否继续发送!"),
               kMbYesNo | kMbIconQuestion) == kIdYes;
}

// Makes the path the window's single attachment, replacing an earlier one, and returns whether it
// was taken. Nothing is sent yet. A folder is turned down without a message, and only if
// checkFolder is set.
bool CChatDlg::AcceptAttachment(const QString& path, bool fromDialog, bool checkFolder) {
    const QFileInfo info(path);
    if (checkFolder && info.isDir()) return false;
    if (m_peer.terminalType == 1 && info.size() >= kMobileFileLimit) {
        m_context.MessageBox(QStringLiteral("对不起，您选择的文件大于1M."),
                             kMbOk | kMbIconInformation);
        // A file that is too large costs a dialog user the earlier attachment as well; after a
        // drop the earlier one stays.
        if (fromDialog) DropAttachment();
        update();
        return false;
    }
    m_attachPath = path;
    // The dialog's choice is shown by file name, a dropped file by its full path: "C:/docs/a.txt"
    // becomes "a.txt" in the first case and stays whole in the second.
    m_attachName = fromDialog ? info.fileName() : path;
    m_attachIsFile = true;
    update();
    return true;
}

// Forgets the attachment only; the file on disk is not touched.
void CChatDlg::DropAttachment() {
    m_attachPath.clear();
    m_attachName.clear();
    m_attachIsFile = false;
    update();
}

// The busy and terminal checks come before the dialog, so the user is not asked to pick a file
// that could not be sent. The size is checked afterwards, in AcceptAttachment.
void CChatDlg::OnSendFile() {
    if (CTransferCenter::Instance().Busy()) {
        m_context.MessageBox(QStringLiteral("请等待当前附件传送完毕!"), kMbOk | kMbIconStop);
        return;
    }
    if (!CanSendFiles(true)) return;
    const QString path = ChooseFile(FileQuestion::OpenAttachment, QString(), QString());
    if (path.isEmpty()) return;
    AcceptAttachment(path, true, false);
}

void CChatDlg::OnDropFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        if (m_peer.terminalType == 1 && QFileInfo(path).size() >= kMobileFileLimit) {
            m_context.MessageBox(QStringLiteral("对不起，您选择的文件大于1M."),
                                 kMbOk | kMbIconInformation);
            continue;
        }
        if (!CanTerminalReceive(kContentFile, m_peer.terminalType)) {
            if (m_peer.status != 0) {
                m_context.MessageBox(QStringLiteral("不能发送文件，对方终端类型不支持!"),
                                     kMbOk | kMbIconStop);
                return;
            }
            // Asked again for each path. A refusal ends the whole drop, yet a path accepted
            // earlier in the loop remains attached.
            if (m_context.MessageBox(
                    QStringLiteral("不在线用户，终端类型可能不支持接收文件，是否继续发送!"),
                    kMbYesNo | kMbIconQuestion) != kIdYes)
                return;
            AcceptAttachment(path, false, false);
            continue;
        }
        if (m_context.CheckNotFolder(path)) AcceptAttachment(path, false, false);
    }
}

// Starts sending the attachment; the file message itself follows in OnUploadDone once the upload
// has produced an address. If no job can be started, the attachment is kept and the transfer group
// stays hidden.
void CChatDlg::StartAttachmentUpload() {
    // A name with blanks goes as a blank-free copy in "tempdir/"; when the copy
    // fails the upload finds no file and the send fails.
    m_attachPath = m_context.MakeSafeFilePath(m_attachPath);
    // The path may now be that of the copy, so the displayed name is taken from it again.
    m_attachName = QFileInfo(m_attachPath).fileName();
    CTransferCenter& center = CTransferCenter::Instance();
    auto run = PrepareUpload(m_context.Session(), m_attachPath, center.NextJob());
    // Job number 0 means that nothing was started, whether the preparation or the start failed.
    const uint32_t job = run ? center.Start(this, TransferKind::Upload, std::move(run)) : 0;
    if (job == 0) {
        m_context.MessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
        update();
        return;
    }
    // OnTransferDone accepts an upload result only if it carries this number.
    m_uploadJob = job;
    update();
    ShowTransferProgress();
    m_transferKind = 1;
}

// Returns true once the download has started, not when it has finished; the result arrives later
// in OnDownloadDone, which acts according to kind. When the transfer center is busy or the start
// fails, it returns false without a message. The target matters for DownloadTo alone.
bool CChatDlg::StartDownload(TransferKind kind, const QString& link, const QString& target) {
    CTransferCenter& center = CTransferCenter::Instance();
    if (center.Busy()) return false;
    auto run = PrepareFetch(m_context.Session(), link.toUtf8(), center.NextJob());
    const uint32_t job = run ? center.Start(this, kind, std::move(run), target) : 0;
    if (job == 0) return false;
    m_downloadJob = job;
    update();
    ShowTransferProgress();
    m_transferKind = 2;
    return true;
}

void CChatDlg::OnCancelTransfer() {
    // The attachment's upload and a download; a voice upload and the fetches
    // of received voice lengths are not what the transfer group shows.
    CTransferCenter& center = CTransferCenter::Instance();
    center.Cancel(this, m_uploadJob);
    center.Cancel(this, m_downloadJob);
    // With the numbers cleared, a result that still arrives for a cancelled job no longer matches
    // in OnTransferDone and is dropped.
    m_uploadJob = 0;
    m_downloadJob = 0;
    m_attachPath.clear();
    m_attachName.clear();
    HideTransferProgress();
    update();
}

// Sorts results by kind and compares each with the job number the window holds for it, so late
// results of cancelled or replaced jobs change nothing. The number is cleared before the handler
// runs, so WorkerRuns() no longer counts the finished job and the handler's own work starts from a
// settled state.
void CChatDlg::OnTransferDone(const TransferResult& result) {
    switch (result.kind) {
    case TransferKind::Upload:
        if (result.job != m_uploadJob) return;
        m_uploadJob = 0;
        HideTransferProgress();
        update();
        OnUploadDone(result.result);
        return;
    case TransferKind::DownloadOpen:
    case TransferKind::DownloadReport:
    case TransferKind::DownloadTo:
        if (result.job != m_downloadJob) return;
        m_downloadJob = 0;
        OnDownloadDone(result);
        return;
    case TransferKind::VoiceUpload:
        if (result.job != m_voiceJob) return;
        m_voiceJob = 0;
        // The tag of a voice upload carries the length text of the recording.
        OnVoiceUploaded(result.result, QString::fromUtf8(result.tag));
        return;
    case TransferKind::VoiceFetch: {
        // The tag of a voice fetch is the display item's key as a decimal number, which leads back
        // to the waiting placeholder.
        const uint32_t key = result.tag.toUInt();
        const auto pending = m_pendingVoice.find(key);
        if (pending == m_pendingVoice.end() || pending->second.job != result.job) return;
        // Copied out first, because erasing the entry destroys its cursor. The entry goes even if
        // the fetch failed; the placeholder then stays as it is.
        QTextCursor length = pending->second.length;
        m_pendingVoice.erase(pending);
        const QString local = QString::fromUtf8(result.result);
        const auto path =
            local.isEmpty() ? std::nullopt : ConfineToData(m_context.ProgramFolder(), local);
        if (!path) return;
        // The cursor selects the placeholder and follows edits of the document. If that text has
        // been removed meanwhile, the selection is empty and nothing is inserted. Otherwise
        // insertText replaces it in the same format, with a length worked out from the file's
        // size.
        if (length.hasSelection())
            length.insertText(VoiceLengthText(VoiceFileMs(QFileInfo(*path).size())),
                              length.charFormat());
        // The item now plays its fetched file.
        const auto item = m_items.find(key);
        if (item != m_items.end()) item->second.link = local;
        return;
    }
    }
}

// An empty address means that the upload failed; it is handled like a failed SendChatFile. Only a
// message that was really sent is echoed in the display and releases the attachment.
void CChatDlg::OnUploadDone(const QByteArray& url) {
    m_uploadUrl = QString::fromUtf8(url);
    const std::optional<InboxMessage> message =
        url.isEmpty() ? std::nullopt : m_context.Session().SendChatFile({m_peer.fullId}, url);
    if (!message) {
        // The attachment stays; Send tries again.
        m_context.MessageBox(QStringLiteral("发送失败！"), kMbOk | kMbIconExclamation);
        update();
        m_input->clear();
        FocusInput();
        return;
    }
    m_attachIsFile = true;
    AppendOwnText(QString(), &*message);
    DropAttachment();
}

void CChatDlg::AppendCompletionLine(const QString& path) {
    AppendPlain(QStringLiteral("   文件接收完成，保存位置：%1\n").arg(path), kBlack);
    ScrollToBottom();
}

// Finishes the three kinds of download. A failed fetch, or a result that ConfineToData does not
// accept, leaves fetched empty: the transfer group disappears and no completion line is written.
void CChatDlg::OnDownloadDone(const TransferResult& result) {
    HideTransferProgress();
    const QString local = QString::fromUtf8(result.result);
    // A download that failed is not reported as received.
    const auto fetched =
        local.isEmpty() ? std::nullopt : ConfineToData(m_context.ProgramFolder(), local);
    switch (result.kind) {
    case TransferKind::DownloadOpen:
        m_attachPath.clear();
        m_attachName.clear();
        update();
        if (fetched) OpenReceivedFileOrSay(m_context, *fetched);
        break;
    case TransferKind::DownloadReport:
        update();
        if (fetched) AppendCompletionLine(*fetched);
        break;
    case TransferKind::DownloadTo:
        // The fetched file is removed only after the copy succeeded; if copying fails, it remains
        // in the data folder as the one copy.
        if (fetched && CopyOver(*fetched, result.target)) {
            QFile::remove(*fetched);
            AppendCompletionLine(result.target);
        }
        update();
        break;
    default:
        update();
        break;
    }
}

// Does nothing while a transfer runs, since the attachment may be the file being uploaded;
// OnCancelTransfer is the way to stop that.
void CChatDlg::OnAttachDelete() {
    if (CTransferCenter::Instance().Busy()) return;
    DropAttachment();
    raise();
    activateWindow();
}

// A click on a remote item downloads and opens it, except for voice, whose file comes through its
// own fetch; until that has replaced the link, the click does nothing. A local item is opened, or
// played if it is voice or its path contains ".amr".
void CChatDlg::OnDisplayLClick() {
    const DisplayItem* item = Item(m_display->m_leftClickedPicture);
    if (!item || item->kind == kMsgKindText || item->link.isEmpty()) return;
    const bool voice = item->kind == kMsgKindVoiceComplete;
    if (IsRemoteLink(item->link)) {
        if (!voice) StartDownload(TransferKind::DownloadOpen, item->link, QString());
        return;
    }
    const auto path = ConfineToData(m_context.ProgramFolder(), item->link);
    if (!path) return;
    if (!voice && !path->contains(QLatin1String(".amr"))) {
        OpenReceivedFileOrSay(m_context, *path);
        return;
    }
    // A click during playback only stops it.
    if (VoicePlayback().IsPlaying()) {
        VoicePlayback().Stop(300);
        return;
    }
    m_playPath = *path;
    VoicePlayback().Play(m_playPath.toStdString());
}

// Offers the menu for files already stored locally. A remote file is downloaded and opened at once
// instead, unless it is a voice file or a transfer is running.
void CChatDlg::OnDisplayRClick() {
    const DisplayItem* item = Item(m_display->m_rightClickedPicture);
    if (!item) return;
    QString link = item->link;
    // An item without a link of its own falls back on the local path the session has stored for
    // its message; id 0 means there is no message to ask.
    if (link.isEmpty() && item->id) {
        if (const auto message = m_context.Session().Message(item->id)) link = message->localPath;
    }
    if (link.isEmpty()) return;
    if (IsRemoteLink(link)) {
        if (!EndsWithAmr(link) && !CTransferCenter::Instance().Busy()) {
            m_clickedLink = link;
            StartDownload(TransferKind::DownloadOpen, link, QString());
        }
        return;
    }
    const auto path = ConfineToData(m_context.ProgramFolder(), link);
    if (!path) return;
    // The menu's callback passes just a command id, so the file it refers to is kept here for
    // OnAttachOpen and OnAttachSaveAs.
    m_menuFilePath = *path;
    ShowWindowMenu(
        this,
        {{kCmdAttachOpen, QStringLiteral("打开")}, {kCmdAttachSaveAs, QStringLiteral("另存为...")}},
        [this](int id) { OnCommand(id); });
}

void CChatDlg::OnAttachOpen() {
    // Checked again: the file may have changed since the menu was opened.
    const auto path = ConfineToData(m_context.ProgramFolder(), m_menuFilePath);
    if (!path) return;
    if (!EndsWithAmr(*path)) {
        OpenReceivedFileOrSay(m_context, *path);
        return;
    }
    // Unlike a left click, which ends with stopping a running sound, this command goes on to play
    // the chosen file.
    VoicePlayback().Stop(2000);
    VoicePlayback().Play(path->toStdString());
}

// Saves a copy and keeps the received file, whereas saving from a file offer removes it
// afterwards.
void CChatDlg::OnAttachSaveAs() {
    const auto path = ConfineToData(m_context.ProgramFolder(), m_menuFilePath);
    if (!path) return;
    const QString target =
        ChooseFile(FileQuestion::SaveAs, QFileInfo(*path).fileName(), AfterLastDot(*path));
    if (!target.isEmpty()) CopyOver(*path, target);
}

// Handles a click on a marked word of the display, given by its start and end positions in the
// document. One of the three offer words runs its action; other text is treated as a web address.
void CChatDlg::OnFileOfferClick(int start, int end, QPoint point) {
    QTextDocument* doc = m_display->document();
    QTextCursor range(doc);
    // characterCount() includes the closing paragraph mark, so count - 1 is the last valid cursor
    // position. Without the clamp, setPosition would ignore a position beyond it.
    range.setPosition(std::clamp(start, 0, doc->characterCount() - 1));
    range.setPosition(std::clamp(end, 0, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    const QString word = range.selectedText().left(512);
    // before and after count the characters around the word that are replaced with it, so that the
    // whole row of choices disappears and cannot be clicked twice. With 接收 at 40 to 42, the range
    // is 40 - 1 = 39 to 42 + 19 = 61. A change to the wording or spacing of the offer line needs
    // new counts here.
    struct OfferWord {
        const char* text;
        Offer action;
        int before;
        int after;
        const char* replacement;
    };
    static const OfferWord kWords[] = {
        {"接收", Offer::Accept, 1, 19, "   您同意接收文件! "},
        {"另存为", Offer::SaveAs, 10, 10, "   您同意接收文件!"},
        {"拒绝", Offer::Refuse, 17, 3, "   您已经拒绝了好友发送的文件!"},
    };
    const OfferWord* offer = nullptr;
    for (const OfferWord& w : kWords)
        if (word == QString::fromUtf8(w.text)) offer = &w;
    if (!offer) {
        // An address found in received text: only as a web page.
        if (!word.isEmpty())
            OpenWebLink(
                range.charFormat().anchorHref().isEmpty() ? word : range.charFormat().anchorHref());
        FocusInput();
        return;
    }
    // The choices are replaced only if the action went through; after a cancelled dialog or a busy
    // transfer center they stay and can be clicked again.
    if (FindOfferAt(point, offer->action)) {
        QTextCursor replace(doc);
        replace.setPosition(std::max(0, start - offer->before));
        replace.setPosition(std::min(doc->characterCount() - 1, end + offer->after),
                            QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
        f.setFontItalic(true);
        f.setForeground(Qt::black);
        f.setFontPointSize(10);
        replace.insertText(QString::fromUtf8(offer->replacement), f);
    }
    m_display->viewport()->update();
    FocusInput();
}

// Finds the offer a click belongs to by position, since the three words are the same in each
// offer. The strip starts at the picture's top left corner and is wider for words further right.
// With a picture at (10, 200), Accept covers x 10 to 109 and y 200 to 231. The first match
// decides, even if its action fails.
bool CChatDlg::FindOfferAt(QPoint point, Offer action) {
    const int width = action == Offer::Accept ? 100 : action == Offer::SaveAs ? 170 : 250;
    for (const uikit::PictureSpot& spot : m_display->Pictures()) {
        if (spot.value == 0 || !Item(spot.value)) continue;
        if (!QRect(spot.topLeft, QSize(width, 32)).contains(point)) continue;
        m_currentItem = spot.value;
        return DoOfferAction(action);
    }
    return false;
}

// Returns true when the offer is settled and its words may be replaced, false when it should stay
// open. Text and voice items, and items without a link, are not offers.
bool CChatDlg::DoOfferAction(Offer action) {
    const DisplayItem* item = Item(m_currentItem);
    if (!item || item->kind == kMsgKindText || item->kind == kMsgKindVoiceComplete ||
        item->link.isEmpty())
        return false;
    // A copy, because item points into m_items and the file dialog below keeps handling events
    // while it is open.
    const QString link = item->link;
    const bool remote = IsRemoteLink(link);
    switch (action) {
    case Offer::Refuse:
        // For a remote offer nothing has been fetched, so refusing it leaves nothing to delete.
        if (!remote) {
            // Only a file of the data folder is ever deleted.
            if (const auto path = ConfineToData(m_context.ProgramFolder(), link))
                QFile::remove(*path);
        }
        return true;
    case Offer::Accept: {
        // True here means only that the download has started; the completion line follows from
        // OnDownloadDone.
        if (remote) return StartDownload(TransferKind::DownloadReport, link, QString());
        const auto path = ConfineToData(m_context.ProgramFolder(), link);
        if (!path) return false;
        // A local offer already lies in the data folder, so accepting it just reports where.
        AppendCompletionLine(*path);
        return true;
    }
    case Offer::SaveAs: {
        if (remote) {
            // Checked before the dialog to spare the user a pointless choice. StartDownload checks
            // again, as another transfer may begin while the dialog is open.
            if (CTransferCenter::Instance().Busy()) return false;
            const QString target =
                ChooseFile(FileQuestion::SaveAs, AfterLastSlash(link), AfterLastDot(link));
            if (target.isEmpty()) return false;
            return StartDownload(TransferKind::DownloadTo, link, target);
        }
        const auto path = ConfineToData(m_context.ProgramFolder(), link);
        if (!path) return false;
        const QString target =
            ChooseFile(FileQuestion::SaveAs, AfterLastSlash(*path), AfterLastDot(*path));
        // Works as a move: the received file is removed only once the copy exists, and a cancelled
        // dialog or failed copy keeps both the file and the offer.
        if (target.isEmpty() || !CopyOver(*path, target)) return false;
        QFile::remove(*path);
        AppendCompletionLine(target);
        return true;
    }
    }
    return true;
}

// Returns without a message while a transfer or another portrait upload is running. The size is
// tested before the upload starts, so an oversized picture is never sent.
void CChatDlg::OnChangePortrait() {
    if (CTransferCenter::Instance().Busy() || PortraitUploadRuns()) return;
    const QString path = ChooseFile(FileQuestion::OpenPortrait, QString(), QString());
    if (path.isEmpty()) return;
    if (QFileInfo(path).size() >= kPortraitLimit) {
        m_context.MessageBox(QStringLiteral("请选择小于100k的头像！"), kMbOk | kMbIconInformation);
        return;
    }
    // The settings window's upload: the new portrait reaches every own pane.
    StartPortraitUpload(m_context, path);
}
