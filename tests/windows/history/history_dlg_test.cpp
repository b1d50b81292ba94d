#include "app/agent_session.h"
#include "app/received_file.h"
#include "chat/chat_dlg.h"
#include "history/chat_history_dlg.h"
#include "history_test_support.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_list_ctrl.h"
#include "voice/voice_file_player.h"

#include <QPointer>
#include <QTextDocument>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

using namespace chat_test;
using namespace history_test;

// Expected GBK text is given as hex so that the comparison is on bytes and does not depend on the
// encoding of this source, which holds its other Chinese text as UTF-8.
std::string Gbk(const char* hex) {
    return QByteArray::fromHex(hex).toStdString();
}

// The separator of an export: 49 equals signs and a line break, 51 bytes in all.
const std::string kRule = std::string(49, '=') + "\r\n";

// An output that takes every batch and counts the starts.
class Output : public IVoiceOutput {
  public:
    // Returning the whole length tells the player that nothing of the batch is left over.
    int InsertExternalAudioData(const uint8_t*, int length) override { return length; }
    int ClearPlaybackQueue() override { return 0; }
    int StartPlayback() override { return ++starts; }
    int StopPlayback() override { return 0; }
    // Atomic, so that the player may raise the count on another thread while the test polls it.
    std::atomic<int> starts{0};
};

// The base SetUp has to come first: it makes the temporary folder the working folder and fills the
// roster and inbox that the window reads.
class HistoryWindow : public HistoryAgent {
  protected:
    void SetUp() override {
        HistoryAgent::SetUp();
        // The chooser reads exportPath at the time of the call, so a test can change the target
        // between two exports. An empty path stands for a cancelled dialog.
        CChatHistoryDlg::SetSaveChooser([this](const QString&) { return exportPath; });
        SetUrlLauncher([this](const QUrl& url) {
            launched.push_back(url.toLocalFile().toStdString());
            return true;
        });
        VoicePlayback().SetOutput(&output);
    }
    void TearDown() override {
        // The order matters: playback is stopped before the output is taken away, because the
        // output is a member of this fixture and dies with it.
        VoicePlayback().Stop(2000);
        VoicePlayback().SetOutput(nullptr);
        // The window goes before the roster and the agent are torn down. If it is already
        // destroyed, the QPointer is null and the delete does nothing.
        delete window.data();
        // Both hooks capture this, so they must not outlive the fixture.
        CChatHistoryDlg::SetSaveChooser(nullptr);
        SetUrlLauncher(nullptr);
        HistoryAgent::TearDown();
    }
    CChatHistoryDlg* Open(const std::string& id = "10002@vesk") {
        window = CChatHistoryDlg::Open(theApp(), id);
        return window.data();
    }
    QTreeWidgetItem* TreeItem(const QString& text) const {
        // The recursive flag is needed because buddies are children of the group items; without it
        // only the groups would be searched.
        const auto found = window->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    std::vector<std::vector<QString>> Rows() const {
        std::vector<std::vector<QString>> rows;
        CSkinListCtrl* list = window->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            // The fourth cell is the row's kind from the item data, written as text: in these
            // tests 0 is a text, 1 a voice message and 2 a picture.
            rows.push_back({row->text(0), row->text(1), row->text(2),
                            QString::number(row->data(0, Qt::UserRole + 1).toInt())});
        }
        return rows;
    }
    // Right-clicks the item in the tree and picks the menu's item: the texts
    // the menu offered.
    QStringList PickFromTree(QTreeWidgetItem* item, const QString& pick) {
        // The window must be shown first, since the click goes to the item's rectangle on the
        // screen layout.
        window->show();
        QTreeWidget* tree = window->Tree();
        const QPoint at = tree->visualItemRect(item).center();
        const testsupport::MenuPick picked = testsupport::PickMenuItem(
            pick, [&] { testsupport::ClickAt(tree->viewport(), at, Qt::RightButton); });
        EXPECT_TRUE(picked.picked) << pick.toStdString();
        // Delivers events that the menu command may have posted, so that the caller sees the
        // finished state.
        QCoreApplication::sendPostedEvents();
        return picked.items;
    }
    std::string Export(QTreeWidgetItem* item) {
        // The path is set before the menu is used, because the command asks the chooser while it
        // runs. The offered texts stay in lastMenu for the caller.
        exportPath = QString::fromStdString((dir / "export.txt").string());
        lastMenu = PickFromTree(item, QStringLiteral("导出聊天记录"));
        return testsupport::TempDir::read(dir / "export.txt");
    }
    int RowOf(const QString& preview) const {
        for (int i = 0; i < window->List()->topLevelItemCount(); ++i)
            if (window->List()->topLevelItem(i)->text(2) == preview) return i;
        // No row has this preview; callers assert a result of at least 0 before they use it as a
        // row.
        return -1;
    }

    // A QPointer, because the window can be destroyed by other means than TearDown.
    QPointer<CChatHistoryDlg> window;
    QString exportPath;
    QStringList lastMenu;
    std::vector<std::string> launched;
    Output output;
    MessageBoxes boxes;
};

TEST_F(HistoryWindow, TheTreeMarksTheBuddyAndTheListShowsHisMessages) {
    Open();
    window->show();
    // Opened once: a second request only raises it.
    EXPECT_EQ(CChatHistoryDlg::Open(theApp(), "10003@vesk"), window.data());
    EXPECT_EQ(window->m_selectedId, "10002@vesk");

    QTreeWidget* tree = window->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("我的好友"));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // Bob and Carol; Mallory belongs to the blacklist group, the second top-level item.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    ASSERT_NE(window->MarkedItem(), nullptr);
    EXPECT_EQ(window->MarkedItem()->text(0), QStringLiteral("Bob"));
    EXPECT_EQ(window->ContextItem(), window->MarkedItem());

    using R = std::vector<QString>;
    // Five of the seven stored entries involve Bob: the four he sent or was sent alone, and
    // Carol's message to both. The voice entry's length of 350 is listed as 3.5 seconds.
    const std::vector<R> bob = {
        // One line per row.
        {"Bob", "3/3 9:05", "你好 :) 再见", "0"},
        // An own message lists the own name.
        {"10001", "3/3 9:06", "hi bob", "0"},
        {"Bob", "3/3 10:00", "3.5 秒", "1"},
        {"Bob", "3/4 11:30", "", "2"},
        {"Carol", "3/6 12:00", "to you both", "0"},
    };
    EXPECT_EQ(Rows(), bob);

    // Another buddy takes the mark and the list.
    tree->setCurrentItem(TreeItem(QStringLiteral("Carol")));
    EXPECT_EQ(window->MarkedItem()->text(0), QStringLiteral("Carol"));
    EXPECT_EQ(window->m_selectedId, "10003@vesk");
    // Carol's text, her voice message and the message to both, which therefore appears under
    // either buddy.
    EXPECT_EQ(Rows().size(), 3u);
    // A group carries no mark and keeps the list.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(window->MarkedItem(), nullptr);
    EXPECT_EQ(window->ContextItem(), tree->topLevelItem(0));
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(HistoryWindow, TheBoxShowsTheMessageWithItsEmoticons) {
    Open();
    // Row 0 is Bob's first text, stored as two lines with an emoticon code at the end of the
    // first.
    window->ShowSelectedMessage(0);
    const QString shown = window->MessageEdit()->document()->toPlainText();
    // The smile is a picture and swallows the line break after it.
    EXPECT_EQ(shown, QStringLiteral("你好 \uFFFC再见"));
    // There are five rows, so 99 is out of range: the box is emptied and does not keep the former
    // message.
    window->ShowSelectedMessage(99);
    EXPECT_TRUE(window->MessageEdit()->document()->toPlainText().isEmpty());
}

TEST_F(HistoryWindow, ExportsOfABuddyAndOfAGroupAreGbkWithTheirRules) {
    Open();
    const std::string group = Gbk("ced2b5c4bac3d3d1");                          // 我的好友
    const std::string groupLine = Gbk("bac3d3d1b7d6d7e9a3ba") + group + "\r\n"; // 好友分组：
    const std::string object = Gbk("cffbcfa2b6d4cff3a3ba");                     // 消息对象：
    // Every entry is a head line with time and name, the body, and a blank line. Voice and picture
    // entries have an empty body, which gives three line breaks in a row after the name. A line
    // break inside a body is kept.
    const std::string bobSection = object + "Bob(10002)\r\n" + kRule + "3/3 9:05 Bob\r\n" +
                                   Gbk("c4e3bac3") + " :)\r\n" + Gbk("d4d9bcfb") + "\r\n\r\n" +
                                   "3/3 9:06 10001\r\nhi bob\r\n\r\n" +
                                   "3/3 10:00 Bob\r\n\r\n\r\n" + "3/4 11:30 Bob\r\n\r\n\r\n" +
                                   "3/6 12:00 Carol\r\nto you both\r\n\r\n";
    // The message to both is exported again here, so a group export holds it twice.
    const std::string carolSection =
        object + "Carol(10003)\r\n" + kRule + "3/5 8:00 Carol\r\ncarol here\r\n\r\n" +
        "3/5 8:01 Carol\r\n\r\n\r\n" + "3/6 12:00 Carol\r\nto you both\r\n\r\n";

    // Over a longer file: nothing of it stays.
    dir.write("export.txt", std::string(5000, 'z'));
    EXPECT_EQ(Export(TreeItem(QStringLiteral("Bob"))), groupLine + kRule + bobSection);
    struct stat st;
    ASSERT_EQ(stat((dir / "export.txt").c_str(), &st), 0);
    // The exported file can be read and written by its owner alone, although a file of that name
    // existed before.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Every buddy of the group in tree order (online ones first, the newest ahead).
    EXPECT_EQ(Export(window->Tree()->topLevelItem(0)),
              "\r\n" + groupLine + kRule + carolSection + bobSection);
    // A group offers the export alone; the delete command appears in the menu of a buddy.
    EXPECT_EQ(lastMenu, QStringList{QStringLiteral("导出聊天记录")});
    EXPECT_TRUE(boxes.texts.empty());

    // A file that cannot be written is said once; cancelling writes nothing.
    exportPath = QString::fromStdString((dir / "no/such/folder/x.txt").string());
    window->OnExport();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"导出聊天记录失败！"});
    // An empty path is the cancelled dialog: no second message box may appear.
    exportPath.clear();
    window->OnExport();
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(HistoryWindow, DeletingABuddysHistoryTellsEveryHolderAndSavesTheInbox) {
    CClientApp& app = theApp();
    // Records still unread: Bob's voice and Carol's text.
    auto unread = [&](int index, const char* sender) {
        auto r = std::make_unique<UnreadMessage>();
        r->sender = sender;
        r->id = vesk_msg_get_id(Message(index));
        if (const auto copy = app.Session().Message(r->id)) r->copy = *copy;
        app.m_unreadList.push_front(std::move(r));
    };
    unread(2, "10002@vesk");
    unread(4, "10003@vesk");
    // Kept to show later that the surviving message is the same object and has only moved up in
    // the inbox, from index 5 to index 1.
    vesk_msg* carolVoice = Message(5);
    // An open chat window with Bob shows something.
    QPointer<CChatDlg> chat = new CChatDlg(theApp(), history_test::Buddy("10002", "Bob", 1));
    UnreadMessage shown;
    shown.text = QStringLiteral("old talk");
    shown.id = vesk_msg_get_id(Message(0));
    chat->ShowReceivedMessage(shown);
    ASSERT_FALSE(chat->Display()->document()->isEmpty());

    Open();
    ASSERT_EQ(Rows().size(), 5u);
    EXPECT_EQ(PickFromTree(TreeItem(QStringLiteral("Bob")), QStringLiteral("删除聊天记录")),
              (QStringList{QStringLiteral("导出聊天记录"), QStringLiteral("删除聊天记录")}));

    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(chat->Display()->document()->toPlainText().isEmpty());
    ASSERT_EQ(app.m_unreadList.size(), 1u);
    EXPECT_EQ(app.m_unreadList.front()->sender, "10003@vesk");
    // The stored inbox holds Carol's own two entries, byte for byte; Bob's
    // voice file is gone, hers is kept.
    const auto all = StoredHistory();
    // Carol's message to both is gone as well, although she sent it, because Bob is one of its
    // receivers.
    EXPECT_EQ(InboxFile(), InboxBytes({all[4], all[5]}));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/bob.amr"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/carol.amr"));
    EXPECT_EQ(Message(1), carolVoice);
    delete chat.data();
}

// Rows name their messages by id: once another window removed them, a
// click or a double click on a row that is still listed finds nothing.
TEST_F(HistoryWindow, RowsOfMessagesRemovedElsewhereShowAndPlayNothing) {
    Open();
    window->show();
    // Real mouse events need a window that is laid out and exposed; otherwise the row rectangles
    // may not be final.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    const int voice = RowOf(QStringLiteral("3.5 秒"));
    ASSERT_GE(voice, 0);
    QWidget* rows = window->List()->viewport();
    const auto rowCentre = [&](int row) {
        return window->List()->visualItemRect(window->List()->topLevelItem(row)).center();
    };
    testsupport::ClickAt(rows, rowCentre(0));
    EXPECT_FALSE(window->MessageEdit()->document()->toPlainText().isEmpty());

    // Removed through the session and not through the window, so the list still shows its five
    // rows and their ids now lead nowhere.
    EXPECT_EQ(theApp().Session().RemoveMessagesOf("10002@vesk"), 5);
    testsupport::ClickAt(rows, rowCentre(0));
    EXPECT_TRUE(window->MessageEdit()->document()->toPlainText().isEmpty());
    QTest::mouseDClick(rows, Qt::LeftButton, {}, rowCentre(voice));
    EXPECT_FALSE(VoicePlayback().IsPlaying());
    EXPECT_EQ(output.starts, 0);
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(window->MessageEdit()->document()->toPlainText().isEmpty());
}

TEST_F(HistoryWindow, VoicePlaysStopsAndAFailedOpenLeavesNothingPlaying) {
    Open();
    const int voice = RowOf(QStringLiteral("3.5 秒"));
    ASSERT_GE(voice, 0);
    // A voice file that is gone plays nothing, and the next valid one plays.
    std::filesystem::rename(dir / "data/bob.amr", dir / "data/kept.amr");
    window->OpenMessage(voice);
    EXPECT_FALSE(VoicePlayback().IsPlaying());
    EXPECT_EQ(output.starts, 0);
    std::filesystem::rename(dir / "data/kept.amr", dir / "data/bob.amr");
    window->OpenMessage(voice);
    EXPECT_TRUE(VoicePlayback().IsPlaying());
    // The player reports that it is playing at once, while the output may be started a little
    // later; hence the wait.
    EXPECT_TRUE(testsupport::WaitUntil([this] { return output.starts == 1; }));
    // A double click while it plays stops it; the next one plays again.
    window->OpenMessage(voice);
    EXPECT_FALSE(VoicePlayback().IsPlaying());
    window->OpenMessage(voice);
    EXPECT_TRUE(VoicePlayback().IsPlaying());
    EXPECT_TRUE(testsupport::WaitUntil([this] { return output.starts == 2; }));
    EXPECT_TRUE(launched.empty());
}

TEST_F(HistoryWindow, LocalFilesGoToTheOpenerOnlyInsideTheDataFolder) {
    dir.write("data/photo.jpg", "jpeg");
    dir.write("outside.jpg", "jpeg");
    dir.write("data/run.desktop", "[Desktop Entry]\nExec=sh\n");
    // The expected path is canonical, because the temporary folder may itself be reached through a
    // symbolic link.
    const std::string photo = std::filesystem::canonical(dir / "data/photo.jpg").string();
    // The second path begins with the data folder but leaves it through "..", and the fourth is
    // absolute. The third lies inside the folder and is still not opened: being inside is needed
    // but not enough.
    std::vector<Entry> entries = {
        {9, 4, 0, "data/photo.jpg", "10002@vesk", "", 1, {"10001@vesk"}},
        {9, 4, 0, "data/../outside.jpg", "10002@vesk", "", 2, {"10001@vesk"}},
        {0, 4, 0, "data/run.desktop", "10002@vesk", "", 3, {"10001@vesk"}},
        {9, 4, 0, "/etc/passwd", "10002@vesk", "", 4, {"10001@vesk"}},
    };
    // Replaces the seven default entries; the helper asserts that the inbox then counts exactly
    // these four.
    LoadInbox(entries);
    Open();
    ASSERT_EQ(Rows().size(), 4u);
    for (int row = 0; row < 4; ++row)
        window->OpenMessage(row);
    // Four rows were opened and one launch is recorded, so the other three were refused without
    // reaching the launcher.
    EXPECT_EQ(launched, std::vector<std::string>{photo});
}

} // namespace
