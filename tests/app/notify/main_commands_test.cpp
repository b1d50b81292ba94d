// The main window's commands: the rules as tables, and the dispatcher with a
// recording window, scripted boxes and dialogs, and a real agent whose
// stanzas are captured.
#include "main/main_commands.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/text_convert.h"
#include "testsupport/tempdir.h"
#include "uikit/skin_message_box.h"
#include "vesk_requests_test.h"

#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace commands;
using requests_test::Strings;

// The defaults describe a buddy who is online with a terminal that takes files. Status 0 makes him
// offline, and terminals 1 and 5 are the ones the file rules below object to or ask about. The
// nickname equals the number unless a test replaces it.
BuddyRecord Buddy(const char* number, const QString& group, int status = 1, int terminal = 2) {
    BuddyRecord b;
    b.number = QString::fromLatin1(number);
    b.fullId = std::string(number) + "@vesk";
    b.nickname = b.number;
    b.groupName = group;
    b.status = status;
    b.terminalType = terminal;
    return b;
}

// ---- rules -------------------------------------------------------------

TEST(CheckAddBuddy, ChecksInTheirOrder) {
    CRosterModel roster;
    roster.AddGroup(kGroupMyBuddies, 1);
    roster.AddGroup(kGroupBlacklist, 1);
    // One buddy in an ordinary group and one in the blacklist, so that "already there" is tried
    // for both kinds.
    roster.AddBuddyToGroup(Buddy("200", kGroupMyBuddies));
    roster.AddBuddyToGroup(Buddy("300", kGroupBlacklist));
    struct Case {
        const char* number;
        QString group;
        AddBuddyCheck want;
    } cases[] = {
        {"", QString(), AddBuddyCheck::NoNumber},
        {"", kGroupMyBuddies, AddBuddyCheck::NoNumber},
        {"201", QString(), AddBuddyCheck::NoGroup},
        {"200", kGroupBlacklist, AddBuddyCheck::Exists}, // before the group rules
        {"300", kGroupMyBuddies, AddBuddyCheck::Exists}, // in any group
        {"201", kGroupBlacklist, AddBuddyCheck::IntoBlacklist},
        {"201", kGroupStrangers, AddBuddyCheck::IntoStrangers},
        {"201", QStringLiteral("同事"), AddBuddyCheck::Ok},
    };
    for (const Case& c : cases) {
        // The first check that fails decides: number, then group, then existing buddy, then the
        // special groups. Number 200 into the blacklist breaks two rules and is reported as
        // existing.
        AddBuddyInput in{QString::fromLatin1(c.number), QString(), c.group, QStringLiteral("note")};
        EXPECT_EQ(CheckAddBuddy(in, roster), c.want) << c.number << " " << c.group.toStdString();
    }
    EXPECT_EQ(AddBuddyRefusal(AddBuddyCheck::Exists), QStringLiteral("您要添加的好友已经存在了"));
    // An accepted request has no refusal text, so the text alone tells whether there is something
    // to report.
    EXPECT_TRUE(AddBuddyRefusal(AddBuddyCheck::Ok).isEmpty());
}

// The limit is 1024 x 1024 = 1048576 bytes and is itself refused; 1048575 is the largest size
// allowed. The last case has all its low 32 bits zero, so a size cut to 32 bits would look like an
// empty file.
TEST(OnlineSizeLimit, EdgesIn64Bits) {
    struct Case {
        int64_t size;
        bool over;
    } cases[] = {
        {0, false},
        {1048575, false},
        {1048576, true},
        {(int64_t(4) << 30) + 1024, true}, // would be 1024 bytes in 32 bits
        {int64_t(1) << 40, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOverOnlineSizeLimit(c.size), c.over) << c.size;
}

// Boxes answered from a script; each box shown is recorded.
struct Boxes {
    std::vector<QString> shown;
    std::vector<unsigned> types;
    std::deque<int> answers;
    // Callable, so it can be passed wherever a box function is wanted. Callers pass it by
    // std::ref, since a copy would keep the records to itself.
    int operator()(const QString& text, unsigned type) {
        shown.push_back(text);
        types.push_back(type);
        // Without a script each box is answered with OK, so tests of plain notices need not list
        // answers.
        if (answers.empty()) return kIdOk;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// These texts are compared whole, in the rule tests and in the dispatcher tests, so a change of
// wording in the commands has to be made here as well.
const QString kTooBig = QStringLiteral("对不起，您选择的文件大于1M.");
const QString kNotSupported = QStringLiteral("不能发送文件，对方终端类型不支持!");
const QString kAskOffline = QStringLiteral("不在线用户，终端类型可能不支持接收文件，是否继续!");
const QString kFolder = QStringLiteral("暂时不支持文件夹类型");

TEST(ApplyDrops, TheLastAcceptedFileStays) {
    // Accepted and refused files alternate. a.txt is taken, big.bin refused at exactly the limit,
    // b.txt replaces a.txt, and huge.iso is refused without disturbing b.txt.
    const std::vector<DroppedFile> files = {{"/d/a.txt", 10, false},
                                            {"/d/big.bin", 1048576, false},
                                            {"/d/b.txt", 1048575, false},
                                            {"/d/huge.iso", (int64_t(4) << 30) + 1024, false}};
    Boxes boxes;
    auto box = std::ref(boxes);
    EXPECT_EQ(ApplyDrops(files, Buddy("200", kGroupMyBuddies), box), QStringLiteral("/d/b.txt"));
    // One box for each refused file, not one for the whole drop.
    EXPECT_EQ(boxes.shown, (std::vector<QString>{kTooBig, kTooBig}));

    // Offline: no size bound.
    Boxes offline;
    // With status 0 the size is not looked at, so all four files are accepted in turn and the last
    // one stays.
    EXPECT_EQ(ApplyDrops(files, Buddy("200", kGroupMyBuddies, 0), std::ref(offline)),
              QStringLiteral("/d/huge.iso"));
    EXPECT_TRUE(offline.shown.empty());
}

TEST(ApplyDrops, TerminalRulesAndFolders) {
    // Two small files, so that size plays no part and only the terminal decides. With the answers
    // yes and no, a.txt is accepted, the question for b.txt ends the drop, and a.txt remains.
    const std::vector<DroppedFile> files = {{"/d/a.txt", 10, false}, {"/d/b.txt", 20, false}};
    struct Case {
        const char* name;
        BuddyRecord buddy;
        std::deque<int> answers;
        QString want;
        std::vector<QString> shown;
    } cases[] = {
        {"online mobile stops at the first",
         Buddy("200", kGroupMyBuddies, 1, 1),
         {},
         QString(),
         {kNotSupported}},
        {"offline mobile, yes to both",
         Buddy("200", kGroupMyBuddies, 0, 1),
         {kIdYes, kIdYes},
         QStringLiteral("/d/b.txt"),
         {kAskOffline, kAskOffline}},
        {"offline mobile, no drops the rest",
         Buddy("200", kGroupMyBuddies, 0, 1),
         {kIdYes, kIdNo},
         QStringLiteral("/d/a.txt"),
         {kAskOffline, kAskOffline}},
        {"offline mobile, no at once",
         Buddy("200", kGroupMyBuddies, 0, 5),
         {kIdNo},
         QString(),
         {kAskOffline}},
    };
    for (Case& c : cases) {
        Boxes boxes;
        // Taken from the case for each run, because answering a box removes its entry from the
        // script.
        boxes.answers = c.answers;
        EXPECT_EQ(ApplyDrops(files, c.buddy, std::ref(boxes)), c.want) << c.name;
        EXPECT_EQ(boxes.shown, c.shown) << c.name;
    }
    Boxes boxes;
    // A folder is reported and passed over; it does not undo the file accepted before it.
    EXPECT_EQ(ApplyDrops({{"/d/a.txt", 1, false}, {"/d/folder", 4096, true}},
                         Buddy("200", kGroupMyBuddies), std::ref(boxes)),
              QStringLiteral("/d/a.txt"));
    EXPECT_EQ(boxes.shown, std::vector<QString>{kFolder});
}

TEST(LocalDroppedFiles, OnlyLocalFilesWith64BitSizes) {
    testsupport::TempDir dir;
    const auto small = dir.write("small.txt", "abc");
    const std::string huge = (dir.path() / "huge.bin").string();
    std::filesystem::create_directory(dir.path() / "sub");
    {
        // The inner scope closes the file before its size is read below.
        QFile f(QString::fromStdString(huge));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sparse: takes no room on the disk.
        if (!f.resize((int64_t(4) << 30) + 1024)) GTEST_SKIP() << "no sparse files here";
    }
    // Five addresses, three results. The web address and the path that does not exist are left out
    // silently, while the folder is kept and marked so that ApplyDrops can tell the user about it.
    const QList<QUrl> urls = {
        QUrl::fromLocalFile(QString::fromStdString(small.string())),
        QUrl(QStringLiteral("http://example.org/x.txt")),
        QUrl::fromLocalFile(QString::fromStdString(huge)),
        QUrl::fromLocalFile(QString::fromStdString((dir.path() / "sub").string())),
        QUrl::fromLocalFile(QStringLiteral("/no/such/file"))};
    const std::vector<DroppedFile> files = LocalDroppedFiles(urls);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].size, 3);
    // Past 32 bits: the full size must survive, or ApplyDrops would take the file for one of 1024
    // bytes.
    EXPECT_EQ(files[1].size, (int64_t(4) << 30) + 1024);
    EXPECT_TRUE(files[2].isFolder);
    Boxes boxes;
    EXPECT_EQ(ApplyDrops(files, Buddy("200", kGroupMyBuddies), std::ref(boxes)), files[0].path);
    // Boxes come in the order of the files: first the large one, then the folder.
    EXPECT_EQ(boxes.shown, (std::vector<QString>{kTooBig, kFolder}));
}

// One day is 24 x 3600 = 86400 seconds, three days 259200 and a week 604800. Cancelling the quiet
// period is 0, and so is a text that is none of the choices, such as an empty one.
TEST(SmsQuietPeriod, ChoicesInSeconds) {
    EXPECT_EQ(SmsQuietPeriod(QStringLiteral("24小时不接收短信")), 86400);
    EXPECT_EQ(SmsQuietPeriod(QStringLiteral("三天不接收短信")), 259200);
    EXPECT_EQ(SmsQuietPeriod(QStringLiteral("一周不接收短信")), 604800);
    EXPECT_EQ(SmsQuietPeriod(QStringLiteral("取消免打扰设置")), 0);
    EXPECT_EQ(SmsQuietPeriod(QString()), 0);
}

// An empty text against a phrase counts as a change, so a phrase can be taken away. The standing
// text 心情短语 against no phrase does not.
TEST(MoodPhrase, OnlyANewTextIsAChange) {
    EXPECT_FALSE(IsMoodPhraseChange(QStringLiteral("心情短语"), QString()));
    EXPECT_FALSE(IsMoodPhraseChange(QStringLiteral("开心"), QStringLiteral("开心")));
    EXPECT_TRUE(IsMoodPhraseChange(QStringLiteral("开心"), QStringLiteral("难过")));
    EXPECT_TRUE(IsMoodPhraseChange(QString(), QStringLiteral("难过")));
}

// ---- the export --------------------------------------------------------

// The export read back by an XML parser: (group, [(id, name)]).
using Parsed = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;
// Reads the export the way another program would. The error string is written only on failure, so
// the caller must hand in an empty one to be able to test it.
Parsed ParseExport(const QByteArray& gbk, QString* error) {
    // Qt has no GBK decoder: the text goes to UTF-8 first, its declaration with it.
    QString text = FromGbk(gbk);
    // The text is no longer in the encoding its declaration names, so the declaration is changed
    // to match before the parser sees it.
    text.replace(QStringLiteral("encoding='gb2312'"), QStringLiteral("encoding='UTF-8'"));
    QXmlStreamReader xml(text);
    Parsed out;
    // A parse error also ends the loop, since atEnd() is then true; what was read so far is
    // returned and the error picked up below.
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("group"))
            out.push_back({xml.attributes().value("name").toString(), {}});
        // An item belongs to the group opened last. One outside a group is ignored here, and the
        // comparison of the bytes would show it.
        if (xml.name() == QLatin1String("item") && !out.empty())
            out.back().second.push_back({xml.attributes().value("id").toString(),
                                         xml.attributes().value("name").toString()});
    }
    if (xml.hasError()) *error = xml.errorString();
    return out;
}

TEST(BuddyListExport, GoldenBytesAndWellFormed) {
    CRosterModel roster;
    roster.AddGroup(QStringLiteral("我的好友"), 1);
    // This name holds all five characters that XML reserves, so each escape is seen at least once
    // in the attribute.
    roster.AddGroup(QStringLiteral("R&D <\"x\"> 'y'"), 1);
    roster.AddGroup(QStringLiteral("空组"), 0);
    roster.AddGroup(kGroupStrangers, 1);
    roster.AddGroup(kGroupBlacklist, 1);
    BuddyRecord bob = Buddy("200", QStringLiteral("我的好友"));
    bob.nickname = QStringLiteral("鲍勃");
    roster.AddBuddyToGroup(bob);
    BuddyRecord eve = Buddy("201", QStringLiteral("R&D <\"x\"> 'y'"), 0);
    // The \x01 is a control character XML 1.0 does not allow, not even escaped. The writer puts a
    // question mark in its place, which keeps the file readable for a parser.
    eve.nickname = QStringLiteral("a&b\x01<c>");
    roster.AddBuddyToGroup(eve);
    roster.AddBuddyToGroup(Buddy("300", kGroupStrangers));
    roster.AddBuddyToGroup(Buddy("400", kGroupBlacklist));

    const QByteArray bytes = WriteBuddyListXml(roster);
    // Written out byte by byte, since other programs read this layout: the blanks around the
    // equals signs and the three before each item count too. Chinese text takes two bytes a
    // character, so the first group's four characters are eight bytes.
    const QByteArray want = "<?xml version='1.0' encoding='gb2312' ?><Talvex>"
                            "<group name = \"\xce\xd2\xb5\xc4\xba\xc3\xd3\xd1\">"
                            "   <item id = \"200\" name = \"\xb1\xab\xb2\xaa\"/></group>"
                            "<group name = \"R&amp;D &lt;&quot;x&quot;&gt; &apos;y&apos;\">"
                            "   <item id = \"201\" name = \"a&amp;b?&lt;c&gt;\"/></group>"
                            "<group name = \"\xbf\xd5\xd7\xe9\"></group>"
                            "</Talvex>";
    EXPECT_EQ(bytes, want) << bytes.toStdString();
    EXPECT_EQ(bytes.indexOf('\n'), -1);

    QString error;
    const Parsed parsed = ParseExport(bytes, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Five groups went in. The strangers and the blacklist are left out with their buddies, while
    // an ordinary group without members is kept.
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1].first, QStringLiteral("R&D <\"x\"> 'y'"));
    ASSERT_EQ(parsed[1].second.size(), 1u);
    // The escaped characters come back as they were; only the control character is lost for good.
    EXPECT_EQ(parsed[1].second[0].second, QStringLiteral("a&b?<c>"));
    EXPECT_TRUE(parsed[2].second.empty());
}

// Leaving out both special groups still has to give a complete document, with its declaration and
// an empty root, and not an empty file.
TEST(BuddyListExport, OnlyTheSpecialGroupsGiveAnEmptyRoot) {
    CRosterModel roster;
    roster.AddGroup(kGroupStrangers, 1);
    roster.AddGroup(kGroupBlacklist, 1);
    roster.AddBuddyToGroup(Buddy("300", kGroupStrangers));
    EXPECT_EQ(WriteBuddyListXml(roster),
              QByteArray("<?xml version='1.0' encoding='gb2312' ?><Talvex></Talvex>"));
    QString error;
    EXPECT_TRUE(ParseExport(WriteBuddyListXml(roster), &error).empty());
    EXPECT_TRUE(error.isEmpty());
}

// ---- the dispatcher ----------------------------------------------------

class Host : public IMainCommandHost {
  public:
    QWidget* Window() override { return &window; }
    // Points into the optional below, so the result is valid only until a test assigns another
    // buddy. Null stands for nobody selected.
    const BuddyRecord* SelectedBuddy() override { return selected ? &*selected : nullptr; }
    void Repaint() override { calls.push_back("repaint"); }
    void HideMainWindow() override { calls.push_back("hide main"); }
    void ShowMainWindow() override { calls.push_back("show main"); }
    void ShowDriftWindow() override { calls.push_back("show drift"); }
    void HideDriftWindow() override { calls.push_back("hide drift"); }
    void SetTopmost(bool on) override { calls.push_back(on ? "topmost" : "not topmost"); }
    void ShowNewestUnread() override { calls.push_back("newest unread"); }
    void SetOwnStatus(int command) override {
        // The command id goes into the record unchanged, so the dispatch table can tell the status
        // commands apart.
        calls.push_back("status " + std::to_string(command));
    }
    void OpenChatWindow(const BuddyRecord& b) override {
        calls.push_back("chat " + b.number.toStdString());
    }
    void OpenMultiChatWindow(const std::string& id) override { calls.push_back("multichat " + id); }
    void ClearInput() override { calls.push_back("clear input"); }
    void ApplyInputFormat(const ChatCharFormat&) override { calls.push_back("input format"); }
    void InsertInputPicture(const QString& p) override {
        calls.push_back("picture " + p.toStdString());
    }
    QPoint EmoticonAnchor() override { return {}; }
    void SetLoginPassword(const QString& p) override {
        calls.push_back("login password " + p.toStdString());
    }
    bool SaveCharFormat(const ChatCharFormat&) override {
        // Reports success, so the commands take the format as stored.
        calls.push_back("save font");
        return true;
    }
    void SaveUserList() override { calls.push_back("save accounts"); }
    void ApplyAutoStart() override { calls.push_back("autostart"); }
    void CloseApp() override { calls.push_back("close"); }
    void RestartProgram() override { calls.push_back("restart"); }

    QWidget window;
    std::optional<BuddyRecord> selected;
    // One list for all the methods, so the order between different calls can be checked, for
    // instance that the drift window is hidden before the main one is shown.
    std::vector<std::string> calls;
};

struct Ui : ICommandUi {
    int MessageBox(const QString& text, unsigned type) override { return (*boxes)(text, type); }
    QString ChooseFileToSend(QWidget*) override {
        // Counted so a test can tell a refusal given before the file dialog from one given after
        // it.
        ++fileDialogs;
        return fileToSend;
    }
    QString ChooseExportFile(QWidget*) override { return exportFile; }
    std::optional<ChatCharFormat> ChooseFont(QWidget*, const ChatCharFormat*) override {
        return font;
    }
    void OpenUrl(const QString& url) override { urls.push_back(url); }

    // Must be set before the first command runs: MessageBox() uses it without a check. The fixture
    // does so before it hands the Ui over.
    Boxes* boxes = nullptr;
    QString fileToSend;
    int fileDialogs = 0;
    QString exportFile;
    std::optional<ChatCharFormat> font;
    std::vector<QString> urls;
};

struct Factory : CWindowFactory {
    // For this dialog and the others that return an optional, an empty one means the user
    // cancelled.
    std::optional<AddBuddyInput> RunAddBuddy(QWidget*, const QString&) override { return addBuddy; }
    void ShowFindBuddy(QWidget*, int mode) override {
        log.push_back("find " + std::to_string(mode));
    }
    void RunFindBuddy(QWidget*, int mode) override {
        log.push_back("modal find " + std::to_string(mode));
        // Runs at the point where the real window would be open, which lets a test issue a second
        // command from inside the first.
        if (during) during();
    }
    bool RunSettings(QWidget*, int page, bool* leftPage) override {
        log.push_back("settings " + std::to_string(page));
        if (during) during();
        // Callers may pass null when the answer is of no use to them.
        if (leftPage) *leftPage = settingsLeftPage;
        return settingsResult;
    }
    std::optional<QString> RunChangePassword(QWidget*) override { return newPassword; }
    void RunSmsInvite(QWidget*) override { log.push_back("invite"); }
    void ShowInfo(QWidget*, InfoPage page) override {
        log.push_back("info " + std::to_string(int(page)));
    }
    std::optional<QString> RunSmsQuiet(QWidget*, const QString& choice) override {
        log.push_back("quiet preselected " + choice.toStdString());
        return quietChoice;
    }

    QWidget* OpenEmoticonPicker(QWidget*, QPoint,
                                std::function<void(const QString&)> picked) override {
        ++pickers;
        // The callback has the same name as the member, hence the this->. It is kept so that a
        // test can report a choice later, even after the commands are gone.
        this->picked = std::move(picked);
        picker = std::make_unique<QWidget>();
        // The factory keeps ownership and the caller gets a plain pointer. Resetting picker
        // destroys the widget, which is how a test closes it.
        return picker.get();
    }

    std::optional<AddBuddyInput> addBuddy;
    int pickers = 0;
    std::function<void(const QString&)> picked;
    std::unique_ptr<QWidget> picker;
    bool settingsResult = false;
    bool settingsLeftPage = false;
    // Empty by default: a window then returns at once.
    std::function<void()> during;
    std::optional<QString> newPassword;
    std::optional<QString> quietChoice;
    std::vector<std::string> log;
};

class Commands : public requests_test::Requests {
  protected:
    // The application object is shared by all tests, so whatever the commands read or change is
    // set afresh here. The window factory and the Ui are in place before the commands are built.
    void SetUp() override {
        Requests::SetUp();
        CClientApp& app = theApp();
        app.Session().Install(agent);
        app.m_roster.ClearRoster();
        // Kept apart from the roster proper, so it is emptied on its own.
        app.m_roster.m_emptyGroups.clear();
        app.m_roster.AddGroup(kGroupMyBuddies, 1);
        app.m_roster.AddBuddyToGroup(Buddy("200", kGroupMyBuddies));
        app.m_accountList.clear();
        app.m_own.jid = QStringLiteral("100");
        app.m_own.mood.clear();
        app.m_curPassword = QStringLiteral("old111");
        app.m_setting = DefaultSystemSetting();
        InstallWindowFactory(&factory);
        auto owned = std::make_unique<Ui>();
        // The commands take ownership of the Ui. This plain pointer is for the tests to script it
        // and is valid only as long as the commands exist.
        ui = owned.get();
        ui->boxes = &boxes;
        commands = std::make_unique<CMainCommands>(host, std::move(owned));
    }
    void TearDown() override {
        // First, because the commands hold the host and work through the factory and the session
        // that are taken away next.
        commands.reset();
        InstallWindowFactory(nullptr);
        theApp().Session().Release();
        Requests::TearDown();
    }

    Host host;
    Boxes boxes;
    Ui* ui = nullptr;
    Factory factory;
    // Declared after host and boxes, so it is destroyed before them.
    std::unique_ptr<CMainCommands> commands;
};

TEST_F(Commands, AddBuddyReachesTheServiceAsASubscription) {
    // Groups without members live in this list. 同事 is about to receive its first buddy and must
    // leave it; 同学 must stay.
    theApp().m_roster.m_emptyGroups = {QStringLiteral("同事"), QStringLiteral("同学")};
    factory.addBuddy = AddBuddyInput{QStringLiteral("201"), QString(), QStringLiteral("同事"),
                                     QStringLiteral("我是爱丽丝")};
    commands->OnCommand(kIdAddBuddyButton);
    // Two stanzas in a fixed order: the roster entry that places the buddy in his group, then the
    // subscription carrying the note as its status. The bare number 201 has become 201@vesk in
    // both.
    EXPECT_EQ(
        take(),
        (Strings{
            "<iq type='set'><query xmlns='jabber:iq:roster'><item jid='201@vesk'>"
            "<group>同事</group></item></query></iq>",
            "<presence type='subscribe' to='201@vesk'><status>我是爱丽丝</status></presence>"}));
    EXPECT_EQ(boxes.shown,
              std::vector<QString>{QStringLiteral("你已经请求增加对方为好友，请等待对方验证。")});
    EXPECT_EQ(theApp().m_roster.m_emptyGroups, std::vector<QString>{QStringLiteral("同学")});
}

// A refusal by the rules gives one box with its reason and sends nothing. The three inputs fail on
// an existing buddy, an empty number and a special group.
TEST_F(Commands, ARefusedAddSendsNothing) {
    struct Case {
        AddBuddyInput input;
        QString message;
    } cases[] = {
        {{QStringLiteral("200"), QString(), QStringLiteral("同事"), QString()},
         QStringLiteral("您要添加的好友已经存在了")},
        {{QString(), QString(), QStringLiteral("同事"), QString()},
         QStringLiteral("您没有指定好友的Talvex号码。")},
        {{QStringLiteral("201"), QString(), kGroupStrangers, QString()},
         QStringLiteral("不能这样移动用户进陌生人")},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        factory.addBuddy = c.input;
        commands->OnAddBuddy();
        EXPECT_TRUE(take().empty()) << c.message.toStdString();
        EXPECT_EQ(boxes.shown, std::vector<QString>{c.message});
    }
    // A request the library refuses is not reported as sent.
    boxes.shown.clear();
    factory.addBuddy =
        AddBuddyInput{QString(70, QLatin1Char('9')), QString(), QStringLiteral("同事"), QString()};
    commands->OnAddBuddy();
    EXPECT_TRUE(take().empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The wording is left open; what counts is that the user is told something and that it is not
    // the success text.
    EXPECT_NE(boxes.shown[0], QStringLiteral("你已经请求增加对方为好友，请等待对方验证。"));
    // A cancelled dialog does nothing.
    boxes.shown.clear();
    factory.addBuddy.reset();
    commands->OnAddBuddy();
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Commands, QuietPeriodsGoOutInSecondsEachTimeTheyAreChosen) {
    factory.quietChoice = QStringLiteral("三天不接收短信");
    // The same choice twice gives two stanzas: it is not compared with the one before, so choosing
    // again starts the period anew.
    commands->OnCommand(kCmdSmsQuiet);
    commands->OnCommand(kCmdSmsQuiet);
    EXPECT_EQ(take(), (Strings{"<iq type='set' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
                               "<period>259200</period></query></iq>",
                               "<iq type='set' to='sms.vesk'><query xmlns='jabber:iq:smsstatus'>"
                               "<period>259200</period></query></iq>"}));
    // The first time the dialog starts on the cancelling choice, afterwards on the last one
    // confirmed.
    EXPECT_EQ(factory.log, (std::vector<std::string>{"quiet preselected 取消免打扰设置",
                                                     "quiet preselected 三天不接收短信"}));
    // A cancelled dialog sends nothing and leaves the remembered choice as it was.
    factory.quietChoice.reset();
    commands->OnSmsQuiet();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(commands->SmsQuietChoice(), QStringLiteral("三天不接收短信"));
}

// A new password passes through two steps. The command sends it and only remembers it;
// OnPasswordChanged() commits it when the confirmed text equals the one waiting. Until then the
// current password, the account list and the login box keep the old one.
TEST_F(Commands, APasswordIsCommittedOnlyWhenTheServiceConfirmsIt) {
    AccountRecord remembered{};
    std::snprintf(remembered.number, sizeof remembered.number, "100");
    std::snprintf(remembered.password, sizeof remembered.password, "old111");
    remembered.rememberPassword = 1;
    AccountRecord other{};
    std::snprintf(other.number, sizeof other.number, "555");
    // The own account, 100, is second on purpose, so a change written to the first entry is
    // noticed.
    theApp().m_accountList = {other, remembered};
    factory.newPassword = QStringLiteral("new222");
    commands->OnCommand(kCmdChangePassword);
    const Strings sent = take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<password>new222</password>"), std::string::npos) << sent[0];
    // Sent, not yet confirmed: nothing changed.
    EXPECT_EQ(theApp().m_curPassword, QStringLiteral("old111"));
    EXPECT_STREQ(theApp().m_accountList[1].password, "old111");
    EXPECT_TRUE(host.calls.empty());
    // A confirmation of some other password commits nothing.
    commands->OnPasswordChanged(QStringLiteral("xyz"));
    EXPECT_EQ(theApp().m_curPassword, QStringLiteral("old111"));

    // The confirmation for xyz did not use up the waiting password, so the right one still
    // commits.
    commands->OnPasswordChanged(QStringLiteral("new222"));
    EXPECT_EQ(theApp().m_curPassword, QStringLiteral("new222"));
    EXPECT_STREQ(theApp().m_accountList[1].password, "new222");
    // The other account had no password and must not be given one.
    EXPECT_STREQ(theApp().m_accountList[0].password, "");
    // The account list is saved before the login box is updated.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"save accounts", "login password new222"}));
    EXPECT_EQ(boxes.shown, std::vector<QString>{QStringLiteral("密码已成功修改!")});
    // Once only.
    commands->OnPasswordChanged(QStringLiteral("new222"));
    // The waiting password was used up by the first confirmation, so a repeated one shows no
    // second box.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(Commands, AnAccountThatKeepsNoPasswordIsLeftAlone) {
    AccountRecord account{};
    std::snprintf(account.number, sizeof account.number, "100");
    // The record is zeroed, so rememberPassword is 0 and its password is empty.
    theApp().m_accountList = {account};
    factory.newPassword = QStringLiteral("abc123");
    commands->OnChangePassword();
    commands->OnPasswordChanged(QStringLiteral("abc123"));
    // A password the user did not ask to keep must not enter the account record, from where it
    // would be saved.
    EXPECT_STREQ(theApp().m_accountList[0].password, "");
    // The login box still shows the password that now logs in.
    EXPECT_EQ(host.calls, std::vector<std::string>{"login password abc123"});
    EXPECT_EQ(theApp().m_curPassword, QStringLiteral("abc123"));
}

TEST_F(Commands, MoodPhraseGoesOutAsTheOwnVcard) {
    CClientApp& app = theApp();
    app.m_own.nick = QStringLiteral("爱丽丝");
    app.m_own.gender = QStringLiteral("女");
    app.m_own.birthday = QStringLiteral("1980-07-09");
    app.m_own.portrait = 2;
    app.m_own.mood = QStringLiteral("开心");
    // Neither the standing text nor the phrase already stored is sent.
    commands->OnMoodPhraseChanged(QStringLiteral("心情短语"));
    commands->OnMoodPhraseChanged(QStringLiteral("开心"));
    EXPECT_TRUE(take().empty());
    commands->OnMoodPhraseChanged(QStringLiteral("下雨了"));
    // The stanza carries the whole own profile, not just the new phrase: gender, nickname,
    // birthday and portrait go along with their present values, and the phrase travels as DESC.
    EXPECT_EQ(take(),
              (Strings{"<iq type='set'><query xmlns='vcard-temp'><ADR><PCODE>女</PCODE></ADR>"
                       "<NICKNAME>爱丽丝</NICKNAME><BIRTHDAY>1980-07-09</BIRTHDAY>"
                       "<DESC>下雨了</DESC><ICON>2</ICON></query></iq>"}));
    // The stored phrase waits for the profile to come back.
    EXPECT_EQ(app.m_own.mood, QStringLiteral("开心"));
}

// Only the start of the session id is compared, the own number and a dash, because the rest is
// generated. rfind with position 0 looks at the beginning alone.
TEST_F(Commands, NewMultiChatOpensASessionOfTheOwnNumber) {
    commands->OnCommand(kCmdMultiChat);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].rfind("multichat 100-", 0), 0u) << host.calls[0];
}

// Opening a chat and sending a file refuse the same buddies. With nobody selected they use
// different words and leave the input alone; for a blacklisted buddy the words are the same and
// each clears the input.
TEST_F(Commands, OpenChatAndSendFileRefusals) {
    struct Case {
        const char* name;
        std::optional<BuddyRecord> buddy;
        QString openChatMessage, sendFileMessage;
        unsigned sendFileType;
        bool clears;
    } cases[] = {
        {"none", std::nullopt, QStringLiteral("请选择要聊天的好友。"),
         QStringLiteral("请选择聊天好友"), kMbOk | kMbIconExclamation, false},
        {"blacklisted", Buddy("300", kGroupBlacklist),
         QStringLiteral("该用户在黑名单中，不能向他发送信息"),
         QStringLiteral("该用户在黑名单中，不能向他发送信息"), kMbOk | kMbIconExclamation, true},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        boxes.shown.clear();
        boxes.types.clear();
        host.selected = c.buddy;
        commands->OnCommand(kIdOpenChatButton);
        // Kept as the second command, since types.back() below is taken as the box of this one.
        commands->OnCommand(kIdSendFileButton);
        EXPECT_EQ(boxes.shown, (std::vector<QString>{c.openChatMessage, c.sendFileMessage}))
            << c.name;
        EXPECT_EQ(boxes.types.back(), c.sendFileType) << c.name;
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "clear input"), c.clears ? 2 : 0)
            << c.name;
    }
    BuddyRecord pending = Buddy("201", kGroupMyBuddies);
    pending.pending = true;
    host.selected = pending;
    boxes.types.clear();
    commands->OnSendFile();
    EXPECT_EQ(boxes.types, std::vector<unsigned>{kMbOk}); // this one has no icon
    // The refusal came before the file dialog, so the user is not asked for a file that cannot go
    // out.
    EXPECT_EQ(ui->fileDialogs, 0);
    host.selected = Buddy("200", kGroupMyBuddies);
    host.calls.clear();
    commands->OnOpenChatButton();
    EXPECT_EQ(host.calls, std::vector<std::string>{"chat 200"});
}

TEST_F(Commands, SendFileSizeAndTerminalRules) {
    testsupport::TempDir dir;
    // The two files lie one byte apart, on either side of the limit. The blank in the name shows
    // that the caption is the plain file name without its folder.
    const QString small =
        QString::fromStdString(dir.write("a b.txt", std::string(1048575, 'a')).string());
    const QString big =
        QString::fromStdString(dir.write("big.txt", std::string(1048576, 'b')).string());

    host.selected = Buddy("200", kGroupMyBuddies);
    ui->fileToSend = small;
    commands->OnSendFile();
    EXPECT_EQ(commands->AttachmentPath(), small);
    EXPECT_EQ(commands->AttachmentText(), QStringLiteral("a b.txt"));
    ui->fileToSend = big;
    commands->OnSendFile();
    EXPECT_EQ(boxes.shown, std::vector<QString>{kTooBig});
    EXPECT_EQ(commands->AttachmentPath(), small); // the refused choice is dropped

    // Offline: no bound, after the question when his terminal may not take files.
    host.selected = Buddy("200", kGroupMyBuddies, 0, 1);
    boxes.shown.clear();
    boxes.answers = {kIdNo};
    // Answering no ends the command before the file dialog: the count stays at 2, from the two
    // choices made above.
    commands->OnSendFile();
    EXPECT_EQ(boxes.shown, std::vector<QString>{kAskOffline});
    EXPECT_EQ(ui->fileDialogs, 2);
    boxes.answers = {kIdYes};
    commands->OnSendFile();
    // The file refused for an online buddy is accepted for an offline one, and it replaces the
    // earlier attachment.
    EXPECT_EQ(commands->AttachmentPath(), big);
    // Online mobile: refused before any dialog.
    host.selected = Buddy("200", kGroupMyBuddies, 1, 1);
    boxes.shown.clear();
    boxes.types.clear();
    commands->OnSendFile();
    EXPECT_EQ(boxes.shown, std::vector<QString>{kNotSupported});
    EXPECT_EQ(boxes.types, std::vector<unsigned>{kMbOk | kMbIconStop});
    // Three dialogs so far: two online and one after the yes. The refusal for the online mobile
    // added none.
    EXPECT_EQ(ui->fileDialogs, 3);

    // Clears the path and the caption together, so the window cannot show a file that is no longer
    // attached.
    commands->OnCommand(kCmdDeleteAttachmentLine);
    EXPECT_TRUE(commands->AttachmentPath().isEmpty());
    EXPECT_TRUE(commands->AttachmentText().isEmpty());
}

TEST_F(Commands, DropsTakeTheLastLocalFileForTheSelectedBuddy) {
    testsupport::TempDir dir;
    const auto a = dir.write("a.txt", "a");
    const auto b = dir.write("b.txt", "b");
    const QList<QUrl> urls = {QUrl::fromLocalFile(QString::fromStdString(a.string())),
                              QUrl::fromLocalFile(QString::fromStdString(b.string())),
                              QUrl(QStringLiteral("https://example.org/c.txt"))};
    commands->OnDropFiles(urls); // nobody selected: ignored
    EXPECT_TRUE(commands->AttachmentPath().isEmpty());
    // Not even a repaint: without a buddy the drop has no effect at all.
    EXPECT_TRUE(host.calls.empty());
    host.selected = Buddy("200", kGroupMyBuddies);
    commands->OnDropFiles(urls);
    // b.txt replaces a.txt, and the web address after it is passed over without counting as the
    // last file.
    EXPECT_EQ(commands->AttachmentPath(), QString::fromStdString(b.string()));
    // One repaint for the whole drop, though two files were accepted.
    EXPECT_EQ(host.calls, std::vector<std::string>{"repaint"});
}

// The options are applied after the window closes, and only if it was confirmed. On a window
// opened at the personal page it must also have been left for another page.
TEST_F(Commands, SettingsAppliesTopmostAndAutostartOnceConfirmed) {
    int nested = 0;
    factory.during = [&] {
        // A second request while the window runs opens nothing.
        commands->OnSettings(3);
        ++nested;
        // Changed while the window is open, as a user would do it, so the values after closing
        // differ from those before.
        theApp().m_setting.bAlwaysOnTop = 1;
        theApp().m_setting.bAutoStart = 0;
    };
    factory.settingsResult = true;
    commands->OnCommand(kIdSettingsButton);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(factory.log, std::vector<std::string>{"settings 3"});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"topmost", "autostart"}));
    EXPECT_FALSE(commands->SettingsOpen());

    host.calls.clear();
    factory.log.clear();
    // From here on the windows change nothing, so an unchanged autostart setting is not applied
    // again.
    factory.during = nullptr;
    // Opened on the personal page and confirmed there: the options stay.
    commands->OnCommand(kCmdChangeFace);
    EXPECT_EQ(factory.log, std::vector<std::string>{"settings 1"});
    EXPECT_TRUE(host.calls.empty());
    // Confirmed after the user went to another page: they apply.
    factory.settingsLeftPage = true;
    commands->OnCommand(kCmdChangeFace);
    EXPECT_EQ(host.calls, std::vector<std::string>{"topmost"}); // autostart unchanged now
    factory.settingsResult = false;
    host.calls.clear();
    // The page was left but the window cancelled, and the cancel wins: nothing is applied.
    commands->OnCommand(kCmdPersonalSettings);
    EXPECT_TRUE(host.calls.empty());
}

// Each row names a command, the host calls it makes in order, and the dialogs it opens. Both lists
// are compared in full, so an empty pair states that the command does nothing here.
TEST_F(Commands, DispatchTable) {
    struct Case {
        int id;
        std::vector<std::string> calls;
        std::vector<std::string> dialogs;
    } cases[] = {
        {kIdMainMinimize, {"hide main", "show drift"}, {}},
        {kIdMainClose, {"hide main"}, {}},
        {kCmdHideDrift, {"hide drift"}, {}},
        {kCmdShowMain, {"hide drift", "show main"}, {}},
        {kCmdStatusOnline, {"status 32789"}, {}},
        {kCmdStatusAway, {"status 32790"}, {}},
        {kCmdStatusBusy, {"status 32791"}, {}},
        {kCmdStatusInvisible, {"status 32792"}, {}},
        {kIdNewMessageButton, {"newest unread"}, {}},
        {kCmdShowNewestUnread, {"newest unread"}, {}},
        {kCmdLogout, {"close", "restart"}, {}},
        {kCmdExit, {"close"}, {}},
        {kIdSendButton, {}, {}},
        {kCmdMsnLogout, {}, {}},
        {kIdFindBuddyButton, {}, {"find 4"}},
        {kIdFateSearchButton, {}, {"modal find 1"}},
        {kIdInviteButton, {}, {"invite"}},
        {kCmdInvite, {}, {"invite"}},
        {kCmdHelpWhatIs, {}, {"info 0"}},
        {kCmdHelpPictures, {}, {"info 2"}},
        {kCmdHelpVoice, {}, {"info 1"}},
        {kCmdAbout, {}, {"info 3"}},
        {kCmdDeleteAttachmentLine, {"repaint"}, {}},
    };
    for (const Case& c : cases) {
        // All rows share one commands object, so the records are emptied for each row. A new row
        // should not leave a window open for the rows after it.
        host.calls.clear();
        factory.log.clear();
        commands->OnCommand(c.id);
        EXPECT_EQ(host.calls, c.calls) << c.id;
        EXPECT_EQ(factory.log, c.dialogs) << c.id;
    }
    // Checked once for the whole table: none of these commands sends a stanza.
    EXPECT_TRUE(take().empty());
}

TEST_F(Commands, WebPagesOpenOnlyAsHttp) {
    ServiceConfig& pages = theApp().m_service;
    // A copy, because pages refers to the configuration the whole program shares; it is put back
    // at the end. The EXPECT before that does not leave the test, so the restore is reached on a
    // mismatch too.
    const ServiceConfig saved = pages;
    pages.portalUrl = QStringLiteral("https://portal.example/self");
    // A page address that is not a web address: the command for it must open nothing.
    pages.guideUrl = QStringLiteral("file:///etc/passwd");
    for (int id : {kCmdSelfService, kIdHomePageButton, kCmdPagePasswordProtection,
                   kCmdPageClientDownload, kCmdPageRegistration, kCmdPageUserGuide})
        commands->OnCommand(id);
    // Six commands and five addresses. Self-service and the home page button both open the portal,
    // and the user guide is absent because of its file address.
    EXPECT_EQ(ui->urls, (std::vector<QString>{pages.portalUrl, pages.portalUrl, pages.passwordUrl,
                                              pages.downloadUrl, pages.registerUrl}));
    pages = saved;
}

TEST_F(Commands, FateSearchOpensOnce) {
    // A second search from inside the first must be ignored; otherwise this callback would call
    // itself without end.
    factory.during = [&] { commands->OnCommand(kIdFateSearchButton); };
    commands->OnCommand(kIdFateSearchButton);
    EXPECT_EQ(factory.log, std::vector<std::string>{"modal find 1"});
}

TEST_F(Commands, OneEmoticonPickerAtATime) {
    commands->OnCommand(kIdEmoticonButton);
    commands->OnCommand(kIdEmoticonButton);
    // The second command came while the first picker still existed, so no other was opened.
    EXPECT_EQ(factory.pickers, 1);
    factory.picked(QStringLiteral("SmileFace/3.bmp"));
    factory.picker.reset();
    EXPECT_EQ(host.calls, std::vector<std::string>{"picture SmileFace/3.bmp"});
    // Closed without a choice: nothing inserted, and a new one may open.
    commands->OnEmoticons();
    // An empty name reports that the picker was closed without a choice.
    factory.picked(QString());
    factory.picker.reset();
    EXPECT_EQ(host.calls.size(), 1u);
    commands->OnEmoticons();
    // The first picker, the one closed without a choice, and the one just opened, which is left
    // open for the next step.
    EXPECT_EQ(factory.pickers, 3);
    // A picker that reports after the commands went touches nothing.
    commands.reset();
    // The factory still holds the callback of the open picker although the commands it was made
    // for are destroyed. Calling it must not reach them, and no picture is added.
    factory.picked(QStringLiteral("SmileFace/4.bmp"));
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(Commands, FontIsAppliedAndStored) {
    ChatCharFormat f{};
    f.cbSize = sizeof f;
    ui->font = f;
    commands->OnCommand(kIdFontButton);
    // The input takes the format first, then it is stored for the next start.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"input format", "save font"}));
    host.calls.clear();
    // A cancelled font dialog neither applies nor stores a format.
    ui->font.reset();
    commands->OnChangeFont();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Commands, ExportWritesTheFileOrSaysItFailed) {
    testsupport::TempDir dir;
    ui->exportFile = QString::fromStdString((dir.path() / "buddies.xml").string());
    commands->OnCommand(kCmdExportBuddies);
    QFile f(ui->exportFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared as raw bytes, so the file must hold exactly what the writer gave, in its encoding
    // and without added line ends.
    EXPECT_EQ(f.readAll(), WriteBuddyListXml(theApp().m_roster));
    EXPECT_TRUE(boxes.shown.empty());
    struct stat st {};
    ASSERT_EQ(::stat(ui->exportFile.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner and
    // nothing for others, since the list names the user's contacts.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exported again over the old file: replaced whole, no copy left beside it.
    commands->ExportBuddyList();
    // Counts everything in the folder, so a temporary file left by the second export would show as
    // a second entry.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // The folder does not exist, so the file cannot be created, and the user must get one box
    // about it. The earlier exports showed none.
    ui->exportFile = QString::fromStdString((dir.path() / "missing" / "b.xml").string());
    commands->ExportBuddyList();
    EXPECT_EQ(boxes.shown.size(), 1u);
}

} // namespace
