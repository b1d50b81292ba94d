#pragma once
// The conversation window with one buddy (the peer): the display of the
// conversation, the input box, the peer's name with a hint, the portraits,
// the attachment line, the transfer group, the recording bar and the
// skinned buttons. The main window keeps one per peer; closing only hides it.

#include "app/chat_char_format.h"
#include "app/voice_session.h"
#include "app/window_factory.h"
#include "chat/chat_display.h"
#include "chat/chat_layout.h"
#include "chat/chat_window_parts.h"
#include "chat/transfer.h"
#include "uikit/skin_dialog.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CChatRichEdit;
class CSkinButton;
class CSkinProgressCtrl;
class CVeskHtmlView;
class IAppContext;
class QLabel;
struct InboxMessage;

// Control ids of the window (object names through ControlName).
enum ChatControl {
    kIdChatMinimize = 1051,
    kIdChatClose = 1052,
    kIdChatMaximize = 1068,
    kIdChatSend = 1070,
    kIdChatEmoticon = 1072,
    kIdChatFile = 1073,
    kIdChatTalk = 1074,
    kIdChatHide = 1075,
    kIdChatRecordBar = 1186,
    kIdChatFont = 1195,
    kIdChatPeerArrow = 1212,
    kIdChatOwnArrow = 1213,
    kIdChatTransferBar = 1214,
    kIdChatLabelProgress = 1215,
    kIdChatLabelPercent = 1216,
    kIdChatLabelSign = 1217,
    kIdChatCancel = 1218,
    kIdChatRestore = 1224,
    kIdChatInput = 1245,
    kIdChatDisplay = 1246,
    kIdChatPortrait = 11010,
};

// Menu commands the window handles.
// (The help menu's commands are those of chat_window_parts.h.)
enum ChatCommand {
    kCmdAttachDelete = 32810,
    kCmdAttachOpen = 32811,
    kCmdAttachSaveAs = 32812,
    kCmdOwnProfile = 32826,
    kCmdChangePortrait = 32827,
    kCmdPeerProfile = 32828,
};

class CChatDlg : public CSkinDialog,
                 public IChatWindow,
                 public ITransferOwner,
                 public IRecordProgressTarget {
    Q_OBJECT
  public:
    CChatDlg(IAppContext& context, const BuddyRecord& peer, QWidget* parent = nullptr);
    ~CChatDlg() override;

    // IChatWindow
    QWidget* Widget() override { return this; }
    const std::string& PeerId() const override { return m_peer.fullId; }
    const BuddyRecord& Buddy() const override { return m_peer; }
    void SetBuddy(const BuddyRecord& buddy) override;
    void ShowReceivedMessage(const UnreadMessage& record) override;
    void FlushPendingMessages() override;
    void ShowChatWindow(ChatShowMode mode) override;
    void StartFlashing() override;
    void Flash() override;
    void FocusInput() override;
    bool IsOnScreen() const override;
    void ShowOwnPortrait(const QString& localPath) override;
    void ClearDisplay() override;

    // -1 for a null record, else 0.
    int ShowReceivedMessage(const UnreadMessage* record);
    void SetTransferProgress(int64_t done, int64_t total);

    // ITransferOwner
    void OnTransferDone(const TransferResult& result) override;
    void OnTransferProgress(int64_t done, int64_t total) override;

    // The parts tests and neighbours look at.
    IAppContext& Context() const { return m_context; }
    CChatRichEdit* Display() const { return m_display; }
    CChatRichEdit* Input() const { return m_input; }
    const ChatLayout& Layout() const { return m_layout; }
    const QString& AttachPath() const { return m_attachPath; }
    const QString& AttachName() const { return m_attachName; }
    bool AttachIsFile() const { return m_attachIsFile; }
    // What the attachment line shows.
    QString AttachLine() const;
    // The length of the recording (running, being sent, or kept after a failed send).
    const QString& VoiceLength() const { return m_voiceLength; }
    bool FlashTimerRunning() const { return m_flashTimer.isActive(); }
    const QString& ReceivedFontDescription() const { return m_recvFontDesc; }
    const QString& OutgoingFontDescription() const { return m_fontDesc; }
    int TransferKindValue() const { return m_transferKind; }
    bool TransferGroupVisible() const;
    bool WorkerRuns() const { return m_uploadJob != 0 || m_downloadJob != 0; }
    // A recorded voice file is being uploaded.
    bool VoiceUploadRuns() const { return m_voiceJob != 0; }

    // Handlers (buttons, menus, the display's clicks).
    void OnSend();
    void OnChangeFont();
    void OnEmoticon();
    void OnEmoticonPicked(bool chosen);
    void OnSendFile();
    void OnDropFiles(const QStringList& paths);
    void OnCancelTransfer();
    void OnDisplayLClick();
    void OnDisplayRClick();
    void OnFileOfferClick(int start, int end, QPoint point);
    void OnAttachDelete();
    void OnAttachOpen();
    void OnAttachSaveAs();
    void OnChangePortrait();
    void OnHideWindow();
    void OnMaximize();
    void OnRestore();
    void OnCommand(int id);
    void OnTalkButtonDown();
    void OnTalkButtonUp();
    void OnRecordProgress(int flag, intptr_t value) override;

    // What a file dialog answers (tests replace it): the chosen path or empty.
    enum class FileQuestion { OpenAttachment, OpenPortrait, SaveAs };
    using FileChooser = std::function<QString(FileQuestion question, const QString& suggestion,
                                              const QString& extension)>;
    static void SetFileChooser(FileChooser chooser);

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public:
    void reject() override;

  private:
    // What a picture of the display stands for: its message (by the
    // library's id; 0 for none) and what the window showed of it.
    struct DisplayItem {
        uint64_t id = 0;
        int kind = 0;
        QString link; // the message's link or local path
    };
    enum class Offer { Accept, SaveAs, Refuse };

    void BuildControls();
    void SkinControls();
    void PlaceControls();
    void DrawContent(QPainter& p);
    void OnFlashTimer();
    void ShowHelpMenu(QPoint global);
    // Fills the own (true) or the peer's portrait pane.
    void ShowPortraits(bool own);

    uint32_t AddItem(uint64_t id, int kind, const QString& link);
    const DisplayItem* Item(uint32_t key) const;

    // Display appends.
    void AppendReceivedHeader(const QString& header, uint32_t colorRef);
    void AppendOwnHeader();
    // The own echo; with the message it stands for, its picture can be clicked.
    void AppendOwnText(const QString& text, const InboxMessage* message = nullptr);
    void AppendWithEmoticons(const QString& text, bool own);
    void AppendPicture(const QString& relative, uint32_t key);
    void AppendPlain(const QString& text, uint32_t colorRef);
    void ScrollToBottom();
    void ShowVoiceLine(uint32_t key, const QString& link);
    void ShowFileOffer(uint32_t key, const QString& link);
    void EchoOwnVoice(const InboxMessage& message, const QString& length);

    // Attachments and transfers.
    bool CanSendFiles(bool askOffline);
    bool AcceptAttachment(const QString& path, bool asFile, bool checkFolder);
    void DropAttachment();
    void StartAttachmentUpload();
    bool StartDownload(TransferKind kind, const QString& link, const QString& target);
    void ShowTransferProgress();
    void HideTransferProgress();
    void OnUploadDone(const QByteArray& url);
    void OnDownloadDone(const TransferResult& result);
    bool FindOfferAt(QPoint point, Offer action);
    bool DoOfferAction(Offer action);
    void AppendCompletionLine(const QString& path);
    QString AbsoluteLocal(const QString& link) const;

    QString ChooseFile(FileQuestion question, const QString& suggestion, const QString& extension);

    // Voice.
    void ReleaseTalkButton();
    void SendVoice();
    void StartVoiceUpload();
    void OnVoiceUploaded(const QByteArray& url, const QString& length);

    IAppContext& m_context;
    BuddyRecord m_peer;
    ChatLayout m_layout;
    CResizableFrames m_frames;

    CSkinButton* m_minimize = nullptr;
    CSkinButton* m_maximize = nullptr;
    CSkinButton* m_restore = nullptr;
    CSkinButton* m_close = nullptr;
    CSkinButton* m_hide = nullptr;
    CSkinButton* m_send = nullptr;
    CSkinButton* m_emoticon = nullptr;
    CSkinButton* m_file = nullptr;
    CSkinButton* m_talk = nullptr;
    CSkinButton* m_font = nullptr;
    CSkinButton* m_peerArrow = nullptr;
    CSkinButton* m_ownArrow = nullptr;
    CSkinButton* m_cancel = nullptr;
    CSkinProgressCtrl* m_voiceProgress = nullptr;
    CSkinProgressCtrl* m_transferProgress = nullptr;
    QLabel* m_labelProgress = nullptr;
    QLabel* m_labelPercent = nullptr;
    QLabel* m_labelSign = nullptr;
    CVeskHtmlView* m_ownPortraitView = nullptr;
    CVeskHtmlView* m_peerPortraitView = nullptr;
    CChatRichEdit* m_input = nullptr;
    CChatRichEdit* m_display = nullptr;

    QFont m_arial;
    QFont m_arialUnderlined;
    ChatCharFormat m_defaultFormat{};
    ChatCharFormat m_userFormat{};
    QString m_fontDesc;
    QString m_recvFontDesc;

    QString m_attachPath;
    QString m_attachName;
    bool m_attachIsFile = false;
    bool m_noticeUp = false;
    bool m_voiceLimitReached = false;
    bool m_talkReleased = true;
    bool m_recording = false;        // this window's press is recording
    std::string m_previousVoicePath; // the recorded file before this press
    int m_transferKind = 0;
    // Each kind of job is the window's own: the attachment's upload, a
    // download, a recorded voice file's upload, and the fetches of received
    // voice files (m_pendingVoice). A cancel or a result touches only its kind.
    uint32_t m_uploadJob = 0;
    uint32_t m_downloadJob = 0;
    uint32_t m_voiceJob = 0;
    // The recorded file being uploaded, or kept after a failed send (Send
    // tries again), and its length; never the attachment.
    QString m_voicePath;
    QString m_voiceLength;
    QString m_uploadUrl;
    QString m_clickedLink;
    QString m_menuFilePath;
    QString m_playPath;

    std::map<uint32_t, DisplayItem> m_items;
    uint32_t m_nextItem = 1;
    uint32_t m_currentItem = 0; // the offer an action works on
    // Voice lines whose length comes when their file has been fetched, by
    // display item: the fetch's job and the placeholder.
    struct PendingVoice {
        uint32_t job = 0;
        QTextCursor length;
    };
    std::map<uint32_t, PendingVoice> m_pendingVoice;

    QTimer m_flashTimer;
    CDisplayScroll m_scroll;
};
