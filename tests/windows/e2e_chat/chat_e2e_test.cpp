// The one-to-one chat between the program (10001: the application core, the
// chat window, the voice glue) and a harness client (10002) through the local
// service: text with its headers, styles and pieces, files both ways, offers,
// push-to-talk live over UDP and as a file link through an HTTP proxy, and
// received voice, live and as a file.
#include "support/core_session.h"
#include "support/tiny_http.h"

#include "app/received_file.h"
#include "app/text_convert.h"
#include "chat/chat_dlg.h"
#include "chat/font_description.h"
#include "chat/transfer.h"
#include "dialogs/portrait_upload.h"
#include "dialogs/setting_dlg.h"
#include "fake_devices.h"
#include "main/voice_glue.h"
#include "proxies.h"
#include "uikit/bitmap_file.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_voice.h"
#include "voice/audio_engine.h"

#include "support/while_shown.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// Binary mode and the stream-buffer iterators keep every byte, blanks and line ends included. A
// file that can't be opened gives an empty string, so callers that compare two files should know
// that one of them has content.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Stands in for the main window: the core's share of each event first, then
// the voice glue, the chat transfers, and the routing of chat messages to
// the open chat window (or the unread list).
class Router : public QObject, public IVoiceGlueHost {
  public:
    // Both pointers are borrowed from the fixture, which owns the objects and sets these to null
    // when it destroys them. Null means "not there yet", and events then take the path without a
    // window or glue.
    CChatDlg* window = nullptr;
    CVoiceGlue* glue = nullptr;
    QWidget main;
    // Counts buddy list events; Login waits for the first one before Bob logs in.
    int rosters = 0;

    QWidget* Window() override { return &main; }
    const BuddyRecord* SelectedBuddy() override { return nullptr; }
    void ReleasePttButton() override {}
    void SetProgressText(const QString&) override {}
    // A message from the open window's peer is shown, marked read and dropped. Anything else, or
    // any message while no window is open, goes to the front of the unread list, so that list runs
    // from newest to oldest.
    void DeliverMessage(std::unique_ptr<UnreadMessage> record) override {
        CClientApp& app = theApp();
        // The main window's routing: the peer's exact identifier.
        if (window && record->sender == window->PeerId()) {
            window->ShowReceivedMessage(*record);
            app.Session().MarkRead(record->id);
            return;
        }
        app.m_unreadList.push_front(std::move(record));
    }

  protected:
    // Each handler may claim an event by returning true, and the later ones then don't see it.
    // Messages and buddy lists are looked at only after the core, the glue and the transfers have
    // passed them on. Every application event counts as handled, even one that nobody wanted.
    bool event(QEvent* e) override {
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        auto* ev = static_cast<CAppEvent*>(e);
        CClientApp& app = theApp();
        if (app.OnCoreEvent(ev)) return true;
        if (glue && glue->HandleEvent(*ev)) return true;
        if (CTransferCenter::Instance().HandleEvent(*ev)) return true;
        if (ev->Id() == WM_IM_BUDDYLIST) ++rosters;
        if (ev->Id() == WM_IM_MESSAGE) {
            const auto* payload = ev->PayloadAs<MessagePayload>();
            if (!payload) return true;
            auto record = MakeUnread(payload->message);
            DeliverMessage(std::move(record));
        }
        return true;
    }
};

class ChatEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        // Names such as "data/offer.doc" and "offer.doc" in the tests are relative, so they all
        // resolve inside the temporary folder.
        std::filesystem::current_path(work.path());
        std::filesystem::create_directory("data");
        CClientApp& a = theApp();
        a.m_appDir = QString::fromStdString(work.str()) + QLatin1Char('/');
        a.m_own.nick = QStringLiteral("Me");
        a.m_own.jid = QStringLiteral("10001");
        a.m_unreadList.clear();
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        // A failure here ends SetUp, and googletest then skips the test body. The tests read the
        // texts of the program's message boxes from `boxes`.
        ASSERT_TRUE(apptest::PrepareCore(service, &boxes));
        SetEventTarget(&router);
    }
    // The order counts. The window and the glue go before the engine the glue is attached to, and
    // transfers stop before the application exits. The router's pointers are null by the time the
    // left-over events are delivered, so none of them reaches a destroyed object.
    void TearDown() override {
        window.reset();
        router.window = nullptr;
        router.glue = nullptr;
        glue.reset();
        ReleaseVoiceEngine(slot);
        CTransferCenter::Instance().StopAll();
        theApp().ExitInstance();
        // Delivers what is still queued while the router is in place. A late message ends up in
        // the unread list, which is why that list is cleared only after this.
        QCoreApplication::sendPostedEvents(&router);
        SetEventTarget(nullptr);
        apptest::ReleaseCore();
        theApp().m_unreadList.clear();
        // The application object outlives the fixture, so a portrait path set by one test would be
        // seen by the next.
        theApp().m_own.portraitPath.clear();
        // Has to happen before the fixture's members are destroyed, since the folder being left is
        // removed with `work`.
        std::filesystem::current_path(oldCwd);
    }

    // An ASSERT in a helper leaves only the helper, so callers that must stop on a failed login
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void Login(e2e::Transport bobTransport = e2e::Transport::Tls) {
        ASSERT_EQ(apptest::LoginCore("10001", "111111"), 0);
        ASSERT_TRUE(Pump([&] { return router.rosters > 0; }));
        ASSERT_TRUE(bob.login(bobTransport));
    }
    void OpenWindow() {
        BuddyRecord peer;
        peer.nickname = QStringLiteral("Bob");
        peer.number = QStringLiteral("10002");
        peer.fullId = "10002@vesk";
        peer.groupName = kGroupMyBuddies;
        peer.status = 1;
        peer.terminalType = 2;
        peer.voiceCapable = true;
        window = std::make_unique<CChatDlg>(theApp(), peer);
        // The router knows the window before the waiting messages are flushed. No events run
        // between these lines, so older messages are shown ahead of anything that arrives later.
        router.window = window.get();
        window->FlushPendingMessages();
        window->ShowChatWindow(ChatShowMode::Normal);
    }
    // The engine must exist before the glue is attached to it, and the router gets the glue last,
    // once it is ready for events. The fake devices are shared with the engine, so a test can feed
    // the microphone and read back what was played.
    void StartVoice() {
        devices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
        ASSERT_EQ(InitVoiceEngine(slot, devices), 0);
        glue = std::make_unique<CVoiceGlue>(router);
        glue->AttachEngine(slot.engine.get());
        router.glue = glue.get();
    }
    // Sends to 10001 alone: the old marks are cleared before the one contact is marked. With
    // `file` the body goes along with a file, which may be a name in the working directory or, as
    // the TinyHttp tests use it, a link. Without `style` no style call is made.
    void FromBob(const std::string& body, const char* style = nullptr, const char* file = nullptr) {
        vesk_agent_contacts_clear_flags(bob.agent());
        vesk_agent_contact_mark(bob.agent(), "10001@vesk");
        vesk_agent_set_chat_mode(bob.agent(), nullptr, 0);
        if (style) vesk_agent_set_string1(bob.agent(), style);
        if (file)
            ASSERT_NE(vesk_agent_send_file(bob.agent(), body.c_str(), file), nullptr);
        else
            ASSERT_NE(vesk_agent_send_text(bob.agent(), body.c_str()), nullptr);
    }
    // Drives both ends from one thread: Bob's client, the router's queued events, the Qt event
    // loop and the program's agent. Nothing moves unless this runs, so a test can check a state
    // "in between" simply by not pumping. The condition is tested before the deadline and before
    // any work, so one that already holds returns true without handling an event. When the time
    // runs out the result is false.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            bob.step(2);
            QCoreApplication::sendPostedEvents(&router);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // The agent is ticked at most every 50 ms, although a round takes only a few. The time
            // of the last tick is a member, so the spacing also holds across calls of Pump.
            if (std::chrono::steady_clock::now() - lastTick >= 50ms) {
                lastTick = std::chrono::steady_clock::now();
                CClientApp& a = theApp();
                a.Session().Call([&](vesk_agent* agent) {
                    if (a.ConnectionMode() == kConnHttpProxy) vesk_agent_keepalive(agent);
                    vesk_agent_tick(agent);
                });
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Pictures are not text here: an icon in the display doesn't appear as the characters it
    // replaced.
    QString Shown() const { return window->Display()->document()->toPlainText(); }
    // Bob's messages with a link, newest last.
    const e2e::Message* BobsLastLink() const {
        // Searched from the back, so the newest link wins; null as long as no link has come.
        for (auto it = bob.messages.rbegin(); it != bob.messages.rend(); ++it)
            if (!it->link.empty()) return &*it;
        return nullptr;
    }
    // A click at the middle of the last offer's link word, as the user clicks it.
    void ClickOfferWord(const QString& word) {
        CChatRichEdit* display = window->Display();
        QTextDocument* doc = display->document();
        // The same words stand in every offer, so the search runs backwards from the end and hits
        // the latest one.
        const QTextCursor at = doc->find(word, doc->characterCount(), QTextDocument::FindBackward);
        ASSERT_FALSE(at.isNull());
        QTextCursor first(doc);
        first.setPosition(at.selectionStart());
        QTextCursor last(doc);
        last.setPosition(at.selectionEnd());
        // Cursor rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the edit itself. The x is halfway between the two ends of the word: with left edges
        // at 40 and 68 it is 54. This takes the word to be on one line.
        const QRect from = display->cursorRect(first);
        const QPoint middle((from.left() + display->cursorRect(last).left()) / 2,
                            from.center().y());
        QTest::mouseClick(display->viewport(), Qt::LeftButton, {}, middle);
    }

    // A click at the middle of a control, as the user clicks it.
    static void Click(QWidget* control) {
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
    QWidget* Control(int id) const { return window->findChild<QWidget*>(ControlName(id)); }
    // Logged in through an HTTP proxy (voice then goes as uploaded files),
    // with the voice engine and Bob's window.
    void OpenThroughHttpProxy() {
        // The proxy and the connection settings must be in place before Login, because that is
        // when the connection is made.
        proxy = std::make_unique<e2e::HttpProxy>(e2e::HttpProxy::Mode::Relay, service.port());
        CClientApp& a = theApp();
        a.m_setting.nConnType = kConnHttpProxy;
        std::strcpy(a.m_setting.szHttpHost, "127.0.0.1");
        a.m_setting.nHttpPort = static_cast<uint16_t>(proxy->port());
        ASSERT_NO_FATAL_FAILURE(Login());
        ASSERT_NO_FATAL_FAILURE(StartVoice());
        OpenWindow();
    }
    // Holds the talk button down until 0.8 seconds are recorded.
    void PressTalk() {
        // A test may press more than once, so an earlier recording has to be over before new sound
        // is queued.
        ASSERT_TRUE(Pump([&] { return !glue->m_recordActive; }));
        // Four chunks of 3200 bytes. At 16 bits a sample a chunk is 1600 samples, or 200 ms at
        // 8000 samples a second, so the line must reach 4 * 0.2 = 0.8 seconds. The samples are all
        // zero: only the length matters here.
        devices->capture->PushPcm(std::vector<uint8_t>(3200 * 4, 0), 3200);
        QWidget* talk = Control(kIdChatTalk);
        // Pressed without a release, so the recording goes on until ReleaseTalk.
        QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
        ASSERT_TRUE(Pump([&] { return window->AttachLine() == QStringLiteral("0.8 秒"); }));
    }
    // Lets the button go: the recorded file's upload starts. Only the
    // window's own events are handled, so the upload is still running.
    void ReleaseTalk() {
        QWidget* talk = Control(kIdChatTalk);
        QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
        // Delivers only the calls queued for the window. A full Pump would also move the network
        // along and could finish the upload that the tests need to catch in progress.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        ASSERT_TRUE(window->VoiceUploadRuns());
    }
    // Bob's messages with a link since the count given.
    std::vector<std::string> BobsLinksSince(size_t before) const {
        std::vector<std::string> links;
        for (size_t i = before; i < bob.messages.size(); ++i)
            if (!bob.messages[i].link.empty()) links.push_back(bob.messages[i].link);
        return links;
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        // The length test comes first: the subtraction is unsigned and would wrap round for a text
        // shorter than the ending.
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    // Clicks the picture of the (first) voice line and waits to hear it.
    void PlayTheVoiceLineByAClick() {
        const auto spots = window->Display()->Pictures();
        // This is the position just after the words found. If they are missing the cursor is null
        // and gives -1, no picture lies before it, and the assertion below fails.
        const int line = window->Display()->document()->find(QStringLiteral("语音信息")).position();
        // Walks back from the last picture to the nearest one before the words. Pictures with the
        // value 0 are passed over.
        const auto voice =
            std::find_if(spots.rbegin(), spots.rend(), [&](const uikit::PictureSpot& p) {
                return p.value != 0 && p.position < line;
            });
        ASSERT_NE(voice, spots.rend());
        // Eight pixels in from the corner, to be inside the picture and not on its edge.
        QTest::mouseClick(window->Display()->viewport(), Qt::LeftButton, {},
                          voice->topLeft + QPoint(8, 8));
        EXPECT_TRUE(Pump(
            [&] {
                // The fake device keeps the bytes it was given. Silence is all zeros, so a single
                // non-zero byte shows that decoded sound came through.
                const auto played = devices->playback->Played();
                return std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; });
            },
            15s));
    }

    // Members are destroyed in reverse order, which the order here relies on: Bob and the proxy go
    // before the service they are connected to, and the temporary folder goes last.
    testsupport::TempDir work;
    std::filesystem::path oldCwd;
    e2e::Service service{std::string()};
    std::unique_ptr<e2e::HttpProxy> proxy;
    e2e::Client bob{service, "10002", "222222"};
    Router router;
    QStringList boxes;
    std::unique_ptr<CChatDlg> window;
    std::shared_ptr<fakes::FakeDevices> devices;
    VoiceEngineSlot slot;
    std::unique_ptr<CVoiceGlue> glue;
    std::chrono::steady_clock::time_point lastTick;
};

TEST_F(ChatEndToEnd, TextBothWaysWithHeadersStylesAndPendingRecordsFirst) {
    Login();
    const char* style = "<font name='Arial',size='240',color='255',bold='yes',italic='no',"
                        "underline='no',strike-out='no'/>";
    // Two messages come before there is a window, so they wait in the unread list with the newest
    // in front. The window must still show them oldest first. The markup in the first body has to
    // appear as plain characters.
    FromBob("first <b>x</b>", style);
    FromBob("second :)");
    ASSERT_TRUE(Pump([&] { return theApp().m_unreadList.size() == 2; }));
    OpenWindow();
    EXPECT_TRUE(theApp().m_unreadList.empty());
    FromBob("third");
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral("third")); }));
    const QString text = Shown();
    EXPECT_TRUE(text.startsWith(QStringLiteral(" Bob["))) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("first <b>x</b>")),
              text.indexOf(QStringLiteral("second")));
    EXPECT_LT(text.indexOf(QStringLiteral("second")), text.indexOf(QStringLiteral("third")));
    // The style came along and is applied; the smile is a picture.
    EXPECT_EQ(window->ReceivedFontDescription(), QString::fromUtf8(style));
    QTextDocument* doc = window->Display()->document();
    EXPECT_EQ(doc->find(QStringLiteral("first")).charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(text.contains(QStringLiteral(":)")));

    // And back: the own text with the own header and the window's font.
    window->Input()->setPlainText(QStringLiteral("hello Bob"));
    // Sends through the window's own handler; the style Bob gets must be the default format,
    // because no other font was chosen.
    window->OnSend();
    ASSERT_TRUE(Pump([&] { return !bob.messages.empty(); }));
    EXPECT_EQ(bob.messages.back().from, "10001@vesk");
    EXPECT_EQ(bob.messages.back().body, "hello Bob");
    EXPECT_EQ(bob.messages.back().style, BuildFontDescription(DefaultChatFormat()).toStdString());
    // The own header: the own nickname (as the own profile gave it), a blank before "说".
    EXPECT_TRUE(Shown().contains(theApp().m_own.nick + QLatin1Char('[')));
    EXPECT_TRUE(Shown().contains(QStringLiteral("] 说: \n")));
}

TEST_F(ChatEndToEnd, FiveHundredChineseCharactersArriveInTwoStyledPieces) {
    Login();
    OpenWindow();
    // A character of two bytes in GBK: 500 of them make 1000 bytes, which arrive as 600 and 400,
    // or 300 and 200 characters. No character may be split between the pieces.
    const QString text(500, QChar(0x4E2D));
    window->Input()->setPlainText(text);
    window->OnSend();
    // Waits for "at least two" and then asserts exactly two, so a surplus piece fails the test
    // instead of making the wait time out.
    ASSERT_TRUE(Pump([&] { return bob.messages.size() >= 2; }));
    ASSERT_EQ(bob.messages.size(), 2u);
    EXPECT_EQ(ToGbk(QString::fromStdString(bob.messages[0].body)).size(), 600);
    EXPECT_EQ(ToGbk(QString::fromStdString(bob.messages[1].body)).size(), 400);
    for (const e2e::Message& m : bob.messages)
        EXPECT_EQ(m.style, BuildFontDescription(DefaultChatFormat()).toStdString());
}

TEST_F(ChatEndToEnd, AFileWhoseNameHasABlankArrivesByteIdentical) {
    Login();
    OpenWindow();
    std::string content(50000, '\0');
    // The factor 31 is odd, so the low byte runs through all 256 values (7, 38, 69, ...). Zero
    // bytes and line ends are therefore in the file, and a transfer that treated it as text would
    // show.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + 7);
    const std::string path = work.write("my photo.jpg", content).string();
    // The chooser answers in place of a file dialog. It holds references to locals of this test,
    // so it is taken out again as soon as the file is attached.
    CChatDlg::SetFileChooser([&](CChatDlg::FileQuestion, const QString&, const QString&) {
        return QString::fromStdString(path);
    });
    window->OnSendFile();
    CChatDlg::SetFileChooser(nullptr);
    window->OnSend();
    // Nothing has been pumped since the send, so the upload must still be running.
    EXPECT_TRUE(window->WorkerRuns());
    ASSERT_TRUE(Pump([&] { return BobsLastLink() != nullptr; }, 15s));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const e2e::Message* m = BobsLastLink();
    // The name loses its blank on the way: "my photo.jpg" becomes "myphoto.jpg" in the link.
    EXPECT_NE(m->link.find("myphoto.jpg"), std::string::npos) << m->link;
    char local[256] = {};
    // Bob downloads the link himself; the result is the path of the fetched file, and null or an
    // empty path counts as a failure.
    const char* fetched = vesk_agent_http_get(bob.agent(), m->record, local, sizeof local);
    ASSERT_TRUE(fetched && *fetched);
    EXPECT_EQ(ReadAll(fetched), content);
    EXPECT_TRUE(Shown().contains(QStringLiteral(" 附件信息[jpg]")));
    EXPECT_TRUE(window->AttachPath().isEmpty());
    EXPECT_FALSE(window->WorkerRuns());
}

TEST_F(ChatEndToEnd, AnOfferIsAcceptedSavedAsAndRefused) {
    Login();
    OpenWindow();
    std::string content(30000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 131 + 17);
    work.write("offer.doc", content);
    FromBob("", nullptr, "offer.doc");
    ASSERT_TRUE(
        Pump([&] { return Shown().contains(QStringLiteral("好友向您发送文件：offer.doc")); }));
    // Bob and the program share this working directory. With the original gone, only a real
    // download can bring the content back.
    std::filesystem::remove("offer.doc");

    // Accept: downloaded into data/ and reported, not opened.
    int launched = 0;
    // Counts the calls and reports success. The count must stay 0, because accepting a file only
    // saves it.
    SetUrlLauncher([&](const QUrl&) { return ++launched > 0; });
    ClickOfferWord(QStringLiteral("接收"));
    const bool reported =
        Pump([&] { return Shown().contains(QStringLiteral("文件接收完成，保存位置：")); }, 15s);
    // Taken out before the assertion: a failing ASSERT returns at once and would leave a launcher
    // behind that refers to a dead local.
    SetUrlLauncher(nullptr);
    ASSERT_TRUE(reported) << Shown().toStdString();
    EXPECT_TRUE(Shown().contains(QStringLiteral("   您同意接收文件! ")));
    // canonical() needs an existing file, so this may be evaluated only after the download has
    // been reported.
    EXPECT_TRUE(Shown().contains(
        QStringLiteral("   文件接收完成，保存位置：%1")
            .arg(QString::fromStdString(std::filesystem::canonical("data/offer.doc").string()))));
    EXPECT_EQ(ReadAll(work.path() / "data/offer.doc"), content);
    EXPECT_EQ(launched, 0);

    // Save as: the download goes to the chosen place.
    FromBob("", nullptr, nullptr);
    work.write("second.txt", "second offer");
    FromBob("", nullptr, "second.txt");
    std::filesystem::remove("second.txt");
    ASSERT_TRUE(
        Pump([&] { return Shown().contains(QStringLiteral("好友向您发送文件：second.txt")); }));
    // The chosen place lies outside data/, so the last check of this part can tell that no second
    // copy was put there.
    const QString target = QString::fromStdString((work.path() / "saved.txt").string());
    CChatDlg::SetFileChooser(
        [&](CChatDlg::FileQuestion, const QString&, const QString&) { return target; });
    ClickOfferWord(QStringLiteral("另存为"));
    const bool saved =
        Pump([&] { return Shown().contains(QStringLiteral("保存位置：%1").arg(target)); }, 15s);
    CChatDlg::SetFileChooser(nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadAll(work.path() / "saved.txt"), "second offer");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "data/second.txt"));

    // Refuse: nothing is fetched.
    work.write("third.txt", "third");
    FromBob("", nullptr, "third.txt");
    std::filesystem::remove("third.txt");
    ASSERT_TRUE(
        Pump([&] { return Shown().contains(QStringLiteral("好友向您发送文件：third.txt")); }));
    ClickOfferWord(QStringLiteral("拒绝"));
    EXPECT_TRUE(
        Pump([&] { return Shown().contains(QStringLiteral("   您已经拒绝了好友发送的文件!")); }));
    EXPECT_FALSE(window->WorkerRuns());
    // The condition never holds, so this just runs everything for 300 ms. It gives a download
    // started by mistake the time to leave a file.
    Pump([] { return false; }, 300ms);
    EXPECT_FALSE(std::filesystem::exists(work.path() / "data/third.txt"));
}

TEST_F(ChatEndToEnd, AReceivedFileThatNoProgramOpensIsSaidSo) {
    Login();
    OpenWindow();
    std::vector<QUrl> launched;
    SetUrlLauncher([&](const QUrl& url) {
        launched.push_back(url);
        return false; // the desktop has no program for it
    });
    work.write("report.xyz", "numbers");
    FromBob("", nullptr, "report.xyz");
    std::filesystem::remove("report.xyz");
    const bool offered =
        Pump([&] { return Shown().contains(QStringLiteral("好友向您发送文件：report.xyz")); });
    // A click on the offer's picture fetches the file and opens it.
    const auto spots = window->Display()->Pictures();
    const auto offer = std::find_if(spots.begin(), spots.end(),
                                    [](const uikit::PictureSpot& p) { return p.value != 0; });
    // Uses a plain condition and not an ASSERT, because the launcher has to be removed first. The
    // results are kept and all asserted after that.
    if (offered && offer != spots.end())
        QTest::mouseClick(window->Display()->viewport(), Qt::LeftButton, {},
                          offer->topLeft + QPoint(8, 8));
    const bool said = Pump([&] { return !boxes.isEmpty(); }, 15s);
    SetUrlLauncher(nullptr);
    ASSERT_TRUE(offered);
    ASSERT_NE(offer, spots.end());
    ASSERT_TRUE(said);
    // The launcher was tried once only: its refusal leads to the message box, not to another
    // attempt.
    ASSERT_EQ(launched.size(), 1u);
    const QString path = launched[0].toLocalFile();
    EXPECT_EQ(path.toStdString(), std::filesystem::canonical("data/report.xyz").string());
    EXPECT_EQ(boxes,
              QStringList{
                  QStringLiteral("无法打开文件：%1\n系统中没有能打开这种文件的程序。").arg(path)});
}

TEST_F(ChatEndToEnd, SendDuringAVoiceUploadSendsOneVoiceMessageAndNoFile) {
    ASSERT_NO_FATAL_FAILURE(OpenThroughHttpProxy());
    // Both ways of sending must behave the same, so the loop runs one scenario for each. The
    // lambdas hold the fixture by reference and are used only within this test.
    struct Way {
        const char* name;
        std::function<void()> send;
    } ways[] = {
        {"the send button", [&] { Click(Control(kIdChatSend)); }},
        {"Enter in the input box",
         [&] {
             window->Input()->setFocus();
             QTest::keyClick(window->Input(), Qt::Key_Return);
         }},
    };
    for (const Way& way : ways) {
        const size_t before = bob.messages.size();
        ASSERT_NO_FATAL_FAILURE(PressTalk());
        ASSERT_NO_FATAL_FAILURE(ReleaseTalk());
        // Nothing is attached and the input box is empty here, while the recorded file is still on
        // its way. The send must neither pick that file up as an attachment nor report a failure.
        way.send();
        // The upload flag alone is not enough: a worker may still be active, so both have to be
        // quiet before the marker text is sent.
        ASSERT_TRUE(Pump(
            [&] {
                return !window->VoiceUploadRuns() && CTransferCenter::Instance().WorkerCount() == 0;
            },
            20s))
            << way.name;
        // A text after it: whatever the send started has arrived before it.
        const std::string marker = std::string("after ") + way.name;
        window->Input()->setPlainText(QString::fromStdString(marker));
        Click(Control(kIdChatSend));
        ASSERT_TRUE(Pump([&] {
            return !bob.messages.empty() && bob.messages.back().body == marker;
        })) << way.name;
        const std::vector<std::string> links = BobsLinksSince(before);
        ASSERT_EQ(links.size(), 1u) << way.name;
        EXPECT_TRUE(EndsWith(links[0], ".amr")) << links[0];
    }
    // One voice echo for each of the two ways; a third would mean that a recording was sent twice.
    EXPECT_EQ(Shown().count(QStringLiteral(" 语音信息[0.8 秒]")), 2) << Shown().toStdString();
    EXPECT_FALSE(Shown().contains(QStringLiteral("附件信息"))) << Shown().toStdString();
    EXPECT_FALSE(boxes.contains(QStringLiteral("发送失败！")));
}

TEST_F(ChatEndToEnd, AFileChosenOrDroppedDuringAVoiceUploadStaysAttached) {
    ASSERT_NO_FATAL_FAILURE(OpenThroughHttpProxy());
    struct Way {
        const char* name;
        std::function<void(const QString&)> attach;
    } ways[] = {
        {"chosen in the file dialog",
         [&](const QString& path) {
             CChatDlg::SetFileChooser(
                 [&](CChatDlg::FileQuestion, const QString&, const QString&) { return path; });
             Click(Control(kIdChatFile));
             CChatDlg::SetFileChooser(nullptr);
         }},
        {"dropped on the window",
         [&](const QString& path) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(path)});
             const QPointF at(window->width() / 2.0, window->height() / 2.0);
             // The events are sent straight to the window, with no real drag. The enter event
             // comes first, as it would from the desktop, and both carry the file as a local URL.
             QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(window.get(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(window.get(), &drop);
         }},
    };
    for (const Way& way : ways) {
        const size_t before = bob.messages.size();
        const std::string body = std::string("notes ") + way.name;
        // The same file name is written again in each round but with the round's own text, so the
        // content Bob fetches shows that it is not the earlier file.
        const QString path = QString::fromStdString(work.write("notes.txt", body).string());
        ASSERT_NO_FATAL_FAILURE(PressTalk());
        ASSERT_NO_FATAL_FAILURE(ReleaseTalk());
        way.attach(path);
        // Checked before any pumping: the attachment takes the line over at once, while the voice
        // upload is still going.
        EXPECT_EQ(window->AttachLine(), QStringLiteral("附件信息[txt]")) << way.name;
        ASSERT_TRUE(Pump(
            [&] { return !window->VoiceUploadRuns() && !BobsLinksSince(before).empty(); }, 20s))
            << way.name;
        // The end of the voice upload must clean up only after itself and leave the user's
        // attachment alone.
        EXPECT_EQ(window->AttachPath(), path) << way.name;
        EXPECT_EQ(window->AttachLine(), QStringLiteral("附件信息[txt]")) << way.name;

        // And it goes with the next send.
        Click(Control(kIdChatSend));
        // The first link since `before` is the voice message and the second the file; their order
        // is checked below.
        ASSERT_TRUE(Pump([&] { return BobsLinksSince(before).size() == 2; }, 20s)) << way.name;
        const std::vector<std::string> links = BobsLinksSince(before);
        EXPECT_TRUE(EndsWith(links[0], ".amr")) << links[0];
        EXPECT_TRUE(EndsWith(links[1], "notes.txt")) << links[1];
        char local[256] = {};
        const char* fetched =
            vesk_agent_http_get(bob.agent(), bob.messages.back().record, local, sizeof local);
        ASSERT_TRUE(fetched && *fetched) << way.name;
        EXPECT_EQ(ReadAll(fetched), body);
        EXPECT_TRUE(window->AttachPath().isEmpty()) << way.name;
    }
    EXPECT_EQ(Shown().count(QStringLiteral(" 语音信息[0.8 秒]")), 2) << Shown().toStdString();
}

// The cancel button stops what the transfer group shows (a download here);
// a received voice file being fetched for its length goes on.
TEST_F(ChatEndToEnd, CancelLeavesReceivedVoiceLengthsToBeFilledIn) {
    Login();
    StartVoice();
    OpenWindow();
    TinyHttp web;
    web.SetHeld(true);
    // The six-byte AMR header, then 50 frames of 1 + 12 bytes. A frame stands for 20 ms, so the
    // file lasts 50 * 0.02 = 1.0 second, the length expected at the end.
    std::string amr = "#!AMR\n";
    for (int f = 0; f < 50; ++f)
        amr += '\x04' + std::string(12, char(f));
    web.Answer("/v/hello.amr", TinyHttp::Response(200, QByteArray::fromStdString(amr)));
    web.Answer("/f/offer.bin", TinyHttp::Response(200, QByteArray(30000, 'o')));
    FromBob("", nullptr, web.Url(QStringLiteral("/f/offer.bin")).toUtf8().constData());
    FromBob("", nullptr, web.Url(QStringLiteral("/v/hello.amr")).toUtf8().constData());
    // Only the voice file is fetched unasked. The offer waits for the user, so one request is held
    // now and the second comes after the click on accept.
    ASSERT_TRUE(Pump([&] { return web.waiting() == 1; }));
    ASSERT_TRUE(Shown().contains(QStringLiteral("  语音信息[0.0 秒]"))) << Shown().toStdString();
    ClickOfferWord(QStringLiteral("接收"));
    ASSERT_TRUE(Pump([&] { return web.waiting() == 2; }));
    QWidget* cancel = Control(kIdChatCancel);
    ASSERT_TRUE(cancel->isVisible());
    Click(cancel);
    // Checked without pumping: the click itself must hide the group and detach the download, not
    // some later event.
    EXPECT_FALSE(window->TransferGroupVisible());
    EXPECT_FALSE(window->WorkerRuns());

    // Lets both held answers go, so the cancelled download would have the data it needs to report
    // a finish if it were still connected to the window.
    web.Release();
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral("  语音信息[1.0 秒]")); }, 15s))
        << Shown().toStdString();
    // The voice file came, and a click on its picture plays it.
    ASSERT_NO_FATAL_FAILURE(PlayTheVoiceLineByAClick());
    // The cancelled download reports nothing.
    Pump([&] { return CTransferCenter::Instance().WorkerCount() == 0; });
    EXPECT_FALSE(Shown().contains(QStringLiteral("文件接收完成"))) << Shown().toStdString();
}

// Through a proxy, voice goes as an uploaded file: the cancel button stops
// the download it shows, and the voice upload goes on and is sent.
TEST_F(ChatEndToEnd, CancelDuringAVoiceUploadStopsOnlyTheDownload) {
    ASSERT_NO_FATAL_FAILURE(OpenThroughHttpProxy());
    const size_t before = bob.messages.size();
    work.write("offer.bin", std::string(40000, 'o'));
    FromBob("", nullptr, "offer.bin");
    ASSERT_TRUE(
        Pump([&] { return Shown().contains(QStringLiteral("好友向您发送文件：offer.bin")); }));
    // Has to come before the click on the offer, because PressTalk pumps until 0.8 seconds are
    // recorded and the download could finish in that time.
    ASSERT_NO_FATAL_FAILURE(PressTalk());
    // From here on only the window's own events run until the cancel: the
    // download and the upload are both still running then.
    ClickOfferWord(QStringLiteral("接收"));
    QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
    ASSERT_TRUE(window->TransferGroupVisible());
    ASSERT_NO_FATAL_FAILURE(ReleaseTalk());
    QWidget* cancel = Control(kIdChatCancel);
    ASSERT_TRUE(cancel->isVisible());
    Click(cancel);
    EXPECT_FALSE(window->TransferGroupVisible());
    // The two kinds of work have separate flags: cancelling clears the one for files and leaves
    // the one for voice set.
    EXPECT_FALSE(window->WorkerRuns());
    EXPECT_TRUE(window->VoiceUploadRuns());

    ASSERT_TRUE(
        Pump([&] { return !window->VoiceUploadRuns() && !BobsLinksSince(before).empty(); }, 20s));
    EXPECT_TRUE(Shown().contains(QStringLiteral(" 语音信息[0.8 秒]"))) << Shown().toStdString();
    EXPECT_TRUE(EndsWith(BobsLinksSince(before).back(), ".amr"));
    Pump([&] { return CTransferCenter::Instance().WorkerCount() == 0; });
    EXPECT_FALSE(Shown().contains(QStringLiteral("文件接收完成"))) << Shown().toStdString();
    EXPECT_FALSE(boxes.contains(QStringLiteral("发送失败！")));
}

TEST_F(ChatEndToEnd, AFileGoesOutWhileThePortraitIsUploaded) {
    Login();
    OpenWindow();
    const size_t before = bob.messages.size();
    const QString face = QString::fromStdString((work.path() / "face.png").string());
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(face, "PNG"));
    const QString chosen = QString::fromStdString(work.write("plan.txt", "the plan").string());

    // The settings window's upload button, its file named in the file dialog.
    CSettingDlg settings(theApp());
    // The page is chosen before the window is shown, so that its upload button is the one on view.
    settings.m_page = kSettingPersonal;
    settings.show();
    // The click opens a modal file dialog and blocks, so the first function works on the dialog
    // while the second is still inside the click. "fileNameEdit" is the object name in Qt's own
    // file dialog, not in a native one.
    EXPECT_TRUE(WhileShown<QFileDialog>(
        [&](QFileDialog& d) {
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(face);
            QTest::keyClick(name, Qt::Key_Return);
        },
        [&] { Click(settings.findChild<QWidget*>(ControlName(kIdSettingUpload))); }));
    ASSERT_TRUE(PortraitUploadRuns());

    CChatDlg::SetFileChooser(
        [&](CChatDlg::FileQuestion, const QString&, const QString&) { return chosen; });
    Click(Control(kIdChatFile));
    CChatDlg::SetFileChooser(nullptr);
    Click(Control(kIdChatSend));
    // Both uploads run at the same moment here; neither may make the other be refused with a
    // message box.
    EXPECT_TRUE(window->WorkerRuns());
    EXPECT_TRUE(PortraitUploadRuns());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(
        Pump([&] { return !BobsLinksSince(before).empty() && !PortraitUploadRuns(); }, 20s));
    EXPECT_TRUE(EndsWith(BobsLinksSince(before)[0], "plan.txt"));
    EXPECT_TRUE(Shown().contains(QStringLiteral(" 附件信息[txt]")));
    EXPECT_FALSE(theApp().m_own.portraitPath.isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(ChatEndToEnd, PushToTalkGoesOutLiveWithEqualFrames) {
    Login();
    EXPECT_TRUE(theApp().HasVoiceSocket());
    bob.openVoice();
    StartVoice();
    OpenWindow();
    const std::vector<int16_t> speech = fakes::LoadSpeech();
    ASSERT_FALSE(speech.empty());
    // Six chunks of 200 ms of speech.
    ASSERT_GE(speech.size() * 2, 3200u * 6);
    const auto* bytes = reinterpret_cast<const uint8_t*>(speech.data());
    // 3200 * 6 = 19200 bytes, or 9600 samples, which is the 1.2 seconds expected on the line. Real
    // speech is used so that the encoded frames differ and lost or swapped ones show up.
    devices->capture->PushPcm(std::vector<uint8_t>(bytes, bytes + 3200 * 6), 3200);
    window->OnTalkButtonDown();
    ASSERT_TRUE(glue->m_pttPressed);
    ASSERT_TRUE(Pump([&] { return window->AttachLine() == QStringLiteral("1.2 秒"); }));
    window->OnTalkButtonUp();
    // The end of the live message comes back as the own voice echo.
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral("语音信息[1.2 秒]")); }, 15s));
    const std::string recorded = ReadAll(work.path() / glue->VoicePath());
    ASSERT_GT(recorded.size(), 6u);
    std::string received;
    ASSERT_TRUE(Pump(
        [&] {
            // Built anew on each check from all the frames so far; without the clear every round
            // would append the same frames again.
            received.clear();
            for (const std::string& piece : bob.voiceFrames)
                received += piece;
            // The recorded file starts with the six-byte AMR header, which the live stream doesn't
            // carry, hence the 6. Waiting for "at least" lets a surplus end the wait and fail the
            // comparison.
            return received.size() >= recorded.size() - 6;
        },
        15s));
    EXPECT_EQ(received, recorded.substr(6));
}

TEST_F(ChatEndToEnd, PushToTalkThroughAnHttpProxyGoesAsAnAmrLink) {
    e2e::HttpProxy proxy(e2e::HttpProxy::Mode::Relay, service.port());
    CClientApp& a = theApp();
    a.m_setting.nConnType = kConnHttpProxy;
    std::strcpy(a.m_setting.szHttpHost, "127.0.0.1");
    a.m_setting.nHttpPort = static_cast<uint16_t>(proxy.port());
    Login();
    // With the HTTP proxy there is no voice socket, which is what sends the recording down the
    // file path.
    EXPECT_FALSE(a.HasVoiceSocket());
    StartVoice();
    OpenWindow();
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 4, 0), 3200);
    window->OnTalkButtonDown();
    ASSERT_TRUE(Pump([&] { return window->AttachLine() == QStringLiteral("0.8 秒"); }));
    window->OnTalkButtonUp();
    ASSERT_TRUE(Pump([&] { return BobsLastLink() != nullptr; }, 20s));
    const e2e::Message* m = BobsLastLink();
    // rfind with position 0 looks only at the start, so this tests for the prefix.
    EXPECT_EQ(m->link.rfind("http://", 0), 0u) << m->link;
    EXPECT_EQ(m->link.substr(m->link.size() - 4), ".amr") << m->link;
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral(" 语音信息[0.8 秒]")); }));
    char local[256] = {};
    const char* fetched = vesk_agent_http_get(bob.agent(), m->record, local, sizeof local);
    ASSERT_TRUE(fetched && *fetched);
    // Here the header is included: an uploaded recording is the whole file, unlike the live
    // stream.
    EXPECT_EQ(ReadAll(fetched), ReadAll(work.path() / glue->VoicePath()));
}

TEST_F(ChatEndToEnd, AReceivedLiveStreamIsPlayedAndLeavesItsLength) {
    Login();
    bob.openVoice();
    StartVoice();
    OpenWindow();
    // No file header this time, since these frames are fed to the live stream: 50 frames of 13
    // bytes, 650 in all, for 1.0 second.
    std::string amr;
    for (int f = 0; f < 50; ++f) {
        amr += '\x04';
        for (int b = 0; b < 12; ++b)
            amr += static_cast<char>(f * 13 + b);
    }
    // The same choice of recipient as in FromBob, written out because a live message is begun, fed
    // and ended instead of being sent in one call.
    vesk_agent_contacts_clear_flags(bob.agent());
    vesk_agent_contact_mark(bob.agent(), "10001@vesk");
    vesk_agent_set_chat_mode(bob.agent(), nullptr, 0);
    ASSERT_TRUE(vesk_agent_voice_begin(bob.agent()));
    vesk_agent_voice_feed(bob.agent(), amr.data(), static_cast<int>(amr.size()));
    vesk_agent_voice_end(bob.agent());
    // The flag must be seen set before it is waited on to clear at the end; a wait for "not
    // incoming" alone would already hold before the stream arrived.
    ASSERT_TRUE(Pump([&] { return glue->m_voiceIncoming; }, 15s));
    ASSERT_TRUE(Pump(
        [&] {
            const auto played = devices->playback->Played();
            return std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; });
        },
        15s));
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral("语音信息[1.0 秒]")); }, 15s))
        << Shown().toStdString();
    ASSERT_TRUE(Pump([&] { return !glue->m_voiceIncoming; }, 15s));
}

TEST_F(ChatEndToEnd, AReceivedVoiceFileIsFetchedShowsItsLengthAndPlaysOnAClick) {
    Login();
    StartVoice();
    OpenWindow();
    // One second of speech in the stored format, on a web server that holds
    // the download until released.
    std::string amr = "#!AMR\n";
    for (int f = 0; f < 50; ++f) {
        amr += '\x04';
        for (int b = 0; b < 12; ++b)
            amr += static_cast<char>(f * 7 + b);
    }
    TinyHttp web;
    web.SetHeld(true);
    web.Answer("/v/hello.amr", TinyHttp::Response(200, QByteArray::fromStdString(amr)));
    FromBob("", nullptr, web.Url(QStringLiteral("/v/hello.amr")).toUtf8().constData());
    // The download is known to be held at this point, so the 0.0 placeholder can be checked
    // without racing the real length.
    ASSERT_TRUE(Pump([&] { return web.waiting() == 1; }));
    EXPECT_TRUE(Shown().contains(QStringLiteral("  语音信息[0.0 秒]\n"))) << Shown().toStdString();

    // Bob writes on while it comes; then its length replaces the placeholder
    // and nothing shown since.
    FromBob("still there?");
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral("still there?")); }));
    // Released only after Bob's text is shown, so the length has to be filled into a line that is
    // no longer the last one.
    web.Release();
    ASSERT_TRUE(Pump([&] { return Shown().contains(QStringLiteral("语音信息[1.0 秒]")); }, 15s))
        << Shown().toStdString();
    EXPECT_TRUE(Shown().contains(QStringLiteral("  语音信息[1.0 秒]\n"))) << Shown().toStdString();
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("still there?\n"))) << Shown().toStdString();

    // A click on its picture plays the fetched file.
    ASSERT_NO_FATAL_FAILURE(PlayTheVoiceLineByAClick());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

} // namespace
