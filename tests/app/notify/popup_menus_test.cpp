// The popup menus: each builder's items, and the rule that a command reaches
// only the owner of the popup it was chosen in.
#include "main/popup_menus.h"

#include "app/command_ids.h"
#include "uikit/bmp_menu.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace menus;

// The literals are UTF-8 in the source and are decoded explicitly, so the Chinese labels compare
// correctly with the builders' strings.
MenuItem I(int id, const char* text, const char* icon = "") {
    return MenuItem{id, QString::fromUtf8(text), QString::fromUtf8(icon)};
}
// A separator is a default-constructed item, and the builders' separators must compare equal to
// it.
const MenuItem kSep{};

// One line per item, used to show what a builder really returned when a row of the table fails.
std::string Describe(const MenuItems& items) {
    std::string out;
    for (const MenuItem& m : items)
        out +=
            std::to_string(m.id) + " " + m.text.toStdString() + " " + m.icon.toStdString() + "\n";
    return out;
}

// The expected ids are written as numbers, so changing a command constant fails here even if
// builder and handler still agree. Some numbers serve two menus on purpose of this table: 32810 is
// 自助服务 in the main menu and 删除 in the attachment menu, and 32802 is 解除黑名单 or 加为好友. Order and
// separators count as well, since whole lists are compared.
TEST(MenuItemsTable, EveryBuilderInOrder) {
    const char* online = "SkinBmp\\vesk-online.bmp";
    const char* envelope = "SkinBmp\\新信息-正常.bmp";
    struct Case {
        const char* name;
        MenuItems got, want;
    } cases[] = {
        {"main",
         MainMenuItems(),
         {I(32771, "系统设置"), I(32772, "个人设置"), I(32773, "修改密码"), I(32832, "多人聊天"),
          I(32834, "导出好友列表"), kSep, I(32810, "自助服务"), I(32818, "邀请好友"),
          I(32811, "关于Talvex"), kSep, I(32776, "退出登录"), I(32830, "短信免打扰"),
          I(32777, "退出程序")}},
        {"tray logged in",
         TrayMenuItems(true),
         {I(32789, "上线"), I(32792, "隐身"), I(32791, "忙碌"), I(32790, "离开"), kSep,
          I(32772, "个人设置"), kSep, I(32776, "退出登录"), I(32777, "退出程序")}},
        {"tray before login", TrayMenuItems(false), {I(32777, "退出程序")}},
        {"float", FloatMenuItems(), {I(32783, "隐藏浮动窗"), I(32784, "显示主窗口")}},
        {"logout msn", ImLogoutMenuItems(1), {I(32786, "MSN退出")}},
        {"logout qq", ImLogoutMenuItems(3), {I(32788, "QQ退出")}},
        {"logout other", ImLogoutMenuItems(2), {}},
        {"status",
         StatusMenuItems(),
         {I(32789, "上线"), I(32792, "隐身"), I(32791, "忙碌"), I(32790, "离开"), kSep,
          I(32772, "个人设置"), I(32833, "更改头像")}},
        {"group",
         GroupMenuItems(),
         {I(32793, "修改组名"), I(32819, "创建新组"), I(32820, "删除组")}},
        {"buddy big",
         BuddyMenuItems(1),
         {I(32814, "显示大头像", online), kSep, I(32794, "写信息"), I(32795, "聊天记录"),
          I(32796, "详细资料"), I(32797, "修改昵称"), kSep, I(32798, "移至分组"),
          I(32803, "放入黑名单"), I(32799, "删除")}},
        {"buddy small",
         BuddyMenuItems(0),
         {I(32814, "显示小头像", online), kSep, I(32794, "写信息"), I(32795, "聊天记录"),
          I(32796, "详细资料"), I(32797, "修改昵称"), kSep, I(32798, "移至分组"),
          I(32803, "放入黑名单"), I(32799, "删除")}},
        {"gateway buddy",
         GatewayBuddyMenuItems(),
         {I(32794, "写信息"), I(32796, "详细资料"), I(32795, "聊天记录")}},
        {"blacklist",
         BlacklistMenuItems(),
         {I(32802, "解除黑名单"), I(32796, "详细资料"), I(32799, "删除")}},
        {"stranger",
         StrangerMenuItems(),
         {I(32802, "加为好友"), I(32795, "聊天纪录"), I(32796, "详细资料"),
          I(32803, "放入黑名单")}},
        {"unread buddy",
         UnreadBuddyMenuItems(),
         {I(32796, "详细资料"), I(32803, "放入黑名单", envelope), I(32799, "删除", online)}},
        {"help",
         HelpMenuItems(),
         {I(32804, "什么是Talvex"), I(32805, "如何发送图片"), I(32806, "如何发送语音")}},
        {"attach delete", AttachDeleteMenuItems(), {I(32810, "删除")}},
        {"attach open", AttachOpenMenuItems(), {I(32811, "打开"), I(32812, "另存为...")}},
        {"delete", DeleteMenuItems(), {I(32813, "删除")}},
        {"details", DetailsMenuItems(), {I(32828, "详细资料")}},
        {"face", FaceMenuItems(), {I(32827, "更换头像"), I(32826, "个人资料")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name << "\n" << Describe(c.got);
}

// A window that records the commands it receives.
class Owner : public QWidget, public IMenuCommandTarget {
  public:
    // Repeated or stray commands are kept too, so comparing the list proves both which command
    // came and that it came once.
    void OnCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

// Runs `step` inside the next popup's own loop.
void WhileOpen(std::function<void(CBmpMenu*)> step) {
    // Call this before the Show function, which returns only after the menu has closed. The zero
    // timer fires once the popup's loop runs, and the menu is looked up at that moment. The step
    // is copied because this function has returned by then.
    QTimer::singleShot(0, qApp, [step] { step(PopupMenus().Menu()); });
}

void Choose(CBmpMenu* menu, int id) {
    ASSERT_TRUE(menu->isVisible());
    for (QAction* a : menu->actions()) {
        // An action without data would convert to 0, so validity is checked before the number is
        // compared.
        if (a->data().isValid() && a->data().toInt() == id) {
            // Activating the item and pressing Return goes through the menu's own key handling, as
            // a user's choice would, instead of triggering the action directly.
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    ADD_FAILURE() << "no item " << id;
    // Without this the popup's loop would keep running after a failed search and the Show function
    // would not return.
    menu->hide();
}

// A chosen command arrives through the event loop after the menu has closed. Several passes leave
// room for events that are posted while others are handled.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// kCmdSelfService and kCmdAttachDelete are both 32810, so the number alone cannot tell the two
// windows apart; only the owner passed to the Show function can.
TEST(PopupOwner, TheSameIdMeansWhatItsOwnerMakesOfIt) {
    Owner main, chat;
    WhileOpen([](CBmpMenu* m) { Choose(m, kCmdSelfService); });
    EXPECT_EQ(ShowMainMenu(&main), 1);
    Settle();
    WhileOpen([](CBmpMenu* m) { Choose(m, kCmdAttachDelete); });
    EXPECT_EQ(ShowAttachDeleteMenu(&chat), 1);
    Settle();
    EXPECT_EQ(main.commands, std::vector<int>{32810});
    EXPECT_EQ(chat.commands, std::vector<int>{32810});
}

TEST(PopupOwner, APopupClosedWithoutAChoiceHandsNobodyTheNextCommand) {
    Owner first, second;
    WhileOpen([](CBmpMenu* m) { QTest::keyClick(m, Qt::Key_Escape); });
    // The result is 1 although nothing was chosen: it tells that the menu was shown, not that a
    // command follows.
    EXPECT_EQ(ShowMainMenu(&first), 1);
    Settle();
    WhileOpen([](CBmpMenu* m) { Choose(m, kCmdDeleteAttachmentLine); });
    EXPECT_EQ(ShowDeleteMenu(&second), 1);
    Settle();
    EXPECT_TRUE(first.commands.empty());
    EXPECT_EQ(second.commands, std::vector<int>{32813});
}

// Both commands are 32811. If the owner were looked up on arrival instead of being tied to the
// choice, the chat window would receive the command twice and the main window not at all.
TEST(PopupOwner, ACommandStillOnItsWayWhenTheNextPopupOpensReachesItsOwn) {
    Owner main, chat;
    WhileOpen([](CBmpMenu* m) { Choose(m, kCmdAbout); });
    ASSERT_EQ(ShowMainMenu(&main), 1);
    // No event was handled since the first menu closed: its command arrives
    // while the chat window's menu is open.
    WhileOpen([](CBmpMenu* m) {
        // Delivers the first menu's pending command while the second menu is already open, before
        // anything is chosen in it.
        QApplication::processEvents();
        Choose(m, kCmdAttachOpen);
    });
    ASSERT_EQ(ShowAttachOpenMenu(&chat), 1);
    Settle();
    EXPECT_EQ(main.commands, std::vector<int>{32811});
    EXPECT_EQ(chat.commands, std::vector<int>{32811});
}

TEST(PopupOwner, ASecondPopupWhileOneIsOpenShowsNothing) {
    Owner a, b;
    // Starts at -1 so that the 0 expected below can only come from the refused call.
    int second = -1;
    WhileOpen([&](CBmpMenu* m) {
        second = ShowStatusMenu(&b);
        // The refused popup must leave the open one as it was, still open and still belonging to
        // its first owner.
        EXPECT_TRUE(PopupMenus().IsOpen());
        Choose(m, kCmdStatusAway);
    });
    EXPECT_EQ(ShowStatusMenu(&a), 1);
    Settle();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(a.commands, std::vector<int>{kCmdStatusAway});
    EXPECT_TRUE(b.commands.empty());
    EXPECT_FALSE(PopupMenus().IsOpen());
    // No step is queued for this call, because without an owner no menu opens and the call returns
    // at once.
    EXPECT_EQ(ShowStatusMenu(nullptr), 0);
}

TEST(PopupOwner, AnOwnerGoneBeforeItsCommandGetsNothing) {
    auto gone = std::make_unique<Owner>();
    Owner next;
    WhileOpen([](CBmpMenu* m) { Choose(m, kCmdHideDrift); });
    ASSERT_EQ(ShowFloatMenu(gone.get()), 1);
    // The owner dies between the choice and the delivery, as no event has been handled since the
    // menu closed. The pending command must neither touch the deleted object nor pass to the next
    // owner.
    gone.reset();
    Settle();
    WhileOpen([](CBmpMenu* m) { Choose(m, kCmdShowMain); });
    ASSERT_EQ(ShowFloatMenu(&next), 1);
    Settle();
    EXPECT_EQ(next.commands, std::vector<int>{kCmdShowMain});
}

TEST(PopupOwner, TheMenuShowsTheBuilderItemsOnly) {
    Owner owner;
    QStringList shown;
    WhileOpen([&](CBmpMenu* m) {
        for (QAction* a : m->actions())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Nothing is chosen, so hiding the menu is what ends the popup's loop and lets the Show
        // function return.
        m->hide();
    });
    ShowTrayMenu(&owner, false);
    EXPECT_EQ(shown, QStringList{QStringLiteral("退出程序")});
    shown.clear();
    WhileOpen([&](CBmpMenu* m) {
        for (QAction* a : m->actions())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        m->hide();
    });
    ShowFloatMenu(&owner);
    // An item left over from the tray menu would appear in this list as well, so equality shows
    // that the menu is filled afresh.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("隐藏浮动窗"), QStringLiteral("显示主窗口")}));
}

} // namespace
