// The update download: the offer rule, the progress arithmetic, and the
// whole life of a download against a throttled local HTTP server, with a
// scripted progress dialog, scripted boxes and a stub updater that records
// its arguments.
#include "notify/update_download.h"

#include "app/client_app.h"
#include "app/system_sender.h"
#include "app/window_messages.h"
#include "testsupport/tempdir.h"
#include "throttled_http_server.h"
#include "uikit/skin_message_box.h"
#include "vesk_requests_test.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using update::OfferFacts;

const std::string kLink = "http://dl.example/pkg/zel-setup-2.exe";

TEST(UpgradeOffer, Table) {
    constexpr int kRoom = VESK_MSG_ROOM, kGroup = VESK_MSG_GROUPCHAT, kOutside = VESK_MSG_OUTSIDE,
                  kCluster = VESK_MSG_CLUSTER;
    // The facts stand in the order: from the service, message type, message flags, link. Each row
    // after the first spoils a single one, so a failure points at the condition that was lost.
    struct Case {
        const char* name;
        OfferFacts facts;
        bool offer;
    } cases[] = {
        {"a system notice with the installer's link", {true, 0, 0, kLink}, true},
        {"not from the service", {false, 0, 0, kLink}, false},
        {"a text message", {true, 1, 0, kLink}, false},
        {"a complete voice message", {true, 11, 0, kLink}, false},
        {"a room message", {true, 0, kRoom, kLink}, false},
        {"a group chat", {true, 0, kGroup, kLink}, false},
        {"from outside", {true, 0, kOutside, kLink}, false},
        {"a cluster message", {true, 0, kCluster, kLink}, false},
        {"no link", {true, 0, 0, ""}, false},
        {"no http://", {true, 0, 0, "https://dl.example/zel-setup.exe"}, false},
        {"no zel-setup", {true, 0, 0, "http://dl.example/setup.exe"}, false},
        {"no .exe", {true, 0, 0, "http://dl.example/zel-setup.msi"}, false},
        {"case counts", {true, 0, 0, "http://dl.example/ZEL-SETUP.EXE"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update::IsOffer(c.facts), c.offer) << c.name;
}

TEST(SystemSender, ServiceIdentifiersOnly) {
    // The part after a slash is ignored, and the name may stand alone or with exactly the vesk
    // domain. Gateway domains and vesk.evil must fail, because a match on the beginning of the
    // domain would let other senders pass as the service. Upper case does not match either.
    struct Case {
        const char* sender;
        bool system;
    } cases[] = {
        {"vesk", true},
        {"vesk1", true},
        {"vesksys@vesk", true},
        {"vesk@vesk/pc", true},
        {"vesk1@msn.vesk", false},
        {"vesk1@qq.vesk", false},
        {"10002@vesk", false},
        {"Vesk@vesk", false},
        {"", false},
        {"vesk@vesk.evil", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSystemSenderId(c.sender), c.system) << c.sender;
}

TEST(ProgressPercent, SixtyFourBitArithmetic) {
    // The result is rounded down, so 199 of 200 is 99 and 100 appears only when everything has
    // come. A total of zero or less gives -1 for unknown, and more bytes than announced are held
    // at 100.
    struct Case {
        int64_t done, total;
        int percent;
    } cases[] = {
        {50, 200, 25},
        {199, 200, 99},
        {200, 200, 100},
        {0, 200, 0},
        {1, 0, -1},
        {1, -5, -1},
        {300, 200, 100},
        {30000000, 40000000, 75}, // past 21,474,836 bytes a 32-bit product overflows
        {int64_t(3) << 32, int64_t(6) << 32, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update::ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(ProgressWord, TellsTheUpdateFromChatTransfers) {
    // The serial must survive the trip through the word, since it is what tells one download's
    // progress from another's.
    const vesk_userdata word = update::ProgressWord(7);
    EXPECT_TRUE(update::IsUpdateProgressWord(word));
    EXPECT_EQ(update::SerialOfWord(word), 7u);
    for (vesk_userdata chatJob : {vesk_userdata(0), vesk_userdata(1), vesk_userdata(4096)})
        EXPECT_FALSE(update::IsUpdateProgressWord(chatJob));
    // False means the word was not an update's, so the caller still has to treat it as a chat
    // transfer.
    EXPECT_FALSE(ForwardUpdateProgress(3, 10, 100));
}

// ---- the life of a download ------------------------------------------

// The progress dialog, driven by the test.
class FakeProgress : public IUpdateProgressDialog {
  public:
    // Blocks like a modal dialog while its own event loop delivers the download's events. A script
    // in onRun may end the dialog before the loop starts, and quit on a loop that is not running
    // has no effect; without the m_ended test exec would then never return.
    int Run() override {
        running = true;
        if (onRun) onRun(*this);
        if (!m_ended) m_loop.exec();
        running = false;
        return m_result;
    }
    void SetProgress(int64_t done, int64_t total) override {
        if (percents) percents->push_back(update::ProgressPercent(done, total));
        if (onProgress) onProgress(*this, done, total);
    }
    // Ends the run with kIdOk, where Stop gives kIdCancel; the value returned by Run is how the
    // download tells completion from a user's stop.
    void Finish() override {
        ++finishes;
        End(kIdOk);
    }
    // The user stopped the upgrade and confirmed it.
    void Stop() { End(kIdCancel); }

    bool running = false;
    int finishes = 0;
    // Borrowed from the factory, not owned. It may be null, in which case no percentages are kept.
    std::vector<int>* percents = nullptr;
    std::function<void(FakeProgress&)> onRun;
    std::function<void(FakeProgress&, int64_t, int64_t)> onProgress;

  private:
    // The result and the flag are set before quit, so Run finds them whether the loop was already
    // running or not.
    void End(int result) {
        m_result = result;
        m_ended = true;
        m_loop.quit();
    }
    QEventLoop m_loop;
    int m_result = 0;
    bool m_ended = false;
};

// Tests set the scripts here before the download asks for a dialog, and they are copied into each
// one made. A refused request is counted in made as well.
struct Factory : CWindowFactory {
    std::unique_ptr<IUpdateProgressDialog> CreateUpdateProgressDialog(QWidget*) override {
        ++made;
        if (!give) return nullptr;
        auto dialog = std::make_unique<FakeProgress>();
        dialog->onRun = onRun;
        dialog->onProgress = onProgress;
        dialog->percents = &percents;
        return dialog;
    }
    bool give = true;
    int made = 0;
    // What the dialogs were shown, over their lives.
    std::vector<int> percents;
    std::function<void(FakeProgress&)> onRun;
    std::function<void(FakeProgress&, int64_t, int64_t)> onProgress;
};

struct Host : IUpdateHost {
    QWidget* Window() override { return nullptr; }
    // Answers are used up in order, and once none are left each box is confirmed with kIdOk. A
    // test that wants the question declined must queue kIdCancel first.
    int MessageBox(const QString& text, unsigned type) override {
        boxes.push_back(text);
        types.push_back(type);
        if (answers.empty()) return kIdOk;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void Repaint() override { calls.push_back("repaint"); }
    void SaveInbox() override { calls.push_back("save inbox"); }
    void CloseApp() override { calls.push_back("close"); }

    std::vector<QString> boxes;
    std::vector<unsigned> types;
    std::deque<int> answers;
    // One list for all three actions, so that a test can check their order as well as their
    // presence.
    std::vector<std::string> calls;
};

// Hands the posted events of the download to it, as the main window does.
class Forwarder : public QObject {
  public:
    // Takes the address of the pointer, because the forwarder is built before the download exists.
    // The pointer is read anew for each event, and while it is null the event is consumed and
    // dropped.
    explicit Forwarder(CUpdateDownload** target) : m_target(target) {}
    bool event(QEvent* e) override {
        if (e->type() == CAppEvent::EventType()) {
            if (*m_target) (*m_target)->HandleEvent(static_cast<CAppEvent*>(e));
            return true;
        }
        return QObject::event(e);
    }

  private:
    CUpdateDownload** m_target;
};

// Fits the agent's plain callback type. The result of ForwardUpdateProgress is dropped, as these
// tests run no chat transfers that would need it.
void ProgressToTheApp(vesk_userdata word, long done, long total) {
    ForwardUpdateProgress(word, done, total);
}

// A fixed pattern, so a lost or shifted piece shows up in the comparison: the bytes start 7, 138,
// 13, the last from 2 * 131 + 7 = 269, less 256. Zero bytes occur too, which would cut a body
// handled as a C string.
std::string Package(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return body;
}

class UpdateLife : public requests_test::Requests {
  protected:
    // The download writes to data/ below the working directory and the updater is looked up in the
    // application's directory, so both are pointed at the temporary one. The event target is set
    // last, when the download it leads to exists.
    void SetUp() override {
        Requests::SetUp();
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir.path());
        fs::create_directory("data");
        vesk_agent_set_http_cb(agent, ProgressToTheApp);
        CClientApp& app = theApp();
        app.Session().Install(agent);
        app.m_appDir = QString::fromStdString(m_dir.path().string()) + QLatin1Char('/');
        app.m_unreadList.clear();
        // -1 is the idle value; the tests expect it back after a download, finished or stopped.
        app.m_upgradeSize = -1;
        WriteUpdater(0700);
        InstallWindowFactory(&factory);
        download = std::make_unique<CUpdateDownload>(host);
        m_target = download.get();
        SetEventTarget(&forwarder);
    }
    // Taken down in reverse: events are cut off before the download they would reach is destroyed,
    // and the session lets go of the agent before the base fixture ends. The old working directory
    // returns before the temporary one is removed with the fixture's members.
    void TearDown() override {
        SetEventTarget(nullptr);
        m_target = nullptr;
        download.reset();
        InstallWindowFactory(nullptr);
        theApp().m_unreadList.clear();
        theApp().Session().Release();
        fs::current_path(m_oldCwd);
        Requests::TearDown();
    }

    // The stub writes the argument count and then one argument a line, to a temporary name that it
    // renames at the end, so a reader never sees a half-written record. The mode decides whether
    // it can be started: 0700 can, 0600 cannot.
    void WriteUpdater(int mode) {
        const fs::path stub = m_dir.path() / "PatchPilot";
        std::ofstream(stub) << "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/updater-args.txt\"\n"
                               "echo \"$#\" > \"$out.tmp\"\n"
                               "for a in \"$@\"; do echo \"$a\" >> \"$out.tmp\"; done\n"
                               "mv \"$out.tmp\" \"$out\"\n";
        ::chmod(stub.c_str(), static_cast<mode_t>(mode));
    }

    // A notice from `sender` whose link is `link`, filed in the inbox and in
    // the unread list; the record.
    UnreadMessage* Notice(const std::string& sender, const std::string& link,
                          const std::string& type = "") {
        // The notice takes the real way through the library's parser, so its sender, flags and
        // link are what the library makes of them. An empty link leaves out the whole link
        // element.
        std::string stanza = "<message from='" + sender + "'" +
                             (type.empty() ? "" : " type='" + type + "'") + "><body>新版本</body>";
        if (!link.empty()) stanza += "<x xmlns='jabber:x:oob'><url>" + link + "</url><desc/></x>";
        feed(stanza + "</message>");
        auto record = std::make_unique<UnreadMessage>();
        // A room's messages are filed apart from the others.
        const int list = type == "groupchat" ? VESK_INBOX_ROOMS : VESK_INBOX_MESSAGES;
        // The message just fed is the last one of its list, hence count - 1.
        lastFiled = vesk_inbox_get(vesk_agent_get_inbox(agent), list,
                                   vesk_inbox_count(vesk_agent_get_inbox(agent), list) - 1);
        EXPECT_NE(lastFiled, nullptr);
        // As the routing keeps it: the message's id and the sender the library filed.
        record->id = lastFiled ? vesk_msg_get_id(lastFiled) : 0;
        record->sender = lastFiled ? vesk_msg_get_sender(lastFiled) : sender;
        // Taken before the move. The unread list owns the record, so the pointer is good only
        // until the list drops it, which a successful download does with system notices.
        UnreadMessage* raw = record.get();
        theApp().m_unreadList.push_front(std::move(record));
        return raw;
    }

    // The stub's record of its arguments, once it wrote it.
    std::vector<std::string> UpdaterArguments() {
        // The updater is a process of its own and may write after the download has returned, so
        // the file is polled for up to five seconds. If it never comes the result is empty and the
        // caller's size check fails.
        const fs::path out = m_dir.path() / "updater-args.txt";
        QElapsedTimer t;
        t.start();
        while (!fs::exists(out) && t.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The order of a directory listing is not defined, so comparing the result directly suits at
    // most one file.
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.path() / "data"))
            names.push_back(e.path().filename().string());
        return names;
    }

    // Members are destroyed from last to first: the forwarder goes before the pointer it watches,
    // the download before the host it was built with, and the directory after all of them.
    testsupport::TempDir m_dir;
    fs::path m_oldCwd;
    Host host;
    Factory factory;
    std::unique_ptr<CUpdateDownload> download;
    // The library's record of the last notice filed.
    vesk_msg* lastFiled = nullptr;
    CUpdateDownload* m_target = nullptr;
    Forwarder forwarder{&m_target};
};

TEST_F(UpdateLife, DownloadedThenConfirmedStartsTheUpdaterWithTheFile) {
    const std::string body = Package(200 * 1024);
    ThrottledHttpServer server(body, 8 * 1024, 5);
    UnreadMessage* notice = Notice("vesksys@vesk", server.Url("/pkg/zel-setup-2.exe"));
    // This one offers nothing, yet it must leave the unread list together with the notice that was
    // confirmed. The buddy's message below must not.
    Notice("vesk", ""); // another system notice
    auto buddy = std::make_unique<UnreadMessage>();
    buddy->sender = "10002@vesk";
    theApp().m_unreadList.push_front(std::move(buddy));

    // The UI thread keeps answering while the package downloads.
    QElapsedTimer gaps;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    // The first tick only starts the clock; each later one measures the time since the tick
    // before. If the UI thread were blocked by the transfer, the timer could not fire and the
    // longest gap would grow past the limit.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (gaps.isValid())
            longest = std::max(longest, gaps.restart());
        else
            gaps.start();
    });
    tick.start();
    // By the time the dialog runs, the size must have left its idle value of -1.
    factory.onRun = [&](FakeProgress&) { EXPECT_GE(theApp().m_upgradeSize.load(), 0); };

    // Returns only when the whole sequence is over; the dialog's nested loop handles the events
    // meanwhile. No answer is queued, so the host confirms the question.
    const auto result = download->OnNoticeConfirmed(*notice);
    tick.stop();
    EXPECT_EQ(result, CUpdateDownload::Result::UpdaterStarted);
    EXPECT_LT(longest, 500);
    EXPECT_EQ(factory.made, 1);
    // The order matters: the inbox has to be saved before the program is told to close.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"repaint", "save inbox", "close"}));
    EXPECT_EQ(theApp().m_upgradeSize.load(), -1);

    // The question names source, file, size and digest.
    ASSERT_EQ(host.boxes.size(), 1u);
    // Computed from the bytes the server was given, not from the saved file, so the digest shown
    // has to match what was really sent.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha256)
            .toHex());
    for (const QString& part :
         {QStringLiteral("升级需要退出当前应用程序，运行安装程序！"), QStringLiteral("127.0.0.1"),
          QStringLiteral("zel-setup-2.exe"), QString::number(body.size()), digest})
        EXPECT_TRUE(host.boxes[0].contains(part)) << part.toStdString();
    EXPECT_EQ(host.types[0], kMbOkCancel | kMbIconQuestion);

    // System notices are gone from the list, read in the inbox; the buddy's stays.
    ASSERT_EQ(theApp().m_unreadList.size(), 1u);
    EXPECT_EQ(theApp().m_unreadList.front()->sender, "10002@vesk");

    // One argument: the absolute path of a byte-identical, private file.
    const std::vector<std::string> args = UpdaterArguments();
    // Two lines are one count and one path. A path split at a space or an extra option would
    // change the count.
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "1");
    EXPECT_EQ(args[1], (m_dir.path() / "data" / "zel-setup-2.exe").string());
    EXPECT_EQ(testsupport::TempDir::read(args[1]), body);
    struct stat st {};
    ASSERT_EQ(::stat(args[1].c_str(), &st), 0);
    // Only the owner may read or write the package, and nobody may execute it directly.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_FALSE(factory.percents.empty());
    EXPECT_EQ(factory.percents.back(), 100);
    // Progress may repeat a value but must not run backwards, and the check above has the last one
    // reach 100.
    EXPECT_TRUE(std::is_sorted(factory.percents.begin(), factory.percents.end()));
}

TEST_F(UpdateLife, DecliningTheQuestionKeepsTheProgramAndTheFile) {
    ThrottledHttpServer server(Package(4096), 4096, 0);
    UnreadMessage* notice = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
    host.answers = {kIdCancel};
    EXPECT_EQ(download->OnNoticeConfirmed(*notice), CUpdateDownload::Result::Declined);
    EXPECT_TRUE(host.calls.empty());
    // Declining comes after the transfer, so the complete package is already in data/ and stays
    // there, unlike after a stop.
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"zel-setup.exe"});
    EXPECT_FALSE(fs::exists(m_dir.path() / "updater-args.txt"));
    EXPECT_FALSE(download->Busy());
}

TEST_F(UpdateLife, StoppingDuringTheDownloadEndsTheTransferAtOnce) {
    // A package that would take seconds to come.
    ThrottledHttpServer server(Package(400 * 1024), 1024, 20);
    UnreadMessage* notice = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
    QElapsedTimer sinceStop;
    factory.onProgress = [&](FakeProgress& dialog, int64_t done, int64_t) {
        // More progress may arrive after the stop, so the running clock also serves as a mark that
        // keeps Stop to one call. 4096 bytes of 409,600 are one percent, which leaves nearly the
        // whole package to come.
        if (done >= 4096 && !sinceStop.isValid()) {
            sinceStop.start();
            dialog.Stop();
        }
    };
    EXPECT_EQ(download->OnNoticeConfirmed(*notice), CUpdateDownload::Result::Cancelled);
    ASSERT_TRUE(sinceStop.isValid());
    EXPECT_LT(sinceStop.elapsed(), 1000);
    EXPECT_FALSE(download->Running());
    EXPECT_EQ(theApp().m_upgradeSize.load(), -1);
    EXPECT_TRUE(DataFiles().empty());
    EXPECT_TRUE(host.boxes.empty());
    // Whatever was still on its way is dropped.
    QElapsedTimer t;
    t.start();
    // Events posted before the stop may still be queued. Pumping the loop for 100 ms gives them
    // the chance to raise a box, which must not happen.
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(host.boxes.empty());
    // Fewer bytes than the full body shows that the connection itself was ended, not just the
    // dialog.
    EXPECT_LT(server.BodyBytesSent(), 400u * 1024);
}

TEST_F(UpdateLife, ASecondOfferDuringADownloadStartsNothing) {
    ThrottledHttpServer server(Package(64 * 1024), 4096, 5);
    UnreadMessage* first = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
    UnreadMessage* second = Notice("vesk", server.Url("/zel-setup-3.exe"));
    std::optional<CUpdateDownload::Result> nested;
    // Runs inside the first dialog's Run, so the second call really meets a download under way.
    // The optional stays empty if the script was never reached.
    factory.onRun = [&](FakeProgress&) { nested = download->OnNoticeConfirmed(*second); };
    // Answers the question of the first download, which is allowed to finish normally.
    host.answers = {kIdCancel};
    download->OnNoticeConfirmed(*first);
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, CUpdateDownload::Result::Busy);
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(UpdateLife, AnEmptyPackageIsAFailedDownload) {
    // The transfer itself succeeds here but brings no bytes. That must count as a failure, leave
    // no empty file and never come to the question.
    ThrottledHttpServer server(std::string(), 1, 0);
    UnreadMessage* notice = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
    EXPECT_EQ(download->OnNoticeConfirmed(*notice), CUpdateDownload::Result::Failed);
    EXPECT_EQ(host.boxes, std::vector<QString>{QStringLiteral("下载文件失败!没有找到指定文件!")});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(DataFiles().empty());
}

TEST_F(UpdateLife, NoStartableUpdaterKeepsTheProgramRunning) {
    // Two ways to have no startable updater: 0600 leaves the file there without the right to run
    // it, and -1 is this test's own mark for removing it.
    for (int mode : {0600, -1}) {
        // The host is shared by both rounds, so the first round's box would spoil the count of the
        // second.
        host.boxes.clear();
        if (mode < 0)
            fs::remove(m_dir.path() / "PatchPilot");
        else
            WriteUpdater(mode);
        ThrottledHttpServer server(Package(1000), 1000, 0);
        UnreadMessage* notice = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
        EXPECT_EQ(download->OnNoticeConfirmed(*notice), CUpdateDownload::Result::NoUpdater) << mode;
        ASSERT_EQ(host.boxes.size(), 1u);
        // One box appears, and it must not be the question about quitting: nobody should agree to
        // leave the program for an updater that cannot start.
        EXPECT_FALSE(host.boxes[0].contains(QStringLiteral("升级需要退出")))
            << "asked before the check";
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST_F(UpdateLife, NoticesThatOfferNothingDownloadNothing) {
    ThrottledHttpServer server(Package(10), 10, 0);
    struct Case {
        const char* name;
        std::string from, link, type;
    } cases[] = {
        {"a gateway address", "vesk1@msn.vesk", server.Url("/zel-setup.exe"), ""},
        {"a buddy", "10002@vesk", server.Url("/zel-setup.exe"), ""},
        // The library files a room message under the nickname.
        {"a room nickname", "lobby@conference.vesk/vesk1", server.Url("/zel-setup.exe"),
         "groupchat"},
        {"no installer", "vesksys@vesk", server.Url("/readme.txt"), ""},
        {"no link", "vesksys@vesk", "", ""},
    };
    for (const Case& c : cases) {
        UnreadMessage* notice = Notice(c.from, c.link, c.type);
        // The sender filed here is vesk1, which passes as a service identifier when taken alone.
        // Only the room flag on the message keeps a visitor with that nickname from offering an
        // installer.
        if (c.type == "groupchat") {
            EXPECT_EQ(notice->sender, "vesk1");
            EXPECT_TRUE(vesk_msg_get_flag(lastFiled) & VESK_MSG_ROOM);
        }
        EXPECT_EQ(download->OnNoticeConfirmed(*notice), CUpdateDownload::Result::NotAnOffer)
            << c.name;
    }
    // An offer whose message left the inbox (a history delete) is no offer
    // any more, and one of no message at all neither.
    UnreadMessage* gone = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
    // The unread record still holds the id, but the inbox has no message for it any more. The link
    // is read from the inbox, so there is nothing left to offer.
    ASSERT_GE(vesk_agent_inbox_remove(agent, vesk_agent_inbox_index(agent, lastFiled)), 1);
    EXPECT_EQ(download->OnNoticeConfirmed(*gone), CUpdateDownload::Result::NotAnOffer);
    UnreadMessage none;
    none.sender = "vesksys@vesk";
    EXPECT_EQ(download->OnNoticeConfirmed(none), CUpdateDownload::Result::NotAnOffer);
    // Checked once for all the cases above: none of them got as far as a dialog or a connection.
    EXPECT_EQ(factory.made, 0);
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(UpdateLife, WithoutAProgressDialogNothingStarts) {
    ThrottledHttpServer server(Package(10), 10, 0);
    UnreadMessage* notice = Notice("vesksys@vesk", server.Url("/zel-setup.exe"));
    // The factory now returns null, and without a dialog the user would have no way to stop the
    // transfer.
    factory.give = false;
    EXPECT_EQ(download->OnNoticeConfirmed(*notice), CUpdateDownload::Result::NoDialog);
    // Refused before any download started: nothing can reach the server.
    EXPECT_FALSE(download->Running());
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(UpdateLife, AStaleCompletionIsIgnored) {
    // A completion of a download that is not running changes nothing.
    download->OnDownloadDone(42, QStringLiteral("data/zel-setup.exe"));
    download->OnProgress(42, 1, 2);
    EXPECT_FALSE(download->Running());
    EXPECT_TRUE(host.boxes.empty());
}

} // namespace
