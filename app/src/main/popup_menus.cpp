#include "main/popup_menus.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "uikit/bitmap_file.h"
#include "uikit/bmp_menu.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

namespace {

const QString kOnlineMark = QStringLiteral("SkinBmp\\vesk-online.bmp");
const QString kNewMessageMark = QStringLiteral("SkinBmp\\新信息-正常.bmp");

// A default item serves as the separator because Show treats id 0 that way. No real command may
// use 0, or it would be drawn as a line.
MenuItem Separator() {
    return MenuItem{};
}

// The texts are passed as UTF-8 bytes, so this source must be compiled with a UTF-8 execution
// character set. The icon stays empty; lists that want one set it afterwards.
MenuItem Item(int id, const char* text) {
    return MenuItem{id, QString::fromUtf8(text), {}};
}

} // namespace

namespace menus {

MenuItems MainMenuItems() {
    return {Item(kCmdSystemSettings, "系统设置"),
            Item(kCmdPersonalSettings, "个人设置"),
            Item(kCmdChangePassword, "修改密码"),
            Item(kCmdMultiChat, "多人聊天"),
            Item(kCmdExportBuddies, "导出好友列表"),
            Separator(),
            Item(kCmdSelfService, "自助服务"),
            Item(kCmdInvite, "邀请好友"),
            Item(kCmdAbout, "关于Talvex"),
            Separator(),
            Item(kCmdLogout, "退出登录"),
            Item(kCmdSmsQuiet, "短信免打扰"),
            Item(kCmdExit, "退出程序")};
}

// Before a login the exit item is the only entry. It is appended outside the branch so that both
// forms of the menu end with it.
MenuItems TrayMenuItems(bool loggedIn) {
    MenuItems items;
    if (loggedIn) {
        items = {Item(kCmdStatusOnline, "上线"),
                 Item(kCmdStatusInvisible, "隐身"),
                 Item(kCmdStatusBusy, "忙碌"),
                 Item(kCmdStatusAway, "离开"),
                 Separator(),
                 Item(kCmdPersonalSettings, "个人设置"),
                 Separator(),
                 Item(kCmdLogout, "退出登录")};
    }
    items.push_back(Item(kCmdExit, "退出程序"));
    return items;
}

MenuItems FloatMenuItems() {
    return {Item(kCmdHideDrift, "隐藏浮动窗"), Item(kCmdShowMain, "显示主窗口")};
}

// Any other gateway kind gives an empty list, so such a popup offers nothing to choose.
MenuItems ImLogoutMenuItems(int gatewayKind) {
    if (gatewayKind == kGatewayMsn) return {Item(kCmdMsnLogout, "MSN退出")};
    if (gatewayKind == kGatewayQq) return {Item(kCmdQqLogout, "QQ退出")};
    return {};
}

// The four status ids are the ones the tray menu uses and mainrules::StatusForCommand translates.
// A further status would have to be added in all three places.
MenuItems StatusMenuItems() {
    return {Item(kCmdStatusOnline, "上线"),
            Item(kCmdStatusInvisible, "隐身"),
            Item(kCmdStatusBusy, "忙碌"),
            Item(kCmdStatusAway, "离开"),
            Separator(),
            Item(kCmdPersonalSettings, "个人设置"),
            Item(kCmdChangeFace, "更改头像")};
}

MenuItems GroupMenuItems() {
    return {Item(kCmdRenameGroup, "修改组名"), Item(kCmdNewGroup, "创建新组"),
            Item(kCmdDeleteGroup, "删除组")};
}

// The mode changes only the text of the first item. Its command id is the same either way, so the
// receiver cannot tell from the id which text was shown.
MenuItems BuddyMenuItems(int faceSizeMode) {
    MenuItems items = {
        Item(kCmdFaceSize, faceSizeMode == kBigFaceMode ? "显示大头像" : "显示小头像"),
        Separator(),
        Item(kCmdWriteMessage, "写信息"),
        Item(kCmdChatHistory, "聊天记录"),
        Item(kCmdDetails, "详细资料"),
        Item(kCmdEditNickname, "修改昵称"),
        Separator(),
        Item(kCmdMoveToGroup, "移至分组"),
        Item(kCmdBlock, "放入黑名单"),
        Item(kCmdDeleteBuddy, "删除")};
    // The marks go by position: 0 the face item, 1 the separator, which shows none.
    items[0].icon = kOnlineMark;
    return items;
}

MenuItems GatewayBuddyMenuItems() {
    return {Item(kCmdWriteMessage, "写信息"), Item(kCmdDetails, "详细资料"),
            Item(kCmdChatHistory, "聊天记录")};
}

// The first id is shared with the stranger menu, where it carries the text for adding a buddy. The
// receiver has to know which kind of entry the menu was opened on.
MenuItems BlacklistMenuItems() {
    return {Item(kCmdUnblockOrAdd, "解除黑名单"), Item(kCmdDetails, "详细资料"),
            Item(kCmdDeleteBuddy, "删除")};
}

MenuItems StrangerMenuItems() {
    return {Item(kCmdUnblockOrAdd, "加为好友"), Item(kCmdChatHistory, "聊天纪录"),
            Item(kCmdDetails, "详细资料"), Item(kCmdBlock, "放入黑名单")};
}

MenuItems UnreadBuddyMenuItems() {
    MenuItems items = {Item(kCmdDetails, "详细资料"), Item(kCmdBlock, "放入黑名单"),
                       Item(kCmdDeleteBuddy, "删除")};
    // Marks are set by position: 1 is the block item and 2 the delete item. Inserting or
    // reordering items above would move the marks to other entries.
    items[1].icon = kNewMessageMark;
    items[2].icon = kOnlineMark;
    return items;
}

MenuItems HelpMenuItems() {
    return {Item(kCmdHelpWhatIs, "什么是Talvex"), Item(kCmdHelpPictures, "如何发送图片"),
            Item(kCmdHelpVoice, "如何发送语音")};
}

MenuItems AttachDeleteMenuItems() {
    return {Item(kCmdAttachDelete, "删除")};
}

MenuItems AttachOpenMenuItems() {
    return {Item(kCmdAttachOpen, "打开"), Item(kCmdAttachSaveAs, "另存为...")};
}

// Shows the same text as the attachment delete menu but sends a different id, so the two lists are
// not interchangeable.
MenuItems DeleteMenuItems() {
    return {Item(kCmdDeleteAttachmentLine, "删除")};
}

MenuItems DetailsMenuItems() {
    return {Item(kCmdBuddyDetails, "详细资料")};
}

MenuItems FaceMenuItems() {
    return {Item(kCmdChangeOwnFace, "更换头像"), Item(kCmdOwnProfile, "个人资料")};
}

} // namespace menus

CPopupMenus::CPopupMenus() = default;

CPopupMenus::~CPopupMenus() = default;

CBmpMenu* CPopupMenus::Menu() {
    CClientApp& app = theApp();
    if (!app.m_pPopupMenu) {
        app.m_pPopupMenu = std::make_unique<CBmpMenu>();
        app.m_pPopupMenu->LoadStripBitmap();
    }
    return app.m_pPopupMenu.get();
}

int CPopupMenus::Show(const MenuItems& items, QWidget* owner) {
    CBmpMenu* menu = Menu();
    if (m_open || menu->isVisible() || !owner) return 0;
    // Each show starts from an empty menu, so nothing of the last one stays.
    menu->clear();
    for (const MenuItem& item : items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->AddItem(item.id, item.text);
        if (!item.icon.isEmpty()) {
            const QImage mark = LoadBitmapFile(item.icon);
            if (!mark.isNull()) action->setIcon(QIcon(QPixmap::fromImage(mark)));
        }
    }
    m_open = true;
    // The command goes to the owner of this popup even when it arrives while
    // the next popup is already open for another owner.
    const QPointer<QWidget> guard(owner);
    menu->SetCommandHandler([guard](int id) {
        if (auto* target = dynamic_cast<IMenuCommandTarget*>(guard.data())) target->OnCommand(id);
    });
    menu->TrackPopupMenu(0, 0, 0, owner);
    menu->SetCommandHandler(nullptr);
    m_open = false;
    return 1;
}

// One instance, made on first use and owned by the application, serves every opener below. This is
// what lets m_open block a second popup from a different window.
CPopupMenus& PopupMenus() {
    CClientApp& app = theApp();
    if (!app.m_popupMenus) app.m_popupMenus = std::make_unique<CPopupMenus>();
    return *app.m_popupMenus;
}

// Like the openers after it, this builds its list anew on each call, so arguments such as loggedIn
// or faceSizeMode take effect at the next show. The result is that of Show and says nothing about
// what was chosen.
int ShowMainMenu(QWidget* owner) {
    return PopupMenus().Show(menus::MainMenuItems(), owner);
}
int ShowTrayMenu(QWidget* owner, bool loggedIn) {
    return PopupMenus().Show(menus::TrayMenuItems(loggedIn), owner);
}
int ShowFloatMenu(QWidget* owner) {
    return PopupMenus().Show(menus::FloatMenuItems(), owner);
}
int ShowImLogoutMenu(QWidget* owner, int gatewayKind) {
    return PopupMenus().Show(menus::ImLogoutMenuItems(gatewayKind), owner);
}
int ShowStatusMenu(QWidget* owner) {
    return PopupMenus().Show(menus::StatusMenuItems(), owner);
}
int ShowGroupMenu(QWidget* owner) {
    return PopupMenus().Show(menus::GroupMenuItems(), owner);
}
int ShowBuddyMenu(QWidget* owner, int faceSizeMode) {
    return PopupMenus().Show(menus::BuddyMenuItems(faceSizeMode), owner);
}
int ShowGatewayBuddyMenu(QWidget* owner) {
    return PopupMenus().Show(menus::GatewayBuddyMenuItems(), owner);
}
int ShowBlacklistMenu(QWidget* owner) {
    return PopupMenus().Show(menus::BlacklistMenuItems(), owner);
}
int ShowStrangerMenu(QWidget* owner) {
    return PopupMenus().Show(menus::StrangerMenuItems(), owner);
}
int ShowUnreadBuddyMenu(QWidget* owner) {
    return PopupMenus().Show(menus::UnreadBuddyMenuItems(), owner);
}
int ShowHelpMenu(QWidget* owner) {
    return PopupMenus().Show(menus::HelpMenuItems(), owner);
}
int ShowAttachDeleteMenu(QWidget* owner) {
    return PopupMenus().Show(menus::AttachDeleteMenuItems(), owner);
}
int ShowAttachOpenMenu(QWidget* owner) {
    return PopupMenus().Show(menus::AttachOpenMenuItems(), owner);
}
int ShowDeleteMenu(QWidget* owner) {
    return PopupMenus().Show(menus::DeleteMenuItems(), owner);
}
int ShowDetailsMenu(QWidget* owner) {
    return PopupMenus().Show(menus::DetailsMenuItems(), owner);
}
// The owner given here receives kCmdChangeOwnFace, whereas the status menu sends kCmdChangeFace
// for its face item.
int ShowFaceMenu(QWidget* owner) {
    return PopupMenus().Show(menus::FaceMenuItems(), owner);
}
