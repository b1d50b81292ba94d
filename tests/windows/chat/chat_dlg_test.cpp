#include "app/received_file.h"
#include "chat/chat_dlg.h"
#include "chat/emoticon_dlg.h"
#include "chat/file_dialog_folder.h"
#include "chat_test_support.h"
#include "loopback_test_support.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "vesksrc/vesk_util.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace chat_test;

// Built from local time because the message header shows the local clock; the expected header text
// then holds in whatever time zone the test runs.
uint32_t LocalSeconds(int month, int day, int hour, int minute) {
    return static_cast<uint32_t>(
        QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch());
}

class ChatWindow : public ChatAgent {
  protected:
    // The base comes first, since the window is built on the application state it prepares. The
    // chooser replaces the file dialog: it logs the question with its suggested name and extension
    // and answers with the current value of chosen.
    void SetUp() override {
        ChatAgent::SetUp();
        window = std::make_unique<CChatDlg>(theApp(), Bob());
        CChatDlg::SetFileChooser(
            [this](CChatDlg::FileQuestion q, const QString& s, const QString& e) {
                asked.push_back({q, s, e});
                return chosen;
            });
    }
    // The window goes while the application state still stands. The chooser and the URL launcher
    // are set globally, and the chooser captures this fixture, so both are cleared before the
    // fixture dies.
    void TearDown() override {
        window.reset();
        CChatDlg::SetFileChooser(nullptr);
        SetUrlLauncher(nullptr);
        ChatAgent::TearDown();
    }

    // Builds the record for a message. A null message gives id 0, for text that belongs to no
    // inbox item; a time of 0 stands for 3 March, 09:05. The sender is Bob's exact identifier
    // unless the test overwrites it.
    std::unique_ptr<UnreadMessage> Record(vesk_msg* message, const QString& text, uint32_t time = 0,
                                          const QString& style = QString()) {
        auto r = std::make_unique<UnreadMessage>();
        r->text = text;
        r->sender = "10002@vesk";
        r->senderName = QStringLiteral("Bob");
        r->time = time ? time : LocalSeconds(3, 3, 9, 5);
        r->id = message ? vesk_msg_get_id(message) : 0;
        // The copy the bridge makes as the message arrives.
        if (const auto copy = theApp().Session().Message(r->id)) r->copy = *copy;
        r->style = style;
        return r;
    }
    // A received message whose link is a local path (as a stored inbox has it).
    vesk_msg* LocalOffer(const char* path) {
        vesk_msg* m = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body></body>"
                              "<x xmlns='jabber:x:oob'><url>http://127.0.0.1:9/f/a.doc</url></x>"
                              "</message>");
        // The message is received with an ordinary link and its text is then replaced by the path.
        // This has to happen before Record, which takes its copy of the message as it is at that
        // moment.
        if (m) vesk_set_string(&m->text, path);
        return m;
    }
    QString Shown() const { return window->Display()->document()->toPlainText(); }
    // The click on a link word of the last offer, as the display reports it.
    void ClickOfferWord(const QString& word) {
        QTextDocument* doc = window->Display()->document();
        // Searching backward from the end finds the word in the newest offer, although older
        // offers in the display contain the same words.
        const QTextCursor at = doc->find(word, doc->characterCount(), QTextDocument::FindBackward);
        ASSERT_FALSE(at.isNull()) << word.toStdString();
        const auto spots = window->Display()->Pictures();
        ASSERT_FALSE(spots.empty());
        // The point is taken from the last picture, so it belongs to the same newest offer as the
        // word found above.
        const QPoint point = spots.back().topLeft + QPoint(20, 4);
        window->OnFileOfferClick(at.selectionStart(), at.selectionEnd(), point);
    }

    struct Asked {
        CChatDlg::FileQuestion question;
        QString suggestion, extension;
    };
    std::unique_ptr<CChatDlg> window;
    std::vector<Asked> asked;
    // What the file chooser answers; it must be set before the click or call that asks. Empty
    // means the dialog was cancelled.
    QString chosen;
    MessageBoxes boxes;
};

TEST_F(ChatWindow, AReceivedMessageShowsItsHeaderStyleAndPictures) {
    window->show();
    vesk_msg* m =
        Receive("<message from='10002@vesk/pc' to='10001@vesk'><body>hi</body></message>");
    ASSERT_NE(m, nullptr);
    const QString style = QStringLiteral("<font name='Arial',size='240',color='255',bold='yes',"
                                         "italic='no',underline='no',strike-out='no'/>");
    auto r = Record(m, QStringLiteral("<b>x</b> :) www.a.b"), 0, style);
    EXPECT_EQ(window->ShowReceivedMessage(r.get()), 0);
    const QString text = Shown();
    // Month and day carry no leading zero, hour and minute do: 3 March, 09:05 becomes 3-3 09:05.
    EXPECT_TRUE(text.startsWith(QStringLiteral(" Bob[3-3 09:05]说: \n"))) << text.toStdString();
    // Peer text is plain text: markup shows as it is.
    EXPECT_TRUE(text.contains(QStringLiteral("<b>x</b> "))) << text.toStdString();
    EXPECT_EQ(window->ReceivedFontDescription(), style);
    // The message picture (with its item) and the smile picture.
    const auto pictures = window->Display()->Pictures();
    ASSERT_EQ(pictures.size(), 2u);
    // A nonzero value ties the message picture to its inbox item; the smile has no item and
    // carries 0.
    EXPECT_NE(pictures[0].value, 0u);
    EXPECT_EQ(pictures[1].value, 0u);
    // The body runs in the peer's format; the header in blue.
    QTextDocument* doc = window->Display()->document();
    const QTextCursor body = doc->find(QStringLiteral("<b>x</b>"));
    ASSERT_FALSE(body.isNull());
    EXPECT_EQ(body.charFormat().fontWeight(), QFont::Bold);
    // The colour number keeps red in its low byte, so 255 is pure red and not blue.
    EXPECT_EQ(body.charFormat().foreground().color(), QColor(255, 0, 0));
    // The size in the style is in twentieths of a point: 240 / 20 = 12.
    EXPECT_DOUBLE_EQ(body.charFormat().fontPointSize(), 12.0);
    const QTextCursor header = doc->find(QStringLiteral("Bob["));
    EXPECT_EQ(header.charFormat().foreground().color(), QColor(0, 0, 255));
    // The address found in the text is a link.
    const QTextCursor link = doc->find(QStringLiteral("www.a.b"));
    EXPECT_TRUE(link.charFormat().isAnchor());
    // The next message without a style keeps the last one.
    auto next = Record(nullptr, QStringLiteral("again"));
    window->ShowReceivedMessage(next.get());
    EXPECT_EQ(window->ReceivedFontDescription(), style);
    // The cast gives the null pointer its type for the call. A null record is answered with -1,
    // where a shown message gives 0.
    EXPECT_EQ(window->ShowReceivedMessage(static_cast<const UnreadMessage*>(nullptr)), -1);
}

TEST_F(ChatWindow, AnOwnMessageHeaderIsGreen) {
    vesk_msg* own = Receive("<message to='10002@vesk'><body>mine</body></message>");
    ASSERT_NE(own, nullptr);
    // The stanza has no sender and is addressed to the peer, which makes the agent flag it as the
    // user's own. The record still says Bob, so the green header comes from that flag and not from
    // the name.
    ASSERT_NE(vesk_msg_get_flag(own), 0);
    auto r = Record(own, QStringLiteral("mine"));
    window->ShowReceivedMessage(r.get());
    QTextDocument* doc = window->Display()->document();
    EXPECT_EQ(doc->find(QStringLiteral("Bob[")).charFormat().foreground().color(),
              QColor(0, 0x80, 0x40));
}

TEST_F(ChatWindow, PendingRecordsOfThePeerAreShownOldestFirst) {
    UnreadList& list = theApp().m_unreadList;
    std::vector<vesk_msg*> mine;
    std::vector<vesk_msg*> others;
    // The list's head is the newest: push_front in arrival order. Only the
    // peer's exact identifier is the peer's.
    const char* const senders[] = {"10002@vesk", "10003@vesk", "10002@vesk",
                                   "10002@VESK", "10002@vesk", "10002@vesk/pc"};
    // Messages 0, 2 and 4 have the peer's exact identifier. Message 1 is from someone else, 3
    // differs only in letter case and 5 only by its resource, and these three must stay in the
    // list.
    for (int i = 0; i < 6; ++i) {
        const bool peer = std::string(senders[i]) == "10002@vesk";
        vesk_msg* m =
            Receive(std::string("<message from='") + (i == 1 ? "10003" : "10002") +
                    "@vesk/pc' to='10001@vesk'><body>m" + std::to_string(i) + "</body></message>");
        ASSERT_NE(m, nullptr);
        auto r = Record(m, QStringLiteral("m%1").arg(i));
        // The record's sender decides whom it belongs to here; the stanzas of 3 and 5 come from
        // the same address as the peer's.
        r->sender = senders[i];
        (peer ? mine : others).push_back(m);
        // The list takes over the record, while the message pointers kept above still lead to the
        // inbox items whose flags are checked later.
        list.push_front(std::move(r));
    }
    window->FlushPendingMessages();
    const QString text = Shown();
    EXPECT_LT(text.indexOf(QStringLiteral("m0")), text.indexOf(QStringLiteral("m2")));
    EXPECT_LT(text.indexOf(QStringLiteral("m2")), text.indexOf(QStringLiteral("m4")));
    for (const char* other : {"m1", "m3", "m5"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(other))) << other;
    // Showing a record also marks its inbox message as read; the messages left waiting stay
    // unread.
    for (vesk_msg* m : mine)
        EXPECT_TRUE(vesk_msg_get_flag(m) & VESK_MSG_READ);
    for (vesk_msg* m : others)
        EXPECT_FALSE(vesk_msg_get_flag(m) & VESK_MSG_READ);
    // What remains keeps its order, newest at the front: m5, m3, m1.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front()->text, QStringLiteral("m5"));
    EXPECT_EQ(list.back()->text, QStringLiteral("m1"));
}

TEST_F(ChatWindow, AMessageGoneFromTheInboxIsShownWithoutItsRecord) {
    vesk_msg* m = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body>x</body></message>");
    ASSERT_NE(m, nullptr);
    // The record has to be made before the removal below, because Record fetches its copy of the
    // message from the session by id.
    auto r = Record(m, QStringLiteral("x"));
    theApp().Session().Call(
        [&](vesk_agent* a) { vesk_agent_inbox_remove(a, vesk_agent_inbox_index(a, m)); });
    EXPECT_EQ(window->ShowReceivedMessage(r.get()), 0);
    const auto pictures = window->Display()->Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    // The picture is still drawn, but with 0, as there is no inbox item left for it to point to.
    EXPECT_EQ(pictures[0].value, 0u);
}

TEST_F(ChatWindow, TextIsSentInPiecesAndEchoed) {
    window->show();
    // 500 characters of three UTF-8 bytes each are too long for one message and leave as two
    // stanzas. Each carries the receiver and the style, and each gets an echo with a header of its
    // own.
    window->Input()->setPlainText(QString(500, QChar(0x4E2D)));
    window->OnSend();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 2u);
    for (const std::string& s : stanzas) {
        EXPECT_NE(s.find("to='10002@vesk'"), std::string::npos);
        // The style travels as text inside its element, so its own brackets and quotes arrive
        // escaped.
        EXPECT_NE(s.find("<style>&lt;font name=&apos;宋体&apos;,size=&apos;200&apos;"),
                  std::string::npos)
            << s;
    }
    EXPECT_TRUE(window->Input()->toPlainText().isEmpty());
    const QString text = Shown();
    EXPECT_EQ(text.count(QStringLiteral("Me[")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("] 说: \n")));
    EXPECT_TRUE(boxes.texts.empty());
    // After the send the agent holds no leftover string and no flagged contact, which could
    // otherwise carry over into the next send.
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
    EXPECT_EQ(vesk_agent_contacts_count_flagged(agent), 0);
}

TEST_F(ChatWindow, AFailedSendKeepsTheTextAndSaysSo) {
    // Only the address changes; the rest of the record stays Bob's. The send to it fails, and then
    // the text must stay in the input and must not be echoed as if it had gone out.
    BuddyRecord stranger = Bob();
    stranger.fullId = "13900000000@vesk";
    window->SetBuddy(stranger);
    window->Input()->setPlainText(QStringLiteral("hello"));
    window->OnSend();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送失败！"});
    EXPECT_EQ(window->Input()->toPlainText(), QStringLiteral("hello"));
    EXPECT_FALSE(Shown().contains(QStringLiteral("hello")));
    EXPECT_EQ(vesk_agent_get_string1(agent), nullptr);
}

TEST_F(ChatWindow, KeysOfTheInputBox) {
    window->show();
    QWidget* input = window->Input();
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A);
    // Ctrl+Enter starts a new line, which gives two blocks, while plain Enter further down sends.
    // Escape in between neither closes the window nor loses the text.
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(window->Input()->document()->blockCount(), 2);
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(input, Qt::Key_Return);
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    // The line break typed with Ctrl+Enter goes out as a carriage return and a line feed.
    EXPECT_NE(stanzas[0].find("<body>a\r\n</body>"), std::string::npos) << stanzas[0];
    // Enter on an empty box: one notice, nothing sent.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送内容不能为空"});
    EXPECT_TRUE(Take().empty());
}

TEST_F(ChatWindow, ResizingStopsAtTheMinimum) {
    window->show();
    // Each side has its own minimum: 300 is raised to 461 while the height of 500 stays, and below
    // 200 is raised to 370 while the width of 600 stays.
    window->resize(300, 500);
    EXPECT_EQ(window->size(), QSize(461, 500));
    window->resize(600, 200);
    EXPECT_EQ(window->size(), QSize(600, 370));
    window->resize(800, 600);
    // The display grows with the window: at 800 by 600 it measures 660 by 439. The close button
    // keeps its distance to the right edge, 800 - 35 = 765.
    EXPECT_EQ(window->findChild<QWidget*>(ControlName(kIdChatDisplay))->geometry(),
              QRect(11, 60, 800 - 140, 600 - 161));
    EXPECT_EQ(window->findChild<QWidget*>(ControlName(kIdChatClose))->pos(), QPoint(765, 0));
}

TEST_F(ChatWindow, ClosingHidesAndKeepsTheConversation) {
    window->show();
    auto r = Record(nullptr, QStringLiteral("kept"));
    window->ShowReceivedMessage(r.get());
    window->Input()->setPlainText(QStringLiteral("draft"));
    // Closing only hides: the same window object is shown again with its conversation.
    // OnHideWindow is the step after which the unsent draft is gone.
    window->close();
    EXPECT_FALSE(window->isVisible());
    window->ShowChatWindow(ChatShowMode::Normal);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Shown().contains(QStringLiteral("kept")));
    window->OnHideWindow();
    EXPECT_TRUE(window->Input()->toPlainText().isEmpty());
}

TEST_F(ChatWindow, FlashingRunsUntilTheWindowIsSeen) {
    window->StartFlashing();
    EXPECT_TRUE(window->FlashTimerRunning());
    window->show();
    // The wait and the forced repaint make sure the window has really been painted before the
    // timer is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->repaint();
    EXPECT_FALSE(window->FlashTimerRunning());
}

TEST_F(ChatWindow, AFileOfferShowsTheNameAfterTheLastSlash) {
    vesk_msg* m = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body></body>"
                          "<x xmlns='jabber:x:oob'><url>http://127.0.0.1:9/dir/report.doc</url></x>"
                          "</message>");
    ASSERT_NE(m, nullptr);
    auto r = Record(m, QString());
    window->ShowReceivedMessage(r.get());
    const QString text = Shown();
    EXPECT_TRUE(text.contains(QStringLiteral(" 好友向您发送文件：report.doc\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("接收文件, 将文件另存为 ,  拒绝该文件")))
        << text.toStdString();
    QTextDocument* doc = window->Display()->document();
    // Only the action words are links; the rest of the sentence is plain text, so a click there
    // has no action to name.
    EXPECT_TRUE(doc->find(QStringLiteral("接收")).charFormat().isAnchor());
    EXPECT_FALSE(doc->find(QStringLiteral("该文件")).charFormat().isAnchor());
}

TEST_F(ChatWindow, RefusingALocalOfferDeletesOnlyAFileOfData) {
    window->show();
    dir.write("data/a.doc", "doc");
    dir.write("Config/SystemSetting.conf", "settings");
    struct Case {
        const char* link;
        const char* file; // what must be gone ("" when nothing may go)
    };
    // One link stays inside data and two lead out of it, one directly and one behind a leading
    // data folder. All three get the same refusal notice; only the first may cost a file.
    for (const Case& c :
         {Case{"data/a.doc", "data/a.doc"}, Case{"../Config/SystemSetting.conf", ""},
          Case{"data/../Config/SystemSetting.conf", ""}}) {
        vesk_msg* m = LocalOffer(c.link);
        ASSERT_NE(m, nullptr);
        auto r = Record(m, QString());
        window->ShowReceivedMessage(r.get());
        ClickOfferWord(QStringLiteral("拒绝"));
        EXPECT_TRUE(Shown().endsWith(QStringLiteral("   您已经拒绝了好友发送的文件!\n\n")))
            << c.link << " " << Shown().right(40).toStdString();
        if (*c.file) {
            EXPECT_FALSE(std::filesystem::exists(dir / c.file)) << c.link;
        }
    }
    // Checked after the loop, so it covers both links that lead to the settings file.
    EXPECT_TRUE(std::filesystem::exists(dir / "Config/SystemSetting.conf"));
}

TEST_F(ChatWindow, AcceptingAndSavingALocalOffer) {
    window->show();
    dir.write("data/b.txt", "bee");
    vesk_msg* m = LocalOffer("data/b.txt");
    auto r = Record(m, QString());
    window->ShowReceivedMessage(r.get());
    ClickOfferWord(QStringLiteral("接收"));
    // The notice names the resolved path, so the expected one is resolved too; a temporary folder
    // reached through a symbolic link would not match otherwise.
    const QString canonical =
        QFileInfo(QString::fromStdString(DataPath("b.txt"))).canonicalFilePath();
    EXPECT_TRUE(Shown().contains(QStringLiteral("   您同意接收文件! ")));
    EXPECT_TRUE(Shown().contains(QStringLiteral("   文件接收完成，保存位置：%1").arg(canonical)));

    // Save as: the file moves to the chosen place.
    vesk_msg* second = LocalOffer("data/b.txt");
    auto r2 = Record(second, QString());
    window->ShowReceivedMessage(r2.get());
    chosen = QString::fromStdString(dir.str() + "/saved.txt");
    ClickOfferWord(QStringLiteral("另存为"));
    ASSERT_EQ(asked.size(), 1u);
    // The dialog is offered the bare file name and its extension, without the folder.
    EXPECT_EQ(asked[0].suggestion, QStringLiteral("b.txt"));
    EXPECT_EQ(asked[0].extension, QStringLiteral("txt"));
    EXPECT_EQ(testsupport::TempDir::read(dir / "saved.txt"), "bee");
    EXPECT_FALSE(std::filesystem::exists(dir / "data/b.txt"));
    EXPECT_TRUE(Shown().contains(QStringLiteral("保存位置：%1").arg(chosen)));

    // A cancelled dialog leaves the offer as it was.
    dir.write("data/c.txt", "c");
    vesk_msg* third = LocalOffer("data/c.txt");
    auto r3 = Record(third, QString());
    window->ShowReceivedMessage(r3.get());
    chosen.clear();
    ClickOfferWord(QStringLiteral("另存为"));
    // The offer line is still the last text, which shows that no notice was added after the
    // cancel.
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("接收文件, 将文件另存为 ,  拒绝该文件\n\n")));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/c.txt"));
}

// A listening socket that never answers: a download from it blocks until it
// is cancelled.
class SilentServer {
  public:
    SilentServer() {
        int port = 0;
        m_fd = loopback_test::BoundSocket(SOCK_STREAM | SOCK_CLOEXEC, &port);
        // Nothing is ever accepted, yet a client connects, because the kernel completes
        // connections into the backlog; it then waits for an answer. The port stays 0 if any step
        // fails, which the test checks first.
        if (port > 0 && ::listen(m_fd, 4) == 0) m_port = port;
    }
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(ChatWindow, ADownloadThatBlocksEndsWithTheWindowAndWithTheProgram) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f/a.doc";
    // The first pass destroys the window in the middle of a download; the second keeps the window
    // and stops all transfers, as at the end of the program.
    for (const bool closeProgram : {false, true}) {
        vesk_msg* m = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body/>"
                              "<x xmlns='jabber:x:oob'><url>" +
                              url + "</url></x></message>");
        ASSERT_NE(m, nullptr);
        auto r = Record(m, QString());
        window->show();
        window->ShowReceivedMessage(r.get());
        ClickOfferWord(QStringLiteral("接收"));
        ASSERT_TRUE(window->WorkerRuns());
        EXPECT_TRUE(CTransferCenter::Instance().Busy());
        // A second transfer is refused while it blocks.
        window->OnSendFile();
        EXPECT_EQ(boxes.texts.back(), "请等待当前附件传送完毕!");
        QElapsedTimer t;
        t.start();
        if (closeProgram)
            CTransferCenter::Instance().StopAll();
        else
            window.reset();
        // The server never answers, so ending this quickly means that the download was cancelled
        // and not waited for.
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_EQ(CTransferCenter::Instance().WorkerCount(), 0u);
        EXPECT_FALSE(CTransferCenter::Instance().Busy());
        // Delivers whatever the worker still had posted; in the first pass the window it worked
        // for is already gone.
        QCoreApplication::sendPostedEvents();
        // The second pass needs a window again.
        if (!window) window = std::make_unique<CChatDlg>(theApp(), Bob());
    }
}

TEST_F(ChatWindow, AVoiceFileShowsItsLength) {
    // The length follows from the size: 6500 bytes are 500 frames of 13 bytes, and at 20 ms each
    // that is 10.0 seconds.
    dir.write("data/v.amr", std::string(6500, '\x04'));
    vesk_msg* m = LocalOffer("data/v.amr");
    auto r = Record(m, QString());
    window->ShowReceivedMessage(r.get());
    EXPECT_TRUE(Shown().contains(QStringLiteral("  语音信息[10.0 秒]\n"))) << Shown().toStdString();
    // A voice path outside data is not measured.
    dir.write("outside.amr", std::string(6500, '\x04'));
    // Same size as the file above, so the 0.0 can only come from where it lies.
    vesk_msg* out = LocalOffer("../outside.amr");
    auto r2 = Record(out, QString());
    window->ShowReceivedMessage(r2.get());
    EXPECT_TRUE(Shown().contains(QStringLiteral("  语音信息[0.0 秒]\n")));
}

TEST_F(ChatWindow, AttachmentSizeAndTerminalRules) {
    BuddyRecord mobile = Bob();
    mobile.terminalType = 1;
    mobile.status = 0;
    window->SetBuddy(mobile);
    // Exactly 1 MiB is already refused and one byte less is taken, so the limit lies between these
    // two files.
    const std::string big = dir.write("big.bin", std::string(1048576, 'x')).string();
    const std::string fits = dir.write("fits.bin", std::string(1048575, 'x')).string();
    chosen = QString::fromStdString(big);
    window->OnSendFile(); // the offline question (Yes), then the size refusal
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{"不在线用户，终端类型可能不支持接收文件，是否继续发送!",
                                        "对不起，您选择的文件大于1M."}));
    EXPECT_TRUE(window->AttachPath().isEmpty());
    chosen = QString::fromStdString(fits);
    window->OnSendFile();
    EXPECT_EQ(window->AttachPath(), chosen);
    EXPECT_EQ(window->AttachName(), QStringLiteral("fits.bin"));
    EXPECT_TRUE(window->AttachIsFile());

    // An online mobile peer takes no files at all.
    mobile.status = 1;
    window->SetBuddy(mobile);
    boxes.texts.clear();
    // chosen still names the file that fits, so this refusal comes from the peer's terminal and
    // state and not from the size.
    window->OnSendFile();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"不能发送文件，对方终端类型不支持!"});

    // Two files dropped for a PC peer: the second wins.
    window->SetBuddy(Bob());
    const std::string one = dir.write("one.txt", "1").string();
    const std::string two = dir.write("two.txt", "2").string();
    // A window holds one attachment, and each dropped file replaces the one before it.
    window->OnDropFiles({QString::fromStdString(one), QString::fromStdString(two)});
    EXPECT_EQ(window->AttachPath(), QString::fromStdString(two));
    // A folder is never an attachment.
    window->OnDropFiles({QString::fromStdString(dir.str())});
    EXPECT_EQ(window->AttachPath(), QString::fromStdString(two));
}

TEST_F(ChatWindow, ABlankInTheNameSendsACopyInTempdir) {
    const std::string spaced = dir.write("my file.txt", "content").string();
    chosen = QString::fromStdString(spaced);
    window->OnSendFile();
    EXPECT_EQ(window->AttachName(), QStringLiteral("my file.txt"));
    window->OnSend(); // no upload address: the upload cannot start
    // The copy is made when sending, not when choosing: until then AttachName keeps the blank,
    // afterwards it names the copy. The file the user chose is left alone.
    EXPECT_EQ(testsupport::TempDir::read(dir / "tempdir/myfile.txt"), "content");
    EXPECT_EQ(window->AttachName(), QStringLiteral("myfile.txt"));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送失败！"});
    // The attachment stays pending for another try.
    EXPECT_FALSE(window->AttachPath().isEmpty());
    // An empty file is refused and dropped.
    boxes.texts.clear();
    // The empty file takes the place of the pending attachment without a notice; only the send
    // looks at its content and refuses it.
    chosen = QString::fromStdString(dir.write("empty.txt", "").string());
    window->OnSendFile();
    window->OnSend();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送的文件不能为空!!!"});
    EXPECT_TRUE(window->AttachPath().isEmpty());
}

TEST_F(ChatWindow, RecordedLengthAndTheSixtySecondLimit) {
    window->show();
    window->OnRecordProgress(0, 12345);
    // Progress comes in milliseconds: 12345 is shown as 12.3 seconds, and the bar counts whole
    // seconds, 12.
    EXPECT_EQ(window->VoiceLength(), QStringLiteral("12.3 秒"));
    auto* bar = window->findChild<QProgressBar*>(ControlName(kIdChatRecordBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 12);
    window->OnRecordProgress(0, 60000);
    // Reports keep coming after the limit is reached; the two of them together may raise only one
    // notice.
    window->OnRecordProgress(0, 60200);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送语音的最大长度为60秒！"});
}

TEST_F(ChatWindow, TheEmoticonPickerPutsItsPictureIntoTheInput) {
    window->show();
    window->OnEmoticon();
    CEmoticonDlg* picker = FacePicker(theApp());
    ASSERT_NE(picker, nullptr);
    window->OnEmoticon(); // one picker only
    EXPECT_EQ(FacePicker(theApp()), picker);
    // The faces lie in cells 36 pixels wide, so x = 190 falls into the sixth cell of the first
    // row, whose code is the one expected in the body.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(5 * 36 + 10, 10));
    // The picker goes away on its own some time after the click, so this polls. The pointer above
    // must not be used any more from here on.
    ASSERT_TRUE(testsupport::WaitUntil([] { return FacePicker(theApp()) == nullptr; }));
    window->Input()->insertPlainText(QStringLiteral("!"));
    window->OnSend();
    const auto stanzas = Take();
    ASSERT_EQ(stanzas.size(), 1u);
    // The picture in the input is turned back into its text code for sending, with the typed mark
    // following it.
    EXPECT_NE(stanzas[0].find("<body>:-o!</body>"), std::string::npos) << stanzas[0];
}

// The file dialogs open where the user last chose a file, with no name typed
// in; at first, or when that folder is gone, in the home folder.
TEST(FileDialogFolder, TheFolderLastUsedOrHome) {
    testsupport::TempDir dir;
    const QString kept = QString::fromStdString((dir / "kept").string());
    const QString gone = QString::fromStdString((dir / "gone").string());
    QDir().mkpath(kept);
    QDir().mkpath(gone);
    // The steps build on each other through the remembered folder, so their order matters. The
    // first expects home and therefore needs nothing remembered earlier in the same process.
    const struct {
        QString chosen; // the path chosen before, or empty for a cancel
        bool removeGone;
        QString folder;
    } steps[] = {
        {QString(), false, QDir::homePath()},
        {kept + QStringLiteral("/a.txt"), false, kept},
        {QString(), false, kept},
        {gone + QStringLiteral("/b.txt"), false, gone},
        {QString(), true, QDir::homePath()},
    };
    for (const auto& s : steps) {
        RememberFileDialogChoice(s.chosen);
        // Removed after the choice was remembered, so the missing folder has to be noticed when it
        // is asked for.
        if (s.removeGone) QDir(gone).removeRecursively();
        EXPECT_EQ(FileDialogFolder(), s.folder) << s.chosen.toStdString();
    }
}

} // namespace

TEST_F(ChatWindow, ALongConversationHoldsOnlyThePicturesOfItsLastLines) {
    window->show();
    QTextDocument* doc = window->Display()->document();
    // The names of every picture the display took, gathered as it shows them.
    std::set<QString> taken;
    // Walks the fragments of one line and collects the picture names; a set keeps a name once
    // however often it is shown.
    auto namesIn = [](QTextBlock b, std::set<QString>& into) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                into.insert(it.fragment().charFormat().toImageFormat().name());
    };
    for (int i = 0; i < 5000; ++i) {
        vesk_msg* m = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body>n" +
                              std::to_string(i) + "</body></message>");
        ASSERT_NE(m, nullptr);
        // The two codes advance at different steps, so the pairs keep changing and the faces are
        // mixed all through the conversation.
        const QString text = QStringLiteral("n%1 %2 and %3")
                                 .arg(i)
                                 .arg(EmoticonCodeText(i % kEmoticonCount),
                                      EmoticonCodeText((i * 7 + 3) % kEmoticonCount));
        auto r = Record(m, text);
        ASSERT_EQ(window->ShowReceivedMessage(r.get()), 0);
        int blocks = 0;
        // The last four lines are enough to catch the new message. They have to be read now,
        // because the display drops old lines as it grows and their names would be lost.
        for (QTextBlock b = doc->lastBlock(); b.isValid() && blocks < 4; b = b.previous(), ++blocks)
            namesIn(b, taken);
    }
    // The 5000 messages are meant to exceed the cap, so that lines with pictures have been dropped
    // before the resources are counted.
    EXPECT_LE(doc->blockCount(), uikit::kChatLineCap);
    EXPECT_TRUE(Shown().contains(QStringLiteral("n4999 ")));
    std::set<QString> shown;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        namesIn(b, shown);
    // The document's resources among them: those of the lines it still shows.
    size_t held = 0, heldNotShown = 0;
    for (const QString& name : taken) {
        if (!doc->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) continue;
        ++held;
        if (!shown.count(name)) ++heldNotShown;
    }
    // Pictures of dropped lines must have left the document, and the next check demands the
    // reverse, that each picture still shown has kept its resource.
    EXPECT_EQ(heldNotShown, 0u);
    EXPECT_EQ(held, shown.size());
    // One resource per picture file: the message picture and the 25 emoticons.
    EXPECT_LE(taken.size(), size_t(kEmoticonCount + 1));
}
