#pragma once
// The window of one multi-person chat session, in which every message goes
// to all participants at once. A session is the user's own (its name made
// by the agent from the own number) or joined (the session id of a received
// message); a joined session answers to the participants of the last message
// received. The window has the chat window's display, input, font, emoticons,
// headers and keys, no files, pictures or voice, and deletes itself when it is
// closed.

#include "app/agent_session.h"
#include "app/chat_char_format.h"
#include "app/window_factory.h"
#include "chat/chat_display.h"
#include "chat/chat_window_parts.h"
#include "multichat/multichat_rules.h"
#include "uikit/image_list.h"
#include "uikit/skin_dialog.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CChatRichEdit;
class CSkinButton;
class IAppContext;
class QTreeWidget;
class QTreeWidgetItem;

enum MultiChatControl {
    kIdMultiFile = 1197, // of the template; hidden, never skinned
    kIdMultiFont = 1198,
    kIdMultiTalk = 1199,
    kIdMultiEmoticon = 1200,
    kIdMultiSend = 1201,
    kIdMultiParticipants = 1202,
    kIdMultiMinimize = 1203,
    kIdMultiClose = 1204,
    kIdMultiProgress = 1205,
    kIdMultiMaximize = 1223,
    kIdMultiRestore = 1225,
    kIdMultiInvite = 1237,
    kIdMultiInput = 1245,
    kIdMultiDisplay = 1246,
};

class CMultiChatDlg : public CSkinDialog, public IMultiChatWindow {
    Q_OBJECT
  public:
    // ownSession: the session is the user's own (its name begins with the
    // own number and "-").
    CMultiChatDlg(IAppContext& context, const std::string& sessionName, bool ownSession,
                  QWidget* parent = nullptr);
    ~CMultiChatDlg() override;

    // IMultiChatWindow
    QWidget* Widget() override { return this; }
    const std::string& ClusterId() const override { return m_sessionName; }
    void ShowReceivedMessage(const UnreadMessage* record) override;
    void FlushPendingMessages() override;
    void StartInvite() override;

    // -1 for a null record, else 0. The record stays the caller's.
    int ShowReceived(const UnreadMessage* record);

    void OnSend();
    void OnInvite();
    void OnChangeFont();
    void OnEmoticon();
    void OnEmoticonPicked(bool chosen);
    void OnParticipantDblClk(QTreeWidgetItem* item);
    void OnMaximize();
    void OnRestore();
    void OnCommand(int id);

    // What tests and neighbours look at.
    bool OwnSession() const { return m_ownSession; }
    // The id of the message a joined session replies to, 0 for none.
    uint64_t LastMessage() const { return m_lastMessage; }
    const std::vector<Participant>& Participants() const { return m_participants; }
    CChatRichEdit* Display() const { return m_display; }
    CChatRichEdit* Input() const { return m_input; }
    QTreeWidget* ParticipantList() const { return m_list; }
    const MultiChatLayout& Layout() const { return m_layout; }
    const QString& OutgoingFontDescription() const { return m_fontDesc; }
    const QString& ReceivedFontDescription() const { return m_recvFontDesc; }

  public:
    void reject() override;

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void SkinControls();
    void PlaceControls();
    void RefreshParticipantList();
    void FillParticipants(const InboxMessage& message);
    // Shows the record; message is its inbox message while that is there.
    int ShowRecord(const UnreadMessage* record, const std::optional<InboxMessage>& message);
    bool AddressSend();
    void AppendOwnText(const QString& text);
    void FocusInput();

    IAppContext& m_context;
    std::string m_sessionName; // whole, as the agent or the peer made it
    bool m_ownSession = false;
    uint64_t m_lastMessage = 0; // joined sessions: the reply reference
    std::vector<Participant> m_participants;

    MultiChatLayout m_layout;
    CResizableFrames m_frames;
    CImageList m_images;

    CSkinButton* m_minimize = nullptr;
    CSkinButton* m_maximize = nullptr;
    CSkinButton* m_restore = nullptr;
    CSkinButton* m_close = nullptr;
    CSkinButton* m_emoticon = nullptr;
    CSkinButton* m_font = nullptr;
    CSkinButton* m_send = nullptr;
    CSkinButton* m_invite = nullptr;
    CChatRichEdit* m_input = nullptr;
    CChatRichEdit* m_display = nullptr;
    QTreeWidget* m_list = nullptr;

    QFont m_arial;
    ChatCharFormat m_defaultFormat{};
    ChatCharFormat m_userFormat{};
    QString m_fontDesc;
    QString m_recvFontDesc;
    CDisplayScroll m_scroll;
    bool m_noticeUp = false;
};
