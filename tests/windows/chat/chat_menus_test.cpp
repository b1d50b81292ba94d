// Every popup menu of the one-to-one chat window, opened as the user opens it
// (a click on its arrow, on the attachment line, a right click on a received
// file or in the window) and each item picked with the mouse; each case checks
// what the user then sees: a dialog of the program's factory, a message, a
// file saved or opened.
#include "app/received_file.h"
#include "chat/chat_dlg.h"
#include "chat_test_support.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/info_dlg.h"
#include "uikit/bmp_menu.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "windows/vesk_window_factory.h"

#include <QUrl>

namespace {

using namespace chat_test;
using testsupport::ClickAt;
using testsupport::ClickAtCentre;
using testsupport::PickMenuItem;

class ChatMenus : public ChatAgent {
  protected:
    void SetUp() override {
        ChatAgent::SetUp();
        InstallWindowFactory(&factory);
        CChatDlg::SetFileChooser([this](CChatDlg::FileQuestion q, const QString&, const QString&) {
            questions.push_back(q);
            return chosen;
        });
        SetUrlLauncher([this](const QUrl& url) {
            seen << QStringLiteral("opened %1")
                        .arg(url.isLocalFile() ? url.toLocalFile() : url.toString());
            return true;
        });
        // The modal windows the commands open are noted and closed.
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* info = qobject_cast<CBuddyInfoDlg*>(w)) {
                    seen << QStringLiteral("profile %1").arg(info->m_buddyId);
                    info->reject();
                } else if (auto* help = qobject_cast<CInfoDlg*>(w)) {
                    seen << QStringLiteral("information %1").arg(help->m_mode);
                    help->reject();
                }
            }
        });
        closer.start();
        window = std::make_unique<CChatDlg>(theApp(), Bob());
        window->show();
    }
    void TearDown() override {
        closer.stop();
        window.reset();
        CChatDlg::SetFileChooser(nullptr);
        SetUrlLauncher(nullptr);
        InstallWindowFactory(nullptr);
        ChatAgent::TearDown();
    }
    CSkinButton* Button(int id) const { return window->findChild<CSkinButton*>(ControlName(id)); }
    // A received file whose link is local, shown in the display.
    void ShowReceivedFile(const std::string& name) {
        vesk_msg* m = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body></body>"
                              "<x xmlns='jabber:x:oob'><url>http://127.0.0.1:9/f/x</url></x>"
                              "</message>");
        ASSERT_NE(m, nullptr);
        vesk_set_string(&m->text, ("data/" + name).c_str());
        UnreadMessage r;
        r.sender = "10002@vesk";
        r.senderName = QStringLiteral("Bob");
        r.id = vesk_msg_get_id(m);
        if (const auto copy = theApp().Session().Message(r.id)) r.copy = *copy;
        window->ShowReceivedMessage(r);
    }
    void RightClickLastPicture() {
        const auto spots = window->Display()->Pictures();
        ASSERT_FALSE(spots.empty());
        ClickAt(window->Display()->viewport(), spots.back().topLeft + QPoint(4, 4),
                Qt::RightButton);
    }

    CVeskWindowFactory factory{theApp()};
    std::unique_ptr<CChatDlg> window;
    std::vector<CChatDlg::FileQuestion> questions;
    QString chosen;
    QStringList seen;
    QTimer closer;
    MessageBoxes boxes;
};

TEST_F(ChatMenus, EveryItemOfEveryMenuHasItsEffect) {
    const QString file = QString::fromStdString(DataPath("report.txt"));
    const QString saved = QString::fromStdString(dir.str() + "/saved.txt");
    const QString big = QString::fromStdString(dir.str() + "/big.jpg");
    dir.write("data/report.txt", "report");
    dir.write("big.jpg", std::string(102400, 'j'));
    dir.write("small.txt", "small");
    using Q = CChatDlg::FileQuestion;
    const QString details = QStringLiteral("好友详细资料");
    const QStringList ownMenu = {QStringLiteral("更换头像"), QStringLiteral("个人信息")};
    const QStringList fileMenu = {QStringLiteral("打开"), QStringLiteral("另存为...")};
    const QStringList helpMenu = {QStringLiteral("什么是Talvex"), QStringLiteral("如何发送语音"),
                                  QStringLiteral("如何发送图片"), QStringLiteral("Talvex使用指南")};
    const auto ownArrow = [this] { ClickAtCentre(Button(kIdChatOwnArrow)); };
    const auto peerArrow = [this] { ClickAtCentre(Button(kIdChatPeerArrow)); };
    const auto receivedFile = [this] { RightClickLastPicture(); };
    // A right click on the window's own background, below its top band.
    const auto background = [this] { ClickAt(window.get(), QPoint(5, 120), Qt::RightButton); };
    const auto attachmentLine = [this] {
        ClickAt(window.get(), window->Layout().attachment.center());
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> open;
        QStringList items;
        QString pick;
        QString seen;    // what the command showed, or empty
        QString boxText; // the message it gave, or empty
        std::function<bool()> done;
    };
    const std::vector<Case> cases = {
        {"peer details",
         {},
         peerArrow,
         {details},
         details,
         QStringLiteral("profile 10002@vesk"),
         {},
         {}},
        {"own profile",
         {},
         ownArrow,
         ownMenu,
         ownMenu[1],
         QStringLiteral("profile 10001@vesk"),
         {},
         {}},
        {"own portrait too big",
         [&] { chosen = big; },
         ownArrow,
         ownMenu,
         ownMenu[0],
         {},
         QStringLiteral("请选择小于100k的头像！"),
         [&] { return !questions.empty() && questions.back() == Q::OpenPortrait; }},
        {"attachment deleted",
         [&] {
             chosen = QString::fromStdString(dir.str() + "/small.txt");
             ClickAtCentre(Button(kIdChatFile));
             ASSERT_EQ(window->AttachPath(), chosen);
         },
         attachmentLine,
         {QStringLiteral("删除")},
         QStringLiteral("删除"),
         {},
         {},
         [&] { return window->AttachName().isEmpty() && window->AttachPath().isEmpty(); }},
        {"received file opened",
         [&] { ShowReceivedFile("report.txt"); },
         receivedFile,
         fileMenu,
         fileMenu[0],
         QStringLiteral("opened %1").arg(QFileInfo(file).canonicalFilePath()),
         {},
         {}},
        {"received file saved",
         [&] { chosen = saved; },
         receivedFile,
         fileMenu,
         fileMenu[1],
         {},
         {},
         [&] {
             return !questions.empty() && questions.back() == Q::SaveAs &&
                    testsupport::TempDir::read(saved.toStdString()) == "report";
         }},
        {"help introduction",
         {},
         background,
         helpMenu,
         helpMenu[0],
         QStringLiteral("information 0"),
         {},
         {}},
        {"help voice",
         {},
         background,
         helpMenu,
         helpMenu[1],
         QStringLiteral("information 1"),
         {},
         {}},
        {"help pictures",
         {},
         background,
         helpMenu,
         helpMenu[2],
         QStringLiteral("information 2"),
         {},
         {}},
        {"help guide",
         {},
         background,
         helpMenu,
         helpMenu[3],
         QStringLiteral("opened %1").arg(theApp().m_service.guideUrl),
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        boxes.texts.clear();
        if (c.prepare) c.prepare();
        const testsupport::MenuPick pick = PickMenuItem(c.pick, c.open);
        ASSERT_TRUE(pick.shown);
        EXPECT_EQ(pick.items, c.items);
        EXPECT_TRUE(pick.picked);
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            return (c.seen.isEmpty() || seen.contains(c.seen)) &&
                   (c.boxText.isEmpty() ||
                    (!boxes.texts.empty() && boxes.texts.back() == c.boxText.toStdString())) &&
                   (!c.done || c.done());
        })) << seen.join(QLatin1Char('|')).toStdString();
        // One command, and nothing else showed.
        EXPECT_LE(seen.size(), 1);
        EXPECT_EQ(boxes.texts.size(), c.boxText.isEmpty() ? 0u : 1u);
    }
}

// A right click on a received file gives its own menu only: the display's
// copy-and-paste menu does not open beside it.
TEST_F(ChatMenus, ARightClickOnAReceivedFileShowsOneMenu) {
    dir.write("data/report.txt", "report");
    ShowReceivedFile("report.txt");
    int popups = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu || !menu->isVisible()) continue;
            ++open;
            // The copy-and-paste menu would hold the click's own loop open.
            if (!qobject_cast<CBmpMenu*>(menu)) menu->hide();
        }
        popups = std::max(popups, open);
    });
    watch.start();
    const testsupport::MenuPick pick = PickMenuItem(QString(), [this] { RightClickLastPicture(); });
    EXPECT_TRUE(pick.shown);
    EXPECT_TRUE(
        testsupport::WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(popups, 1);
}

} // namespace
