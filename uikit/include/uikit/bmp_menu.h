#pragma once

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>
#include <optional>

namespace uikit {

constexpr int kMenuStripWidth = 20;
// A menu is never shorter than this: the skin puts the program's name into
// the strip picture's bottom rows of this height, which a menu of one or two
// items would cut. The items of a shorter menu sit at its bottom, beside the
// name.
constexpr int kMenuStripNameRows = 50;

// Where a top-level menu of the given size goes for a point: right and below,
// else left, else above, else left and above; at the point when nothing fits.
QPoint PlaceTopLevelMenu(QPoint point, QSize size, const QRect& screen);
// Where a submenu goes beside its parent item's rectangle (its left edge already
// moved by the strip width): right going down, right going up, left going down,
// left going up; nothing when none fits.
std::optional<QPoint> PlaceSubmenu(const QRect& item, QSize size, const QRect& screen);

// The mnemonic of an item text ("&File" gives 'f'), or a null character.
QChar MnemonicOf(const QString& text);

// The answer to a key among item texts: no match, one match to activate, or
// several, of which the one after the hot item becomes hot.
struct MnemonicMatch {
    int count = 0;
    int index = -1;
};
MnemonicMatch MatchMnemonic(const QStringList& texts, QChar key, int hot);

} // namespace uikit

// The program's pop-up menu: a skin strip at the left and the items beside it.
// The chosen command reaches the owner once, after the menu call has returned,
// as a posted command would: it is queued on the owner, not on the menu, so a
// menu made on the stack of a handler may be gone by then.
class CBmpMenu : public QMenu {
    Q_OBJECT
  public:
    explicit CBmpMenu(QWidget* parent = nullptr, const QImage& strip = QImage());
    ~CBmpMenu() override;

    // Loads the strip picture "SkinBmp\\menu_bk_pic.bmp" (once, at start-up).
    void LoadStripBitmap();
    void SetStripBitmap(const QImage& strip) { m_strip = strip; }
    const QImage& StripBitmap() const { return m_strip; }

    QAction* AddItem(int id, const QString& text, bool enabled = true, bool checked = false);
    // A submenu that borrows this menu's strip.
    CBmpMenu* AddSubmenu(const QString& text);

    // Shows the menu at (x, y), or at the cursor for (0, 0), and runs it until it
    // closes. False when there is no owner. The flags are not used.
    bool TrackPopupMenu(unsigned flags, int x, int y, QWidget* owner,
                        const QRect* exclude = nullptr);

    // The answer to a key no item's mnemonic matches: 1 in the high word closes
    // the menus, 2 chooses the command in the low word.
    using MenuCharHandler = std::function<unsigned(QChar key)>;
    void SetMenuCharHandler(MenuCharHandler handler) { m_menuChar = std::move(handler); }

    // What the owner does with the chosen command; called on the owner's
    // queue with the id, and not at all once the owner is gone.
    using CommandHandler = std::function<void(int id)>;
    void SetCommandHandler(CommandHandler handler) { m_command = std::move(handler); }

    // Closes this menu and every menu it belongs to.
    void CloseChain();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    CBmpMenu* Root();
    void ReserveStripName();
    void Deliver(int id);

    QImage m_strip;
    MenuCharHandler m_menuChar;
    CommandHandler m_command;
    // The owner of the running TrackPopupMenu (of the top-level menu).
    QPointer<QWidget> m_owner;
};
