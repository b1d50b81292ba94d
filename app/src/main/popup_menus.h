#pragma once
// Every popup menu of the program. Each builder's items are a plain list of
// (command id, text, check-mark picture), so what a menu offers is tested
// without showing it; the Show functions put the list on the application's one
// CBmpMenu at the cursor for an owner window, which receives the chosen
// command.
//
// A command id means something only together with its owner (32810 is the
// self-service portal in the main window and "删除" in a chat window), so the
// owner is recorded at every show and the chosen command goes to the owner of
// the popup it was chosen in, and to nobody else.

#include "app/gateway_flags.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <vector>

class CBmpMenu;

// One menu item; id 0 is a separator.
struct MenuItem {
    int id = 0;
    QString text;
    // Skin picture shown as the item's check mark ("SkinBmp\\..."), or empty.
    QString icon;

    bool operator==(const MenuItem&) const = default;
};
using MenuItems = std::vector<MenuItem>;

// A window that popups are shown for: it gets the chosen command, after the
// menu has closed (as a posted command would arrive).
class IMenuCommandTarget {
  public:
    virtual ~IMenuCommandTarget() = default;
    virtual void OnCommand(int id) = 0;
};

// Face-size mode of the buddy list in which the buddy menu offers the small faces.
constexpr int kBigFaceMode = 1;

namespace menus {

MenuItems MainMenuItems();
// Before a login only "退出程序".
MenuItems TrayMenuItems(bool loggedIn);
MenuItems FloatMenuItems();
// Kind 1 MSN, 3 QQ; any other kind gives an empty menu.
MenuItems ImLogoutMenuItems(int gatewayKind);
MenuItems StatusMenuItems();
MenuItems GroupMenuItems();
MenuItems BuddyMenuItems(int faceSizeMode);
MenuItems GatewayBuddyMenuItems();
MenuItems BlacklistMenuItems();
MenuItems StrangerMenuItems();
MenuItems UnreadBuddyMenuItems();
MenuItems HelpMenuItems();
MenuItems AttachDeleteMenuItems();
MenuItems AttachOpenMenuItems();
MenuItems DeleteMenuItems();
MenuItems DetailsMenuItems();
MenuItems FaceMenuItems();

} // namespace menus

// The application's one popup menu and the owners of the commands chosen in
// it. UI thread only.
class CPopupMenus : public QObject {
    Q_OBJECT
  public:
    CPopupMenus();
    ~CPopupMenus() override;

    // Shows the items at the cursor for the owner and returns 1 when the menu
    // has closed; 0 (nothing shown) while another popup is open or without an
    // owner. The owner receives the chosen command through IMenuCommandTarget.
    int Show(const MenuItems& items, QWidget* owner);
    bool IsOpen() const { return m_open; }
    // The application object's menu, made here when the program has none yet.
    CBmpMenu* Menu();

  private:
    bool m_open = false;
};

// The application object's popup menus (made with it).
CPopupMenus& PopupMenus();

// The builders of the program, by the window that shows them. Each returns 1
// when it showed its menu and 0 when another popup was open.
int ShowMainMenu(QWidget* owner);
int ShowTrayMenu(QWidget* owner, bool loggedIn);
int ShowFloatMenu(QWidget* owner);
int ShowImLogoutMenu(QWidget* owner, int gatewayKind);
int ShowStatusMenu(QWidget* owner);
int ShowGroupMenu(QWidget* owner);
int ShowBuddyMenu(QWidget* owner, int faceSizeMode);
int ShowGatewayBuddyMenu(QWidget* owner);
int ShowBlacklistMenu(QWidget* owner);
int ShowStrangerMenu(QWidget* owner);
int ShowUnreadBuddyMenu(QWidget* owner);
int ShowHelpMenu(QWidget* owner);
int ShowAttachDeleteMenu(QWidget* owner);
int ShowAttachOpenMenu(QWidget* owner);
int ShowDeleteMenu(QWidget* owner);
int ShowDetailsMenu(QWidget* owner);
int ShowFaceMenu(QWidget* owner);
